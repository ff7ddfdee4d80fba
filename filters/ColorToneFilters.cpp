/*
 * Sets up six filters that change colour or tone, each with slider rows over a record and one
 * engine call. Three of them override GetEffectParameter to hand out a record with starting values
 * of their own. Five work in place and through the display engine; the vignette is previewed on a
 * copy, applied on its own engine, and notes the picture size in its record before the rows are
 * built.
 */
#include "filters/ColorToneFilters.h"

#include "libFiltre/FiltreEffet.h"

namespace Lumivex::Filter
{
namespace
{
using Preview = CParametricFilter::PreviewKind;
using Apply = CParametricFilter::ApplyKind;
constexpr RowWidget slider = RowWidget::IntSlider;
}

// The threshold spans the values of an 8-bit channel, 0 to 255.
CSolarisationFilter::CSolarisationFilter()
    : CRecordFilter({FilterId::Solarisation, "LBLfilterSolarize", FilterCategory::Special}, Preview::InPlace,
                    Apply::DisplayEngine,
                    {{"LBLEFFECTTHRESHOLD", slider, &CSolarisationEffectParameter::threshold, 0, 255}})
{
}

int CSolarisationFilter::RunWith(CFiltreEffet& engine, const CSolarisationEffectParameter& record,
                                 const RunContext&) const
{
    return engine.Solarize(record.threshold);
}

// Brightness runs both ways from 0, whereas contrast has no negative side.
CBrightAndContrastFilter::CBrightAndContrastFilter()
    : CRecordFilter({FilterId::BrightAndContrast, "LBLfilterLight", FilterCategory::Colour}, Preview::InPlace,
                    Apply::DisplayEngine,
                    {{"LBLEFFECTCONTRAST", slider, &CBrightAndContrastEffectParameter::contrast, 0, 199},
                     {"LBLEFFECTBRIGHTNESS", slider, &CBrightAndContrastEffectParameter::brightness, -100, 100}})
{
}

// Returns a new record on each call and keeps no pointer to it, so the caller becomes its owner.
// Brightness is left at the record's own default.
CEffectParameter* CBrightAndContrastFilter::GetEffectParameter() const
{
    auto* record = new CBrightAndContrastEffectParameter();
    record->contrast = 20;
    return record;
}

int CBrightAndContrastFilter::RunWith(CFiltreEffet& engine, const CBrightAndContrastEffectParameter& record,
                                      const RunContext&) const
{
    // The engine takes brightness first, although the contrast row comes first in the panel. Both
    // are doubles, so a swap would compile unnoticed.
    return engine.BrightnessAndContrast(static_cast<double>(record.brightness), static_cast<double>(record.contrast));
}

CPhotoFiltreFilter::CPhotoFiltreFilter()
    : CRecordFilter({FilterId::PhotoFiltre, "LBLfilterPhoto", FilterCategory::Colour}, Preview::InPlace,
                    Apply::DisplayEngine,
                    {{"LBLEFFECTINTENSITY", slider, &CPhotoFiltreEffectParameter::intensity, 0, 100},
                     {"LBLEFFECTCOLORRED", slider, &CPhotoFiltreEffectParameter::red, 0, 255},
                     {"LBLEFFECTCOLORGREEN", slider, &CPhotoFiltreEffectParameter::green, 0, 255},
                     {"LBLEFFECTCOLORBLUE", slider, &CPhotoFiltreEffectParameter::blue, 0, 255}})
{
}

// The starting tint has red at its maximum and an intensity of 30 on a scale of 100; green and
// blue keep the defaults of the record. Ownership passes to the caller here too.
CEffectParameter* CPhotoFiltreFilter::GetEffectParameter() const
{
    auto* record = new CPhotoFiltreEffectParameter();
    record->red = 255;
    record->intensity = 30;
    return record;
}

int CPhotoFiltreFilter::RunWith(CFiltreEffet& engine, const CPhotoFiltreEffectParameter& record,
                                const RunContext&) const
{
    // The fields are ints and can hold more than a channel does, so they are limited before the
    // narrowing. A plain cast would wrap 300 to 44 and -5 to 251; clamped, they become 255 and 0.
    const auto channel = [](int value) { return static_cast<uint8_t>(CRgbaColor::Clamp(value, 0, 255)); };
    const CRgbaColor colour(channel(record.red), channel(record.green), channel(record.blue), 0);
    return engine.PhotoFiltre(colour, record.intensity);
}

CPosterisationFilter::CPosterisationFilter()
    : CRecordFilter({FilterId::Posterisation, "LBLfilterPosterisation", FilterCategory::Special}, Preview::InPlace,
                    Apply::DisplayEngine,
                    {{"LBLEFFECTLEVEL", slider, &CPosterisationEffectParameter::level, 0, 255},
                     {"LBLEFFECTGAMMA", slider, &CPosterisationEffectParameter::gamma, 0, 10, 1, true}})
{
}

// Hands the caller a new record of its own, with the level near the low end of its 0 to 255 row.
CEffectParameter* CPosterisationFilter::GetEffectParameter() const
{
    auto* record = new CPosterisationEffectParameter();
    record->level = 20;
    record->gamma = 20.0f;
    return record;
}

int CPosterisationFilter::RunWith(CFiltreEffet& engine, const CPosterisationEffectParameter& record,
                                  const RunContext&) const
{
    // The level is converted because its field is not a float, while gamma is passed as stored.
    return engine.Posterize(static_cast<float>(record.level), record.gamma);
}

CColorBalanceFilter::CColorBalanceFilter()
    : CRecordFilter({FilterId::ColorBalance, "LBLfilterColor", FilterCategory::Colour}, Preview::InPlace,
                    Apply::DisplayEngine,
                    {{"LBLEFFECTCOLORRED", slider, &CRgbEffectParameter::red, -255, 255},
                     {"LBLEFFECTCOLORGREEN", slider, &CRgbEffectParameter::green, -255, 255},
                     {"LBLEFFECTCOLORBLUE", slider, &CRgbEffectParameter::blue, -255, 255}})
{
}

int CColorBalanceFilter::RunWith(CFiltreEffet& engine, const CRgbEffectParameter& record, const RunContext&) const
{
    // The signed values go through as they are. The clamp used by the photo filter would be wrong
    // here: it would turn a red of -40 into 0 and lose the negative half of each row.
    return engine.RgbFilter(record.red, record.green, record.blue);
}

CVignetteFilter::CVignetteFilter()
    : CRecordFilter({FilterId::Vignette, "LBLFILTREVIGNETTE", FilterCategory::Special}, Preview::Copy, Apply::OwnEngine,
                    {{"LBLEFFECTRADIUS", slider, &CVignetteEffectParameter::radius, 0, 99},
                     {"LBLEFFECTPOWER", slider, &CVignetteEffectParameter::power, 0, 99}})
{
}

// Records the size of the working picture, with columns as the width and rows as the height. A
// null record is accepted and skipped, and an unset source gives 0 by 0. RunWith does not pass
// these two fields on.
void CVignetteFilter::BeforeRows(CVignetteEffectParameter* record)
{
    if (record == nullptr)
        return;
    record->pictureWidth = source.cols;
    record->pictureHeight = source.rows;
}

int CVignetteFilter::RunWith(CFiltreEffet& engine, const CVignetteEffectParameter& record, const RunContext&) const
{
    // Only the two slider values reach the engine, widened from the record's fields to double.
    return engine.Vignette(static_cast<double>(record.radius), static_cast<double>(record.power));
}
}
