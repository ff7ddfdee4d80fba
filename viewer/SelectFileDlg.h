#pragma once
// The modal dialog in which the user ticks pages of a document: every page
// as a checkable thumbnail in a grid under a group bar whose check box
// ticks or clears them all, with OK and Cancel under the grid. ShowModal
// answers 5100 after OK and 5101 after Cancel. OK with no page ticked says
// so and keeps the dialog. By keyboard: Return or Alt+O is OK, Escape or
// Alt+C Cancel, Space ticks or clears every page, Ctrl+A ticks them all.

#include "libThumbnail/InfosSeparationBar.h"
#include "libWindow/ToolbarWindow.h"
#include "libWindow/WindowMain.h"
#include "platform/dialogs/TickedEntries.h"
#include "viewer/ThumbnailLayouts.h"

#include <wx/dialog.h>
#include <wx/image.h>

#include <vector>

class CFrameThumbnail;

inline constexpr int wxEVENT_SELECTIONOK = 5100;
inline constexpr int wxEVENT_SELECTIONCANCEL = 5101;

namespace Lumivex::Window
{
class CScrollbarWnd;
}

namespace Lumivex::Scanner
{
// The group bar with a "select all" check box at its left.
class CInfosSeparationBarExplorer : public Lumivex::Window::CInfosSeparationBar
{
public:
    explicit CInfosSeparationBarExplorer(const CThemeInfosSeparationBar& theme);
    ~CInfosSeparationBarExplorer() override = default;
    // Toggles the tick when the point lies strictly inside the box.
    void OnClick(const int& x, const int& y) override;
    // Paints the bar at its position shifted by (x, y) and remembers
    // where its box lies in window coordinates.
    virtual void RenderIcone(wxDC* dc, const int& x, const int& y);
    using Lumivex::Window::CInfosSeparationBar::RenderIcone;
    bool IsChecked() const { return checked; }
    void SetChecked(const bool& value) { checked = value; }
    wxRect GetCheckBoxRect() const { return checkBoxRect; }

private:
    void MakeBoxPictures(int width, int height);
    wxImage boxOn;
    wxImage boxOff;
    wxString label;
    wxRect checkBoxRect;
    bool checked = false;
};

// OK and Cancel posted to the parent as events 5100 and 5101. Each
// button is made as wide and high as its translated label needs.
class CValidationToolbar : public Lumivex::Window::CToolbarWindow
{
public:
    CValidationToolbar(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme, const bool& vertical);
    void EventManager(const int& id) override;
    // The buttons' height with a small margin, at least the theme's.
    int GetPreferredHeight() override;

private:
    void FitButtonsToLabels();
    wxWindow* parentWindow;
};

// The page list: one checkable cell per page, grouped under one bar.
class CThumbnailFileSelection : public Lumivex::Control::CThumbnailVertical
{
public:
    CThumbnailFileSelection(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme, const bool& flag);
    ~CThumbnailFileSelection() override;

    void Init(const wxString& file, const int& groupFlag);
    using Lumivex::Window::CThumbnail::GetSelectItem;
    std::vector<int> GetSelectItem();

    void OnClickOutsideIcone(wxDC* dc, const int& x, const int& y) override;
    Lumivex::Window::CIcone* FindElement(const int& x, const int& y) override;
    void ResizeThumbnail() override;
    void OnPictureClick(CThumbnailData*) override {}
    void RenderIconeWithVScroll(wxDC* dc) override;
    void UpdateScrollWithVScroll() override;
    Lumivex::Window::CIcone* FindElementWithVScroll(const int& x, const int& y) override;

    const std::vector<CInfosSeparationBarExplorer*>& GetBars() const { return bars; }
    int GetPageCount() const { return static_cast<int>(pages.size()); }
    Lumivex::Window::CIcone* GetCell(const int& index);

private:
public:
    // Every page ticked or cleared, and the group boxes with them.
    void TickAll(bool ticked);
    bool AllTicked();

private:
    void LayoutGroups();
    std::vector<CInfosSeparationBarExplorer*> bars;
    std::vector<CFrameThumbnail*> pages;
    wxString filename;
};

// The dialog's body: the scrolled page list and the validation toolbar.
class CThumbnailSelection : public Lumivex::Window::CWindowMain
{
public:
    CThumbnailSelection(wxWindow* parent, wxWindowID id, const wxString& file);
    ~CThumbnailSelection() override;
    std::vector<int> GetSelectItem();
    CThumbnailFileSelection* GetList() const { return list; }
    CValidationToolbar* GetToolbar() const { return toolbar; }
    Lumivex::Window::CScrollbarWnd* GetScrollWindow() const { return scrollWindow; }
    void UpdateScreenRatio() override {}
    // The client size that shows `columns` whole page cells a row and
    // `rows` rows under the group bar, with the toolbar, and the
    // vertical scroll bar when the pages need more rows.
    wxSize GetSizeForCells(int columns, int rows) const;

private:
    void OnSize(wxSizeEvent& event) override;
    Lumivex::Window::CScrollbarWnd* scrollWindow = nullptr;
    CThumbnailFileSelection* list = nullptr;
    CValidationToolbar* toolbar = nullptr;
};
}

class CSelectFileDlg : public wxDialog, public Lumivex::Platform::TickedEntries
{
public:
    CSelectFileDlg(wxWindow* parent, wxWindowID id, const wxString& file, const wxString& title,
                   const wxPoint& position, const wxSize& size, long style);
    ~CSelectFileDlg() override;
    std::vector<int> GetSelectItem();
    // The pages as ticked entries.
    int GetEntryCount() const override;
    void SetEntryTicked(int entry, bool ticked) override;
    void ConfirmTicks() override;
    Lumivex::Scanner::CThumbnailSelection* GetBody() const { return body; }
    // Every page ticked (true) or none (false, as the dialog starts).
    void TickAll(bool ticked);

private:
    void OnKey(wxKeyEvent& event);
    void OnSelectionOk(wxCommandEvent& event);
    void OnSelectionCancel(wxCommandEvent& event);
    wxString filename;
    Lumivex::Scanner::CThumbnailSelection* body = nullptr;
};
