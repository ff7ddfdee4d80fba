#pragma once
// A procedural cloud texture, coloured between two colours, blended over
// the picture.

#include "filters/ParametricFilter.h"

class CCloudsEffectParameter : public CEffectParameter
{
public:
    CCloudsEffectParameter();

    // Where the noise is high, and where it is low.
    CRgbaColor frontColour;
    CRgbaColor backColour;
    // Noise layers.
    int octaves = 8;
    // Base frequency of the noise in hundredths.
    int amplitude = 1;
    // Weight ratio from one layer to the next in hundredths.
    int frequency = 65;
    // Weight of the picture in percent; the clouds get the rest.
    int intensity = 50;
};

namespace Lumivex::Filter
{
// Previewed on a copy and applied on a CPU engine of its own: the OpenCL
// engine has no clouds.
class CCloudsFilter : public CRecordFilter<CCloudsEffectParameter>
{
public:
    CCloudsFilter();
    bool IsOpenCLCompatible() const override { return false; }

protected:
    int RunWith(CFiltreEffet& engine, const CCloudsEffectParameter& record, const RunContext& context) const override;
};
}
