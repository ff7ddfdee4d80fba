/*
 * Lets the user choose an entry of a value list by dragging a thumb, clicking the track or using
 * the minus and plus buttons. Drawing stores the track, thumb and button areas, and the mouse
 * handlers test against them, so they depend on an earlier draw. A press on the thumb starts a
 * drag, moves then change the position, and the release ends it. Changes made with the mouse go
 * through Report, which clamps the position and passes the entry to the slide interface.
 */
#include "libWindow/TreeElementSlide.h"

#include "libWindow/TreeElementIcon.h"
#include "libWindow/WindowMain.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/utils.h>

#include <algorithm>

using namespace Lumivex::Window;

CTreeElementSlide::CTreeElementSlide(CTreeElementSlideInterface* slideInterface)
    : handCursor(CreateHandCursor()), slideInterface(slideInterface)
{
}

void CTreeElementSlide::SetInitValue(CTreeElementValue* value)
{
    for (int i = 0; i < Count(); ++i)
    {
        if (TreeElementValueEquals(value, (*values)[static_cast<size_t>(i)]))
        {
            position = i;
            return;
        }
    }
}

int CTreeElementSlide::GetDoneWidth() const
{
    const int count = Count();
    if (count <= 0)
        return 0;
    // Divides by the count, not by the last index: with 4 entries and a track 200 wide, position 3
    // fills 150 pixels, so the last entry still leaves a rest.
    return static_cast<int>(static_cast<float>(trackRect.width) *
                            (static_cast<float>(position) / static_cast<float>(count)));
}

int CTreeElementSlide::PositionFromX(int x) const
{
    const int count = Count();
    // Without a width or entries there is nothing to divide by or choose from, so the position
    // stays.
    if (trackRect.width <= 0 || count <= 0)
        return position;
    // Reverses GetDoneWidth. x is relative to the cell, so both track offsets come off first. With
    // 4 entries on a 200 wide track, 120 pixels in is a share of 0.6, which gives 2.4 and so
    // position 2.
    const float share = static_cast<float>(x - trackRect.x - trackOrigin.x) / static_cast<float>(trackRect.width);
    return std::clamp(static_cast<int>(share * static_cast<float>(count)), 0, count - 1);
}

bool CTreeElementSlide::InTrackSpan(int x) const
{
    // trackRect is relative to the track picture; adding trackOrigin turns it into cell
    // coordinates, the ones the mouse uses.
    const int start = trackOrigin.x + trackRect.x;
    return x >= start && x < start + trackRect.width;
}

void CTreeElementSlide::Report()
{
    const int count = Count();
    if (count <= 0)
        return;
    // The buttons step the position without a check, so it must be clamped before it indexes the
    // list. A step past an end reports the end entry again.
    position = std::clamp(position, 0, count - 1);
    if (slideInterface != nullptr)
        slideInterface->SlidePosChange(this, position, (*values)[static_cast<size_t>(position)], key);
}

void CTreeElementSlide::ClickElement(wxWindow* window, int& mouseX, int& mouseY)
{
    if (Count() <= 0)
        return;
    const int buttonWidth = CTheme::ScaleValue(theme.buttonWidth);
    const int buttonHeight = CTheme::ScaleValue(theme.buttonHeight);

    if (InTrackSpan(mouseX))
    {
        const int thumbX = trackOrigin.x + thumbRect.x;
        // The height counts too, so a press above or below the thumb is taken as a click on the
        // track. thumbRect.y needs no shift because DrawElement sets trackOrigin.y to 0.
        const bool onThumb = mouseX >= thumbX && mouseX <= thumbX + buttonWidth && mouseY >= thumbRect.y &&
                             mouseY <= thumbRect.y + buttonHeight;
        if (onThumb)
        {
            sliding = true;
            // Capturing keeps the moves and the release coming to this window when the pointer
            // leaves it during a drag.
            if (window != nullptr && !window->HasCapture())
                window->CaptureMouse();
            wxSetCursor(handCursor);
            captured = true;
            return;
        }
        position = PositionFromX(mouseX);
    }
    else if (mouseX >= minusRect.x && mouseX < minusRect.x + minusRect.width)
        --position;
    else if (mouseX >= plusRect.x && mouseX < plusRect.x + plusRect.width)
        ++position;
    else
        return;
    Report();
}

void CTreeElementSlide::MouseOver(wxDC* /*dc*/, int& x, int& /*y*/, bool& update)
{
    // During a drag, moves beyond the track ends are ignored and the last position holds. Moves
    // inside it are reported even when the entry stays the same.
    if (!sliding || !InTrackSpan(x))
        return;
    wxSetCursor(handCursor);
    position = PositionFromX(x);
    Report();
    update = true;
}

