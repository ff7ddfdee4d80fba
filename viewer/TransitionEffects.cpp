// The transitions between two pictures of the viewer.
#include "viewer/AfterEffect.h"

#include "libOpenGL/GLSLShader.h"
#include "libOpenGL/GLTexture.h"
#include "libOpenGL/RenderBitmapOpenGL.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"
#include "libRender/BitmapDisplay.h"
#include "viewer/BitmapWndViewer.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>

namespace Lumivex::Filter
{
// The result is a new object that the caller has to delete. It is never null: an unknown number
// gives the effect whose Start ends the transition at once.
IAfterEffect* CreateAfterEffect(const int& effectNumber)
{
    switch (effectNumber)
    {
    case Transition::Fusion:
    case Transition::SlideshowFusion:
        return new CBitmapFusionFilter();
    case Transition::Move:
    case Transition::SlideshowMove:
        return new CMoveEffectTextureEffect();
    case Transition::PageCurl:
        return new CPageCurlFilter();
    case Transition::Slideshow:
        return new CDiaporamaEffect();
    default:
        return new CNoneEffectTextureEffect();
    }
}

CBitmapFusionFilter::CBitmapFusionFilter() : texture(new GLTexture())
{
}

CBitmapFusionFilter::~CBitmapFusionFilter()
{
    delete texture;
}

void CBitmapFusionFilter::DeleteTexture()
{
    delete texture;
    // Null marks the texture as gone, so that SetTextureData creates a new one and a second
    // delete, as in the destructor, does no harm.
    texture = nullptr;
}

void CBitmapFusionFilter::Start(const bool& timed, IBitmapDisplay* viewer, CPicture* picture)
{
    DeleteTexture();
    // Upright recognises a picture by its address alone. A new picture may lie at the address of a
    // deleted one, so the cached pixels must be dropped with each start.
    uprightOf = nullptr;
    upright.release();
    if (viewer == nullptr)
        return;
    if (timed)
        viewer->SetTransitionBitmap(picture, false);
    else
        viewer->EndTransition(picture);
}

// Keeps the turned pixels of the last picture, so repeated frames do not turn them again. A null
// or invalid picture gives an empty matrix. The reference shows other pixels once another picture
// is asked for.
const cv::Mat& CBitmapFusionFilter::Upright(CPicture* picture)
{
    if (picture != uprightOf)
    {
        uprightOf = picture;
        upright.release();
        if (picture != nullptr && picture->IsOk())
        {
            // A plain cv::Mat copy shares its pixels, so without the clone the turn could reach
            // into the picture itself.
            upright = picture->GetMatrix().clone();
            ApplyOrientationToMat(upright, picture->GetOrientation());
        }
    }
    return upright;
}

void CBitmapFusionFilter::FittedSize(CPicture* picture, IBitmapDisplay* viewer, int& fittedWidth, int& fittedHeight)
{
    fittedWidth = 0;
    fittedHeight = 0;
    const cv::Mat& pixels = Upright(picture);
    if (pixels.empty() || viewer == nullptr)
        return;
    // The ratio is taken from the upright size, since a quarter turn swaps width and height. A
    // ratio of 0.25 makes 4000 by 3000 into 1000 by 750.
    const float r = viewer->CalculRatio(pixels.cols, pixels.rows);
    fittedWidth = static_cast<int>(pixels.cols * r);
    fittedHeight = static_cast<int>(pixels.rows * r);
}

void CBitmapFusionFilter::SetTextureData(const cv::Mat& picture)
{
    if (texture == nullptr)
        texture = new GLTexture();
    cv::Mat flipped;
    // Flip code 0 swaps top and bottom: cv::Mat stores the top row first, while OpenGL counts
    // texture rows from the bottom.
    cv::flip(picture, flipped, 0);
    texture->SetData(flipped);
    texture->Enable();
}

void CBitmapFusionFilter::GenerateBitmapTexture(CPicture* picture, IBitmapDisplay* viewer)
{
    int fittedWidth = 0;
    int fittedHeight = 0;
    FittedSize(picture, viewer, fittedWidth, fittedHeight);
    width = fittedWidth;
    height = fittedHeight;
    // This also covers a null viewer, for which FittedSize leaves both sizes at 0, so the viewer
    // can be used below.
    if (width < 1 || height < 1)
    {
        DeleteTexture();
        return;
    }
    // Centres the picture: a canvas 1200 wide and a picture 1000 wide give x 100.
    x = (viewer->GetWidth() - width) / 2;
    y = (viewer->GetHeight() - height) / 2;
    cv::Mat fitted;
    cv::resize(Upright(picture), fitted, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    SetTextureData(fitted);
}

// Returns null if there is nothing to draw; otherwise the texture still belongs to this object and
// must not be deleted by the caller.
GLTexture* CBitmapFusionFilter::PrepareTexture(CPicture* next, IBitmapDisplay* viewer)
{
    int fittedWidth = 0;
    int fittedHeight = 0;
    FittedSize(next, viewer, fittedWidth, fittedHeight);
    if (fittedWidth < 1 || fittedHeight < 1)
        return nullptr;
    // Only the size is compared, not the picture. Another picture of equal size is noticed because
    // Start deleted the texture. An id of 0 means that no pixels were uploaded yet.
    if (texture == nullptr || texture->GetTextureID() == 0 || texture->GetWidth() != fittedWidth ||
        texture->GetHeight() != fittedHeight)
        GenerateBitmapTexture(next, viewer);
    else
    {
        // The canvas may have moved the picture without changing its size.
        x = (viewer->GetWidth() - width) / 2;
        y = (viewer->GetHeight() - height) / 2;
    }
    return texture;
}

void CBitmapFusionFilter::Render(CPicture* next, CRenderBitmapOpenGL* renderer, IBitmapDisplay* viewer, const int& step,
                                 const double& scale, const bool&, const float&)
{
    if (renderer == nullptr || next == nullptr)
        return;
    GLTexture* fitted = PrepareTexture(next, viewer);
    if (fitted == nullptr)
        return;
    // Size and position are kept in unscaled canvas units and multiplied only here, so a change of
    // scale needs no new texture.
    renderer->ShowSecondBitmapWithAlpha(fitted, step, static_cast<int>(width * scale), static_cast<int>(height * scale),
                                        static_cast<int>(x * scale), static_cast<int>(y * scale));
}

// Moves the shown picture out, counting from its resting place, so posX must come in unshifted
// each time. With posX 100 and width 1000, forward step 50 gives -450 and step 100 gives -1000,
// just past the left edge; backward, step 100 gives 1200. Other steps than 1 to 109 leave posX
// alone.
void CMoveEffectTextureEffect::SetPosition(int& posX, int&, GLTexture* shownTexture, const int& step,
                                           const bool& forward)
{
    if (step < 1 || step > 109)
        return;
    const int w = shownTexture != nullptr ? shownTexture->GetWidth() : 0;
    if (forward)
        posX = posX - step * (posX + w) / 100;
    else
        posX = posX + step * (posX + w) / 100;
}

int CMoveEffectTextureEffect::EnteringX(const int& canvasWidth, const int& fittedWidth, const int& step,
                                        const double& scale, const bool& forward)
{
    // In canvas pixels first, then scaled once: at step 0 the picture
    // lies just beyond the canvas edge, at step 100 it is centred.
    const double centred = (canvasWidth - fittedWidth) / 2.0;
    // For a canvas of 1200 and a picture of 1000 the centred place is 100. Forward runs from 1300
    // over 700 at step 50 to 100; backward runs from -1000 over -450 to 100.
    double left;
    if (forward)
        left = centred + (100 - step) * canvasWidth / 100.0;
    else
        left = (centred + fittedWidth) * step / 100.0 - fittedWidth;
    return static_cast<int>(left * scale);
}

void CMoveEffectTextureEffect::Render(CPicture* next, CRenderBitmapOpenGL* renderer, IBitmapDisplay* viewer,
                                      const int& step, const double& scale, const bool& forward, const float&)
{
    if (renderer == nullptr || next == nullptr)
        return;
    GLTexture* fitted = PrepareTexture(next, viewer);
    if (fitted == nullptr)
        return;
    // PrepareTexture has to come first, as it sets the width, height and y used here; it also
    // returns null for a null viewer.
    const int left = EnteringX(viewer->GetWidth(), width, step, scale, forward);
    renderer->ShowTexture(fitted, static_cast<int>(width * scale), static_cast<int>(height * scale), left,
                          static_cast<int>(y * scale), false);
}

CPageCurlFilter::CPageCurlFilter() : textureSecond(new GLTexture())
{
}

CPageCurlFilter::~CPageCurlFilter()
{
    // The base destructor frees the other texture.
    delete textureSecond;
}

void CPageCurlFilter::DeleteTexture()
{
    CBitmapFusionFilter::DeleteTexture();
    delete textureSecond;
    textureSecond = nullptr;
}

void CPageCurlFilter::Start(const bool&, IBitmapDisplay* viewer, CPicture* picture)
{
    DeleteTexture();
    // Rendering otherwise rebuilds only for missing textures or a new canvas size, and a change of
    // picture shows in neither.
    regenerate = true;
    uprightOf = nullptr;
    upright.release();
    if (viewer != nullptr)
        viewer->SetTransitionBitmap(picture, false);
}

cv::Mat CPageCurlFilter::CanvasPicture(CPicture* picture, const cv::Mat& pixels, IBitmapDisplay* viewer,
                                       int canvasWidth, int canvasHeight)
{
    const CRgbaColor back = viewer->GetBackgroundColour();
    // The channels are in OpenCV's order, blue first, with an opaque alpha. Without usable pixels
    // this plain background is the whole result.
    cv::Mat canvas(canvasHeight, canvasWidth, CV_8UC4, cv::Scalar(back.GetBlue(), back.GetGreen(), back.GetRed(), 255));
    if (picture != nullptr && !pixels.empty())
    {
        const float r = CalculateFitRatio(pixels.cols, pixels.rows, canvasWidth, canvasHeight);
        const int w = static_cast<int>(pixels.cols * r);
        const int h = static_cast<int>(pixels.rows * r);
        if (w >= 1 && h >= 1)
        {
            cv::Mat fitted;
            cv::resize(pixels, fitted, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
            CPicture background;
            background.SetPicture(canvas);
            CPicture inserted;
            inserted.SetPicture(fitted);
            background.InsertBitmap(&inserted, (canvasWidth - w) / 2, (canvasHeight - h) / 2, true);
            // The insertion works on the background picture, so the combined pixels are fetched
            // back from it.
            canvas = background.GetMatrix();
        }
    }
    // Both pictures go up upside down, so that the program samples them
    // alike and the quad shows them upright.
    cv::Mat flipped;
    cv::flip(canvas, flipped, 0);
    return flipped;
}

// Returns false if nothing was drawn: for a step outside 1 to 109, a missing viewer or renderer,
// or a canvas that scales to less than one pixel.
bool CPageCurlFilter::RenderPicture(CPicture* next, CPicture* shown, IBitmapDisplay* viewer,
                                    CRenderBitmapOpenGL* renderer, const double& scale, const int& step)
{
    if (step < 1 || step > 109 || viewer == nullptr || renderer == nullptr)
        return false;
    const int canvasWidth = static_cast<int>(viewer->GetWidth() * scale);
    const int canvasHeight = static_cast<int>(viewer->GetHeight() * scale);
    if (canvasWidth < 1 || canvasHeight < 1)
        return false;
    // Both textures are built at the same canvas size, so checking the size of the second is
    // enough. A scale going from 1 to 1.5 on an 800 by 600 canvas asks for 1200 by 900 and
    // rebuilds both.
    if (regenerate || texture == nullptr || textureSecond == nullptr || texture->GetTextureID() == 0 ||
        textureSecond->GetTextureID() == 0 || textureSecond->GetWidth() != canvasWidth ||
        textureSecond->GetHeight() != canvasHeight)
    {
        if (texture == nullptr)
            texture = new GLTexture();
        if (textureSecond == nullptr)
            textureSecond = new GLTexture();
        texture->SetData(CanvasPicture(next, Upright(next), viewer, canvasWidth, canvasHeight));
        cv::Mat shownPixels;
        // The shown picture as the viewer shows it: upright.
        if (CPicture* copy = viewer->GetBitmap(true))
        {
            // The pixels are cloned because the picture that holds them is deleted right after.
            shownPixels = copy->GetMatrix().clone();
            delete copy;
        }
        else if (shown != nullptr && shown->IsOk())
        {
            shownPixels = shown->GetMatrix().clone();
            ApplyOrientationToMat(shownPixels, shown->GetOrientation());
        }
        textureSecond->SetData(CanvasPicture(shown, shownPixels, viewer, canvasWidth, canvasHeight));
        regenerate = false;
        ++builds;
    }
    RenderGLSL(renderer, static_cast<float>(step), 0.0f, canvasWidth, canvasHeight);
    return true;
}

// Needs both textures to exist, which RenderPicture sees to before the call.
void CPageCurlFilter::RenderGLSL(CRenderBitmapOpenGL* renderer, const float& time, const float& invertTex,
                                 const int& canvasWidth, const int& canvasHeight)
{
    texture->Enable();
    textureSecond->Enable();
    GLSLShader* program = renderer->FindShader("IDR_GLSL_PAGECURL", kFragmentProgramKind);
    bool enabled = false;
    if (program != nullptr && program->EnableShader())
    {
        enabled = true;
        // The source is the picture now shown, the target the one that follows. A refused
        // parameter is only reported, and drawing goes on.
        if (!program->SetTexture("sourceTex", textureSecond->GetTextureID()))
            std::fprintf(stderr, "page curl: the shader takes no texture sourceTex\n");
        if (!program->SetTexture("targetTex", texture->GetTextureID()))
            std::fprintf(stderr, "page curl: the shader takes no texture targetTex\n");
        if (!program->SetParamFloat("time", time))
            std::fprintf(stderr, "page curl: the shader takes no parameter time\n");
        if (!program->SetParamFloat("invertTex", invertTex))
            std::fprintf(stderr, "page curl: the shader takes no parameter invertTex\n");
    }
    // Drawn even without a working shader; the quad then shows the next picture with no curl.
    renderer->ShowTexture(texture, canvasWidth, canvasHeight, 0, 0, true);
    if (enabled)
        program->DisableShader();
    // Texturing is switched on and off per texture unit, so it is turned off on the unit left
    // active and again on the first.
    glDisable(GL_TEXTURE_2D);
    // The program's samplers left another unit active; later quads
    // (arrows, other renderers) draw from the first.
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
}

void CDiaporamaEffect::Start(const bool&, IBitmapDisplay* viewer, CPicture* picture)
{
    DeleteTexture();
    if (viewer == nullptr)
        return;
    viewer->SetTransitionBitmap(picture, true);
    // Every later zoom is counted from this ratio, so it is read after the viewer has taken the
    // picture.
    startRatio = viewer->GetRatio();
}

void CDiaporamaEffect::Render(CPicture*, CRenderBitmapOpenGL*, IBitmapDisplay* viewer, const int& step, const double&,
                              const bool&, const float&)
{
    // From step 110 on the zoom stays where it was. Starting at 0.5, step 40 gives 0.52 and step
    // 109 gives 0.5545.
    if (step >= 110 || viewer == nullptr)
        return;
    // The zoom follows the step (0.05 over the 100 steps of a picture),
    // however often the canvas repaints meanwhile.
    if (auto* bitmapViewer = dynamic_cast<Lumivex::Control::CBitmapWndViewer*>(viewer))
        bitmapViewer->SetZoomRatio(startRatio + 0.0005f * step);
    // Runs for other kinds of viewer as well, which are centred but not zoomed.
    viewer->UpdateCenterPicture();
}

void CNoneEffectTextureEffect::Start(const bool&, IBitmapDisplay* viewer, CPicture* picture)
{
    if (viewer != nullptr)
        viewer->EndTransition(picture);
}
}
