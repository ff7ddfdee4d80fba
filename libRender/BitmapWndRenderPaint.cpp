// The picture render window: painting. Only the visible part of the
// picture is rendered by the effect engine, at window resolution, and drawn
// as one quad centred in the window.
#include "libRender/BitmapWndRender.h"

#include "libFiltre/FiltreEffet.h"
#include "libOpenGL/GLTexture.h"
#include "libOpenGL/RenderBitmapOpenGL.h"
#include "libOpenGL/RenderOpenGL.h"
#include "libUtility/Picture.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"
#include "libWindow/WindowMain.h"
#include "settings/LumivexConfigParam.h"

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/dcbuffer.h>
#include <wx/glcanvas.h>

#include <cstdio>

using namespace Lumivex::Window;

namespace
{
void PrintCaught(const std::exception& e)
{
    fprintf(stderr, "The picture was not drawn: %s\n", e.what());
}
}

// Returns true only when the engine was handed the picture in this very call. False covers three
// cases: no source, a failure of neither kind but nothing new to bind, and an engine that already
// holds the current picture. RunRequestedPreview uses the answer to avoid handing over the same
// picture twice.
bool CBitmapWndRender::BindEngine(bool useOpenCL)
{
    // Held until the return, so the source tested for null here is the one the engine receives, as
    // long as whoever replaces it takes muBitmap too.
    std::lock_guard<std::mutex> lock(muBitmap);
    if (source == nullptr)
        return false;
    // OpenCL decided on after the engine was made (an effect asked for it).
    if (filtreEffet != nullptr && engineOpenCL != useOpenCL)
    {
        delete filtreEffet;
        filtreEffet = nullptr;
    }
    // After a change of OpenCL mode the engine is null by now, so this return is not taken and a
    // new engine gets the source even though the picture itself is unchanged.
    if (filtreEffet != nullptr && !pictureChanged)
        return false;
    if (filtreEffet == nullptr)
    {
        const CRgbaColor background;
        filtreEffet = new CFiltreEffet(background, useOpenCL, source);
        engineOpenCL = useOpenCL;
    }
    else
        filtreEffet->SetBitmap(source);
    // Cleared only once the constructor or SetBitmap has returned. If either throws, the flag
    // keeps its value and the next paint tries again.
    pictureChanged = false;
    return true;
}

// Keeps exceptions of the engine inside painting. The path without OpenCL lets it run the preview
// as well; the other two callers pass false and run the preview later, inside their own try block,
// with the value returned here. After an exception the answer is false, the same as for nothing
// newly bound.
bool CBitmapWndRender::PrepareEngine(bool useOpenCL, bool runPreview)
{
    try
    {
        const bool bound = BindEngine(useOpenCL);
        if (runPreview)
            RunRequestedPreview(bound);
        return bound;
    }
    catch (const std::exception& e)
    {
        // A picture the engine cannot take shows nothing; painting goes on.
        PrintCaught(e);
        return false;
    }
}

void CBitmapWndRender::RunRequestedPreview(bool bound)
{
    // Without an engine the request stays set, so a later paint that has one still runs it.
    if (!needUpdatePreview || filtreEffet == nullptr)
        return;
    // A preview starts from the picture itself, not from an earlier preview.
    if (!bound)
    {
        // The block ends the lock before ApplyPreview, which is virtual: an override may take
        // muBitmap itself, and a std::mutex locked twice by one thread is undefined behaviour.
        std::lock_guard<std::mutex> lock(muBitmap);
        filtreEffet->SetBitmap(source);
    }
    ApplyPreview();
    // Not reached when ApplyPreview throws, so the preview is tried again at the next paint.
    needUpdatePreview = false;
}

