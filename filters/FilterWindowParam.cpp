/*
 * Runs a filter by its id on a picture, either on the display's own engine or on a CPU engine over
 * a copy. The final apply first turns the shown engine upright, then picks the engine and wraps
 * the outcome in a new picture; the preview makes a similar choice but leaves its result in the
 * engine it was given. Both rely on one process-wide atomic that says whether OpenCL is present.
 * Around these stand neutral defaults for derived filters and helpers that draw a mouse tool's
 * overlay.
 */
#include "filters/FilterWindowParam.h"

#include "filters/Draw.h"
#include "filters/FilterRegistry.h"
#include "libFiltre/FiltreEffet.h"
#include "libFiltre/OpenCLFilter.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"
#include "libRender/BitmapDisplay.h"

#include <opencv2/core/ocl.hpp>
#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/dcmemory.h>
#include <wx/utils.h>

#include <atomic>
#include <memory>

namespace
{
// -1 until asked: the answer starts the OpenCL runtime (PoCL brings clang
// and LLVM), which only effects need.
std::atomic<int> openCLAvailable{-1};
}

// The engine's pixels must be upright before this is called: orientation 0 is written without a
// check, so a turn still due would be lost.
CPicture* CFilterWindowParam::SourceAsPicture(CFiltreEffet& engine, const wxString& name)
{
    cv::Mat pixels;
    engine.GetBitmap(pixels, true);
    auto* picture = new CPicture();
    // The engine's copy is the result's own: no second copy, and an upright
    // picture has no orientation left to apply.
    picture->TakeMatrix(std::move(pixels));
    picture->SetOrientation(0);
    picture->SetFilename(name);
    return picture;
}

void CFilterWindowParam::DrawToolOverlay(wxDC* dc, IBitmapDisplay* display, Lumivex::FiltreEffet::CDraw* tool)
{
    if (dc == nullptr || display == nullptr || tool == nullptr)
        return;
    const int hpos = display->GetHPos();
    const int vpos = display->GetVPos();
    const float ratio = display->GetRatio();
    const wxColour black(0, 0, 0, 255);
    const int dotDash = 2;
    tool->Draw(dc, hpos, vpos, ratio, black, black, black, dotDash);
}

CFilterWindowParam::CFilterWindowParam() = default;

bool CFilterWindowParam::IsOpenCLAvailable()
{
    int known = openCLAvailable.load();
    if (known < 0)
    {
        // Before OpenCV picks its device for good.
        Lumivex::OpenCL::PreferOpenCLDevice();
        known = cv::ocl::haveOpenCL() ? 1 : 0;
        // The exchange stores the probe's answer only while the flag is still -1. If another
        // thread or SetOpenCLAvailable was quicker, it fails and puts the stored value into
        // unknown, so this caller returns the stored answer and not its own.
        int unknown = -1;
        if (!openCLAvailable.compare_exchange_strong(unknown, known))
            known = unknown;
    }
    return known != 0;
}

void CFilterWindowParam::SetOpenCLAvailable(bool available)
{
    // An answer stored before the first question makes IsOpenCLAvailable skip both the device
    // choice and the probe.
    openCLAvailable.store(available ? 1 : 0);
}

int CFilterWindowParam::RenderEffect(CFiltreEffet*, CEffectParameter*, const bool&) const
{
    // Zero is not negative, so it does not read as a failure where callers test for an answer
    // below 0.
    return 0;
}

void CFilterWindowParam::ApplyPreviewEffect(CEffectParameter*, IBitmapDisplay*, CFiltreEffet*,
                                            Lumivex::FiltreEffet::CDraw*)
{
}

void CFilterWindowParam::RestoreSource(IBitmapDisplay*)
{
}

void CFilterWindowParam::SetCursor() const
{
    wxSetCursor(wxCursor(wxCURSOR_ARROW));
}

CPicture* CFilterWindowParam::ApplyEffect(CEffectParameter* effectParameter, IBitmapDisplay* display)
{
    return ApplyEffectDefault(effectParameter, display, GetFilterId());
}

void CFilterWindowParam::ApplyPreviewEffectSource(CEffectParameter* effectParameter, IBitmapDisplay* display,
                                                  CFiltreEffet* engine, Lumivex::FiltreEffet::CDraw*)
{
    if (engine == nullptr)
        return;
    const int id = GetFilterId();
    // Compatibility is tested first, so previewing a CPU-only filter does not by itself start the
    // OpenCL runtime.
    if (CFilterRegistry::IsOpenCLCompatible(id) && IsOpenCLAvailable())
    {
        engine->RenderEffect(id, effectParameter);
        return;
    }
    if (display == nullptr)
        return;
    cv::Mat view;
    engine->GetBitmap(view, false);
    if (view.empty())
        return;
    // From here the engine's current picture makes a round trip: through a CPU engine and back
    // with SetBitmap. viewPicture is declared before cpu and so is destroyed after it, which keeps
    // the address given to cpu valid.
    CPicture viewPicture;
    viewPicture.SetPicture(view);
    const bool useOpenCL = false;
    CFiltreEffet cpu(display->GetBackgroundColour(), useOpenCL, &viewPicture);
    cpu.RenderEffect(id, effectParameter);
    cv::Mat rendered;
    cpu.GetBitmap(rendered, true);
    CPicture renderedPicture;
    renderedPicture.SetPicture(rendered);
    engine->SetBitmap(&renderedPicture);
}

