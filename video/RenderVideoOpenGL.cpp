/*
 * Draws the video texture centred in the render context, through the effect shader when it is
 * enabled and available, and lays a blended subtitle texture over it. The class owns both
 * textures: replacing a subtitle deletes the previous one, and the destructor releases what is
 * left. ShowSubtitle blends over what is already drawn, so it has to follow RenderWithEffect
 * within a frame.
 */
#include "video/RenderVideoOpenGL.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "filters/VideoEffectParameter.h"
#include "libOpenGL/GLSLShader.h"
#include "libOpenGL/GLTexture.h"
#include "libOpenGL/RenderOpenGL.h"

CRenderVideoOpenGL::CRenderVideoOpenGL(Lumivex::OpenGL::CRenderOpenGL* renderContext) : renderContext(renderContext)
{
}

CRenderVideoOpenGL::~CRenderVideoOpenGL()
{
    DeleteTextures();
}

// Resetting the pointers lets this run repeatedly and makes ShowSubtitle do nothing until a new
// subtitle is set.
void CRenderVideoOpenGL::DeleteTextures()
{
    delete videoTexture;
    videoTexture = nullptr;
    delete subtitleTexture;
    subtitleTexture = nullptr;
}

// The texture in slot is replaced on every call, even at an unchanged size. The returned pointer
// is the one kept in slot, so it must not be deleted separately and is invalid after the next call
// for that slot.
GLTexture* CRenderVideoOpenGL::CreateTexture(GLTexture*& slot, const int& width, const int& height, const bool& interop)
{
    delete slot;
    slot = new GLTexture(width, height, interop, GL_BGRA);
    return slot;
}

namespace
{
// A parameter the shader lacks is logged and drawing goes on with the others.
void SetFloat(GLSLShader* program, const char* name, float value)
{
    if (!program->SetParamFloat(name, value))
        fprintf(stderr, "GLSL: no parameter %s in the video shader\n", name);
}

void SetInt(GLSLShader* program, const char* name, int value)
{
    if (!program->SetParamInt(name, value))
        fprintf(stderr, "GLSL: no parameter %s in the video shader\n", name);
}
}

// Returns true only if the shader drew the picture. False can still mean the picture was drawn
// plainly, so it must not be read as nothing shown.
bool CRenderVideoOpenGL::RenderWithEffect(GLTexture* texture, const CVideoEffectParameter& effect,
                                          const TextureRect& rect, const float& time, const bool& flipped)
{
    if (texture == nullptr || renderContext == nullptr)
        return false;
    texture->Enable();
    const int w = texture->GetWidth();
    const int h = texture->GetHeight();
    // Centres the texture; the offset turns negative when it is larger than the context: width
    // 1280 in 1920 gives 320, width 2560 gives -320.
    const int x = (renderContext->GetWidth() - w) / 2;
    const int y = (renderContext->GetHeight() - h) / 2;

    bool withProgram = false;
    if (effect.effectEnable)
    {
        GLSLShader* program = renderContext->FindShader(kVideoShaderKey, kFragmentProgramKind);
        if (program != nullptr && program->EnableShader())
        {
            // The seed changes once a second, so frames drawn within the same second get the same
            // timer value, between 1 and 1000.
            srand(static_cast<unsigned>(time_t(std::time(nullptr))));
            const float timer = static_cast<float>(rand() % 1000 + 1);
            if (!program->SetTexture("texUnit", texture->GetTextureID()))
                fprintf(stderr, "GLSL: no texture texUnit in the video shader\n");
            SetFloat(program, "fWidth", static_cast<float>(w));
            SetFloat(program, "fHeight", static_cast<float>(h));
            SetFloat(program, "top", rect.top);
            SetFloat(program, "left", rect.left);
            SetFloat(program, "right", rect.right);
            SetFloat(program, "bottom", rect.bottom);
            SetInt(program, "effectenable", effect.effectEnable);
            SetInt(program, "vhsEffect", effect.enableVHS);
            SetFloat(program, "iTime", time);
            SetInt(program, "grayscale", effect.enableGrayScale);
            SetInt(program, "sharpenMasking", effect.enableSharpen);
            SetInt(program, "tone", effect.enableTone);
            SetInt(program, "colorboost", effect.enableColorBoost);
            SetInt(program, "denoise", effect.enableShaderDenoise ? 1 : 0);
            SetInt(program, "filmgrain", effect.enableFilmGrain);
            SetFloat(program, "sharpness", effect.sharpness);
            SetFloat(program, "contrast", effect.contrast);
            SetFloat(program, "brightness", effect.brightness);
            SetFloat(program, "red", effect.colorBoostRed);
            SetFloat(program, "green", effect.colorBoostGreen);
            SetFloat(program, "blue", effect.colorBoostBlue);
            SetFloat(program, "sigma", effect.shaderSigma);
            // The setting is scaled by a hundredth for the shader: 2 becomes 0.02.
            if (!program->SetParamFloat("threshold", effect.shaderThreshold * 0.01f))
                fprintf(stderr, "GLSL: no parameter threshold in the video shader\n");
            SetFloat(program, "kSigma", effect.shaderKSigma);
            SetFloat(program, "timer", timer);
            renderContext->ShowArrowTexture(texture, x, y, flipped);
            program->DisableShader();
            withProgram = true;
        }
    }
    // Covers effects turned off, a shader not found and one that would not enable, so the video
    // still appears.
    if (!withProgram)
        renderContext->ShowArrowTexture(texture, x, y, flipped);
    glDisable(GL_TEXTURE_2D);
    return withProgram;
}

// Builds a new texture for each picture, so size changes need no special handling.
void CRenderVideoOpenGL::SetSubtitle(const cv::Mat& picture)
{
    delete subtitleTexture;
    subtitleTexture = new GLTexture();
    subtitleTexture->SetData(picture);
}

void CRenderVideoOpenGL::DeleteSubtitle()
{
    delete subtitleTexture;
    subtitleTexture = nullptr;
}

void CRenderVideoOpenGL::ShowSubtitle()
{
    if (subtitleTexture == nullptr || renderContext == nullptr)
        return;
    const int sw = subtitleTexture->GetWidth();
    const int sh = subtitleTexture->GetHeight();
    // With this blending, pixels of alpha 0 leave the video visible and opaque ones replace it.
    // Blending is switched off again below so that later drawing is unaffected.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    subtitleTexture->Enable();
    renderContext->ShowArrowTexture(subtitleTexture, (renderContext->GetWidth() - sw) / 2,
                                    (renderContext->GetHeight() - sh) / 2, true);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
