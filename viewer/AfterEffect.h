#pragma once
// The transitions that carry the picture viewer from one picture to the
// next: a cross-fade, a slide, a page curl drawn by a fragment program, the
// slideshow's slow zoom and the immediate switch. The viewer makes one
// object for the configured effect number, starts it with the new picture
// and then calls it before and after every paint with the step of its
// timer (1..100). Every effect draws with the OpenGL context of the paint
// current.

#include <opencv2/core.hpp>

class CPicture;
class CRenderBitmapOpenGL;
class GLTexture;
class IBitmapDisplay;

class IAfterEffect
{
public:
    virtual ~IAfterEffect() = default;
    // Begins the transition to the picture (the viewer's from here on).
    virtual void Start(const bool& /*timed*/, IBitmapDisplay* /*viewer*/, CPicture* /*picture*/) {}
    virtual int GetTypeEffect() = 0;
    // May move where the shown picture is drawn (GL pixels).
    virtual void SetPosition(int& /*x*/, int& /*y*/, GLTexture* /*shownTexture*/, const int& /*step*/,
                             const bool& /*moveDirection*/)
    {
    }
    // Draws after the shown picture was painted.
    virtual void Render(CPicture* /*next*/, CRenderBitmapOpenGL* /*renderer*/, IBitmapDisplay* /*viewer*/,
                        const int& /*step*/, const double& /*scale*/, const bool& /*moveDirection*/,
                        const float& /*ratio*/)
    {
    }
    // Draws the whole frame instead of the viewer; false when it did not.
    virtual bool RenderPicture(CPicture* /*next*/, CPicture* /*shown*/, IBitmapDisplay* /*viewer*/,
                               CRenderBitmapOpenGL* /*renderer*/, const double& /*scale*/, const int& /*step*/)
    {
        return false;
    }
    virtual GLTexture* GetTexture(const bool& first) = 0;
    virtual void DeleteTexture() = 0;
};

namespace Lumivex::Filter
{
// The transition numbers, as the settings store them: the viewer's
// effect between pictures and the slideshow's.
namespace Transition
{
enum Id : int
{
    None = 300,
    Fusion = 301,
    Move = 302,
    PageCurl = 303,
    SlideshowNone = 400,
    // The slideshow's slow zoom.
    Slideshow = 401,
    SlideshowFusion = 402,
    SlideshowMove = 403,
};
}

// The cross-fade, and the base of the other effects: the new picture
// fitted into the canvas as one texture.
class CBitmapFusionFilter : public IAfterEffect
{
public:
    CBitmapFusionFilter();
    ~CBitmapFusionFilter() override;
    CBitmapFusionFilter(const CBitmapFusionFilter&) = delete;
    CBitmapFusionFilter& operator=(const CBitmapFusionFilter&) = delete;

    void Start(const bool& timed, IBitmapDisplay* viewer, CPicture* picture) override;
    int GetTypeEffect() override { return Transition::Fusion; }
    void Render(CPicture* next, CRenderBitmapOpenGL* renderer, IBitmapDisplay* viewer, const int& step,
                const double& scale, const bool& moveDirection, const float& ratio) override;
    GLTexture* GetTexture(const bool&) override { return texture; }
    void DeleteTexture() override;

    // Flipped upside down (the quads draw their first row at the bottom)
    // and uploaded; the texture is made when missing.
    virtual void SetTextureData(const cv::Mat& picture);
    // The picture fitted into the canvas, position and size stored; no
    // texture (and nothing drawn) when the fitted size is under a pixel.
    virtual void GenerateBitmapTexture(CPicture* picture, IBitmapDisplay* viewer);

