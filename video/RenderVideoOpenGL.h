#pragma once
// Draws a video texture centred on the canvas, through the video fragment
// program with the effect settings as uniforms when the effects are on, and
// the current subtitle over it with alpha blending. UI thread, with the
// canvas's context current.
#include <opencv2/core.hpp>

class CVideoEffectParameter;
class GLTexture;

namespace Lumivex::OpenGL
{
class CRenderOpenGL;
}

// The resource key of the video program.
inline constexpr const char* kVideoShaderKey = "IDR_GLSL_SHADER_VIDEO";

class CRenderVideoOpenGL
{
public:
    // Texture rectangle in texture coordinates.
    struct TextureRect
    {
        float left = 0.0f;
        float right = 1.0f;
        float top = 0.0f;
        float bottom = 1.0f;
    };

    explicit CRenderVideoOpenGL(Lumivex::OpenGL::CRenderOpenGL* renderContext);
    ~CRenderVideoOpenGL();
    CRenderVideoOpenGL(const CRenderVideoOpenGL&) = delete;
    CRenderVideoOpenGL& operator=(const CRenderVideoOpenGL&) = delete;

    // Deletes both textures and leaves them null.
    void DeleteTextures();
    // Replaces the texture in the slot by a new one of that size (GL_BGRA).
    GLTexture* CreateTexture(GLTexture*& slot, const int& width, const int& height, const bool& interop);
    GLTexture* GetVideoTexture() const { return videoTexture; }
    GLTexture*& VideoTextureSlot() { return videoTexture; }

    // Returns true when the video program drew the texture.
    bool RenderWithEffect(GLTexture* texture, const CVideoEffectParameter& effect, const TextureRect& rect,
                          const float& time, const bool& flipped);
    void SetSubtitle(const cv::Mat& picture);
    void DeleteSubtitle();
    void ShowSubtitle();
    bool HasSubtitle() const { return subtitleTexture != nullptr; }
    GLTexture* GetSubtitleTexture() const { return subtitleTexture; }

private:
    GLTexture* videoTexture = nullptr;
    GLTexture* subtitleTexture = nullptr;
    Lumivex::OpenGL::CRenderOpenGL* renderContext = nullptr;
};
