// The front's operations that apply a catalogue filter by id, through the
// render function the catalogue installed.
#include "libFiltre/FiltreEffet.h"
#include "libFiltre/FilterRenderHook.h"

#include <atomic>

namespace
{
std::atomic<Lumivex::FiltreEffet::FilterRenderFunction> renderHook{nullptr};

int RenderById(const int& id, CFiltreEffet* engine, CEffectParameter* record, const bool& preview)
{
    const Lumivex::FiltreEffet::FilterRenderFunction function = renderHook.load();
    return function != nullptr ? function(id, engine, record, preview) : 0;
}
}

void Lumivex::FiltreEffet::SetFilterRenderHook(FilterRenderFunction function)
{
    renderHook.store(function);
}

Lumivex::FiltreEffet::FilterRenderFunction Lumivex::FiltreEffet::GetFilterRenderHook()
{
    return renderHook.load();
}

int CFiltreEffet::RenderEffect(const int& id, CEffectParameter* record)
{
    return RenderById(id, this, record, false);
}

int CFiltreEffet::RenderEffectPreview(const int& id, CEffectParameter* record)
{
    SetPreviewFlag(true);
    const int result = RenderById(id, this, record, true);
    SetPreviewFlag(false);
    return result;
}

wxImage CFiltreEffet::GetEffectPreview(const int& id, CEffectParameter* record)
{
    SetPreviewFlag(true);
    const int result = RenderById(id, this, record, true);
    // Read before the flag drops, so that the picture is the one rendered on.
    wxImage rendered = result < 0 ? wxImage() : GetwxImage();
    SetPreviewFlag(false);
    return rendered;
}
