/*
 * Draws the slider and turns mouse positions into an index in the value list. Drawing also stores
 * the geometry: label width, track and knob, which the hit tests and the index calculation read,
 * so DrawButton must run before clicks make sense. Three origins are in play: the toolbar, the
 * slider, and the track area that starts labelWidth further right. A press beside the knob jumps
 * there, while a press on it starts a drag that MouseOver follows and UnclickElement ends.
 */
#include "libWindow/ToolbarSlide.h"

#include "libWindow/WindowMain.h"
#include "resources/ResourceLibrary.h"
#include "theme/Theme.h"

#include <wx/dcmemory.h>

#include <string>

using namespace Lumivex::Window;

namespace
{
wxString ValueText(int value)
{
    return wxString(std::to_string(value));
}
}

CToolbarSlide::CToolbarSlide(const CThemeSlider& theme, CSliderInterface* owner)
    : owner(owner), themeSlider(theme), dragCursor(CreateHandCursor())
{
}

void CToolbarSlide::SetTabValue(std::vector<int> list)
{
    values = std::move(list);
}

int CToolbarSlide::GetValue() const
{
    // The index is stored unchecked, so the range is tested here; with an empty list the result is
    // -1 and the label reads "-1" unless a text was set.
    if (index < 0 || index >= static_cast<int>(values.size()))
        return -1;
    return values[index];
}

wxString CToolbarSlide::GetShownText() const
{
    return showText ? shownText : ValueText(GetValue());
}

int CToolbarSlide::GetFirstValue() const
{
    return values.empty() ? -1 : values.front();
}

int CToolbarSlide::GetLastValue() const
{
    return values.empty() ? -1 : values.back();
}

void CToolbarSlide::SetSize(const int& width, const int& height)
{
    themeSlider.width = width;
    themeSlider.height = height;
}

int CToolbarSlide::GetWidth()
{
    return CTheme::ScaleValue(themeSlider.width);
}

int CToolbarSlide::GetHeight()
{
    return CTheme::ScaleValue(themeSlider.height);
}

int CToolbarSlide::KnobOffset(int forIndex) const
{
    if (forIndex <= 0 || values.empty())
        return 0;
    // Each entry owns an equal share of the track and the knob stands at the start of its share.
    // With a track of 200 and 5 values, index 2 gives 80 and the last index 4 gives 160, so the
    // knob never reaches the far end.
    return static_cast<int>(static_cast<float>(trackLength) * (static_cast<float>(forIndex) / values.size()));
}

void CToolbarSlide::DrawTrack(wxDC* dc, const wxRect& rect)
{
    const int past = KnobOffset(index);
    if (index > 0)
        CWindowMain::FillRect(dc, wxRect(rect.x, rect.y, past, rect.height), themeSlider.rectanglePast);
    CWindowMain::FillRect(dc, wxRect(rect.x + past, rect.y, rect.width - past, rect.height), themeSlider.rectangleNext);
}

void CToolbarSlide::DrawTrackArea(wxDC* dc, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    wxBitmap area(width, height);
    {
        wxMemoryDC memDC(area);
        CWindowMain::FillRect(&memDC, wxRect(0, 0, width, height), themeSlider.colorBack);
        if (background.IsOk())
            memDC.DrawBitmap(background, 0, 0, false);
        const int bw = CTheme::ScaleValue(themeSlider.buttonWidth);
        const int rh = CTheme::ScaleValue(themeSlider.rectangleHeight);
        // A knob width is left free at both ends because the knob is centred on its offset and
        // would otherwise overhang the area. An area 260 wide with a knob of 20 gets trackX 20 and
        // trackLength 220.
        trackX = bw;
        trackLength = width - 2 * bw;
        trackHeight = rh;
        trackY = (height - rh) / 2;
        DrawTrack(&memDC, wxRect(trackX, trackY, trackLength, trackHeight));
        // The bitmap must be deselected before another DC draws it.
        memDC.SelectObject(wxNullBitmap);
    }
    dc->DrawBitmap(area, labelWidth, 0, false);
}

