#include "filters/DefaultFilter.h"

#include "libFiltre/FiltreEffet.h"
#include "resources/ResourceLibrary.h"

using namespace Lumivex::Filter;

namespace
{
struct Member
{
    int id;
    const char* labelKey;
    int category;
    bool openCL;
    int (*run)(CFiltreEffet& engine);
};

const Member members[] = {
    {1, "LBLfilterSoften", 3, true, [](CFiltreEffet& e) { return e.Soften(); }},
    {5, "LBLfilterMedian", 3, true, [](CFiltreEffet& e) { return e.Median(); }},
    {15, "LBLfilterErode", 1, true, [](CFiltreEffet& e) { return e.Erode(); }},
    {16, "LBLfilterDilate", 1, true, [](CFiltreEffet& e) { return e.Dilate(); }},
    {17, "LBLfilterSharpen", 3, true, [](CFiltreEffet& e) { return e.Sharpen(); }},
    {18, "LBLfilterSharpenStrong", 3, true, [](CFiltreEffet& e) { return e.SharpenStrong(); }},
    {19, "LBLfilterNoise", 1, true, [](CFiltreEffet& e) { return e.Noise(); }},
    {21, "LBLfilterEmboss", 1, true, [](CFiltreEffet& e) { return e.Emboss(); }},
    {22, "LBLfilterGrey", 2, true, [](CFiltreEffet& e) { return e.GrayLevel(); }},
    {23, "LBLfilterSepia", 2, true, [](CFiltreEffet& e) { return e.Sepia(); }},
    {24, "LBLfilterBlack", 2, true, [](CFiltreEffet& e) { return e.NoirEtBlanc(); }},
    {25, "LBLfilterEdge", 1, true, [](CFiltreEffet& e) { return e.Edge(); }},
    {26, "LBLfilterNegatif", 2, true, [](CFiltreEffet& e) { return e.Negatif(); }},
    {27, "LBLfilterRedEye", 3, false, [](CFiltreEffet& e) { return e.RedEye(); }},
    {28, "LBLHistogramNormalize", 4, false, [](CFiltreEffet& e) { return e.HistogramNormalize(); }},
    {29, "LBLHistogramEqualize", 4, false, [](CFiltreEffet& e) { return e.HistogramEqualize(); }},
    {36, "LBLROTATE90", 5, true, [](CFiltreEffet& e) { return e.Rotate90(); }},
    {37, "LBLROTATE270", 5, true, [](CFiltreEffet& e) { return e.Rotate270(); }},
    {38, "LBLFLIPV", 5, true, [](CFiltreEffet& e) { return e.FlipVertical(); }},
    {39, "LBLFLIPH", 5, true, [](CFiltreEffet& e) { return e.FlipHorizontal(); }},
    {41, "LBLBRIGHTNESSCONTRASTAUTO", 4, true, [](CFiltreEffet& e) { return e.AutoBrightnessAndContrast(0.0f); }},
};

const Member& MemberOf(int id)
{
    for (const Member& member : members)
        if (member.id == id)
            return member;
    // Only the ids instantiated below exist.
    return members[0];
}
}

void CDefaultFilter::BuildParameterTreeFromFile(CEffectParameter*, const wxString&, IFiltreEffectInterface*)
{
}

void CDefaultFilter::BuildParameterTree(CEffectParameter*, const cv::Mat&, const wxString&, IFiltreEffectInterface*)
{
}

void CDefaultFilter::UpdateParameter(CEffectParameter*, Lumivex::Window::CTreeElementValue*, const wxString&)
{
}

template <int Id>
wxString CDefaultFilterMember<Id>::GetFilterLabel() const
{
    return CResourceLibrary::GetTranslation(MemberOf(Id).labelKey, 1);
}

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

template <int Id>
int CDefaultFilterMember<Id>::RenderEffect(CFiltreEffet* engine, CEffectParameter*, const bool&) const
{
    return engine != nullptr ? MemberOf(Id).run(*engine) : 0;
}

namespace Lumivex::Filter
{
template class CDefaultFilterMember<1>;
template class CDefaultFilterMember<5>;
template class CDefaultFilterMember<15>;
template class CDefaultFilterMember<16>;
template class CDefaultFilterMember<17>;
template class CDefaultFilterMember<18>;
template class CDefaultFilterMember<19>;
template class CDefaultFilterMember<21>;
template class CDefaultFilterMember<22>;
template class CDefaultFilterMember<23>;
template class CDefaultFilterMember<24>;
template class CDefaultFilterMember<25>;
template class CDefaultFilterMember<26>;
template class CDefaultFilterMember<27>;
template class CDefaultFilterMember<28>;
template class CDefaultFilterMember<29>;
template class CDefaultFilterMember<36>;
template class CDefaultFilterMember<37>;
template class CDefaultFilterMember<38>;
template class CDefaultFilterMember<39>;
template class CDefaultFilterMember<41>;
}
