/*
 * Draws a toolbar button in one of two looks. An ordinary button is a greyscale icon recoloured
 * with inactiveColour; a pushed or active one gets a gradient band, a border and an icon
 * recoloured with activeColour. Sizes are stored unscaled and pass through CTheme::ScaleValue
 * whenever they are read, so a change of scale needs no update here. A label shrinks the icon's
 * share of the height to three quarters.
 */
#include "libWindow/ToolbarButton.h"

#include "libWindow/WindowMain.h"
#include "resources/ResourceLibrary.h"
#include "theme/Theme.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>

using namespace Lumivex::Window;

CToolbarButton::CToolbarButton(const CThemeToolbarButton& theme)
    : themeButton(theme), replacedColour(0, 0, 0), activeColour(theme.colorActifReplacement),
      inactiveColour(theme.replaceColor)
{
}

// The text is more than a tooltip: once label is not empty, the icon shrinks and the text is drawn
// below it.
void CToolbarButton::SetLibelleTooltip(const wxString& text)
{
    libelle = text;
    label = text;
}

void CToolbarButton::SetColorReplacement(const wxColour& replaced, const wxColour& active, const wxColour& inactive)
{
    replacedColour = replaced;
    activeColour = active;
    inactiveColour = inactive;
}

// Takes unscaled sizes. Passing back what GetWidth or GetHeight returned would scale them twice.
void CToolbarButton::SetSize(const int& width, const int& height)
{
    themeButton.tailleX = width;
    themeButton.tailleY = height;
}

int CToolbarButton::GetWidth()
{
    return CTheme::ScaleValue(themeButton.tailleX);
}

int CToolbarButton::GetHeight()
{
    return CTheme::ScaleValue(themeButton.tailleY);
}

void CToolbarButton::DrawButton(wxDC* dc, const int& x, const int& y)
{
    if (!visible || dc == nullptr)
        return;
    if (!(push || actif))
    {
        DrawImage(dc, x, y, true);
        return;
    }
    const int width = GetWidth();
    const int height = GetHeight();
    // Any value but 0 leaves out both band and border, so only the icon's colour marks the active
    // state.
    if (themeButton.showButtonOnly == 0)
    {
        if (width > 0 && height > 0)
        {
            wxBitmap band(width, height);
            {
                wxMemoryDC memDC(band);
                memDC.GradientFillLinear(wxRect(0, 0, width, height), themeButton.actifTop, themeButton.actifBottom,
                                         wxRIGHT);
                memDC.SelectObject(wxNullBitmap);
            }
            dc->DrawBitmap(band, x, y, false);
        }
        const int r = CTheme::ScaleValue(themeButton.rectangleSize);
        // A thick pen is centred on its line, so the lines are moved in by half its width to keep
        // the border inside the button. With r 4, x 10 and width 50 they run from 12 to 58, and
        // the strokes reach 10 and 60.
        const int h = r / 2;
        const int left = x + h;
        const int top = y + h;
        const int right = x + width - h;
        const int bottom = y + height - h;
        if (r > 0)
        {
            // lineColorTop paints the bottom and left sides, lineColorBottom the top and right.
            dc->SetPen(wxPen(themeButton.lineColorTop, r, wxPENSTYLE_SOLID));
            dc->DrawLine(left, bottom, right, bottom);
            dc->DrawLine(left, bottom, left, top);
            dc->SetPen(wxPen(themeButton.lineColorBottom, r, wxPENSTYLE_SOLID));
            dc->DrawLine(left, top, right, top);
            dc->DrawLine(right, top, right, bottom);
            dc->SetPen(wxNullPen);
        }
    }
    DrawImage(dc, x, y, false);
}

wxSize CToolbarButton::GetIconSize()
{
    const int width = GetWidth();
    const int height = GetHeight();
    const int margin = CTheme::ScaleValue(themeButton.margeIcone);
    if (!label.IsEmpty())
    {
        // Must match the split in DrawImage. At 80 by 80 with a margin of 5, a labelled button has
        // an icon area 60 high and an icon of 70 by 50; without a label the icon is 70 by 70.
        const int iconArea = static_cast<int>(height - 0.25 * height);
        return wxSize(width - 2 * margin, iconArea - 2 * margin);
    }
    int iconWidth = width - 2 * margin;
    int iconHeight = height - 2 * margin;
    // Margins that use up the whole side are dropped: width 10 with margin 5 gives 0, so the icon
    // takes all 10. A negative result is kept and makes DrawImage stop.
    if (iconWidth == 0)
        iconWidth = width;
    if (iconHeight == 0)
        iconHeight = height;
    return wxSize(iconWidth, iconHeight);
}

void CToolbarButton::DrawImage(wxDC* dc, const int& x, const int& y, const bool& inactive)
{
    // A button without a resource key draws no label either, since the text comes after this
    // return.
    if (resourceKey.IsEmpty() || dc == nullptr)
        return;
    const int width = GetWidth();
    const int height = GetHeight();
    const bool withLabel = !label.IsEmpty();
    const int iconArea = withLabel ? static_cast<int>(height - 0.25 * height) : height;
    if (width == 0 || iconArea == 0)
        return;
    const wxSize iconSize = GetIconSize();
    if (iconSize.GetWidth() <= 0 || iconSize.GetHeight() <= 0)
        return;

    // The rendered icon is kept between draws and loaded again only when the wanted size differs,
    // for instance after a change of scale or label.
    if (!icon.IsOk() || icon.GetWidth() != iconSize.GetWidth() || icon.GetHeight() != iconSize.GetHeight())
        icon = CResourceLibrary::LoadSvgIcon(resourceKey, iconSize.GetWidth(), iconSize.GetHeight());

    if (icon.IsOk())
    {
        // Both branches make a new image, so the kept icon retains its original colours for the
        // next draw in either state. Replace looks for the exact colour, and for an inactive
        // button it sees the greyscale values; black is still black there.
        wxImage copy = inactive ? icon.ConvertToGreyscale() : icon.Copy();
        const wxColour& target = inactive ? inactiveColour : activeColour;
        copy.Replace(replacedColour.Red(), replacedColour.Green(), replacedColour.Blue(), target.Red(), target.Green(),
                     target.Blue());
        const wxBitmap bitmap(copy);
        const int iconX = x + (width - icon.GetWidth()) / 2;
        const int iconY = y + (iconArea - icon.GetHeight()) / 2;
        dc->DrawBitmap(bitmap, iconX, iconY, false);
    }

    if (withLabel)
    {
        // The text takes what the icon area leaves, including the fraction lost in rounding:
        // height 50 gives 37 for the icon and 13 for the text.
        const int textArea = height - iconArea;
        // A copy, so the black used for an active button's text doesn't alter the theme.
        CThemeFont font = themeButton.themeFont;
        if (!inactive)
            font.colorFont = wxColour(0, 0, 0);
        const wxSize textSize = CWindowMain::GetSizeTexte(dc, label, font);
        CWindowMain::DrawTexte(dc, label, x + (width - textSize.GetWidth()) / 2,
                               y + iconArea + (textArea - textSize.GetHeight()) / 2, font);
    }
}
