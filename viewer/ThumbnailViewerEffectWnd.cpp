/*
 * Wraps the effect list in a scroll window and passes file, screen ratio and size changes on to
 * them. It creates both children and deletes them itself.
 */
#include "viewer/ThumbnailViewerEffectWnd.h"

#include "libPicture/LibPicture.h"
#include "libWindow/ScrollbarWnd.h"
#include "viewer/ThumbnailEffect.h"

namespace Lumivex::Control
{
CThumbnailViewerEffectWnd::CThumbnailViewerEffectWnd(wxWindow* parent, wxWindowID id, const CThemeScrollBar&,
                                                     const CThemeThumbnail& themeThumbnail, const int& notifyId,
                                                     const bool& flag)
    : CWindowMain("CThumbnailViewerEffectWnd", parent, id)
{
    list = new CThumbnailViewerEffect(this, wxID_ANY, themeThumbnail, flag, notifyId);
    // The scroll window is given the list, so the list has to be created first.
    scrollWindow = new Lumivex::Window::CScrollbarWnd(this, list, wxID_ANY, "ScrollBar");
    scrollWindow->ShowVerticalScroll();
}

// Each pointer is set to null after its delete, since the other methods test it before use.
CThumbnailViewerEffectWnd::~CThumbnailViewerEffectWnd()
{
    delete list;
    list = nullptr;
    delete scrollWindow;
    scrollWindow = nullptr;
}

void CThumbnailViewerEffectWnd::SetFilename(const wxString& filename)
{
    if (list == nullptr)
        return;
    Lumivex::Picture::CLibPicture library;
    CPicture* thumbnail = library.LoadThumbnail(filename, false);
    list->SetFile(filename, thumbnail);
}

wxString CThumbnailViewerEffectWnd::GetFilename() const
{
    // Without a list the name is empty.
    return list != nullptr ? list->GetFilename() : wxString();
}

void CThumbnailViewerEffectWnd::UpdateScreenRatio()
{
    if (scrollWindow != nullptr)
        scrollWindow->UpdateScreenRatio();
    if (list != nullptr)
        list->UpdateScreenRatio();
}

void CThumbnailViewerEffectWnd::Resize()
{
    // Both children are needed, so a resize does nothing unless the two exist.
    if (scrollWindow == nullptr || list == nullptr)
        return;
    scrollWindow->SetSize(0, 0, GetWindowWidth(), GetWindowHeight());
    list->UpdateScroll();
}
}