void CBitmapWndRender::OnPaint(wxWindow* canvas, Lumivex::OpenGL::CRenderOpenGL* renderContext)
{
    if (renderContext == nullptr)
        return;
    if (parentRender == nullptr)
        parentRender = canvas;
    // Comes before everything that reads scaleFactor: the arrow textures just below and the pixel
    // sizes in both render paths.
    const bool rescaled = UpdateScaleFactor(canvas);
    if (renderBitmapOpenGL == nullptr)
    {
        renderOpenGL = renderContext;
        renderBitmapOpenGL = new CRenderBitmapOpenGL(renderOpenGL);
        renderBitmapOpenGL->LoadArrowTextures(scaleFactor, themeBitmap.colorArrow);
        // Made again inside the new OpenGL context.
        delete filtreEffet;
        filtreEffet = nullptr;
        pictureChanged = true;
    }
    else if (rescaled)
        renderBitmapOpenGL->LoadArrowTextures(scaleFactor, themeBitmap.colorArrow);

    // Nothing of an earlier frame is drawn unless this frame made it.
    glTexture = nullptr;
    // A page drawn without an effect does not start the OpenCL runtime to
    // decide whether to use it; an effect shown does.
    const bool openCL = config != nullptr &&
                        (HasEffectToShow() ? config->GetOpenCLSupport() : config->GetOpenCLSupportIfDecided()) &&
                        cv::ocl::haveOpenCL();
    // haveOpenCL stands last in the condition, so it is not called when there are no settings or
    // the settings say no.
    if (openCL)
    {
        LUMIVEX_TRACE("CBitmapWndRender OnPaint RenderToScreenWithOpenCLSupport \n");
        RenderToScreenWithOpenCLSupport();
    }
    else
    {
        LUMIVEX_TRACE("CBitmapWndRender OnPaint RenderToScreenWithoutOpenCLSupport\n");
        RenderToScreenWithoutOpenCLSupport();
    }
    // Must stay ahead of SwapBuffers: an override may read the finished frame from the back
    // buffer, whose content is undefined after the swap.
    AfterRender();
    if (auto* glCanvas = dynamic_cast<wxGLCanvas*>(canvas))
        glCanvas->SwapBuffers();
    // Counts frames painted while a picture is loaded, including those where an exception left
    // only the background.
    if (bitmapLoad)
        ++drawnFrames;
}

bool CBitmapWndRender::UpdateScaleFactor(wxWindow* canvas)
{
    // A canvas at GDK_SCALE=2 has two pixels of its OpenGL surface per unit
    // of its size; drawn at 1 the picture would fill a quarter of it.
    const double factor = canvas != nullptr ? canvas->GetContentScaleFactor() : 1.0;
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values; the last usable factor then stays in force.
    if (!(factor > 0.0) || factor == scaleFactor)
        return false;
    scaleFactor = factor;
    return true;
}

// Makes the view first and clears the window afterwards, outside the try block, so that a frame
// whose view failed still gets its background. The view travels as a UMat from the engine to the
// texture.
void CBitmapWndRender::RenderToScreenWithOpenCLSupport()
{
    const double s = scaleFactor;
    // The size is cut to whole units before it is scaled, exactly as
    // CalculRectPictureInterpolation does, so both get the same pixel count. For 100.7 units at
    // scale 1.5 that is 100 * 1.5 = 150, not 151.
    int widthOutput = static_cast<int>(static_cast<int>(GetBitmapWidthWithRatio()) * s);
    int heightOutput = static_cast<int>(static_cast<int>(GetBitmapHeightWithRatio()) * s);
    const bool bound = PrepareEngine(true, false);
    LUMIVEX_TRACE("widthOutput : %d heightOutput %d \n", widthOutput, heightOutput);

    const int cw = CanvasWidth();
    const int ch = CanvasHeight();
    if (bitmapLoad && cw > 0 && ch > 0 && filtreEffet != nullptr && widthOutput > 0 && heightOutput > 0)
    {
        try
        {
            RunRequestedPreview(bound);
            // Until here the two sizes are those of the whole zoomed picture. This call replaces
            // them with the size of the visible part, and AfterInterpolation may change them
            // again, hence the second test against zero below.
            UpdateInterpolation(filtreEffet, widthOutput, heightOutput);
            AfterInterpolation(widthOutput, heightOutput);
            LUMIVEX_TRACE("widthOutput : %d heightOutput %d \n", widthOutput, heightOutput);
            cv::UMat view;
            filtreEffet->GetUMat(view);
            // An empty view or one with a zero side shows the background only.
            if (!view.empty() && widthOutput > 0 && heightOutput > 0)
            {
                GLTexture* texture = renderOpenGL->GetDisplayTexture(widthOutput, heightOutput, openclOpenGLInterop);
                if (texture != nullptr)
                {
                    // When the upload reports false, the following frames ask for a display
                    // texture without sharing, until the flag is set again. The texture is kept
                    // for drawing either way.
                    if (!texture->SetDataUMat(view))
                        openclOpenGLInterop = false;
                    glTexture = texture;
                }
            }
        }
        catch (const std::exception& e)
        {
            PrintCaught(e);
            glTexture = nullptr;
        }
    }
    int viewportWidth = static_cast<int>(s * cw);
    int viewportHeight = static_cast<int>(s * ch);
    renderOpenGL->SetViewportAndClear(viewportWidth, viewportHeight, GetBackgroundColour());
    RenderTexture(true);
}

