#pragma once
// The catalogue entry through which the user edits the effect settings of
// the video being played: 26 rows over the record the viewer's panel took
// from the video control, written back row by row. No picture work.

#include "filters/FilterWindowParam.h"
#include "filters/ParameterRows.h"
#include "filters/VideoEffectParameter.h"

#include <vector>

namespace Lumivex::Filter
{
class CVideoFilter : public CFilterWindowParam
{
public:
    CVideoFilter();

    // Empty: the effect list does not show this entry.
    wxString GetFilterLabel() const override { return wxString(); }
    int GetFilterId() const override { return FilterId::Video; }
    int GetFilterCategory() const override { return FilterId::Video; }

    // Nothing for an empty picture (the file name alone builds the tree).
    void BuildParameterTree(CEffectParameter* effectParameter, const cv::Mat& picture, const wxString& name,
                            IFiltreEffectInterface* tree) override;
    // The 26 rows of a CVideoEffectParameter; the name is not used.
    void BuildParameterTreeFromFile(CEffectParameter* effectParameter, const wxString& name,
                                    IFiltreEffectInterface* tree) override;
    void UpdateParameter(CEffectParameter* effectParameter, Lumivex::Window::CTreeElementValue* value,
                         const wxString& key) override;

    // Appends {value, empty key, label} to a choice list.
    static void AddChoice(std::vector<Lumivex::Window::CListBoxValue>& choices, const wxString& label,
                          const int& value);
    // "%f" of the value.
    static wxString FloatToString(const float& value);

private:
    const std::vector<CParameterRow<CVideoEffectParameter>> rows;
    const std::vector<wxString> labels;
};
}
