/*
 * Ties five picture effects to their panel rows and to the image engine. Each constructor gives a
 * table that binds a label to a record field with its minimum, maximum and step, and RunWith later
 * hands the record to the engine. Denoising takes a detour through a second engine and merges the
 * result back. Bokeh depends on an earlier step: BeforeRows stores the faces that RunWith reads.
 */
#include "filters/ArtFilters.h"

#include "libFiltre/FaceDetector.h"
#include "libFiltre/FiltreEffet.h"
#include "libUtility/Picture.h"

namespace Lumivex::Filter
{
namespace
{
using Preview = CParametricFilter::PreviewKind;
using Apply = CParametricFilter::ApplyKind;
constexpr RowWidget slider = RowWidget::IntSlider;
// Starting from a minimum of 1, a step of 2 gives 1, 3, 5 and so on, so the sizes stay odd.
constexpr int odd = 2;
// The position in the list is the mode value, so the order must match the numbers noted at
// CCartoonEffectParameter::mode. The array travels without a length, and nullptr marks its end.
const char* const cartoonModes[] = {"Default", "Sketch Mode", "Alien Mode", "Evil Mode", nullptr};
}

// Only lumaSpatial has a row; the panel offers no way to change the chroma and temporal strengths,
// which RunWith still passes on.
Chqdn3dFilter::Chqdn3dFilter()
    : CRecordFilter({FilterId::Hqdn3d, "LBLFILTREHQDN3D", FilterCategory::Convolution}, Preview::InPlace,
                    Apply::DisplayEngine, {{"LBLEFFECTSIZE", slider, &Chqdn3dEffectParameter::lumaSpatial, 1, 25, odd}})
{
}

int Chqdn3dFilter::RunWith(CFiltreEffet& engine, const Chqdn3dEffectParameter& record, const RunContext&) const
{
    // Either engine keeps its denoiser while the size and strengths stay,
    // as successive video frames need: a new engine over the current
    // picture starts without history.
    cv::Mat current;
    engine.GetBitmap(current, false);
    // Without a picture there is nothing to denoise, and 0 is returned with the engine untouched.
    if (current.empty())
        return 0;
    CPicture still;
    still.SetPicture(current);
    const bool useOpenCL = false;
    CFiltreEffet fresh(CRgbaColor(), useOpenCL, &still);
    const int answer = fresh.HQDn3D(record.lumaSpatial, record.chromaSpatial, record.lumaTemporal);
    // Leaving before the fusion keeps the engine's picture as it was when the denoiser reports an
    // error.
    if (answer < 0)
        return answer;
    cv::Mat denoised;
    fresh.GetBitmap(denoised, true);
    // A fusion that weighs the current picture 0 puts the denoised one in
    // its place, wherever the engine keeps it (source or preview).
    return engine.Fusion(denoised, 0.0f);
}

COilPaintingFilter::COilPaintingFilter()
    : CRecordFilter({FilterId::OilPainting, "LBLfilterOilPainting", FilterCategory::Special}, Preview::Copy,
                    Apply::OwnEngine,
                    {{"LBLEFFECTSIZE", slider, &COilPaintingEffectParameter::size, 0, 49},
                     {"LBLDYNAMICRATIO", slider, &COilPaintingEffectParameter::dynRatio, 0, 9}})
{
}

int COilPaintingFilter::RunWith(CFiltreEffet& engine, const COilPaintingEffectParameter& record,
                                const RunContext&) const
{
    return engine.OilPainting(record.size, record.dynRatio);
}

CBokehFilter::CBokehFilter()
    : CRecordFilter({FilterId::Bokeh, "Bokeh Effect", FilterCategory::Special, true}, Preview::Copy, Apply::OwnEngine,
                    {{"LBLEFFECTRADIUS", slider, &CBokehEffectParameter::radius, 1, 99, odd},
                     {"LBLEFFECTBOXSIZE", slider, &CBokehEffectParameter::boxSize, 1, 99, odd}})
{
}

// Being virtual, this lets a subclass supply rectangles without running the detector.
std::vector<cv::Rect> CBokehFilter::FindFaces(const cv::Mat& picture)
{
    CFaceDetector detector;
    return detector.DetectFaceRects(picture);
}

// An empty source counts as no face. In that case faceRect is not written, so faceCount has to be
// consulted before the rectangle means anything.
void CBokehFilter::BeforeRows(CBokehEffectParameter*)
{
    const std::vector<cv::Rect> faces = source.empty() ? std::vector<cv::Rect>() : FindFaces(source);
    faceCount = static_cast<int>(faces.size());
    if (!faces.empty())
        faceRect = faces.front();
}

int CBokehFilter::RunWith(CFiltreEffet& engine, const CBokehEffectParameter& record, const RunContext&) const
{
    // The count covers all faces found but the rectangle only the first: with three faces the
    // engine gets 3 and the front one.
    return engine.Bokeh(record.radius, record.boxSize, faceCount, faceRect);
}

CCartoonFilter::CCartoonFilter()
    : CRecordFilter(
          {FilterId::Cartoon, "LBLFILTRECARTOON", FilterCategory::Special}, Preview::Copy, Apply::OwnEngine,
          {{"LBLEFFECTMODE", RowWidget::ListBox, &CCartoonEffectParameter::mode, 0, 0, 1, false, cartoonModes}})
{
}

int CCartoonFilter::RunWith(CFiltreEffet& engine, const CCartoonEffectParameter& record, const RunContext&) const
{
    return engine.Cartoon(record.mode);
}

// The maximum lies on the step grid: 1 + 99 * 10 = 991.
CLensDistortion::CLensDistortion()
    : CRecordFilter({FilterId::LensDistortion, "LBLLENSDISTORTION", FilterCategory::Special}, Preview::InPlace,
                    Apply::DisplayEngine,
                    {{"LBLFILTERSTRENGTH", slider, &CLensDistortionEffectParameter::strength, 1, 991, 10}})
{
}

int CLensDistortion::RunWith(CFiltreEffet& engine, const CLensDistortionEffectParameter& record,
                             const RunContext&) const
{
    return engine.LensDistortion(record.strength);
}
}
