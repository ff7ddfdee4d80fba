/*
 * Draws a titled band off screen and copies it to the target context in one step. Render refreshes
 * the height, makes a bitmap of exactly that size and hands it to the virtual RenderIcone, which
 * here draws just the title. Drawing therefore uses coordinates local to the bar; its position and
 * the caller's offsets count only in the final copy.
 */
#include "libThumbnail/InfosSeparationBar.h"

#include "libWindow/WindowMain.h"
#include "libUtility/utility.h"
#include "theme/Theme.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

using namespace Lumivex::Window;

CInfosSeparationBar::CInfosSeparationBar(const CThemeInfosSeparationBar& theme) : themeSeparation(theme)
{
}

CInfosSeparationBar::~CInfosSeparationBar() = default;

void CInfosSeparationBar::OnClick(const int&, const int&)
{
}

void CInfosSeparationBar::SetWidth(const int& value)
{
    if (value != width)
        width = value;
}

void CInfosSeparationBar::SetWindowPos(const int& x, const int& y)
{
    xPos = x;
    yPos = y;
}

int CInfosSeparationBar::GetHeight()
{
    height = CTheme::ScaleValue(themeSeparation.height);
    return height;
}

wxRect CInfosSeparationBar::GetWindowRect()
{
    return wxRect(xPos, yPos, width, GetHeight());
}

void CInfosSeparationBar::Render(wxDC* dc, const int& offsetX, const int& offsetY)
{
    // GetHeight also stores the height that the bitmap below is made with, so this call must come
    // before it.
    if (dc == nullptr || width <= 0 || GetHeight() <= 0)
        return;
    wxBitmap bitmap(width, height);
    if (!bitmap.IsOk())
        return;
    {
        wxMemoryDC memory(bitmap);
        RenderIcone(&memory);
        memory.SelectObject(wxNullBitmap);
    }
    dc->DrawBitmap(bitmap, xPos + offsetX, yPos + offsetY, false);
}

void CInfosSeparationBar::RenderIcone(wxDC* dc)
{
    RenderTitle(dc);
}

void CInfosSeparationBar::RenderTitle(wxDC* dc)
{
    if (dc == nullptr)
        return;
    GetHeight();
    CWindowMain::FillRect(dc, wxRect(0, 0, width, height), themeSeparation.colorBack);
    const std::vector<wxString> lines = SplitString(title, '@');
    // The lines share the height equally and are centred in their bands: with height 40 and two
    // lines the band is 20, and text 14 high starts at y 3, then at 23.
    const int band = height / static_cast<int>(lines.size());
    int top = 0;
    for (const wxString& line : lines)
    {
        if (line.IsEmpty())
            continue;
        const wxSize size = CWindowMain::GetSizeTexte(dc, line, themeSeparation.themeFont);
        const int x = (width - size.GetWidth()) / 2;
        const int y = top + (band - size.GetHeight()) / 2;
        CWindowMain::DrawTexte(dc, line, x, y, themeSeparation.themeFont);
        titleRect = wxRect(x, y, size.GetWidth(), size.GetHeight());
        top += band;
    }
}
