#include "filters/FilterRegistry.h"

#include "filters/ArtFilters.h"
#include "filters/AudioVideoFilter.h"
#include "filters/BlurFilters.h"
#include "filters/CloudsFilter.h"
#include "filters/ColorToneFilters.h"
#include "filters/CropFilter.h"
#include "filters/DecodeRaw.h"
#include "filters/DefaultFilter.h"
#include "filters/LensFlareFilter.h"
#include "filters/MoveFilters.h"
#include "filters/VideoFilter.h"
#include "filters/WaveFilter.h"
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
    case 2:
        return new CBlurFilter();
    case 3:
        return new CSolarisationFilter();
    case 4:
        return new CGaussianBlurFilter();
    case 5:
        return new CMedianFilter();
    case 6:
        return new CMotionBlurFilter();
    case 7:
        return new CRotateFreeFilter();
    case 8:
        return new CBrightAndContrastFilter();
    case 9:
        return new CPhotoFiltreFilter();
    case 10:
        return new CPosterisationFilter();
    case 11:
        return new CLensFlareFilter();
    case 12:
        return new CColorBalanceFilter();
    case 13:
        return new CSwirlFilter();
    case 14:
        return new CSharpenMaskingFilter();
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
    case 20:
        return new CMosaicFilter();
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
    case 30:
        return new CCartoonFilter();
    case 31:
        return new CCropFilter();
    case 32:
        return new CCloudsFilter();
    case 33:
        return new CBilateralFilter();
    case 34:
        return new CNlmeansFilter();
    case 35:
        return new COilPaintingFilter();
    case 36:
        return new CRotate90Filter();
    case 37:
        return new CRotate270Filter();
    case 38:
        return new CFlipVerticalFilter();
    case 39:
        return new CFlipHorizontalFilter();
    case 40:
        return new CWaveFilter();
    case 41:
        return new CBrightnessAutoFilter();
    case 42:
        return new Chqdn3dFilter();
    case 43:
        return new CVignetteFilter();
    case 44:
        return new CBokehFilter();
    case 45:
        return new CLensDistortion();
    case 100:
        return new CDecodeRaw();
    case 200:
        return new CVideoFilter();
    case 201:
        return new CAudioVideoFilter();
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
