/*
 * Gives the toolkit's windows their shared event wiring and drawing helpers. The constructor
 * connects size, idle, refresh, pane, erase and thread-end events to virtual methods. Handlers
 * that change the look set needToRefresh, and OnIdle turns that flag into one repaint, however
 * many changes came before it. The rest draws and measures text with the scaled theme font, fills
 * rectangles, builds the hand cursor from computed shapes and loads images by resource key.
 */
#include "libWindow/WindowMain.h"

#include "resources/ResourceLibrary.h"
#include "theme/Theme.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/filefn.h>
#include <wx/font.h>
#include <wx/log.h>

using namespace Lumivex::Window;

CWindowMain::CWindowMain(const wxString& name, wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxPoint(0, 0), wxSize(0, 0), 0, wxPanelNameStr), windowName(name)
{
    // The qualifier is needed because the constructor's parameter hides the member of the same
    // name.
    CMasterWindow::name = name;
    screenRatio = 1.0;
    // Pointers to virtual methods call the override, so a derived class that overrides one of
    // these handlers does not have to connect it again.
    Connect(wxEVT_SIZE, wxSizeEventHandler(CWindowMain::OnSize));
    Connect(wxEVENT_REFRESH, wxCommandEventHandler(CWindowMain::OnRefresh));
    Connect(wxEVENT_SHOWPANE, wxCommandEventHandler(CWindowMain::OnShowPane));
    Connect(wxEVT_ERASE_BACKGROUND, wxEraseEventHandler(CWindowMain::OnEraseBackground));
    // This overload takes the window id first and the event type second: just a wxEVT_TEXT with
    // this id counts as the end of the thread.
    Connect(wxEVENT_ENDTHREAD, wxEVT_TEXT, wxCommandEventHandler(CWindowMain::OnEndThread));
    Connect(wxEVT_IDLE, wxIdleEventHandler(CWindowMain::OnIdle));
}

CWindowMain::~CWindowMain()
{
    // Before the wxWindow part goes: the worker must not post to it.
    StopAndJoinThread();
}

wxString CWindowMain::GetWaitingMessage()
{
    return wxString::Format("Window waiting : %d", GetId());
}

void CWindowMain::Resize()
{
    needToRefresh = true;
}

// Queued instead of joining here, so that JoinThread runs from the event loop; a thread cannot
// join itself. AddPendingEvent may be called from a worker thread.
void CWindowMain::EndThread()
{
    wxCommandEvent event(wxEVT_TEXT, wxEVENT_ENDTHREAD);
    GetEventHandler()->AddPendingEvent(event);
}

void CWindowMain::OnShowPane(wxCommandEvent&)
{
    Resize();
}

void CWindowMain::OnRefresh(wxCommandEvent&)
{
    needToRefresh = true;
}

void CWindowMain::OnEndThread(wxCommandEvent&)
{
    JoinThread();
}

void CWindowMain::SetWindowSize(const int& x, const int& y, const int& width, const int& height)
{
    SetSize(x, y, width, height, wxSIZE_AUTO);
    needToRefresh = true;
}

// Left empty on purpose of the wiring: a handler that does not skip the event stops the default
// erase, so the background is not cleared before painting, which would flicker.
void CWindowMain::OnEraseBackground(wxEraseEvent&)
{
}

void CWindowMain::OnSize(wxSizeEvent& event)
{
    OnSizeRatio(event);
    needToRefresh = true;
}

void CWindowMain::OnIdle(wxIdleEvent&)
{
    if (needToRefresh)
    {
        // Refresh just schedules a paint event. OnIdleProcess below runs on each idle pass,
        // whether or not a repaint was due.
        Refresh(true, nullptr);
        needToRefresh = false;
    }
    OnIdleProcess();
}

// Drawing and measuring both take their font from here, so a measured size fits the text drawn at
// the same screen scale.
static wxFont ThemeTextFont(const CThemeFont& font)
{
    return wxFont(CTheme::ScaleValue(font.fontSize), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                  wxEmptyString, wxFONTENCODING_DEFAULT);
}

void CWindowMain::DrawTexte(wxDC* dc, const wxString& text, const int& x, const int& y, const CThemeFont& font)
{
    if (dc == nullptr)
        return;
    const CThemeFont copy = font;
    dc->SetFont(ThemeTextFont(copy));
    dc->SetTextForeground(copy.colorFont);
    dc->DrawText(text, x, y);
    // Setting the null font puts back the font the DC had at first, so the temporary one is not
    // left selected.
    dc->SetFont(wxNullFont);
}

