/*
 * Answers label, category, OpenCL support and rendering for the filters without settings out of
 * one constant table. Each template member hands its own id to MemberOf and reads one column of
 * the row it gets back; RenderEffect goes further and calls the row's function on the given
 * engine. The template bodies are defined here, so other sources can use them only through the
 * explicit instantiations at the end. Table and instantiations list the same ids and have to be
 * kept in step.
 */
#include "filters/DefaultFilter.h"

#include "libFiltre/FiltreEffet.h"
#include "resources/ResourceLibrary.h"

using namespace Lumivex::Filter;

namespace
{
// One row of the table. The run pointer is a plain function pointer, so a lambda stored in it must
// not capture anything.
struct Member
{
    int id;
    // A translation key, resolved at each label request, not the text shown.
    const char* labelKey;
    int category;
    bool openCL;
    int (*run)(CFiltreEffet& engine);
};

// Ids must be unique, because the search stops at the first match. The first row is also the
// fallback of MemberOf, so moving it changes what an unlisted id gets.
const Member members[] = {
    {FilterId::Soften, "LBLfilterSoften", FilterCategory::Convolution, true,
     [](CFiltreEffet& e) { return e.Soften(); }},
    {FilterId::Median, "LBLfilterMedian", FilterCategory::Convolution, true,
     [](CFiltreEffet& e) { return e.Median(); }},
    {FilterId::Erode, "LBLfilterErode", FilterCategory::Special, true, [](CFiltreEffet& e) { return e.Erode(); }},
    {FilterId::Dilate, "LBLfilterDilate", FilterCategory::Special, true, [](CFiltreEffet& e) { return e.Dilate(); }},
    {FilterId::Sharpen, "LBLfilterSharpen", FilterCategory::Convolution, true,
     [](CFiltreEffet& e) { return e.Sharpen(); }},
    {FilterId::SharpenStrong, "LBLfilterSharpenStrong", FilterCategory::Convolution, true,
     [](CFiltreEffet& e) { return e.SharpenStrong(); }},
    {FilterId::Noise, "LBLfilterNoise", FilterCategory::Special, true, [](CFiltreEffet& e) { return e.Noise(); }},
    {FilterId::Emboss, "LBLfilterEmboss", FilterCategory::Special, true, [](CFiltreEffet& e) { return e.Emboss(); }},
    {FilterId::GrayLevel, "LBLfilterGrey", FilterCategory::Colour, true, [](CFiltreEffet& e) { return e.GrayLevel(); }},
    {FilterId::Sepia, "LBLfilterSepia", FilterCategory::Colour, true, [](CFiltreEffet& e) { return e.Sepia(); }},
    {FilterId::NoirEtBlanc, "LBLfilterBlack", FilterCategory::Colour, true,
     [](CFiltreEffet& e) { return e.NoirEtBlanc(); }},
    {FilterId::Edge, "LBLfilterEdge", FilterCategory::Special, true, [](CFiltreEffet& e) { return e.Edge(); }},
    {FilterId::Negatif, "LBLfilterNegatif", FilterCategory::Colour, true, [](CFiltreEffet& e) { return e.Negatif(); }},
    {FilterId::RedEye, "LBLfilterRedEye", FilterCategory::Convolution, false,
     [](CFiltreEffet& e) { return e.RedEye(); }},
    {FilterId::HistogramNormalize, "LBLHistogramNormalize", FilterCategory::Histogram, false,
     [](CFiltreEffet& e) { return e.HistogramNormalize(); }},
    {FilterId::HistogramEqualize, "LBLHistogramEqualize", FilterCategory::Histogram, false,
     [](CFiltreEffet& e) { return e.HistogramEqualize(); }},
    {FilterId::Rotate90, "LBLROTATE90", FilterCategory::Rotation, true, [](CFiltreEffet& e) { return e.Rotate90(); }},
    {FilterId::Rotate270, "LBLROTATE270", FilterCategory::Rotation, true,
     [](CFiltreEffet& e) { return e.Rotate270(); }},
    {FilterId::FlipVertical, "LBLFLIPV", FilterCategory::Rotation, true,
     [](CFiltreEffet& e) { return e.FlipVertical(); }},
    {FilterId::FlipHorizontal, "LBLFLIPH", FilterCategory::Rotation, true,
     [](CFiltreEffet& e) { return e.FlipHorizontal(); }},
    {FilterId::BrightnessAuto, "LBLBRIGHTNESSCONTRASTAUTO", FilterCategory::Histogram, true,
     [](CFiltreEffet& e) { return e.AutoBrightnessAndContrast(0.0f); }},
};

// Searches the rows in order; id 41 walks to the last row and yields category 4 with the automatic
// brightness call. The reference points into the static table and stays valid for the whole run.
const Member& MemberOf(int id)
{
    for (const Member& member : members)
        if (member.id == id)
            return member;
    // Only the ids instantiated below exist.
    return members[0];
}
}

