/*
 * Draws a title with two optional buttons, follows the mouse over them and reports presses to a
 * CTitleBarInterface. BuildPictures renders each button into a normal and a hover bitmap from the
 * theme's colours and scaled sizes. Resize computes the rectangles where the bitmaps are drawn,
 * and the mouse handlers test against those same rectangles, so picture and clickable area move
 * together. Painting and hovering then only copy ready bitmaps.
 */
#include "libWindow/TitleBar.h"

#include "resources/ResourceLibrary.h"
#include "theme/Theme.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>

using namespace Lumivex::Window;

namespace
{
// Lightens or darkens a colour by adding delta to each channel, wrapping round instead of stopping
// at the ends: 100 + 20 gives 120, but 250 + 20 gives 14 and 10 - 20 gives 246. Adding 256 before
// the modulo keeps the value from going negative for any delta down to -256.
wxColour Shifted(const wxColour& colour, int delta)
{
    auto channel = [delta](unsigned char value) {
        return static_cast<unsigned char>((static_cast<int>(value) + delta + 256) % 256);
    };
    return wxColour(channel(colour.Red()), channel(colour.Green()), channel(colour.Blue()));
}

// Makes the picture look raised: the top and left edges take a colour shifted up by 20, the right
// and bottom edges one shifted down by 20. It draws over the bitmap it is given, so callers pass a
// copy.
void DrawRaisedBorder(wxBitmap& bitmap, const wxColour& back, int width, int height)
{
    wxMemoryDC dc(bitmap);
    dc.SetPen(wxPen(Shifted(back, 20), 2, wxPENSTYLE_SOLID));
    dc.DrawLine(0, 0, width, 0);
    dc.DrawLine(0, 0, 0, height);
    dc.SetPen(wxPen(Shifted(back, -20), 2, wxPENSTYLE_SOLID));
    dc.DrawLine(width, height, width, 0);
    dc.DrawLine(0, height, width, height);
    dc.SetPen(wxNullPen);
    // A bitmap should not be used elsewhere while it is still selected into a memory DC.
    dc.SelectObject(wxNullBitmap);
}
}

CTitleBar::CTitleBar(wxWindow* parent, wxWindowID id, CTitleBarInterface* titleBarInterface)
    : CWindowMain("CTitleBar", parent, id), titleBarInterface(titleBarInterface)
{
    closeTooltip = CResourceLibrary::GetTranslation("LBLClose", 1);
    refreshTooltip = CResourceLibrary::GetTranslation("LBLREFRESHDATA", 1);
    // The icon must be loaded before BuildPictures, which draws it. It is 2 pixels smaller than
    // the button and drawn at (2, 2), so for a scaled size of 16 it is 14 wide and covers columns
    // 2 to 15.
    refreshIcon = CResourceLibrary::LoadSvgIcon("IDB_REFRESH", CTheme::ScaleValue(theme.croixWidth) - 2,
                                                CTheme::ScaleValue(theme.croixHeight) - 2);
    SetWindowHeight(CTheme::ScaleValue(theme.height));
    Connect(wxEVT_PAINT, wxPaintEventHandler(CTitleBar::OnPaint));
    Connect(wxEVT_MOTION, wxMouseEventHandler(CTitleBar::OnMouseMove));
    Connect(wxEVT_LEFT_DOWN, wxMouseEventHandler(CTitleBar::OnLButtonDown));
    BuildPictures();
}

void CTitleBar::SetTheme(const CThemeTitleBar& newTheme)
{
    theme = newTheme;
    SetWindowHeight(CTheme::ScaleValue(theme.height));
    BuildPictures();
}

void CTitleBar::BuildPictures()
{
    const int cw = CTheme::ScaleValue(theme.croixWidth);
    const int ch = CTheme::ScaleValue(theme.croixHeight);
    // A bitmap needs a positive size; with a zero-sized theme the earlier pictures stay as they
    // are.
    if (cw <= 0 || ch <= 0)
        return;
    crossNormal = wxBitmap(cw, ch, 32);
    {
        wxMemoryDC dc(crossNormal);
        CWindowMain::FillRect(&dc, wxRect(0, 0, cw, ch), theme.colorBack);
        dc.SetPen(wxPen(theme.colorCross, 2, wxPENSTYLE_SOLID));
        // The strokes keep the same inset on both sides: for cw 16 they run between columns 3 and
        // 12, leaving three columns free at either end.
        dc.DrawLine(3, 3, cw - 4, ch - 4);
        dc.DrawLine(cw - 4, 3, 3, ch - 4);
        dc.SetPen(wxNullPen);
        dc.SelectObject(wxNullBitmap);
    }
    // GetSubBitmap over the full area yields a separate bitmap, so the border drawn next doesn't
    // appear on the normal picture.
    crossHover = crossNormal.GetSubBitmap(wxRect(0, 0, cw, ch));
    DrawRaisedBorder(crossHover, theme.colorBack, cw, ch);

    refreshNormal = wxBitmap(cw, ch, 32);
    {
        wxMemoryDC dc(refreshNormal);
        CWindowMain::FillRect(&dc, wxRect(0, 0, cw, ch), theme.colorBack);
        // Without a usable icon the button is still built, as a plain background square.
        if (refreshIcon.IsOk())
            dc.DrawBitmap(wxBitmap(refreshIcon), 2, 2, false);
        dc.SelectObject(wxNullBitmap);
    }
    refreshHover = refreshNormal.GetSubBitmap(wxRect(0, 0, cw, ch));
    DrawRaisedBorder(refreshHover, theme.colorBack, cw, ch);
}

