#pragma once
// Cuts the picture to the rectangle the user draws with the crop tool.

#include "filters/FilterWindowParam.h"

namespace Lumivex::Filter
{
class CCropFilter : public CFilterWindowParam
{
public:
    wxString GetFilterLabel() const override;
    int GetFilterMode() const override { return MODE_PARAMETER_TREE; }
    int GetFilterId() const override { return FilterId::Crop; }
    int GetFilterCategory() const override { return FilterId::Crop; }
    bool HasParameters() const override { return true; }
    bool IsOpenCLCompatible() const override { return false; }
    bool UseMouseTool() const override { return true; }
    bool TrackMouseHover() const override { return true; }
    // The overlay is drawn into each paint's view: a preview is due again
    // at every paint, so that it is never drawn over an earlier one.
    bool NeedRefresh() override { return true; }
    // The cross.
    void SetCursor() const override;
    Lumivex::FiltreEffet::CDraw* CreateDrawTool() const override;

    void BuildParameterTreeFromFile(CEffectParameter* effectParameter, const wxString& filename,
                                    IFiltreEffectInterface* tree) override;
    // Keeps the picture and its name; there are no rows.
    void BuildParameterTree(CEffectParameter* effectParameter, const cv::Mat& picture, const wxString& name,
                            IFiltreEffectInterface* tree) override;
    void UpdateParameter(CEffectParameter* effectParameter, Lumivex::Window::CTreeElementValue* value,
                         const wxString& key) override;
    // The rectangle drawn into the engine's view; nothing without a crop
    // tool.
    void ApplyPreviewEffectSource(CEffectParameter* effectParameter, IBitmapDisplay* display, CFiltreEffet* engine,
                                  Lumivex::FiltreEffet::CDraw* tool) override;
    void DrawOverlay(wxDC* dc, IBitmapDisplay* display, Lumivex::FiltreEffet::CDraw* tool) override;
    // The part of the upright working picture inside the display's crop
    // rectangle, clipped to the picture; null when nothing is left (a
    // rectangle off the picture, a click without a drag), without a crop
    // tool or without a working picture. The record may be null.
    CPicture* ApplyEffect(CEffectParameter* effectParameter, IBitmapDisplay* display) override;
};
}
