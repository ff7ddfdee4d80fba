#pragma once
// The OpenGL context of one canvas, handed to its renderer at every paint:
// the screen texture a renderer uploads its view into, the viewport in
// window pixels, textured quads, bitmap text, and a cache of GLSL programs
// by resource key. Drawing uses the fixed-function pipeline with client-side
// arrays; the context must not outlive its canvas.
#include <cstdint>
#include <vector>

#include <GL/gl.h>
#include <wx/glcanvas.h>
#include <wx/string.h>

#include "libUtility/RgbaColor.h"

class GLTexture;
class GLSLShader;

// The program kind every caller passes to FindShader: a fragment program.
inline constexpr GLenum kFragmentProgramKind = 0x8804;

namespace Lumivex::OpenGL
{
// One entry of the program cache: the key and the program it built.
class COpenGLShader
{
public:
    COpenGLShader(const wxString& key, GLSLShader* program);
    virtual ~COpenGLShader();
    COpenGLShader(const COpenGLShader&) = delete;
    COpenGLShader& operator=(const COpenGLShader&) = delete;

    wxString key;
    GLSLShader* program = nullptr;
};

class CRenderOpenGL : public wxGLContext
{
public:
    explicit CRenderOpenGL(wxGLCanvas* canvas);
    // Deletes the screen texture and the programs with this context current.
    ~CRenderOpenGL() override;

    bool SetCurrent(const wxGLCanvas& canvas) const override;
    // Current on the canvas it was made for.
    bool MakeCurrent();
    wxGLCanvas* GetCanvas() const { return canvas; }

    // Once per context: current on the canvas, the GL_VERSION text kept and
    // its leading number parsed.
    void GetGLVersion(wxGLCanvas* onCanvas);
    bool IsVersionRead() const { return versionRead; }
    wxString GetGLVersionText() const { return versionText; }
    float GetGLVersionNumber() const { return versionNumber; }

    // Viewport of width x height (a height of 0 counts as 1), cleared to the
    // background; afterwards the projection is the window in pixels, origin
    // at the bottom left.
    void SetViewportAndClear(const int& width, const int& height, const CRgbaColor& background);
    void SetViewport(int width, int height);
    int GetWidth() const { return viewportWidth; }
    int GetHeight() const { return viewportHeight; }

    // The screen texture of exactly width x height, made anew (with that
    // sharing flag) when the size differs; null for an empty size.
    GLTexture* GetDisplayTexture(const int& width, const int& height, const bool& openclOpenGLInterop);
    GLTexture* GetScreenTexture() const { return screenTexture; }
    void DeleteDisplayTexture();

    // The screen texture as a quad of its own size at (x, y); inverted puts
    // its first row at the top.
    void RenderToScreen(const int& x, const int& y, const bool& inverted);
    // The texture (bound by the caller) as a quad of its own size.
    void ShowArrowTexture(GLTexture* texture, int x, int y, bool inverted);
    void ShowSecondBitmap(GLTexture* texture, const bool& flipHorizontal, const bool& flipVertical, int x, int y,
                          bool inverted);
    void ShowTextureWithSize(const int& width, const int& height, const bool& flipHorizontal, const bool& flipVertical,
                             int x, int y, bool inverted);
    // Bitmap text with its baseline 10 pixels below the top of the viewport
    // (y is not used); nothing without an X display.
    void Print(int x, int y, const char* text);

    // The cached program of the key, built on the first request (also when
    // building failed: linking then fails).
    GLSLShader* FindShader(const wxString& key, GLenum type = kFragmentProgramKind);
    // A program built as FindShader does, not cached: the caller owns it.
    GLSLShader* CreateShaderProgram(const wxString& key, GLenum type = kFragmentProgramKind);

private:
    wxGLCanvas* canvas = nullptr;
    uint64_t serial = 0;
    GLTexture* screenTexture = nullptr;
    int viewportWidth = 0;
    int viewportHeight = 0;
    wxString versionText;
    float versionNumber = 0.0f;
    bool versionRead = false;
    std::vector<COpenGLShader*> shaders;
};
}
