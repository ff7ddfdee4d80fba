#pragma once
// Mouse tools of the filters that act on the shown picture with the mouse.
// The viewer hands every position relative to the picture's top-left corner
// on screen, with its scroll positions and zoom ratio; a tool keeps its
// results in picture coordinates.

#include <wx/colour.h>
#include <wx/cursor.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>

namespace Lumivex::FiltreEffet
{
class CDraw
{
public:
    CDraw() = default;
    virtual ~CDraw() = default;

    // Overlay of the tool. Frame style: 0 solid, 1 long dash, 2 dot-dash,
    // anything else no frame.
    virtual void Draw(wxDC* dc, const int& hpos, const int& vpos, const float& ratio, const wxColour& colour,
                      const wxColour& colourFrame, const wxColour& colourSpare, const int& style);
    // Moved with no button down (only for filters tracking hover moves).
    virtual void MouseMove(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio);
    // Moved with the left button down.
    virtual void MouseDrag(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio);
    // The left button went down.
    virtual void MouseClick(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio);
    virtual void GetSelectionRect(wxRect& rect);
    virtual void GetSelectedPoint(int& x, int& y);
    virtual void GetMousePosition(int& x, int& y);
    virtual void SetScaleFactor(const double& factor) { scaleFactor = factor; }
    virtual double GetScaleFactor() { return scaleFactor; }

    // The area the tool reacts in: (0, 0, picture width and height on screen).
    void SetPictureRect(const wxRect& rect) { pictureRect = rect; }
    wxRect GetPictureRect() const { return pictureRect; }
    // Kept with the tool; the tools compute with the ratio of each call.
    void SetRatio(const float& ratio) { zoomRatio = ratio; }
    float GetRatio() const { return zoomRatio; }
    // Edges included.
    bool IsInPictureRect(const int& x, const int& y) const;

    // trunc(coordinate × ratio − scroll)
    static float XPictureToScreen(const float& x, const int& hpos, const float& ratio);
    static float YPictureToScreen(const float& y, const int& vpos, const float& ratio);
    // trunc((scroll + coordinate) ÷ ratio)
    static float XScreenToPicture(const float& x, const int& hpos, const float& ratio);
    static float YScreenToPicture(const float& y, const int& vpos, const float& ratio);

    // Each sets its pen (and the transparent brush where said), draws, and
    // puts the null pen (and null brush) back.
    static void DrawRectangle(wxDC* dc, const int& penWidth, const wxRect& rect, const wxColour& colour);
    // Always one pixel wide.
    static void DrawLongDashRectangle(wxDC* dc, const int& penWidth, const wxRect& rect, const wxColour& colour);
    static void DrawDotDashRectangle(wxDC* dc, const int& penWidth, const wxRect& rect, const wxColour& colour);
    // Two pixels wide; the brush is left as it is.
    static void DrawSolidRectangle(wxDC* dc, const wxRect& rect, const wxColour& colour);
    // The four bands of a frame of thickness t around (x, y, w, h).
    static void DrawFrame(wxDC* dc, const int& width, const int& height, const int& thickness, const int& x,
                          const int& y, const wxColour& colour);

protected:
    // Where the tools change the mouse cursor.
    virtual void ApplyCursor(wxStockCursor cursor);
    // Picture position of a screen position relative to the picture rectangle.
    float PictureX(const int& x, const int& hpos, const float& ratio) const;
    float PictureY(const int& y, const int& vpos, const float& ratio) const;

    wxRect pictureRect{0, 0, 0, 0};
    float zoomRatio = 1.0f;
    double scaleFactor = 1.0;
};
}
