#include "filters/FilterRegistry.h"

#include "filters/DecodeRaw.h"
#include "filters/DefaultFilter.h"
#include "filters/FilterWindowParam.h"
#include "libFiltre/FilterRenderHook.h"
#include "libFiltre/OpenCLFilter.h"

#include <opencv2/core/ocl.hpp>

#include <map>
#include <memory>

namespace
{
// Written by Init alone, before any reader exists.
std::map<int, std::unique_ptr<CFilterWindowParam>> registered;

const CFilterWindowParam* Find(const int& id)
{
    const auto found = registered.find(id);
    return found != registered.end() ? found->second.get() : nullptr;
}

int RenderById(const int& id, CFiltreEffet* engine, CEffectParameter* effectParameter, const bool& preview)
{
    return CFilterRegistry::RenderEffect(id, engine, effectParameter, preview);
}
}

bool CFilterRegistry::InitOpenCLFlag()
{
    // Before OpenCV picks its device for good: a CPU device serves when the
    // machine has no GPU one.
    Lumivex::OpenCL::PreferOpenCLDevice();
    const bool available = cv::ocl::haveOpenCL();
    CFilterWindowParam::SetOpenCLAvailable(available);
    return available;
}

void CFilterRegistry::Init()
{
    std::vector<int> ids;
    for (int id = 1; id <= 45; ++id)
        ids.push_back(id);
    ids.insert(ids.end(), {100, 200, 201});
    for (const int id : ids)
    {
        if (registered.count(id) != 0)
            continue;
        std::unique_ptr<CFilterWindowParam> filter(CreateFilter(id));
        if (filter)
            registered.emplace(id, std::move(filter));
    }
    Lumivex::FiltreEffet::SetFilterRenderHook(RenderById);
}

CFilterWindowParam* CFilterRegistry::CreateFilter(const int& id)
{
    using namespace Lumivex::Filter;
    switch (id)
    {
    case 1:
        return new CSoftenFilter();
    case 5:
        return new CMedianFilter();
    case 15:
        return new CErodeFilter();
    case 16:
        return new CDilateFilter();
    case 17:
        return new CSharpenFilter();
    case 18:
        return new CSharpenStrongFilter();
    case 19:
        return new CNoiseFilter();
    case 21:
        return new CEmbossFilter();
    case 22:
        return new CGrayLevelFilter();
    case 23:
        return new CSepiaFilter();
    case 24:
        return new CNoirEtBlancFilter();
    case 25:
        return new CEdgeFilter();
    case 26:
        return new CNegatifFilter();
    case 27:
        return new CRedEyeFilter();
    case 28:
        return new CHistogramNormalizeFilter();
    case 29:
        return new CHistogramEqualizeFilter();
    case 36:
        return new CRotate90Filter();
    case 37:
        return new CRotate270Filter();
    case 38:
        return new CFlipVerticalFilter();
    case 39:
        return new CFlipHorizontalFilter();
    case 41:
        return new CBrightnessAutoFilter();
    case 100:
        return new CDecodeRaw();
    default:
        return nullptr;
    }
}

wxString CFilterRegistry::GetFilterLabel(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr ? filter->GetFilterLabel() : wxString();
}

int CFilterRegistry::GetFilterMode(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr ? filter->GetFilterMode() : static_cast<int>(CFilterWindowParam::MODE_APPLY_AT_ONCE);
}

CEffectParameter* CFilterRegistry::GetEffectParameter(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr ? filter->GetEffectParameter() : nullptr;
}

CEffectParameter* CFilterRegistry::GetEffectPointer(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr ? filter->GetEffectPointer() : nullptr;
}

Lumivex::FiltreEffet::CDraw* CFilterRegistry::CreateDrawTool(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr ? filter->CreateDrawTool() : nullptr;
}

int CFilterRegistry::GetFilterCategory(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr ? filter->GetFilterCategory() : 0;
}

bool CFilterRegistry::HasParameters(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr && filter->HasParameters();
}

bool CFilterRegistry::IsOpenCLCompatible(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr && filter->IsOpenCLCompatible();
}

int CFilterRegistry::RenderEffect(const int& id, CFiltreEffet* engine, CEffectParameter* effectParameter,
                                  const bool& preview)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr ? filter->RenderEffect(engine, effectParameter, preview) : 0;
}

void CFilterRegistry::SetCursor(const int& id)
{
    if (const CFilterWindowParam* filter = Find(id))
        filter->SetCursor();
}

bool CFilterRegistry::UseMouseTool(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr && filter->UseMouseTool();
}

bool CFilterRegistry::TrackMouseHover(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr && filter->TrackMouseHover();
}

std::vector<int> CFilterRegistry::GetFilterIds()
{
    std::vector<int> ids;
    for (const auto& entry : registered)
        ids.push_back(entry.first);
    return ids;
}
