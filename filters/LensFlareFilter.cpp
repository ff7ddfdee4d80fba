#include "filters/LensFlareFilter.h"

#include "libFiltre/FiltreEffet.h"
#include "libFiltre/LensFlare.h"

#include <cmath>

namespace Lumivex::Filter
{
namespace
{
constexpr RowWidget slider = RowWidget::IntSlider;
}

CLensFlareFilter::CLensFlareFilter()
    : CPointToolFilter({FilterId::LensFlare, "LBLfilterLensFlare", FilterId::LensFlare},
                       {{"LBLEFFECTBRIGHTNESS", slider, &CLensFlareEffectParameter::brightness, 0, 100},
                        {"LBLEFFECTINTENSITY", slider, &CLensFlareEffectParameter::intensity, 0, 100},
                        {"LBLEFFECTRADIUS", slider, &CLensFlareEffectParameter::radius, 0, 100},
                        {"LBLCOLOREFFECT", slider, &CLensFlareEffectParameter::colour, 0, 360}},
                       // Previewed on the shown picture's engine itself: the effect front
                       // runs the flare on the CPU for an OpenCL engine, so no copy of the
                       // picture is needed to see it.
                       PreviewKind::InPlace)
{
}

void CLensFlareFilter::BeforeRows(CLensFlareEffectParameter*)
{
    ClearLensFlareBitmapCache();
}

int CLensFlareFilter::RunWith(CFiltreEffet& engine, const CLensFlareEffectParameter& record,
                              const RunContext& context) const
{
    int x = 0;
    int y = 0;
    if (!SelectedPoint(context, x, y))
        return -1;
    const int radius =
        static_cast<int>(std::trunc(static_cast<float>(source.cols / 4) * static_cast<float>(record.radius) * 0.01f));
    const int flareType = 0;
    return engine.LensFlare(x, y, radius, flareType, record.brightness, record.colour, record.intensity);
}
}