void CFilterWindowParam::ApplyExifOrientation(const int& orientation, CFiltreEffet* engine)
{
    if (engine == nullptr)
        return;
    // Both engines turn Rotate90 a quarter counter-clockwise.
    const OrientationSteps steps = GetOrientationSteps(orientation);
    // The turn must come before the flips, as the order changes the result. A pixel at the top
    // left goes to the bottom left with the turn, then to the bottom right with a horizontal flip;
    // flipped first, it would end at the top left again.
    if (steps.quarterTurn)
        engine->Rotate90();
    if (steps.flipHorizontal)
        engine->FlipHorizontal();
    if (steps.flipVertical)
        engine->FlipVertical();
}

CPicture* CFilterWindowParam::ApplyEffectDefault(CEffectParameter* effectParameter, IBitmapDisplay* display,
                                                 const int& filterId)
{
    if (display == nullptr)
        return nullptr;
    CFiltreEffet* engine = display->GetFiltreEffet();
    if (engine != nullptr)
    {
        // Switched off before rendering, since preview mode scales the effect's sizes for a
        // smaller picture.
        engine->SetPreviewFlag(false);
        ApplyExifOrientation(display->GetOrientation(), engine);
    }

    // In place where the result goes: on the shown picture's engine when the
    // filter runs there (OpenCL-compatible with OpenCL at hand), and when
    // that engine is the CPU engine a copy would be made for. The caller
    // shows the result, which binds the engine again.
    const bool onShownEngine = engine != nullptr && engine->GetLib() == CFiltreEffet::LIBCPU;
    // A compatible filter with OpenCL at hand runs in place, and so does any filter when the shown
    // engine is the CPU one. An incompatible filter on an OpenCL engine falls through to the copy
    // below, as does a call without an engine when the first test fails.
    if ((CFilterRegistry::IsOpenCLCompatible(filterId) && IsOpenCLAvailable()) || onShownEngine)
    {
        if (engine == nullptr)
            return nullptr;
        // The fix-up made the source upright on either engine: no further turn.
        if (engine->RenderEffect(filterId, effectParameter) < 0)
            return nullptr;
        return SourceAsPicture(*engine, display->GetFilename());
    }

    // The display's copy is already upright.
    std::unique_ptr<CPicture> shown(display->GetBitmap(true));
    // The copy is owned here and is freed on each way out, after the CPU engine that was given its
    // address.
    if (!shown)
        return nullptr;
    const bool useOpenCL = false;
    CFiltreEffet cpu(display->GetBackgroundColour(), useOpenCL, shown.get());
    if (cpu.RenderEffect(filterId, effectParameter) < 0)
        return nullptr;
    return SourceAsPicture(cpu, shown->GetFilename());
}

void CFilterWindowParam::DrawOverlay(wxDC* dc, IBitmapDisplay*, Lumivex::FiltreEffet::CDraw* tool)
{
    if (dc == nullptr || tool == nullptr)
        return;
    const int scroll = 0;
    const float ratio = 1.0f;
    const int dotDash = 2;
    const wxColour dark(30, 30, 30, 255);
    const wxColour white(255, 255, 255, 255);
    tool->Draw(dc, scroll, scroll, ratio, dark, dark, white, dotDash);
}

void CFilterWindowParam::DrawOverlayOnEngine(CEffectParameter*, IBitmapDisplay* display, CFiltreEffet* engine,
                                             Lumivex::FiltreEffet::CDraw* tool)
{
    if (engine == nullptr || tool == nullptr)
        return;
    const wxImage image = engine->GetwxImage();
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return;
    wxBitmap bitmap(image, -1, 1.0);
    {
        wxMemoryDC dc(bitmap);
        // This is the virtual call, so a filter that overrides DrawOverlay has its own drawing put
        // into the engine as well.
        DrawOverlay(&dc, display, tool);
        // The bitmap has to leave the device context before ConvertToImage reads it; the inner
        // block also ends the context by then.
        dc.SelectObject(wxNullBitmap);
    }
    CPicture drawn;
    drawn.SetwxImage(bitmap.ConvertToImage());
    engine->SetBitmap(&drawn);
}