// Adds nothing to the tree, since these filters have no setting to show.
void CDefaultFilter::BuildParameterTreeFromFile(CEffectParameter*, const wxString&, IFiltreEffectInterface*)
{
}

void CDefaultFilter::BuildParameterTree(CEffectParameter*, const cv::Mat&, const wxString&, IFiltreEffectInterface*)
{
}

// Without rows there is no value to store, so the record stays untouched.
void CDefaultFilter::UpdateParameter(CEffectParameter*, Lumivex::Window::CTreeElementValue*, const wxString&)
{
}

template <int Id>
wxString CDefaultFilterMember<Id>::GetFilterLabel() const
{
    return CResourceLibrary::GetTranslation(MemberOf(Id).labelKey, 1);
}

// Replaces the fixed Convolution answer of CDefaultFilter; Rotate90, for example, reports Rotation
// (5).
template <int Id>
int CDefaultFilterMember<Id>::GetFilterCategory() const
{
    return MemberOf(Id).category;
}

template <int Id>
bool CDefaultFilterMember<Id>::IsOpenCLCompatible() const
{
    return MemberOf(Id).openCL;
}

// The engine is tested before the row's function receives it as a reference. Since the preview
// flag is ignored, a preview runs the same full operation as a final rendering.
template <int Id>
int CDefaultFilterMember<Id>::RenderEffect(CFiltreEffet* engine, CEffectParameter*, const bool&) const
{
    return engine != nullptr ? MemberOf(Id).run(*engine) : 0;
}

namespace Lumivex::Filter
{
// A new member needs a row above and a line here. Without the line its methods are missing at link
// time; without the row the build still succeeds, but MemberOf answers with the Soften row.
template class CDefaultFilterMember<FilterId::Soften>;
template class CDefaultFilterMember<FilterId::Median>;
template class CDefaultFilterMember<FilterId::Erode>;
template class CDefaultFilterMember<FilterId::Dilate>;
template class CDefaultFilterMember<FilterId::Sharpen>;
template class CDefaultFilterMember<FilterId::SharpenStrong>;
template class CDefaultFilterMember<FilterId::Noise>;
template class CDefaultFilterMember<FilterId::Emboss>;
template class CDefaultFilterMember<FilterId::GrayLevel>;
template class CDefaultFilterMember<FilterId::Sepia>;
template class CDefaultFilterMember<FilterId::NoirEtBlanc>;
template class CDefaultFilterMember<FilterId::Edge>;
template class CDefaultFilterMember<FilterId::Negatif>;
template class CDefaultFilterMember<FilterId::RedEye>;
template class CDefaultFilterMember<FilterId::HistogramNormalize>;
template class CDefaultFilterMember<FilterId::HistogramEqualize>;
template class CDefaultFilterMember<FilterId::Rotate90>;
template class CDefaultFilterMember<FilterId::Rotate270>;
template class CDefaultFilterMember<FilterId::FlipVertical>;
template class CDefaultFilterMember<FilterId::FlipHorizontal>;
template class CDefaultFilterMember<FilterId::BrightnessAuto>;
}
