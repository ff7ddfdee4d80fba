#pragma once
// The catalogue entry through which the user picks the audio, video and
// subtitle tracks of the video being played and whether subtitles show.
// No picture work: the streams of the file become list boxes, the choice
// goes into the video effect settings the viewer's panel hands back to the
// video control.

#include "filters/FilterWindowParam.h"

namespace Lumivex::Filter
{
class CAudioVideoFilter : public CFilterWindowParam
{
public:
    CAudioVideoFilter();

    wxString GetFilterLabel() const override { return wxString(); }
    int GetFilterId() const override { return FilterId::AudioVideo; }
    int GetFilterCategory() const override { return FilterId::AudioVideo; }

    // Nothing for an empty picture (the file name alone builds the tree).
    void BuildParameterTree(CEffectParameter* effectParameter, const cv::Mat& picture, const wxString& name,
                            IFiltreEffectInterface* tree) override;
    // The audio and video track rows, and with subtitles the subtitle
    // switch and track. A file the listing cannot read gives no rows and
    // a line on standard error.
    void BuildParameterTreeFromFile(CEffectParameter* effectParameter, const wxString& name,
                                    IFiltreEffectInterface* tree) override;
    // The chosen stream index and its changed flag, or the subtitle switch.
    void UpdateParameter(CEffectParameter* effectParameter, Lumivex::Window::CTreeElementValue* value,
                         const wxString& key) override;

private:
    wxString audioLabel;
    wxString videoLabel;
    wxString subtitleLabel;
    wxString showSubtitleLabel;
};
}
