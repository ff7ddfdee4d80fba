/*
 * Sets up six filters that blur, sharpen or denoise, each as a table of sliders bound to record
 * fields plus a single engine call. All six are previewed in place and applied through the display
 * engine. RunWith returns the engine's answer unchanged, and the classes add no fields of their
 * own, so the settings of a run come from the record alone.
 */
#include "filters/BlurFilters.h"

#include "libFiltre/FiltreEffet.h"

namespace Lumivex::Filter
{
namespace
{
using Preview = CParametricFilter::PreviewKind;
using Apply = CParametricFilter::ApplyKind;
constexpr RowWidget slider = RowWidget::IntSlider;
// With a minimum of 1 this step yields 1, 3, 5 and so on. A square kernel needs an odd side to
// have a centre pixel.
constexpr int odd = 2;
}

// A side of 1 covers just the pixel itself, while the maximum of 99 takes in 99 * 99 = 9801
// pixels.
CBlurFilter::CBlurFilter()
    : CRecordFilter({FilterId::Blur, "LBLfilterBlur", FilterCategory::Convolution}, Preview::InPlace,
                    Apply::DisplayEngine, {{"LBLEFFECTRADIUSSIZE", slider, &CBlurEffectParameter::size, 1, 99, odd}})
{
}

int CBlurFilter::RunWith(CFiltreEffet& engine, const CBlurEffectParameter& record, const RunContext&) const
{
    return engine.Blur(record.size);
}

CGaussianBlurFilter::CGaussianBlurFilter()
    : CRecordFilter({FilterId::GaussianBlur, "LBLfilterGaussian", FilterCategory::Convolution}, Preview::InPlace,
                    Apply::DisplayEngine,
                    {{"LBLEFFECTRADIUS", slider, &CGaussianBlurEffectParameter::radius, 1, 25, odd},
                     {"LBLEFFECTBOXSIZE", slider, &CGaussianBlurEffectParameter::boxSize, 1, 25, odd}})
{
}

int CGaussianBlurFilter::RunWith(CFiltreEffet& engine, const CGaussianBlurEffectParameter& record,
                                 const RunContext&) const
{
    // Both values are ints, so exchanging the deviation and the kernel side would still compile.
    return engine.GaussianBlur(record.radius, record.boxSize);
}

// The three rows count in ordinary steps, as none of them is a kernel side. Sigma is relative to
// the picture: 5 on a picture 1000 pixels wide is 5 percent of 500, or 25 pixels. An angle of 0
// and one of 360 are the same direction.
CMotionBlurFilter::CMotionBlurFilter()
    : CRecordFilter({FilterId::MotionBlur, "LBLfilterMotion", FilterCategory::Convolution}, Preview::InPlace,
                    Apply::DisplayEngine,
                    {{"LBLEFFECTRADIUS", slider, &CMotionBlurEffectParameter::radius, 0, 99},
                     {"LBLEFFECTSIGMA", slider, &CMotionBlurEffectParameter::sigma, 0, 100},
                     {"LBLEFFECTANGLE", slider, &CMotionBlurEffectParameter::angle, 0, 360}})
{
}

int CMotionBlurFilter::RunWith(CFiltreEffet& engine, const CMotionBlurEffectParameter& record, const RunContext&) const
{
    return engine.MotionBlur(static_cast<double>(record.radius), static_cast<double>(record.sigma),
                             static_cast<double>(record.angle));
}

// The step of 1 is written out because the table entries are positional and a flag follows it.
CSharpenMaskingFilter::CSharpenMaskingFilter()
    : CRecordFilter({FilterId::SharpenMasking, "LBLSharpenMasking", FilterCategory::Convolution}, Preview::InPlace,
                    Apply::DisplayEngine,
                    {{"LBLSHARPNESS", slider, &CSharpenMaskingEffectParameter::sharpness, 0, 99, 1, true}})
{
}

int CSharpenMaskingFilter::RunWith(CFiltreEffet& engine, const CSharpenMaskingEffectParameter& record,
                                   const RunContext&) const
{
    return engine.SharpenMasking(record.sharpness);
}

// The diameter moves in odd steps so that the neighbourhood is centred: a size of 15 reaches 7
// pixels to each side.
CBilateralFilter::CBilateralFilter()
    : CRecordFilter({FilterId::Bilateral, "LBLBILATERALDENOISING", FilterCategory::Convolution}, Preview::InPlace,
                    Apply::DisplayEngine,
                    {{"LBLEFFECTSIZE", slider, &CBilateralEffectParameter::size, 1, 19, odd},
                     {"LBLEFFECTSIGMAX", slider, &CBilateralEffectParameter::sigmaX, 1, 19, odd},
                     {"LBLEFFECTSIGMAP", slider, &CBilateralEffectParameter::sigmaP, 1, 19, odd}})
{
}

int CBilateralFilter::RunWith(CFiltreEffet& engine, const CBilateralEffectParameter& record, const RunContext&) const
{
    return engine.Bilateral(record.size, record.sigmaX, record.sigmaP);
}

namespace
{
// Makes a row whose label is taken as plain text instead of a translation key. The part before the
// dot names the node, the rest the row. The maximum is 25 for each row built here, so only the
// minimum and the step are parameters.
CParameterRow<CNlmeansEffectParameter> LiteralRow(const char* label, int CNlmeansEffectParameter::*field, int first,
                                                  int step)
{
    CParameterRow<CNlmeansEffectParameter> row{label, slider, field, first, 25, step};
    row.literal = true;
    return row;
}
}

// The two strengths move by 1 and the two window sides by 2, which keeps both windows centred on a
// pixel.
CNlmeansFilter::CNlmeansFilter()
    : CRecordFilter({FilterId::Nlmeans, "LBLNLMEANS", FilterCategory::Convolution}, Preview::InPlace,
                    Apply::DisplayEngine,
                    {LiteralRow("Effect.Filter Strengh", &CNlmeansEffectParameter::h, 1, 1),
                     LiteralRow("Effect.Filter Color Strengh", &CNlmeansEffectParameter::hColor, 1, 1),
                     LiteralRow("Effect.Template Size", &CNlmeansEffectParameter::templateWindowSize, 1, odd),
                     LiteralRow("Effect.Search Size", &CNlmeansEffectParameter::searchWindowSize, 1, odd)})
{
}

int CNlmeansFilter::RunWith(CFiltreEffet& engine, const CNlmeansEffectParameter& record, const RunContext&) const
{
    // The order differs from the record's declaration, where hColor comes last. All four are ints,
    // so the compiler would not notice a mix-up.
    return engine.NlMeans(record.h, record.hColor, record.templateWindowSize, record.searchWindowSize);
}
}