    // The upright pixels of the picture, turned by its orientation once
    // per picture.
    const cv::Mat& Upright(CPicture* picture);
    // The fitted size of the upright picture on the viewer's canvas.
    void FittedSize(CPicture* picture, IBitmapDisplay* viewer, int& width, int& height);
    int GetX() const { return x; }
    int GetY() const { return y; }
    int GetFittedWidth() const { return width; }
    int GetFittedHeight() const { return height; }

protected:
    // The fitted texture, made again when its size no longer matches;
    // null when there is nothing to draw.
    GLTexture* PrepareTexture(CPicture* next, IBitmapDisplay* viewer);
    GLTexture* texture = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    const CPicture* uprightOf = nullptr;
    cv::Mat upright;
};

// The shown picture leaves to one side while the new one enters from the
// other.
class CMoveEffectTextureEffect : public CBitmapFusionFilter
{
public:
    int GetTypeEffect() override { return Transition::Move; }
    void SetPosition(int& x, int& y, GLTexture* shownTexture, const int& step, const bool& moveDirection) override;
    void Render(CPicture* next, CRenderBitmapOpenGL* renderer, IBitmapDisplay* viewer, const int& step,
                const double& scale, const bool& moveDirection, const float& ratio) override;
    // Left edge of the new picture in GL pixels: off the canvas at step 0,
    // centred at step 100.
    static int EnteringX(const int& canvasWidth, const int& fittedWidth, const int& step, const double& scale,
                         const bool& forward);
};

// The shown picture curls away and uncovers the new one.
class CPageCurlFilter : public CBitmapFusionFilter
{
public:
    CPageCurlFilter();
    ~CPageCurlFilter() override;
    void Start(const bool& timed, IBitmapDisplay* viewer, CPicture* picture) override;
    int GetTypeEffect() override { return Transition::PageCurl; }
    void Render(CPicture*, CRenderBitmapOpenGL*, IBitmapDisplay*, const int&, const double&, const bool&,
                const float&) override
    {
    }
    bool RenderPicture(CPicture* next, CPicture* shown, IBitmapDisplay* viewer, CRenderBitmapOpenGL* renderer,
                       const double& scale, const int& step) override;
    GLTexture* GetTexture(const bool& first) override { return first ? texture : textureSecond; }
    void DeleteTexture() override;
    virtual void RenderGLSL(CRenderBitmapOpenGL* renderer, const float& time, const float& invertTex, const int& width,
                            const int& height);
    // How often the two canvas textures were built.
    int GetBuildCount() const { return builds; }

private:
    // A canvas-sized picture of the background with the picture fitted
    // and centred on it, upside down for the upload.
    cv::Mat CanvasPicture(CPicture* picture, const cv::Mat& pixels, IBitmapDisplay* viewer, int canvasWidth,
                          int canvasHeight);
    GLTexture* textureSecond = nullptr;
    bool regenerate = true;
    int builds = 0;
};

// Slideshow: the new picture at once, slowly zoomed in over its steps.
class CDiaporamaEffect : public CBitmapFusionFilter
{
public:
    void Start(const bool& timed, IBitmapDisplay* viewer, CPicture* picture) override;
    int GetTypeEffect() override { return Transition::Slideshow; }
    void Render(CPicture* next, CRenderBitmapOpenGL* renderer, IBitmapDisplay* viewer, const int& step,
                const double& scale, const bool& moveDirection, const float& ratio) override;

private:
    float startRatio = 0.0f;
};

// No transition: the picture is shown and the owner told at once.
class CNoneEffectTextureEffect : public CBitmapFusionFilter
{
public:
    void Start(const bool& timed, IBitmapDisplay* viewer, CPicture* picture) override;
    int GetTypeEffect() override { return Transition::None; }
    void Render(CPicture*, CRenderBitmapOpenGL*, IBitmapDisplay*, const int&, const double&, const bool&,
                const float&) override
    {
    }
};

// The object of an effect number: 301 and 402 cross-fade, 302 and 403
// slide, 303 page curl, 401 slideshow zoom, anything else none.
IAfterEffect* CreateAfterEffect(const int& effectNumber);
}
