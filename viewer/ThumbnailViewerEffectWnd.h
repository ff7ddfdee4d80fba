#pragma once
// The effect-list tab of the side panel: the effect list inside a scroll
// container.

#include "libWindow/WindowMain.h"
#include "theme/ThemeScrollBar.h"
#include "theme/ThemeThumbnail.h"

namespace Lumivex::Window
{
class CScrollbarWnd;
}

namespace Lumivex::Control
{
class CThumbnailViewerEffect;

class CThumbnailViewerEffectWnd : public Lumivex::Window::CWindowMain
{
public:
    // notifyId: the window that gets 193 on a click (the side panel).
    CThumbnailViewerEffectWnd(wxWindow* parent, wxWindowID id, const CThemeScrollBar& themeScroll,
                              const CThemeThumbnail& themeThumbnail, const int& notifyId, const bool& flag);
    ~CThumbnailViewerEffectWnd() override;

    // Shows the effects of a file: its thumbnail and the cells.
    void SetFilename(const wxString& filename);
    wxString GetFilename() const;

    void UpdateScreenRatio() override;
    void Resize() override;

    CThumbnailViewerEffect* GetList() const { return list; }
    Lumivex::Window::CScrollbarWnd* GetScrollWindow() const { return scrollWindow; }

private:
    CThumbnailViewerEffect* list = nullptr;
    Lumivex::Window::CScrollbarWnd* scrollWindow = nullptr;
};
}
