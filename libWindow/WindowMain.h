#pragma once

// A wxWindow joined to CMasterWindow: the size, idle, erase, refresh, pane
// and thread-end events wired to virtual operations, and the static text and
// rectangle drawing every window of the toolkit paints with.

#include "libWindow/MasterWindow.h"
#include "libWindow/WindowEvents.h"

#include <wx/cursor.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/window.h>

class CThemeFont;

namespace Lumivex::Window
{
class CWindowMain : public wxWindow, public CMasterWindow
{
public:
    CWindowMain(const wxString& name, wxWindow* parent, wxWindowID id);
    ~CWindowMain() override;

    void OnIdleProcess() override {}
    wxString GetWaitingMessage() override;
    void Resize() override;
    void EndThread() override;

    virtual void OnShowPane(wxCommandEvent& event);
    virtual void OnRefresh(wxCommandEvent& event);
    virtual void OnEndThread(wxCommandEvent& event);
    virtual void SetWindowSize(const int& x, const int& y, const int& width, const int& height);
    virtual void OnEraseBackground(wxEraseEvent& event);
    virtual void OnSize(wxSizeEvent& event);
    virtual void OnIdle(wxIdleEvent& event);
    // The narrowest width that shows the window's fixed parts (tab labels)
    // uncut, at the screen's scale; 0 when anything will do.
    virtual int GetLeastWidth() { return 0; }

    bool IsNeedToRefresh() const { return needToRefresh; }
    const wxString& GetWindowName() const { return windowName; }

    static void DrawTexte(wxDC* dc, const wxString& text, const int& x, const int& y, const CThemeFont& font);
    static wxSize GetSizeTexte(wxDC* dc, const wxString& text, const CThemeFont& font);
    static void FillRect(wxDC* dc, const wxRect& rect, const wxColour& colour);

protected:
    bool needToRefresh = false;
    wxString windowName;
};

// Open hand shown while the user drags (hot spot 6, 14).
wxCursor CreateHandCursor();
// The PNG of the bitmap resource key; an invalid image when missing.
wxImage LoadImageFromFile(const wxString& key);
}