void CTitleBar::Resize()
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    const int cw = CTheme::ScaleValue(theme.croixWidth);
    const int ch = CTheme::ScaleValue(theme.croixHeight);
    const int m = CTheme::ScaleValue(theme.marge);
    // Works inwards from the right edge. With width 300, height 30, 16 by 16 buttons and a margin
    // of 5, the close rectangle spans x 279 to 295 and y 7 to 23, and the refresh rectangle x 258
    // to 274. The refresh button keeps this place even when the cross is hidden.
    closeRect.left = width - m - cw;
    closeRect.top = (height - ch) / 2;
    closeRect.right = width - m;
    closeRect.bottom = (height - ch) / 2 + ch;
    refreshRect.left = closeRect.left - m - cw;
    refreshRect.top = closeRect.top;
    refreshRect.right = closeRect.left - m;
    refreshRect.bottom = closeRect.bottom;
    needToRefresh = true;
}

void CTitleBar::UpdateScreenRatio()
{
    SetWindowHeight(CTheme::ScaleValue(theme.height));
    // The refresh pictures keep their size; only the cross is rebuilt.
    const int cw = CTheme::ScaleValue(theme.croixWidth);
    const int ch = CTheme::ScaleValue(theme.croixHeight);
    // BuildPictures replaces all four bitmaps, so the refresh pair is put aside here and restored
    // afterwards. Resize comes last because the height and button sizes may have changed.
    const wxBitmap keepNormal = refreshNormal;
    const wxBitmap keepHover = refreshHover;
    if (cw > 0 && ch > 0)
        BuildPictures();
    refreshNormal = keepNormal;
    refreshHover = keepHover;
    Resize();
}

void CTitleBar::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    if (width < 1 || height < 1)
        return;
    // The background goes first because it covers the whole bar, and the title last, so a long
    // title is drawn over the buttons.
    FillRect(&dc, wxRect(0, 0, width, height), theme.colorBack);
    if (showClose && crossNormal.IsOk())
        dc.DrawBitmap(crossNormal, closeRect.left, closeRect.top, false);
    if (showRefresh && refreshNormal.IsOk())
        dc.DrawBitmap(refreshNormal, refreshRect.left, refreshRect.top, false);
    const wxSize size = GetSizeTexte(&dc, title, theme.themeFont);
    const int y = (height - size.GetHeight()) / 2;
    // A centred title splits the spare width: 300 wide with 80 of text starts at x 110. Otherwise
    // it starts one margin from the left.
    const int x = centerTitle ? (width - size.GetWidth()) / 2 : CTheme::ScaleValue(theme.marge);
    DrawTexte(&dc, title, x, y, theme.themeFont);
}

void CTitleBar::OnMouseMove(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    // Draws straight to the window, outside any paint event. The change is not remembered: the
    // next OnPaint draws the normal pictures again.
    wxClientDC dc(this);
    if (showClose)
    {
        if (closeRect.Contains(x, y))
        {
            hover = true;
            SetCursor(wxCursor(wxCURSOR_HAND));
            dc.DrawBitmap(crossHover, closeRect.left, closeRect.top, false);
            SetToolTip(closeTooltip);
        }
        else if (hover)
        {
            dc.DrawBitmap(crossNormal, closeRect.left, closeRect.top, false);
            SetCursor(wxNullCursor);
            hover = false;
        }
    }
    if (showRefresh)
    {
        if (refreshRect.Contains(x, y))
        {
            hover = true;
            SetCursor(wxCursor(wxCURSOR_HAND));
            dc.DrawBitmap(refreshHover, refreshRect.left, refreshRect.top, false);
            SetToolTip(refreshTooltip);
        }
        else if (hover)
        {
            dc.DrawBitmap(refreshNormal, refreshRect.left, refreshRect.top, false);
            SetCursor(wxNullCursor);
            hover = false;
        }
    }
}

void CTitleBar::OnLButtonDown(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    if (titleBarInterface == nullptr)
        return;
    // Acts on the press, not the release. A hidden button ignores clicks although its rectangle
    // still exists, and with a positive margin the two rectangles leave a gap, so one press can't
    // match both.
    if (showClose && closeRect.Contains(x, y))
        titleBarInterface->ClosePane();
    if (showRefresh && refreshRect.Contains(x, y))
        titleBarInterface->RefreshPane();
}
