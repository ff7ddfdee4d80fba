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
        int GetFilterCategory() const override { return 3; }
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

    class CSoftenFilter final : public CDefaultFilterMember<1> {};
    class CMedianFilter final : public CDefaultFilterMember<5> {};
    class CErodeFilter final : public CDefaultFilterMember<15> {};
    class CDilateFilter final : public CDefaultFilterMember<16> {};
    class CSharpenFilter final : public CDefaultFilterMember<17> {};
    class CSharpenStrongFilter final : public CDefaultFilterMember<18> {};
    class CNoiseFilter final : public CDefaultFilterMember<19> {};
    class CEmbossFilter final : public CDefaultFilterMember<21> {};
    class CGrayLevelFilter final : public CDefaultFilterMember<22> {};
    class CSepiaFilter final : public CDefaultFilterMember<23> {};
    class CNoirEtBlancFilter final : public CDefaultFilterMember<24> {};
    class CEdgeFilter final : public CDefaultFilterMember<25> {};
    class CNegatifFilter final : public CDefaultFilterMember<26> {};
    // These three use effects the OpenCL engine lacks.
    class CRedEyeFilter final : public CDefaultFilterMember<27> {};
    class CHistogramNormalizeFilter final : public CDefaultFilterMember<28> {};
    class CHistogramEqualizeFilter final : public CDefaultFilterMember<29> {};
    class CRotate90Filter final : public CDefaultFilterMember<36> {};
    class CRotate270Filter final : public CDefaultFilterMember<37> {};
    class CFlipVerticalFilter final : public CDefaultFilterMember<38> {};
    class CFlipHorizontalFilter final : public CDefaultFilterMember<39> {};
    // Automatic brightness and contrast with a clip percentage of 0.
    class CBrightnessAutoFilter final : public CDefaultFilterMember<41> {};
}
