/*
 * Keeps the video settings in one table, where each row ties a translation key and a widget to a
 * field of the record. The constructor builds the table and derives the labels from it. Filling
 * the tree and storing an edited value are then both handed the same rows and labels, so a setting
 * is added or changed in the table alone. Records of another class are ignored on both ways.
 */
#include "filters/VideoFilter.h"

namespace Lumivex::Filter
{
namespace
{
using R = CVideoEffectParameter;

CParameterRow<R> Check(const char* key, CRecordField<R> field)
{
    return {key, RowWidget::CheckBox, field};
}

CParameterRow<R> Slider(const char* key, CRecordField<R> field, int first, int last)
{
    return {key, RowWidget::IntSlider, field, first, last};
}

// All float rows run from 1 to 29 and differ in the step alone: step 2 from 1 gives 1, 3, 5 and so
// on up to 29, so even numbers never come up.
CParameterRow<R> FloatSlider(const char* key, CRecordField<R> field, int step)
{
    return {key, RowWidget::FloatSlider, field, 1, 29, step};
}

// Accepted as a change although no row shows it.
CParameterRow<R> KeyOnly(const char* key, int R::*field, bool R::*raised = nullptr)
{
    // The row needs some widget to be complete; with inTree off it is not used for display.
    CParameterRow<R> row{key, RowWidget::IntSlider, field};
    row.inTree = false;
    row.raised = raised;
    return row;
}

std::vector<CParameterRow<R>> VideoRows()
{
    CParameterRow<R> format{"LBLPICTUREFORMAT", RowWidget::ListBox, &R::aspectIndex};
    // The null pointer ends the list, as no count goes with the array. It is static so that its
    // address stays valid after this function returns.
    static const char* const formats[] = {"auto", "1.33", "1.66", "1.85", "2.35", nullptr};
    format.choices = formats;
    // The zoom row at the end of the table names the same flag, so both settings report through
    // one field.
    format.raised = &R::geometryChanged;
    CParameterRow<R> sharpen = Slider("LBLeffectSharpenLevel", &R::sharpness, 0, 99);
    sharpen.tenfold = true;
    const int odd = 2;
    // 28 rows in all: the 26 shown, in this order, and the two KeyOnly rows.
    return {format,
            Check("LBLshowFPS", &R::showFps),
            Check("LBLenableEffect", &R::effectEnable),
            Check("LBLVideoAutoContrast", &R::autoContrast),
            Check("LBLFILMGRAIN", &R::enableFilmGrain),
            Check("LBLenableGrayScale", &R::enableGrayScale),
            Check("LBLFILTERVHS", &R::enableVHS),
            Check("LBLenableBandCEffect", &R::enableTone),
            Slider("LBLtoneConstrastLevel", &R::contrast, -100, 100),
            Slider("LBLtoneBrightnessLevel", &R::brightness, -100, 100),
            Check("LBLVideoStabilize", &R::stabilize),
            Slider("LBLVideoStabilizeFrame", &R::stabilizeFrames, 2, 99),
            Check("LBLenableSharpenEffect", &R::enableSharpen),
            sharpen,
            Check("LBLenableColorEffect", &R::enableColorBoost),
            Slider("LBLcolorBoostRed", &R::colorBoostRed, -255, 255),
            Slider("LBLcolorBoostGreen", &R::colorBoostGreen, -255, 255),
            Slider("LBLcolorBoostBlue", &R::colorBoostBlue, -255, 255),
            Check("LBLenableDenoiseEffect", &R::enableDenoise),
            FloatSlider("LBLeffectDenoising", &R::denoiseStrength, 1),
            FloatSlider("LBLeffectDenoisingTemplate", &R::denoiseTemplate, 1),
            FloatSlider("LBLeffectDenoisingSearchWindowSize", &R::denoiseSearchWindow, 1),
            Check("LBLenableOpenGLDenoiseEffect", &R::enableShaderDenoise),
            FloatSlider("LBLeffectDenoisingSigmaU", &R::shaderSigma, odd),
            FloatSlider("LBLeffectDenoisingThreshold", &R::shaderThreshold, 1),
            FloatSlider("LBLeffectDenoisingSigmaK", &R::shaderKSigma, odd),
            KeyOnly("LBLZOOMPICTURE", &R::zoomIndex, &R::geometryChanged),
            KeyOnly("LBLEFFECTBICUBICINTERPOLATION", &R::bicubicInterpolation)};
}
}

// Labels are computed from the rows member, so rows must stay declared before labels in the class.
CVideoFilter::CVideoFilter() : rows(VideoRows()), labels(RowLabels(rows))
{
}

void CVideoFilter::BuildParameterTree(CEffectParameter* effectParameter, const cv::Mat& picture, const wxString& name,
                                      IFiltreEffectInterface* tree)
{
    if (picture.empty())
        return;
    BuildParameterTreeFromFile(effectParameter, name, tree);
}

void CVideoFilter::BuildParameterTreeFromFile(CEffectParameter* effectParameter, const wxString&,
                                              IFiltreEffectInterface* tree)
{
    // The cast gives null for a null pointer as well as for a record of another class, so one test
    // covers both.
    auto* record = dynamic_cast<CVideoEffectParameter*>(effectParameter);
    if (record == nullptr || tree == nullptr)
        return;
    AddRows(rows, labels, *record, *tree);
}

void CVideoFilter::UpdateParameter(CEffectParameter* effectParameter, Lumivex::Window::CTreeElementValue* value,
                                   const wxString& key)
{
    if (auto* record = dynamic_cast<CVideoEffectParameter*>(effectParameter))
        StoreRow(rows, labels, *record, value, key);
}

void CVideoFilter::AddChoice(std::vector<Lumivex::Window::CListBoxValue>& choices, const wxString& label,
                             const int& value)
{
    AppendChoice(choices, label, value);
}

wxString CVideoFilter::FloatToString(const float& value)
{
    // Six decimals whatever the value: 2.5 becomes 2.500000.
    return wxString::Format("%f", value);
}
}