void CToolbarSlide::DrawButton(wxDC* dc, const int& x, const int& y)
{
    if (dc == nullptr)
        return;
    const int width = GetWidth();
    const int height = GetHeight();
    if (width <= 0 || height <= 0)
        return;
    const wxString current = GetShownText();
    const wxString last = ValueText(GetLastValue());
    const wxSize currentSize = CWindowMain::GetSizeTexte(dc, current, themeSlider.themeFont);
    const wxSize lastSize = CWindowMain::GetSizeTexte(dc, last, themeSlider.themeFont);
    // Both ends reserve the width of the last value, not of the current text, so the track does
    // not shift while the current value changes.
    labelWidth = lastSize.GetWidth();
    areaWidth = width - 2 * labelWidth;
    areaHeight = height;

    wxBitmap slider(width, height);
    {
        wxMemoryDC memDC(slider);
        CWindowMain::FillRect(&memDC, wxRect(0, 0, width, height), themeSlider.colorBack);
        DrawTrackArea(&memDC, areaWidth, areaHeight);
        CWindowMain::DrawTexte(&memDC, current, 0, (height - currentSize.GetHeight()) / 2, themeSlider.themeFont);
        CWindowMain::DrawTexte(&memDC, last, width - lastSize.GetWidth(), (height - lastSize.GetHeight()) / 2,
                               themeSlider.themeFont);
        memDC.SelectObject(wxNullBitmap);
    }
    // Whatever is still in the background colour lets the band show through.
    slider.SetMask(new wxMask(slider, themeSlider.colorBack));
    dc->DrawBitmap(slider, x, y, true);

    // Has to follow DrawTrackArea, which sets the track fields this rectangle is built from.
    const wxRect knob = GetKnobRect();
    knobX = knob.x;
    knobY = knob.y;
    knobWidth = knob.width;
    knobHeight = knob.height;
    // The icon is loaded again only when the scaled knob size changes, not at each paint.
    if (!knobPicture.IsOk() || knobPicture.GetWidth() != knobWidth || knobPicture.GetHeight() != knobHeight)
        knobPicture = CResourceLibrary::LoadSvgIcon("IDB_BOULESLIDER", knobWidth, knobHeight);
    if (knobPicture.IsOk())
        dc->DrawBitmap(wxBitmap(knobPicture), x + labelWidth + knobX, y + knobY, false);
}

wxRect CToolbarSlide::GetKnobRect()
{
    const int bw = CTheme::ScaleValue(themeSlider.buttonWidth);
    const int bh = CTheme::ScaleValue(themeSlider.buttonHeight);
    return wxRect(trackX + KnobOffset(index) - bw / 2, trackY + (trackHeight - bh) / 2, bw, bh);
}

wxRect CToolbarSlide::GetKnobRectAt(const int& x)
{
    const int bw = CTheme::ScaleValue(themeSlider.buttonWidth);
    const int bh = CTheme::ScaleValue(themeSlider.buttonHeight);
    return wxRect(x - bw / 2, trackY + (trackHeight - bh) / 2, bw, bh);
}

float CToolbarSlide::IndexFloat(const int& x) const
{
    if (trackLength <= 0)
        return 0.0f;
    const float c = static_cast<float>(x - xPos - labelWidth - trackX);
    // Inverse of KnobOffset: after removing the slider, label and track origins, an offset of 100
    // on a track of 200 with 5 values gives 2.5, which IndexFromPosition cuts to 2. Positions left
    // of the track give negative results.
    return c / static_cast<float>(trackLength) * static_cast<float>(values.size());
}

int CToolbarSlide::IndexFromPosition(const int& x)
{
    return static_cast<int>(IndexFloat(x));
}

void CToolbarSlide::SetIndexFromPosition(const int& x)
{
    int chosen = IndexFromPosition(x);
    const int n = static_cast<int>(values.size());
    // The upper bound is applied first: for an empty list it yields -1, which the lower bound then
    // turns into 0.
    if (chosen >= n)
        chosen = n - 1;
    if (chosen < 0)
        chosen = 0;
    index = chosen;
    // The owner is told on each call, even when the index did not change.
    if (owner != nullptr)
        owner->ZoomPos(index, wxEmptyString);
}

bool CToolbarSlide::IsKnobHit(const int& x, const int& y)
{
    const int left = xPos + labelWidth + knobX;
    const int top = yPos + knobY;
    return x >= left && x <= left + knobWidth && y >= top && y <= top + knobHeight;
}

void CToolbarSlide::ClickElement(wxWindow* toolbar, const int& x, const int& y)
{
    const int areaLeft = xPos + labelWidth;
    // Presses on the two labels are ignored.
    if (x <= areaLeft || x >= areaLeft + areaWidth)
        return;
    if (x < areaLeft + knobX || x > areaLeft + knobX + knobWidth)
    {
        SetIndexFromPosition(x);
        return;
    }
    // In the knob's column but above or below it, a press neither moves the index nor starts a
    // drag.
    if (y >= yPos + knobY && y <= yPos + knobY + knobHeight)
    {
        dragging = true;
        grabbed = true;
        if (toolbar != nullptr && !toolbar->HasCapture())
            toolbar->CaptureMouse();
        wxSetCursor(dragCursor);
    }
}

bool CToolbarSlide::MouseOver(wxDC* dc, const int& x, const int&)
{
    if (!dragging || dc == nullptr)
        return false;
    const int lastWidth = CWindowMain::GetSizeTexte(dc, ValueText(GetLastValue()), themeSlider.themeFont).GetWidth();
    const int c = x - xPos - lastWidth;
    // Beyond the track the index keeps its last value. The right end itself is accepted and
    // computes to the list size, which the clamp brings back to the last entry.
    if (c < trackX || c > trackX + trackLength)
        return false;
    wxSetCursor(dragCursor);
    SetIndexFromPosition(x);
    return true;
}

void CToolbarSlide::UnclickElement(wxWindow* toolbar, const int&, const int&)
{
    if (!grabbed)
        return;
    dragging = false;
    // The capture may already be gone, as when CToolbarWindow releases it on mouse leave, and
    // wxWidgets does not allow releasing a capture that is not held.
    if (toolbar != nullptr && toolbar->HasCapture())
        toolbar->ReleaseMouse();
}
