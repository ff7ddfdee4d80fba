#pragma once
// Water ripples from a drop at the point the user places with the point tool.

#include "filters/ParametricFilter.h"

class CWaveEffectParameter : public CEffectParameter
{
public:
    // Shown and kept; the drop's height follows the picture's rows.
    short height = 200;
    int radius = 20;
    // How many times the ripples spread.
    int scale = 2;
};

namespace Lumivex::Filter
{
class CWaveFilter : public CPointToolFilter<CWaveEffectParameter>
{
public:
    CWaveFilter();

protected:
    // At the tool's point in preview and result alike, with a drop as high
    // as the picture has rows (at most 32767).
    int RunWith(CFiltreEffet& engine, const CWaveEffectParameter& record, const RunContext& context) const override;
};
}
