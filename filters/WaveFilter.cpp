/*
 * Ties the three wave sliders to their record fields and starts the engine's ripples at the
 * selected point, or answers -1 without one.
 */
#include "filters/WaveFilter.h"

#include "libFiltre/FiltreEffet.h"

#include <algorithm>
#include <limits>

namespace Lumivex::Filter
{
namespace
{
constexpr RowWidget slider = RowWidget::IntSlider;
}

CWaveFilter::CWaveFilter()
    : CPointToolFilter({FilterId::Wave, "LBLWAVEFILTER", FilterId::Wave},
                       {{"LBLEFFECTHEIGHT", slider, &CWaveEffectParameter::height, 0, 254},
                        {"LBLEFFECTSCALE", slider, &CWaveEffectParameter::scale, 0, 254},
                        {"LBLEFFECTRADIUS", slider, &CWaveEffectParameter::radius, 0, 254}})
{
}

int CWaveFilter::RunWith(CFiltreEffet& engine, const CWaveEffectParameter& record, const RunContext& context) const
{
    int x = 0;
    int y = 0;
    if (!SelectedPoint(context, x, y))
        return -1;
    // Capped before the cast, which would otherwise wrap: 40000 rows would become -25536 instead
    // of 32767.
    const short drop = static_cast<short>(std::min(engine.GetHeight(), int{std::numeric_limits<short>::max()}));
    return engine.Wave(x, y, drop, record.radius, record.scale);
}
}
