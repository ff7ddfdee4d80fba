/*
 * Keeps one shared object per filter id and forwards questions and rendering calls to it by
 * number. Init fills the map through CreateFilter and then gives the effect library a hook that
 * leads back to RenderEffect, so the library can render by id. Until Init has run, lookups find
 * nothing; an unknown id gets a neutral answer such as null, 0, false or an empty label instead of
 * an error. The shared objects are reached only through const pointers, while CreateFilter hands
 * out separate objects that the caller may change.
 */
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
#include "filters/FilterId.h"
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

// Uses find because operator[] would insert an empty entry for an unknown id. The map keeps
// ownership, so the pointer must not be deleted.
const CFilterWindowParam* Find(const int& id)
{
    const auto found = registered.find(id);
    return found != registered.end() ? found->second.get() : nullptr;
}

// Free function whose address serves as the render hook; it goes through the public entry so that
// hooked and direct calls treat an unknown id alike.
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
    // Tells whether OpenCL can be used at all, not whether OpenCV currently has it switched on.
    const bool available = cv::ocl::haveOpenCL();
    CFilterWindowParam::SetOpenCLAvailable(available);
    return available;
}

// May be called again: ids already present keep their object, so pointers obtained from the map
// earlier stay valid.
void CFilterRegistry::Init()
{
    using namespace Lumivex::Filter;
    std::vector<int> ids;
    // Relies on the ids from 1 to 45 having no gap. An id added after LensDistortion is registered
    // only if this upper bound moves or the id joins the list below.
    for (int id = FilterId::Soften; id <= FilterId::LensDistortion; ++id)
        ids.push_back(id);
    // These ids (100, 200 and 201) lie outside the continuous range and are named one by one.
    ids.insert(ids.end(), {FilterId::DecodeRaw, FilterId::Video, FilterId::AudioVideo});
    for (const int id : ids)
    {
        if (registered.count(id) != 0)
            continue;
        // The smart pointer takes ownership at once. An id without a case gives null and is
        // skipped, so the map never holds an empty pointer and Find's callers need a single test.
        std::unique_ptr<CFilterWindowParam> filter(CreateFilter(id));
        if (filter)
            registered.emplace(id, std::move(filter));
    }
    // Installed last, so a rendering call arriving through the hook finds the map already filled.
    Lumivex::FiltreEffet::SetFilterRenderHook(RenderById);
}

