/*
 * Holds the state that painting and mouse handling share: the visibility flags, the prepared
 * pictures and the button rectangles. The inline setters only store their value and request no
 * repaint, so a change shows at the next paint. Resize has to run before the rectangles mean
 * anything.
 */
#pragma once

// Title text with a close cross and a refresh button on the right.

#include "libWindow/EdgeRect.h"
#include "libWindow/TitleBarInterface.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeWindow.h"

#include <wx/bitmap.h>

namespace Lumivex::Window
{
using CButtonRect = CEdgeRect;

class CTitleBar : public CWindowMain
{
public:
    CTitleBar(wxWindow* parent, wxWindowID id, CTitleBarInterface* titleBarInterface);
    ~CTitleBar() override = default;

    // Rebuilds the pictures as well as the height, since both come from the theme.
    void SetTheme(const CThemeTitleBar& theme);
    void SetTitle(const wxString& text) { title = text; }
    const wxString& GetTitle() const { return title; }
    void SetCloseTooltip(const wxString& text) { closeTooltip = text; }
    void SetClosable(const bool& value) { showClose = value; }
    void SetRefreshable(const bool& value) { showRefresh = value; }
    void SetCenterTitle(const bool& value) { centerTitle = value; }

    void Resize() override;
    void UpdateScreenRatio() override;

    const CButtonRect& GetCloseRect() const { return closeRect; }
    const CButtonRect& GetRefreshRect() const { return refreshRect; }
    bool IsHover() const { return hover; }
    const wxString& GetCloseTooltip() const { return closeTooltip; }
    const wxString& GetRefreshTooltip() const { return refreshTooltip; }

protected:
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void BuildPictures();

    bool showRefresh = true;
    bool showClose = true;
    bool centerTitle = false;
    // The hover pictures are copies of the normal ones with a raised border, so each pair must be
    // rebuilt together.
    wxBitmap crossNormal;
    wxBitmap crossHover;
    wxBitmap refreshHover;
    wxBitmap refreshNormal;
    // Loaded once by the constructor and reused whenever the pictures are built.
    wxImage refreshIcon;
    // In the bar's own client coordinates, as mouse events report them.
    CButtonRect closeRect;
    CButtonRect refreshRect;
    bool hover = false;
    wxString title;
    wxString closeTooltip;
    wxString refreshTooltip;
    // Not owned. With null the bar still draws, but presses do nothing.
    CTitleBarInterface* titleBarInterface;
    CThemeTitleBar theme;
};
}
