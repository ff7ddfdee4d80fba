#pragma once
// The picture renderer's drawing object on a render context: the viewer's
// two arrows and alpha-blended drawing through the alpha shader used by the
// picture transitions.
#include <wx/colour.h>
#include <wx/string.h>

#include <GL/gl.h>

#include "libOpenGL/RenderOpenGL.h"

class GLTexture;
class GLSLShader;

class CRenderBitmapOpenGL
{
public:
    explicit CRenderBitmapOpenGL(Lumivex::OpenGL::CRenderOpenGL* renderContext);
    // Deletes the two arrow textures (each with its own context current).
    ~CRenderBitmapOpenGL();
    CRenderBitmapOpenGL(const CRenderBitmapOpenGL&) = delete;
    CRenderBitmapOpenGL& operator=(const CRenderBitmapOpenGL&) = delete;

    GLSLShader* FindShader(const wxString& key, GLenum type = kFragmentProgramKind);
    // Arrows of trunc(scale x 32) pixels in the given colour; an icon that
    // cannot be read leaves its arrow out.
    void LoadArrowTextures(const double& scale, const wxColour& colour);
    void ShowRightArrow();
    void ShowLeftArrow();
    void ShowTexture(GLTexture* texture, const int& width, const int& height, const int& x, const int& y,
                     const bool& blend);
    void ShowAlphaTexture(GLTexture* texture, const int& intensity, const int& x, const int& y,
                          const bool& flipHorizontal, const bool& flipVertical, const bool& inverted);
    void ShowSecondBitmapWithAlpha(GLTexture* texture, const int& intensity, const int& width, const int& height,
                                   const int& x, const int& y);

    GLTexture* GetRightArrow() const { return arrowNext; }
    GLTexture* GetLeftArrow() const { return arrowPrevious; }

private:
    // The alpha program in use with the texture and intensity set; null when
    // there is none (the quad is then drawn without it).
    GLSLShader* EnableAlphaShader(GLTexture* texture, const int& intensity);
    void ShowArrow(GLTexture* arrow, int x);

    GLTexture* arrowNext = nullptr;
    GLTexture* arrowPrevious = nullptr;
    Lumivex::OpenGL::CRenderOpenGL* renderOpenGL = nullptr;
};