// Same steps as the OpenCL path, but the view comes back as a cv::Mat in main memory, is resized
// here if its size is off, and the window is cleared before the view is made.
void CBitmapWndRender::RenderToScreenWithoutOpenCLSupport()
{
    LUMIVEX_TRACE("CBitmapWndRender RenderToScreenWithoutOpenCLSupport \n");
    const double s = scaleFactor;
    int widthOutput = static_cast<int>(static_cast<int>(GetBitmapWidthWithRatio()) * s);
    int heightOutput = static_cast<int>(static_cast<int>(GetBitmapHeightWithRatio()) * s);
    // Bound as the OpenCL path does: binding at every paint would copy the
    // whole picture each time and drop the preview.
    PrepareEngine(false, true);

    const int cw = CanvasWidth();
    const int ch = CanvasHeight();
    // The background always: an uncleared frame shows whatever the buffer
    // held.
    int viewportWidth = static_cast<int>(s * cw);
    int viewportHeight = static_cast<int>(s * ch);
    renderOpenGL->SetViewportAndClear(viewportWidth, viewportHeight, GetBackgroundColour());
    if (bitmapLoad && cw > 0 && ch > 0 && filtreEffet != nullptr && widthOutput > 0 && heightOutput > 0)
    {
        LUMIVEX_TRACE("CBitmapWndRender RenderToScreenWithoutOpenCLSupport without OpenGL \n");
        try
        {
            UpdateInterpolation(filtreEffet, widthOutput, heightOutput);
            AfterInterpolation(widthOutput, heightOutput);
            LUMIVEX_TRACE("widthOutput : %d heightOutput %d \n", widthOutput, heightOutput);
            cv::Mat view;
            filtreEffet->GetMat(view);
            if (!view.empty() && widthOutput > 0 && heightOutput > 0)
            {
                if (view.cols != widthOutput || view.rows != heightOutput)
                {
                    // One factor for both sides keeps the proportions, and the casts round down:
                    // with f = 0.5 a view of 401 x 200 becomes 200 x 100.
                    const float f = CalculateFitRatio(view.cols, view.rows, widthOutput, heightOutput);
                    const int w = static_cast<int>(view.cols * f);
                    const int h = static_cast<int>(view.rows * f);
                    // cv::resize throws on a target with a zero side, so a very thin view is left
                    // at its own size.
                    if (w > 0 && h > 0)
                        cv::resize(view, view, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
                }
                GLTexture* texture = renderOpenGL->GetDisplayTexture(widthOutput, heightOutput, openclOpenGLInterop);
                if (texture != nullptr)
                {
                    // Here, unlike in the OpenCL path, a refused upload leaves glTexture null and
                    // the frame shows the background only.
                    if (texture->SetData(view))
                        glTexture = texture;
                }
                else
                    fprintf(stderr, "The picture's texture could not be made\n");
            }
        }
        catch (const std::exception& e)
        {
            PrintCaught(e);
            glTexture = nullptr;
        }
    }
    RenderTexture(true);
}

// Works in pixels throughout. The rectangle returned holds the offset of the visible part, but its
// width and height are those of the whole zoomed picture; the size of the visible part goes out
// through widthOutput and heightOutput, whose incoming values are not read.
cv::Rect CBitmapWndRender::CalculRectPictureInterpolation(int& widthOutput, int& heightOutput, const bool& fromBottom)
{
    const double s = scaleFactor;
    const double cw = s * CanvasWidth();
    const double ch = s * CanvasHeight();
    const int zoomedWidth = static_cast<int>(static_cast<int>(GetBitmapWidthWithRatio()) * s);
    const int zoomedHeight = static_cast<int>(static_cast<int>(GetBitmapHeightWithRatio()) * s);

    int left = 0;
    int x = 0;
    if (zoomedWidth > cw)
        x = static_cast<int>(posLargeur * s);
    else
        left = static_cast<int>((cw - zoomedWidth) * 0.5);
    // A picture wider than the canvas has no margin and fills it. Otherwise the margin is taken
    // off twice: canvas 800 and picture 300 give left 250 and output 300. As the margin is rounded
    // down, canvas 801 gives left 250 and output 301.
    widthOutput = static_cast<int>(cw - 2 * left);

    int top = 0;
    int y = 0;
    if (zoomedHeight > ch)
    {
        y = static_cast<int>(posHauteur * s);
        // Measures the offset from the lower edge instead: zoomed height 1000, canvas 600 and a
        // scroll of 100 give 1000 - 600 - 100 = 300.
        if (fromBottom)
            y = static_cast<int>(zoomedHeight - ch - y);
    }
    else
        top = static_cast<int>((ch - zoomedHeight) * 0.5);
    heightOutput = static_cast<int>(ch - 2 * top);

    return cv::Rect(std::max(0, x), std::max(0, y), zoomedWidth, zoomedHeight);
}

void CBitmapWndRender::UpdateInterpolation(CFiltreEffet* engine, int& widthOutput, int& heightOutput)
{
    if (engine == nullptr)
        return;
    const int method = config != nullptr ? config->GetNumInterpolation() : 0;
    const cv::Rect view = CalculRectPictureInterpolation(widthOutput, heightOutput);
    // The zoom in percent comes from the table while zoomIndex is a valid index, otherwise from
    // the ratio: 0.5 gives 50.
    const int percent = zoomIndex >= 0 && zoomIndex < static_cast<int>(zoomTable.size())
                            ? zoomTable[zoomIndex]
                            : static_cast<int>(ratio * 100.0f);
    engine->Interpolation(widthOutput, heightOutput, view, method, flipHorizontal, flipVertical, angle, percent);
    // The automatic correction follows Interpolation and is left out while filterId is not 0.
    if (config != nullptr && config->GetAutoContrast() && filterId == 0)
    {
        engine->SetPreview(true);
        engine->AutoBrightnessAndContrast(1.0f);
    }
}

void CBitmapWndRender::RenderTexture(const bool& inverted)
{
    if (glTexture == nullptr || renderOpenGL == nullptr)
        return;
    // The context's texture as it stands now: another renderer sharing the
    // canvas may have replaced the one this frame was given.
    glTexture = renderOpenGL->GetScreenTexture();
    if (glTexture == nullptr)
        return;
    const double s = scaleFactor;
    // Half of the space left over, in pixels: a canvas of 800 and a texture of 300 give 250. A
    // texture larger than the canvas gives a negative position.
    int x = static_cast<int>((s * CanvasWidth() - glTexture->GetWidth()) * 0.5);
    int y = static_cast<int>((s * CanvasHeight() - glTexture->GetHeight()) * 0.5);
    renderOpenGL->RenderToScreen(x, y, inverted);
    // Kept only for frames that drew a texture; after an empty frame these still hold the earlier
    // position.
    lastDrawX = x;
    lastDrawY = y;
}

void CBitmapWndRender::DrawBackground2D(wxDC& dc, const wxSize& size)
{
    CWindowMain::FillRect(&dc, wxRect(0, 0, size.GetWidth(), size.GetHeight()), themeBitmap.colorBack);
}

// Paints through a wxDC, without OpenGL: the engine's view becomes a wxImage and is drawn over the
// background in one buffered step.
void CBitmapWndRender::OnPaint2D(wxWindow* window)
{
    if (window == nullptr)
        return;
    // Created ahead of the early return below, because a wx paint handler has to make a paint DC
    // even when it has no picture to draw.
    wxBufferedPaintDC dc(window);
    const wxSize size = window->GetClientSize();
    UpdateScaleFactor(window);
    if (source == nullptr || !bitmapLoad)
    {
        DrawBackground2D(dc, size);
        return;
    }
    LUMIVEX_TRACE("CBitmapWndRender RenderToScreenWithoutOpenCLSupport \n");
    // In window units, and used only for the test against zero: UpdateInterpolation overwrites
    // both with pixel sizes before they serve to place the image.
    int widthOutput = static_cast<int>(GetBitmapWidthWithRatio());
    int heightOutput = static_cast<int>(GetBitmapHeightWithRatio());
    const bool bound = PrepareEngine(true, false);
    wxImage image;
    try
    {
        RunRequestedPreview(bound);
        if (filtreEffet != nullptr && widthOutput > 0 && heightOutput > 0 && size.GetWidth() > 0 &&
            size.GetHeight() > 0)
        {
            UpdateInterpolation(filtreEffet, widthOutput, heightOutput);
            if (widthOutput > 0 && heightOutput > 0)
                image = filtreEffet->GetwxImage();
        }
    }
    catch (const std::exception& e)
    {
        PrintCaught(e);
        image = wxImage();
    }
    // The view is made in pixels and placed in window units: a bitmap of
    // the canvas's scale covers as many units as the picture needs.
    const double s = scaleFactor;
    const int windowWidth = static_cast<int>(s * size.GetWidth());
    // The pixel margin is halved and turned into units at once. At scale 2 a window of 400 units
    // has 800 pixels; a view of 300 leaves 500 / 4 = 125 units on each side of its 150.
    const int x = windowWidth > widthOutput ? static_cast<int>((windowWidth - widthOutput) / (2 * s)) : 0;
    const int y =
        s * size.GetHeight() > heightOutput ? static_cast<int>((s * size.GetHeight() - heightOutput) / (2 * s)) : 0;
    DrawBackground2D(dc, size);
    if (image.IsOk())
        dc.DrawBitmap(wxBitmap(image, -1, s), x, y, false);
    AfterRender();
}
