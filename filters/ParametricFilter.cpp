/*
 * Carries a filter's effect from the viewer to the engine for preview, apply and rendering by id.
 * Each entry point checks its inputs, picks the engine and the picture by the preview or apply
 * kind, and ends in GuardedRun, which calls the filter's own Run with the stage and display.
 * Previews use the working picture as stored, while the apply turns it by the orientation first.
 * Preview and apply need the source that building the parameter tree has set.
 */
#include "filters/ParametricFilter.h"

#include "filters/Draw.h"
#include "filters/Selection.h"
#include "libFiltre/FiltreEffet.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"
#include "libRender/BitmapDisplay.h"
#include "resources/ResourceLibrary.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

namespace Lumivex::Filter
{
CParametricFilter::CParametricFilter(const Identity& id, PreviewKind preview, ApplyKind apply)
    : identity(id), previewKind(preview), applyKind(apply)
{
}

wxString CParametricFilter::GetFilterLabel() const
{
    if (identity.literalLabel)
        return identity.labelKey;
    return CResourceLibrary::GetTranslation(identity.labelKey, 1);
}

void CParametricFilter::BuildParameterTreeFromFile(CEffectParameter*, const wxString&, IFiltreEffectInterface*)
{
}

// Both kinds of exception become -1, so callers need only test for a negative answer, whether Run
// threw or refused.
int CParametricFilter::GuardedRun(CFiltreEffet& engine, CEffectParameter& record, const RunContext& context) const
{
    try
    {
        return Run(engine, record, context);
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "The filter failed: %s\n", e.what());
        return -1;
    }
    catch (const char* text)
    {
        // What the OpenCL kernel runner throws.
        fprintf(stderr, "The filter failed: %s\n", text != nullptr ? text : "");
        return -1;
    }
}

CPicture* CParametricFilter::RunOnOwnEngine(CPicture& picture, CEffectParameter& record,
                                            const RunContext& context) const
{
    const bool useOpenCL = false;
    // The background comes from the display when there is one, otherwise from a default colour.
    const CRgbaColor background = context.display != nullptr ? context.display->GetBackgroundColour() : CRgbaColor();
    CFiltreEffet cpu(background, useOpenCL, &picture);
    // The engine lives only for this call, so the result has to be taken out of it before
    // returning; the caller owns the picture it gets.
    if (GuardedRun(cpu, record, context) < 0)
        return nullptr;
    return SourceAsPicture(cpu, filename);
}

void CParametricFilter::ApplyPreviewEffectSource(CEffectParameter* effectParameter, IBitmapDisplay* display,
                                                 CFiltreEffet* engine, Lumivex::FiltreEffet::CDraw*)
{
    // Exactly one of the two preview methods acts for a given kind, so an effect is not run twice
    // for one preview.
    if (previewKind != PreviewKind::EveryPaint || effectParameter == nullptr || engine == nullptr || source.empty())
        return;
    GuardedRun(*engine, *effectParameter, RunContext{RunStage::Preview, display});
}

void CParametricFilter::ApplyPreviewEffect(CEffectParameter* effectParameter, IBitmapDisplay* display,
                                           CFiltreEffet* engine, Lumivex::FiltreEffet::CDraw*)
{
    if (previewKind == PreviewKind::EveryPaint || effectParameter == nullptr || engine == nullptr || source.empty())
        return;
    const RunContext context{RunStage::Preview, display};
    if (previewKind == PreviewKind::InPlace)
    {
        GuardedRun(*engine, *effectParameter, context);
        return;
    }
    // The copy kind starts from the stored source each time, not from the engine's picture, so
    // repeated previews do not pile up.
    CPicture working;
    working.SetPicture(source);
    std::unique_ptr<CPicture> result(RunOnOwnEngine(working, *effectParameter, context));
    // The engine's picture is replaced only after a successful run; the temporary result is freed
    // on return.
    if (result)
        engine->SetBitmap(result.get());
}

CPicture* CParametricFilter::ApplyEffect(CEffectParameter* effectParameter, IBitmapDisplay* display)
{
    if (effectParameter == nullptr || display == nullptr || source.empty())
        return nullptr;
    const RunContext context{RunStage::Apply, display};
    CPicture turned;
    turned.SetPicture(source);
    // Turned before the effect runs, so that directions and points refer to the upright picture.
    turned.RotateExif(orientation);
    if (applyKind == ApplyKind::OwnEngine)
        return RunOnOwnEngine(turned, *effectParameter, context);
    CFiltreEffet* engine = display->GetFiltreEffet();
    if (engine == nullptr)
        return nullptr;
    // Run works on whatever picture the engine holds, so the turned one must be set first.
    engine->SetBitmap(&turned);
    if (GuardedRun(*engine, *effectParameter, context) < 0)
        return nullptr;
    return SourceAsPicture(*engine, filename);
}

int CParametricFilter::RenderEffect(CFiltreEffet* engine, CEffectParameter* effectParameter, const bool& preview) const
{
    if (engine == nullptr || effectParameter == nullptr)
        return 0;
    // No display is passed, so a filter that asks SelectedPoint at these stages gets false.
    return GuardedRun(*engine, *effectParameter,
                      RunContext{preview ? RunStage::RenderPreview : RunStage::Render, nullptr});
}

bool CParametricFilter::SelectedPoint(const RunContext& context, int& x, int& y) const
{
    if (context.display == nullptr)
        return false;
    // The cast yields null for no tool as well as for a tool of another type.
    auto* tool = dynamic_cast<Lumivex::FiltreEffet::CSelection*>(context.display->GetDrawTool());
    if (tool == nullptr)
        return false;
    const double scale = tool->GetScaleFactor();
    // Written as a negated test so that NaN is refused along with zero and negative factors.
    if (!(scale > 0.0))
        return false;
    int px = 0;
    int py = 0;
    tool->GetSelectedPoint(px, py);
    // The preview filters the working picture as stored, the apply its
    // upright copy, in which the tool's point already lies.
    if (context.stage == RunStage::Preview)
        MapUprightPointToStored(px, py, orientation, source.cols, source.rows);
    // Dividing by the scale leads back to the picture's own pixels: a point at 300 with scale 0.5
    // becomes 600. The mapping above must come first, as it works on the unscaled point.
    x = static_cast<int>(std::trunc(px * (1.0 / scale)));
    y = static_cast<int>(std::trunc(py * (1.0 / scale)));
    return true;
}
}
