#pragma once

// The picture render window's face towards the filters, their mouse tools,
// the picture transitions and the viewer: where the picture lies on screen,
// how large it is, and which effect engine and picture it shows.

#include "libUtility/RgbaColor.h"

#include <wx/string.h>

class CPicture;
class CFiltreEffet;

namespace Lumivex::FiltreEffet
{
class CDraw;
}

class IBitmapDisplay
{
public:
    virtual ~IBitmapDisplay();
    // Scroll offset of the view inside the zoomed picture, in zoomed pixels.
    virtual int GetHPos() = 0;
    virtual int GetVPos() = 0;
    // Client size of the hosting canvas.
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // The scale that fits a picture of that size into the canvas.
    virtual float CalculRatio(const int& pictureWidth, const int& pictureHeight) = 0;
    // The mouse tool of the active filter; null when none.
    virtual Lumivex::FiltreEffet::CDraw* GetDrawTool() = 0;
    // Current zoom ratio, 1.0 = 100 %.
    virtual float GetRatio() = 0;
    virtual wxString GetFilename() = 0;
    // Replaces the shown picture and takes it over; a refused picture (null
    // or empty) stays with the caller.
    virtual void UpdateBitmap(CPicture* picture, const bool& reset) = 0;
    // The background of the display, alpha 0.
    virtual CRgbaColor GetBackgroundColour() = 0;
    // The engine bound to the shown picture, owned by the display; null
    // before the first paint.
    virtual CFiltreEffet* GetFiltreEffet() = 0;
    virtual int GetOrientation() = 0;
    // A new picture (the caller owns it): the shown one turned upright, with
    // its file name; null without a picture or an engine.
    virtual CPicture* GetBitmap(const bool& source) = 0;
    virtual void SetTransitionBitmap(CPicture* next, const bool& showNow) = 0;
    virtual void EndTransition(CPicture* next) = 0;
    virtual void UpdateCenterPicture() = 0;
};
