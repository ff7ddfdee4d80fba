/*
 * Turns the rectangle held by the display's crop tool into a new, smaller picture.
 * BuildParameterTree must have stored the working picture first, since ApplyEffect cuts from that
 * copy of the header and not from what the display shows. The tool itself holds the selection, so
 * the effect record plays no part in the cut.
 */
#include "filters/CropFilter.h"

#include "filters/Crop.h"
#include "libUtility/Picture.h"
#include "libRender/BitmapDisplay.h"
#include "resources/ResourceLibrary.h"

#include <cmath>

#include <wx/cursor.h>
#include <wx/utils.h>

namespace Lumivex::Filter
{
wxString CCropFilter::GetFilterLabel() const
{
    return CResourceLibrary::GetTranslation("LBLCROP", 1);
}

void CCropFilter::SetCursor() const
{
    wxSetCursor(wxCursor(wxCURSOR_CROSS));
}

Lumivex::FiltreEffet::CDraw* CCropFilter::CreateDrawTool() const
{
    return new Lumivex::FiltreEffet::CCrop();
}

void CCropFilter::BuildParameterTreeFromFile(CEffectParameter*, const wxString&, IFiltreEffectInterface*)
{
}

void CCropFilter::BuildParameterTree(CEffectParameter*, const cv::Mat& picture, const wxString& name,
                                     IFiltreEffectInterface*)
{
    // Assigning a cv::Mat shares the pixels and does not duplicate them.
    source = picture;
    filename = name;
}

void CCropFilter::UpdateParameter(CEffectParameter*, Lumivex::Window::CTreeElementValue*, const wxString&)
{
}

void CCropFilter::ApplyPreviewEffectSource(CEffectParameter* effectParameter, IBitmapDisplay* display,
                                           CFiltreEffet* engine, Lumivex::FiltreEffet::CDraw* tool)
{
    // The cast also yields null for a null tool, so both cases end here.
    if (dynamic_cast<Lumivex::FiltreEffet::CCrop*>(tool) == nullptr)
        return;
    DrawOverlayOnEngine(effectParameter, display, engine, tool);
}

void CCropFilter::DrawOverlay(wxDC* dc, IBitmapDisplay* display, Lumivex::FiltreEffet::CDraw* tool)
{
    DrawToolOverlay(dc, display, tool);
}

CPicture* CCropFilter::ApplyEffect(CEffectParameter*, IBitmapDisplay* display)
{
    if (display == nullptr || source.empty())
        return nullptr;
    auto* tool = dynamic_cast<Lumivex::FiltreEffet::CCrop*>(display->GetDrawTool());
    if (tool == nullptr)
        return nullptr;
    wxRect selection;
    tool->GetSelectionRect(selection);
    // The tool counts in the pixels the display draws in, the display's
    // scale factor of them to each picture pixel (as the point tools).
    const double scale = tool->GetScaleFactor();
    // Written as a negation so that NaN is refused along with zero and negative factors before the
    // divisions.
    if (!(scale > 0.0))
        return nullptr;
    const int left = static_cast<int>(std::trunc(selection.x / scale));
    const int top = static_cast<int>(std::trunc(selection.y / scale));
    // Each side is converted by itself: at scale 3, x 11 and width 10 give left 3 and right 7, so
    // 4 pixels, where converting the width alone would give 3.
    const int right = static_cast<int>(std::trunc((selection.x + selection.width) / scale));
    const int bottom = static_cast<int>(std::trunc((selection.y + selection.height) / scale));
    const cv::Rect wanted(left, top, right - left, bottom - top);
    CPicture turned;
    turned.SetPicture(source);
    // The selection refers to the upright picture, so the turn must come before the clipping and
    // the cut.
    turned.RotateExif(orientation);
    const cv::Rect kept = wanted & cv::Rect(0, 0, turned.GetWidth(), turned.GetHeight());
    if (kept.empty())
        return nullptr;
    auto* cut = new CPicture();
    // The sub-matrix is only a view into the turned picture; cloning gives the cut pixels of its
    // own.
    cut->SetPicture(turned.GetMatrix()(kept).clone());
    cut->SetFilename(filename);
    return cut;
}
}
