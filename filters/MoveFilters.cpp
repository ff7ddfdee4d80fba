/*
 * Runs a free rotation, a swirl or a mosaic on the engine it is given, with the values of a
 * parameter record. Each constructor hands its row table and its preview and apply kinds to the
 * base, which builds the tree, stores changes and calls RunWith. The swirl's radius slider ends at
 * a width that BeforeRows must store first.
 */
#include "filters/MoveFilters.h"

#include "libFiltre/FiltreEffet.h"

namespace Lumivex::Filter
{
namespace
{
using Preview = CParametricFilter::PreviewKind;
using Apply = CParametricFilter::ApplyKind;
constexpr RowWidget slider = RowWidget::IntSlider;
}

CRotateFreeFilter::CRotateFreeFilter()
    : CRecordFilter({FilterId::RotateFree, "LBLfilterRotate", FilterCategory::Rotation}, Preview::EveryPaint,
                    Apply::DisplayEngine, {{"LBLROTATIONANGLE", slider, &CFreeRotateEffectParameter::angle, 0, 360}})
{
}

CEffectParameter* CRotateFreeFilter::GetEffectParameter() const
{
    auto* record = new CFreeRotateEffectParameter();
    // A new record from here starts at 50 degrees, while one from GetEffectPointer keeps the
    // class's own 0.
    record->angle = 50;
    return record;
}

void CRotateFreeFilter::UpdateParameter(CEffectParameter* effectParameter, Lumivex::Window::CTreeElementValue* value,
                                        const wxString& key)
{
    CRecordFilter::UpdateParameter(effectParameter, value, key);
    if (auto* record = dynamic_cast<CFreeRotateEffectParameter*>(effectParameter))
        record->changed = true;
}

int CRotateFreeFilter::RunWith(CFiltreEffet& engine, const CFreeRotateEffectParameter& record, const RunContext&) const
{
    return engine.RotateFree(static_cast<double>(record.angle));
}

namespace
{
// The radius slider's end, one less than the stored width: a picture 640 wide gives 639.
int LastRadius(const CSwirlEffectParameter& record)
{
    return record.pictureWidth - 1;
}
}

CSwirlFilter::CSwirlFilter()
    : CRecordFilter({FilterId::Swirl, "LBLfilterSwirl", FilterCategory::Special}, Preview::InPlace,
                    Apply::DisplayEngine,
                    {{"LBLEFFECTRADIUS", slider, &CSwirlEffectParameter::radius, 0, 0, 1, false, {}, LastRadius},
                     {"LBLEFFECTANGLE", slider, &CSwirlEffectParameter::angle, 0, 359}})
{
}

void CSwirlFilter::BeforeRows(CSwirlEffectParameter* record)
{
    // BuildParameterTree calls this before its own null test, so a record of another type arrives
    // here as null.
    if (record == nullptr)
        return;
    record->pictureWidth = source.cols;
    record->pictureHeight = source.rows;
}

int CSwirlFilter::RunWith(CFiltreEffet& engine, const CSwirlEffectParameter& record, const RunContext& context) const
{
    float radius = static_cast<float>(record.radius);
    // Keeps the swirl in proportion on a reduced picture: radius 200 chosen at width 1600 becomes
    // 50 on an engine 400 wide. The casts keep the division from being done in whole numbers.
    if (context.stage == RunStage::RenderPreview && record.pictureWidth > 0)
        radius = static_cast<float>(record.radius) * static_cast<float>(engine.GetWidth()) /
                 static_cast<float>(record.pictureWidth);
    return engine.Swirl(radius, static_cast<float>(record.angle));
}

CMosaicFilter::CMosaicFilter()
    : CRecordFilter({FilterId::Mosaic, "LBLfilterMosaic", FilterCategory::Special}, Preview::InPlace,
                    Apply::DisplayEngine, {{"LBLEFFECTSIZE", slider, &CMosaicEffectParameter::size, 0, 99}})
{
}

int CMosaicFilter::RunWith(CFiltreEffet& engine, const CMosaicEffectParameter& record, const RunContext&) const
{
    return engine.Mosaic(record.size);
}
}
