#pragma once
// How the filter-parameter panel hands new effect parameters to the window
// that shows the filtered picture or video. The parameter stays the panel's.

class CEffectParameter;

class IFiltreUpdate
{
public:
    virtual ~IFiltreUpdate() = default;
    virtual void UpdateFiltre(CEffectParameter* effectParameter) = 0;
    virtual CEffectParameter* GetParameter() = 0;
};