// Makes a new object at each call, owned by the caller. This matters for filters that keep state
// between calls, such as the RAW one with its decoder and first-development flag: a separate
// object keeps that state out of the shared one. A new filter needs a case here as well as a place
// in Init's id list.
CFilterWindowParam* CFilterRegistry::CreateFilter(const int& id)
{
    using namespace Lumivex::Filter;
    switch (id)
    {
    case FilterId::Soften:
        return new CSoftenFilter();
    case FilterId::Blur:
        return new CBlurFilter();
    case FilterId::Solarisation:
        return new CSolarisationFilter();
    case FilterId::GaussianBlur:
        return new CGaussianBlurFilter();
    case FilterId::Median:
        return new CMedianFilter();
    case FilterId::MotionBlur:
        return new CMotionBlurFilter();
    case FilterId::RotateFree:
        return new CRotateFreeFilter();
    case FilterId::BrightAndContrast:
        return new CBrightAndContrastFilter();
    case FilterId::PhotoFiltre:
        return new CPhotoFiltreFilter();
    case FilterId::Posterisation:
        return new CPosterisationFilter();
    case FilterId::LensFlare:
        return new CLensFlareFilter();
    case FilterId::ColorBalance:
        return new CColorBalanceFilter();
    case FilterId::Swirl:
        return new CSwirlFilter();
    case FilterId::SharpenMasking:
        return new CSharpenMaskingFilter();
    case FilterId::Erode:
        return new CErodeFilter();
    case FilterId::Dilate:
        return new CDilateFilter();
    case FilterId::Sharpen:
        return new CSharpenFilter();
    case FilterId::SharpenStrong:
        return new CSharpenStrongFilter();
    case FilterId::Noise:
        return new CNoiseFilter();
    case FilterId::Mosaic:
        return new CMosaicFilter();
    case FilterId::Emboss:
        return new CEmbossFilter();
    case FilterId::GrayLevel:
        return new CGrayLevelFilter();
    case FilterId::Sepia:
        return new CSepiaFilter();
    case FilterId::NoirEtBlanc:
        return new CNoirEtBlancFilter();
    case FilterId::Edge:
        return new CEdgeFilter();
    case FilterId::Negatif:
        return new CNegatifFilter();
    case FilterId::RedEye:
        return new CRedEyeFilter();
    case FilterId::HistogramNormalize:
        return new CHistogramNormalizeFilter();
    case FilterId::HistogramEqualize:
        return new CHistogramEqualizeFilter();
    case FilterId::Cartoon:
        return new CCartoonFilter();
    case FilterId::Crop:
        return new CCropFilter();
    case FilterId::Clouds:
        return new CCloudsFilter();
    case FilterId::Bilateral:
        return new CBilateralFilter();
    case FilterId::Nlmeans:
        return new CNlmeansFilter();
    case FilterId::OilPainting:
        return new COilPaintingFilter();
    case FilterId::Rotate90:
        return new CRotate90Filter();
    case FilterId::Rotate270:
        return new CRotate270Filter();
    case FilterId::FlipVertical:
        return new CFlipVerticalFilter();
    case FilterId::FlipHorizontal:
        return new CFlipHorizontalFilter();
    case FilterId::Wave:
        return new CWaveFilter();
    case FilterId::BrightnessAuto:
        return new CBrightnessAutoFilter();
    case FilterId::Hqdn3d:
        return new Chqdn3dFilter();
    case FilterId::Vignette:
        return new CVignetteFilter();
    case FilterId::Bokeh:
        return new CBokehFilter();
    case FilterId::LensDistortion:
        return new CLensDistortion();
    case FilterId::DecodeRaw:
        return new CDecodeRaw();
    case FilterId::Video:
        return new CVideoFilter();
    case FilterId::AudioVideo:
        return new CAudioVideoFilter();
    // Covers None (0) and the unused numbers between the groups, for example 46 to 99.
    default:
        return nullptr;
    }
}

wxString CFilterRegistry::GetFilterLabel(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr ? filter->GetFilterLabel() : wxString();
}

// An unknown id reports the mode of a filter applied at once, so callers get a valid mode without
// a separate check.
int CFilterRegistry::GetFilterMode(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr ? filter->GetFilterMode() : static_cast<int>(CFilterWindowParam::MODE_APPLY_AT_ONCE);
}

// The record is the caller's to delete, as for every record made by a filter's factory; null for
// an unknown id.
CEffectParameter* CFilterRegistry::GetEffectParameter(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr ? filter->GetEffectParameter() : nullptr;
}

// Asks the filter's other factory method. For the RAW filter this gives a new record with its
// changed flag already raised.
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

// 0 is FilterCategory::None. The answer is not always one of the list's groups: the RAW filter
// returns its own id, 100.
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

// Speaks of the filter alone; whether the machine has OpenCL is found out separately by
// InitOpenCLFlag.
bool CFilterRegistry::IsOpenCLCompatible(const int& id)
{
    const CFilterWindowParam* filter = Find(id);
    return filter != nullptr && filter->IsOpenCLCompatible();
}

// A result of 0 does not by itself reveal an unknown id, because the filters without settings also
// answer 0 when the engine is null.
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

// False for an unknown id, as the short-circuit keeps the null pointer from being used.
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

// The map is sorted by key, so the ids come in ascending order: 1 to 45, then 100, 200 and 201.
// The list is a copy the caller may alter, and it is empty before Init.
std::vector<int> CFilterRegistry::GetFilterIds()
{
    std::vector<int> ids;
    for (const auto& entry : registered)
        ids.push_back(entry.first);
    return ids;
}
