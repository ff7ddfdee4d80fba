/*
 * Implements the display interface without a window, so filters can be measured on their own.
 * Geometry is constant: a 1920 x 1080 view, unscrolled, unrotated, at ratio 1. Filters read the
 * source through the engine or GetBitmap and hand results to UpdateBitmap, while the transition
 * calls do nothing.
 */
#pragma once
#include <memory>

#include "bench/BenchPictures.h"
#include "filters/Draw.h"
#include "libFiltre/FiltreEffet.h"
#include "libUtility/Picture.h"
#include "libRender/BitmapDisplay.h"

namespace bench
{
// What the filters ask of the shown picture: its CPU engine over the
// 12-megapixel picture, an upright copy, a place for new pictures, and the
// tool the user works with (none unless set).
class BenchDisplay : public IBitmapDisplay
{
public:
    BenchDisplay()
    {
        picture.SetPicture(TwelveMegapixelPicture());
        picture.SetFilename("bench.png");
        const bool useOpenCL = false;
        // The engine is given the address of the member, which is declared before it and therefore
        // destroyed after it.
        engine = std::make_unique<CFiltreEffet>(CRgbaColor(), useOpenCL, &picture);
    }
    int GetHPos() override { return 0; }
    int GetVPos() override { return 0; }
    int GetWidth() override { return 1920; }
    int GetHeight() override { return 1080; }
    float CalculRatio(const int&, const int&) override { return 1.0f; }
    Lumivex::FiltreEffet::CDraw* GetDrawTool() override { return tool; }
    float GetRatio() override { return 1.0f; }
    wxString GetFilename() override { return picture.GetFilename(); }
    // Takes ownership of the new picture and deletes the one held before; null just empties it.
    void UpdateBitmap(CPicture* next, const bool&) override { shown.reset(next); }
    CRgbaColor GetBackgroundColour() override { return CRgbaColor(); }
    CFiltreEffet* GetFiltreEffet() override { return engine.get(); }
    int GetOrientation() override { return 0; }
    CPicture* GetBitmap(const bool&) override
    {
        // Each call allocates a new picture that is not kept here, so the caller has to free it.
        auto* copy = new CPicture();
        copy->SetPicture(picture.GetMatrix());
        copy->SetFilename(picture.GetFilename());
        return copy;
    }
    void SetTransitionBitmap(CPicture*, const bool&) override {}
    void EndTransition(CPicture*) override {}
    void UpdateCenterPicture() override {}

    CPicture picture;
    std::unique_ptr<CFiltreEffet> engine;
    std::unique_ptr<CPicture> shown;
    // Not owned: whoever sets it keeps it alive and deletes it.
    Lumivex::FiltreEffet::CDraw* tool = nullptr;
};
}
