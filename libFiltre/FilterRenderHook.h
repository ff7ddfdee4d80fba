#pragma once
// The door through which the effect front applies a catalogue filter by its
// id. The filter catalogue sits above this library and installs its render
// function at start-up; until then, and for ids it does not know, nothing is
// rendered and the answer is 0.

class CFiltreEffet;
class CEffectParameter;

namespace Lumivex::FiltreEffet
{
// Renders filter `id` with `record` on `engine`; the filter's own answer,
// 0 for an unknown id.
using FilterRenderFunction = int (*)(const int& id, CFiltreEffet* engine, CEffectParameter* record,
                                     const bool& preview);

// Safe to call while other threads render; null uninstalls.
void SetFilterRenderHook(FilterRenderFunction function);
FilterRenderFunction GetFilterRenderHook();
}
