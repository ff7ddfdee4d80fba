#pragma once
// A lens flare centred on the point the user picks with the point tool.

#include "filters/ParametricFilter.h"

class CLensFlareEffectParameter : public CEffectParameter
{
public:
    int brightness = 25;
    // Intensity of the flare's colour.
    int intensity = 10;
    // Size in percent of a quarter of the picture width.
    int radius = 10;
    // Hue in degrees.
    int colour = 20;
};

namespace Lumivex::Filter
{
class CLensFlareFilter : public CPointToolFilter<CLensFlareEffectParameter>
{
public:
    CLensFlareFilter();

protected:
    // The flare's element pictures are drawn afresh for the new picture.
    void BeforeRows(CLensFlareEffectParameter* record) override;
    int RunWith(CFiltreEffet& engine, const CLensFlareEffectParameter& record,
                const RunContext& context) const override;
};
}