void CTreeElementSlide::UnclickElement(wxWindow* window, int& /*mouseX*/, int& /*mouseY*/)
{
    // A release that did not begin with a press on the thumb must not touch the mouse capture.
    if (!captured)
        return;
    sliding = false;
    captured = false;
    if (window != nullptr && window->HasCapture())
        window->ReleaseMouse();
}

void CTreeElementSlide::DrawTrack(wxDC* dc, int width, int height)
{
    // GetHeight returns this, so the cell has height 0 until its first draw.
    drawnHeight = height;
    if (width <= 0 || height <= 0)
        return;
    const CValueCellSizes sizes = ScaledValueCellSizes(theme);
    const int buttonWidth = sizes.buttonWidth;
    const int buttonHeight = sizes.buttonHeight;
    const int margin = sizes.margin;

    wxBitmap picture(width, height);
    {
        wxMemoryDC memDC(picture);
        CWindowMain::FillRect(&memDC, wxRect(0, 0, width, height), theme.color);
        // Keeps a button width free at each end. It must be set before GetDoneWidth, which reads
        // its width.
        trackRect = wxRect(buttonWidth, margin, width - 2 * buttonWidth, height - 2 * margin);
        const int done = GetDoneWidth();
        if (position > 0)
            CWindowMain::FillRect(&memDC, wxRect(trackRect.x, trackRect.y, done, trackRect.height),
                                  theme.rectanglePast);
        CWindowMain::FillRect(&memDC, wxRect(trackRect.x + done, trackRect.y, trackRect.width - done, trackRect.height),
                              theme.rectangleNext);
        // Centres the thumb on the border between the two parts: with a button width of 16 and 150
        // pixels done, it starts at 16 + 150 - 8 = 158.
        thumbRect = wxRect(trackRect.x + done - buttonWidth / 2, trackRect.y + (trackRect.height - buttonHeight) / 2,
                           buttonWidth, buttonHeight);
        LoadCellIcon(thumbImage, "IDB_BOULESLIDER", buttonWidth, buttonHeight);
        DrawCellIcon(&memDC, thumbImage, thumbRect.x, thumbRect.y, false);
        memDC.SelectObject(wxNullBitmap);
    }
    dc->DrawBitmap(picture, trackOrigin.x, trackOrigin.y);
}

void CTreeElementSlide::DrawElement(wxDC* dc, int& posX, int& posY)
{
    const auto [width, height, buttonWidth, buttonHeight, margin] = ScaledValueCellSizes(theme);
    if (width <= 0 || height <= 0)
        return;

    wxBitmap picture(width, height);
    {
        wxMemoryDC memDC(picture);
        CWindowMain::FillRect(&memDC, wxRect(0, 0, width, height), theme.color);

        const int count = Count();
        const bool inList = count > 0 && position >= 0 && position < count;
        const wxString current = inList ? (*values)[static_cast<size_t>(position)]->GetStringValue() : wxString();
        const wxString last = count > 0 ? values->back()->GetStringValue() : wxString();
        const wxSize currentSize = CWindowMain::GetSizeTexte(&memDC, current, theme.themeFont);
        const wxSize lastSize = CWindowMain::GetSizeTexte(&memDC, last, theme.themeFont);

        // Reserves the last value's text width and a button width on both sides. In a cell 300
        // wide, with a 30 wide text and 16 wide buttons, the track picture starts at 46 and is 208
        // wide.
        trackOrigin = wxPoint(lastSize.x + buttonWidth, 0);
        trackSize = wxSize(width - 2 * (lastSize.x + buttonWidth), height);
        // Must run before the button areas are set, since they take their y from thumbRect.
        DrawTrack(&memDC, trackSize.x, trackSize.y);

        // Drawn after the track picture, which would otherwise cover a current text longer than
        // the last one.
        CWindowMain::DrawTexte(&memDC, current, 0, (height - currentSize.y) / 2, theme.themeFont);
        CWindowMain::DrawTexte(&memDC, last, width - lastSize.x, (height - lastSize.y) / 2, theme.themeFont);

        LoadCellIcon(minusImage, "IDB_MINUS", buttonWidth, buttonHeight);
        LoadCellIcon(plusImage, "IDB_PLUS", buttonWidth, buttonHeight);
        minusRect = wxRect(lastSize.x + margin, thumbRect.y, buttonWidth, buttonHeight);
        DrawCellIcon(&memDC, minusImage, minusRect.x, minusRect.y, true);
        plusRect = wxRect(width - margin - buttonWidth - lastSize.x, thumbRect.y, buttonWidth, buttonHeight);
        DrawCellIcon(&memDC, plusImage, plusRect.x, plusRect.y, true);
        memDC.SelectObject(wxNullBitmap);
    }
    dc->DrawBitmap(picture, posX, posY);
}
