#pragma once
// The filters without settings: each is one call of the effect front,
// applied at once to the shown picture through the frame's default paths.

#include "filters/FilterWindowParam.h"

namespace Lumivex::Filter
{
// No rows, category 3, any engine; label and id are the member's.
class CDefaultFilter : public CFilterWindowParam
{
public:
    int GetFilterCategory() const override { return FilterCategory::Convolution; }
    void BuildParameterTreeFromFile(CEffectParameter* effectParameter, const wxString& filename,
                                    IFiltreEffectInterface* tree) override;
    void BuildParameterTree(CEffectParameter* effectParameter, const cv::Mat& source, const wxString& filename,
                            IFiltreEffectInterface* tree) override;
    void UpdateParameter(CEffectParameter* effectParameter, Lumivex::Window::CTreeElementValue* value,
                         const wxString& key) override;
    bool IsOpenCLCompatible() const override { return true; }
};

// One member per id; its label key, category, engine operation and
// whether the OpenCL engine offers that operation come from one table
// (DefaultFilter.cpp). The record and the preview flag are not used.
template <int Id>
class CDefaultFilterMember : public CDefaultFilter
{
public:
    wxString GetFilterLabel() const override;
    int GetFilterId() const override { return Id; }
    int GetFilterCategory() const override;
    bool IsOpenCLCompatible() const override;
    // The engine operation's answer; nothing and 0 without an engine.
    int RenderEffect(CFiltreEffet* engine, CEffectParameter* effectParameter, const bool& preview) const override;
};

class CSoftenFilter final : public CDefaultFilterMember<FilterId::Soften>
{
};
class CMedianFilter final : public CDefaultFilterMember<FilterId::Median>
{
};
class CErodeFilter final : public CDefaultFilterMember<FilterId::Erode>
{
};
class CDilateFilter final : public CDefaultFilterMember<FilterId::Dilate>
{
};
class CSharpenFilter final : public CDefaultFilterMember<FilterId::Sharpen>
{
};
class CSharpenStrongFilter final : public CDefaultFilterMember<FilterId::SharpenStrong>
{
};
class CNoiseFilter final : public CDefaultFilterMember<FilterId::Noise>
{
};
class CEmbossFilter final : public CDefaultFilterMember<FilterId::Emboss>
{
};
class CGrayLevelFilter final : public CDefaultFilterMember<FilterId::GrayLevel>
{
};
class CSepiaFilter final : public CDefaultFilterMember<FilterId::Sepia>
{
};
class CNoirEtBlancFilter final : public CDefaultFilterMember<FilterId::NoirEtBlanc>
{
};
class CEdgeFilter final : public CDefaultFilterMember<FilterId::Edge>
{
};
class CNegatifFilter final : public CDefaultFilterMember<FilterId::Negatif>
{
};
// These three use effects the OpenCL engine lacks.
class CRedEyeFilter final : public CDefaultFilterMember<FilterId::RedEye>
{
};
class CHistogramNormalizeFilter final : public CDefaultFilterMember<FilterId::HistogramNormalize>
{
};
class CHistogramEqualizeFilter final : public CDefaultFilterMember<FilterId::HistogramEqualize>
{
};
class CRotate90Filter final : public CDefaultFilterMember<FilterId::Rotate90>
{
};
class CRotate270Filter final : public CDefaultFilterMember<FilterId::Rotate270>
{
};
class CFlipVerticalFilter final : public CDefaultFilterMember<FilterId::FlipVertical>
{
};
class CFlipHorizontalFilter final : public CDefaultFilterMember<FilterId::FlipHorizontal>
{
};
// Automatic brightness and contrast with a clip percentage of 0.
class CBrightnessAutoFilter final : public CDefaultFilterMember<FilterId::BrightnessAuto>
{
};
}
