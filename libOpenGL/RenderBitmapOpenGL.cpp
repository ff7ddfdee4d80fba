/*
 * Draws textures as quads through a borrowed render context and owns the two arrow textures. The
 * alpha drawing calls bind the texture, turn blending on, put the alpha program in use if there is
 * one, have the render context draw the quad, and then switch these states off again. Arrows stay
 * null until LoadArrowTextures has run, and showing a null arrow does nothing.
 */
#include "libOpenGL/RenderBitmapOpenGL.h"

#include <cstdio>

#include "libOpenGL/GLSLShader.h"
#include "libOpenGL/GLTexture.h"
#include "libUtility/Picture.h"
#include "libUtility/Trace.h"
#include "resources/ResourceLibrary.h"

namespace
{
const char kAlphaShader[] = "IDR_GLSL_ALPHA_SHADER";

// The icon of the key at size x size with its pure black turned to the
// colour, as a texture; null when the icon cannot be read.
GLTexture* MakeArrow(const wxString& key, int size, const wxColour& colour, GLTexture* existing)
{
    wxImage image = CResourceLibrary::LoadSvgIcon(key, size, size);
    if (!image.IsOk())
    {
        // The existing texture is used up in every case, deleted here or refilled below, so the
        // caller must replace its pointer with the result.
        delete existing;
        return nullptr;
    }
    // Only pixels of exactly (0, 0, 0) change; lighter shades keep their own colour.
    image.Replace(0, 0, 0, colour.Red(), colour.Green(), colour.Blue());
    CPicture picture;
    picture.SetwxImage(image);
    // Refilling the old object lets SetData overwrite its storage when the size has not changed.
    GLTexture* texture = existing != nullptr ? existing : new GLTexture();
    texture->SetData(picture.GetMatrix());
    return texture;
}
}

CRenderBitmapOpenGL::CRenderBitmapOpenGL(Lumivex::OpenGL::CRenderOpenGL* renderContext) : renderOpenGL(renderContext)
{
}

CRenderBitmapOpenGL::~CRenderBitmapOpenGL()
{
    delete arrowNext;
    delete arrowPrevious;
}

// The program belongs to the render context's cache, so callers must not delete it.
GLSLShader* CRenderBitmapOpenGL::FindShader(const wxString& key, GLenum type)
{
    if (renderOpenGL == nullptr)
        return nullptr;
    return renderOpenGL->FindShader(key, type);
}

void CRenderBitmapOpenGL::LoadArrowTextures(const double& scale, const wxColour& colour)
{
    // A scale of 1.25 gives 40 pixels. A scale of 0.03 gives 0.96, truncated to 0, and the arrows
    // already loaded are kept.
    const int size = static_cast<int>(scale * 32.0);
    if (size <= 0)
        return;
    arrowPrevious = MakeArrow("IDB_ARROWLPNG", size, colour, arrowPrevious);
    arrowNext = MakeArrow("IDB_ARROWRPNG", size, colour, arrowNext);
}

void CRenderBitmapOpenGL::ShowArrow(GLTexture* arrow, int x)
{
    if (arrow == nullptr || renderOpenGL == nullptr)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    arrow->Enable();
    // Centres the arrow vertically: a viewport 600 high and an arrow of 32 give y = 284, counted
    // from the bottom.
    const int y = (renderOpenGL->GetHeight() - arrow->GetHeight()) / 2;
    renderOpenGL->ShowArrowTexture(arrow, x, y, false);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void CRenderBitmapOpenGL::ShowRightArrow()
{
    // Both pointers are read to work out the position, before ShowArrow can make its own checks.
    if (arrowNext == nullptr || renderOpenGL == nullptr)
        return;
    // Sets the arrow flush with the right edge: width 800 and an arrow of 32 give x = 768.
    ShowArrow(arrowNext, renderOpenGL->GetWidth() - arrowNext->GetWidth());
}

void CRenderBitmapOpenGL::ShowLeftArrow()
{
    ShowArrow(arrowPrevious, 0);
}

void CRenderBitmapOpenGL::ShowTexture(GLTexture* texture, const int& width, const int& height, const int& x,
                                      const int& y, const bool& blend)
{
    if (texture == nullptr || renderOpenGL == nullptr)
        return;
    // ShowTextureWithSize receives no texture and draws the one that is bound, so this must come
    // first.
    texture->Enable();
    if (blend)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    renderOpenGL->ShowTextureWithSize(width, height, false, false, x, y, false);
    if (blend)
        glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

// The caller must disable the program it gets back. A missing uniform is only reported on stderr,
// and drawing goes on with the program.
GLSLShader* CRenderBitmapOpenGL::EnableAlphaShader(GLTexture* texture, const int& intensity)
{
    LUMIVEX_TRACE("GLSLShader IDR_GLSL_ALPHA_SHADER \n ");
    GLSLShader* program = FindShader(kAlphaShader);
    if (program == nullptr || !program->EnableShader())
        return nullptr;
    // Uniform values reach only the program in use, hence after EnableShader.
    if (!program->SetTexture("textureScreen", texture->GetTextureID()))
        fprintf(stderr, "GLSL: no texture textureScreen in the alpha shader\n");
    if (!program->SetParamFloat("intensity", static_cast<float>(intensity)))
        fprintf(stderr, "GLSL: no parameter intensity in the alpha shader\n");
    return program;
}

void CRenderBitmapOpenGL::ShowAlphaTexture(GLTexture* texture, const int& intensity, const int& x, const int& y,
                                           const bool& flipHorizontal, const bool& flipVertical, const bool& inverted)
{
    if (texture == nullptr || renderOpenGL == nullptr)
        return;
    // Bound even before the shader is tried, so that the quad still shows the texture when there
    // is no alpha program; the intensity then has no effect.
    texture->Enable();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLSLShader* program = EnableAlphaShader(texture, intensity);
    renderOpenGL->ShowSecondBitmap(texture, flipHorizontal, flipVertical, x, y, inverted);
    if (program != nullptr)
        program->DisableShader();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

// Stretches the texture to width x height, whereas ShowAlphaTexture draws it at its own size and
// can flip it.
void CRenderBitmapOpenGL::ShowSecondBitmapWithAlpha(GLTexture* texture, const int& intensity, const int& width,
                                                    const int& height, const int& x, const int& y)
{
    if (texture == nullptr || renderOpenGL == nullptr)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLSLShader* program = EnableAlphaShader(texture, intensity);
    // Binding after the shader setup puts the texture on the unit that is active at drawing time,
    // with or without a program.
    texture->Enable();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    renderOpenGL->ShowTextureWithSize(width, height, false, false, x, y, false);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    if (program != nullptr)
        program->DisableShader();
}
