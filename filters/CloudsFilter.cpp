/*
 * Connects the cloud effect's record of two colours and four noise and blending numbers to its
 * panel rows and to one engine call.
 */
#include "filters/CloudsFilter.h"

#include "libFiltre/FiltreEffet.h"

CCloudsEffectParameter::CCloudsEffectParameter() : frontColour(0, 0, 0, 0), backColour(255, 255, 255, 0)
{
}

namespace Lumivex::Filter
{
namespace
{
using R = CCloudsEffectParameter;
constexpr RowWidget slider = RowWidget::IntSlider;

// The octaves have no row; the key is still taken.
CParameterRow<R> OctavesKey()
{
    // No slider is shown for this row, so its bounds are simply 0 and 0.
    CParameterRow<R> row{"Clouds.Octaves", slider, &R::octaves, 0, 0};
    row.inTree = false;
    row.literal = true;
    return row;
}
}

// The number beside a colour field picks its channel: 0 red, 1 green, 2 blue. Three rows thus edit
// one colour, each leaving the other two channels alone.
CCloudsFilter::CCloudsFilter()
    : CRecordFilter({FilterId::Clouds, "LBLfilterClouds", FilterCategory::Special}, PreviewKind::Copy,
                    ApplyKind::OwnEngine,
                    {{"LBLEFFECTINTENSITY", slider, &R::intensity, 0, 100},
                     {"LBLCLOUDSFREQUENCY", slider, &R::frequency, 0, 100},
                     {"LBLCLOUDSAMPLITUDE", slider, &R::amplitude, 0, 100},
                     OctavesKey(),
                     {"LBLCLOUDSCOLORFRONTRED", slider, {&R::frontColour, 0}, 0, 255},
                     {"LBLCLOUDSCOLORFRONTGREEN", slider, {&R::frontColour, 1}, 0, 255},
                     {"LBLCLOUDSCOLORFRONTBLUE", slider, {&R::frontColour, 2}, 0, 255},
                     {"LBLCLOUDSCOLORBACKRED", slider, {&R::backColour, 0}, 0, 255},
                     {"LBLCLOUDSCOLORBACKGREEN", slider, {&R::backColour, 1}, 0, 255},
                     {"LBLCLOUDSCOLORBACKBLUE", slider, {&R::backColour, 2}, 0, 255}})
{
}

int CCloudsFilter::RunWith(CFiltreEffet& engine, const CCloudsEffectParameter& record, const RunContext&) const
{
    // Amplitude goes before frequency, the reverse of the rows above. The casts do not scale: a
    // frequency of 65 hundredths arrives as 65.0, not 0.65, so the division is left to the engine.
    return engine.Clouds(record.frontColour, record.backColour, static_cast<float>(record.amplitude),
                         static_cast<float>(record.frequency), record.octaves, record.intensity);
}
}