wxSize CWindowMain::GetSizeTexte(wxDC* dc, const wxString& text, const CThemeFont& font)
{
    // Measures on a separate memory DC, which leaves the font of the caller's DC untouched.
    wxMemoryDC memDC(dc);
    memDC.SetFont(ThemeTextFont(font));
    const wxSize size = memDC.GetTextExtent(text);
    memDC.SetFont(wxNullFont);
    return size;
}

void CWindowMain::FillRect(wxDC* dc, const wxRect& rect, const wxColour& colour)
{
    if (dc == nullptr)
        return;
    dc->SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
    // The pen has the fill colour because DrawRectangle also draws an outline, which would
    // otherwise show in whatever pen was set.
    dc->SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
    dc->DrawRectangle(rect);
    dc->SetPen(wxNullPen);
    dc->SetBrush(wxNullBrush);
}

namespace
{
// The hand: four finger columns over a palm, a thumb on the left.
bool InsideHand(int x, int y)
{
    // A finger is 4 pixels wide, both ends included: the first covers x 9 to 12 and the second
    // starts at 13, so they touch without a gap and differ just in their tops.
    static const int fingerLeft[4] = {9, 13, 17, 21};
    static const int fingerTop[4] = {5, 3, 4, 6};
    for (int f = 0; f < 4; ++f)
    {
        if (x >= fingerLeft[f] && x <= fingerLeft[f] + 3 && y >= fingerTop[f] && y <= 17)
            return true;
    }
    // Starts at y 15 although the fingers reach down to 17, so that palm and fingers overlap and
    // form one shape.
    if (x >= 9 && x <= 24 && y >= 15 && y <= 27)
        return true;
    // Thumb, leaning out to the left from the palm.
    if (y >= 12 && y <= 20 && x >= 3 + (y - 12) / 2 && x <= 9)
        return true;
    return false;
}

// XBM order: one bit per pixel, least significant bit first, 4 bytes a row.
struct HandBits
{
    unsigned char picture[32 * 4] = {};
    unsigned char mask[32 * 4] = {};
    HandBits()
    {
        for (int y = 0; y < 32; ++y)
        {
            for (int x = 0; x < 32; ++x)
            {
                if (!InsideHand(x, y))
                    continue;
                // A pixel of the hand with at least one of its four direct neighbours outside
                // belongs to the outline. Coordinates of -1 or 32 are fine here, as InsideHand
                // just compares them.
                const bool edge =
                    !InsideHand(x - 1, y) || !InsideHand(x + 1, y) || !InsideHand(x, y - 1) || !InsideHand(x, y + 1);
                // For x 13 and y 5 the byte is 5 * 4 + 1 = 21 and the bit is 1 << 5.
                const int byte = y * 4 + x / 8;
                const unsigned char bit = static_cast<unsigned char>(1u << (x % 8));
                // The mask takes the whole hand, the picture just its outline, which leaves the
                // inside white.
                mask[byte] |= bit;
                if (edge)
                    picture[byte] |= bit;
            }
        }
    }
};
}

wxCursor Lumivex::Window::CreateHandCursor()
{
    // Static, so the shape is computed on the first call and then reused.
    static const HandBits bits;
    // Built pixel by pixel from the bit arrays: set bits black, clear white,
    // outside the mask transparent.
    wxImage image(32, 32);
    // Must differ from the black and white used for the hand, or parts of the hand would turn
    // transparent.
    const unsigned char maskColour[3] = {255, 0, 255};
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            const int byte = y * 4 + x / 8;
            const unsigned char bit = static_cast<unsigned char>(1u << (x % 8));
            if ((bits.mask[byte] & bit) == 0)
                image.SetRGB(x, y, maskColour[0], maskColour[1], maskColour[2]);
            else if ((bits.picture[byte] & bit) != 0)
                image.SetRGB(x, y, 0, 0, 0);
            else
                image.SetRGB(x, y, 255, 255, 255);
        }
    }
    image.SetMaskColour(maskColour[0], maskColour[1], maskColour[2]);
    // The hot spot is read when the cursor is made from the image, so both options must be set
    // before that. The point lies on the thumb.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 6);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 14);
    return wxCursor(image);
}

wxImage Lumivex::Window::LoadImageFromFile(const wxString& key)
{
    const wxString path = CResourceLibrary::GetBitmapPath(key);
    if (!wxFileExists(path))
        return wxImage();
    // Silences wxWidgets logging until the function returns, so a file that cannot be decoded
    // gives an invalid image without a message box.
    wxLogNull noLog;
    return wxImage(path, wxBITMAP_TYPE_ANY, -1);
}
