#pragma once
// The parametrised filters that change colours and tones without moving
// pixels.

#include "filters/ParametricFilter.h"

class CSolarisationEffectParameter : public CEffectParameter
{
public:
    // Channel values above it are inverted.
    int threshold = 50;
};

class CBrightAndContrastEffectParameter : public CEffectParameter
{
public:
    // Gain in percent (100 keeps the picture), then the offset.
    int contrast = 15;
    int brightness = 20;
};

class CPhotoFiltreEffectParameter : public CEffectParameter
{
public:
    int red = 0;
    int green = 0;
    int blue = 0;
    // Weight of the filter colour in percent.
    int intensity = 0;
};

class CPosterisationEffectParameter : public CEffectParameter
{
public:
    int level = 4;
    // Handed to the effect, which does not use it.
    float gamma = 0.6f;
};

class CRgbEffectParameter : public CEffectParameter
{
public:
    // Offsets added to each channel.
    int red = 120;
    int green = 120;
    int blue = 120;
};

class CVignetteEffectParameter : public CEffectParameter
{
public:
    // Percent of the distance from the centre to the farthest corner beyond
    // which the picture turns black.
    float radius = 50.0f;
    // Percent of the radius left untouched.
    float power = 50.0f;
    // The working picture's size, written when the tree is built.
    int pictureWidth = 0;
    int pictureHeight = 0;
};

namespace Lumivex::Filter
{
class CSolarisationFilter : public CRecordFilter<CSolarisationEffectParameter>
{
public:
    CSolarisationFilter();

protected:
    int RunWith(CFiltreEffet& engine, const CSolarisationEffectParameter& record,
                const RunContext& context) const override;
};

class CBrightAndContrastFilter : public CRecordFilter<CBrightAndContrastEffectParameter>
{
public:
    CBrightAndContrastFilter();
    CEffectParameter* GetEffectParameter() const override;

protected:
    int RunWith(CFiltreEffet& engine, const CBrightAndContrastEffectParameter& record,
                const RunContext& context) const override;
};

class CPhotoFiltreFilter : public CRecordFilter<CPhotoFiltreEffectParameter>
{
public:
    CPhotoFiltreFilter();
    CEffectParameter* GetEffectParameter() const override;

protected:
    int RunWith(CFiltreEffet& engine, const CPhotoFiltreEffectParameter& record,
                const RunContext& context) const override;
};

class CPosterisationFilter : public CRecordFilter<CPosterisationEffectParameter>
{
public:
    CPosterisationFilter();
    CEffectParameter* GetEffectParameter() const override;

protected:
    int RunWith(CFiltreEffet& engine, const CPosterisationEffectParameter& record,
                const RunContext& context) const override;
};

class CColorBalanceFilter : public CRecordFilter<CRgbEffectParameter>
{
public:
    CColorBalanceFilter();

protected:
    int RunWith(CFiltreEffet& engine, const CRgbEffectParameter& record, const RunContext& context) const override;
};

// Previewed on a CPU copy and applied on a CPU engine of its own: the
// OpenCL engine has no vignette, and the result must keep what the
// preview showed.
class CVignetteFilter : public CRecordFilter<CVignetteEffectParameter>
{
public:
    CVignetteFilter();

protected:
    // Writes the working picture's size into the record.
    void BeforeRows(CVignetteEffectParameter* record) override;
    int RunWith(CFiltreEffet& engine, const CVignetteEffectParameter& record, const RunContext& context) const override;
};
}
