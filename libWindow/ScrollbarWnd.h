#pragma once

// The window every scrolled view sits in. The content scrolls itself: it
// draws the part its position selects. The container only mediates: it shows,
// hides and sizes the two bars from the content's size, moves their thumbs to
// the content's position, and passes the positions the user picks on the bars
// down to the content.

#include "libWindow/ScrollbarHorizontalWnd.h"
#include "libWindow/ScrollbarVerticalWnd.h"
#include "libWindow/WindowMain.h"
#include "libWindow/WindowManager.h"

#include <type_traits>

namespace Lumivex::Window
{
class CScrollbarWnd : public CWindowMain
{
public:
    CScrollbarWnd(wxWindow* parent, CWindowMain* content, wxWindowID id, const wxString& name = "Scrollbar");

    // An OpenGL canvas as content (a wxGLCanvas joined to CMasterWindow).
    template <class OpenGLWindow, std::enable_if_t<!std::is_base_of_v<CWindowMain, OpenGLWindow> &&
                                                       std::is_base_of_v<CMasterWindow, OpenGLWindow> &&
                                                       std::is_base_of_v<wxWindow, OpenGLWindow>,
                                                   int> = 0>
    CScrollbarWnd(wxWindow* parent, OpenGLWindow* content, wxWindowID id, const wxString& name = "Scrollbar")
        : CWindowMain(name, parent, id)
    {
        Init();
        contentWindow = content;
        windowManager->AddOpenGLWindow(content, 0, false, 0, wxRect(), -1, false, false);
    }

    ~CScrollbarWnd() override;

    // The name the picture viewer builds its canvas container by.
    using CScrollbarWndGL = CScrollbarWnd;

    void ShowHorizontalScroll() { horizontalAllowed = true; }
    void HideHorizontalScroll() { horizontalAllowed = false; }
    void ShowVerticalScroll() { verticalAllowed = true; }
    void HideVerticalScroll() { verticalAllowed = false; }
    bool IsShowHorizontalScroll() const { return horizontalAllowed; }
    bool IsShowVerticalScroll() const { return verticalAllowed; }

    void SetPageSize(const int& step);
    void SetLineSize(const int& step);
    int GetHScrollbarHeight() const;
    int GetVScrollbarWidth() const;
    int GetHPosition() const;
    int GetVPosition() const;
    // As a content position event with (x, y).
    void SetPosition(const int& x, const int& y);

    int GetContentWidth() const { return contentWidth; }
    int GetContentHeight() const { return contentHeight; }
    CScrollbarHorizontalWnd* GetHorizontalBar() const { return scrollHorizontal; }
    CScrollbarVerticalWnd* GetVerticalBar() const { return scrollVertical; }
    CWindowManager* GetWindowManager() const { return windowManager; }

    void Resize() override;
    int GetWidth() override;
    int GetHeight() override;
    void UpdateScreenRatio() override;

private:
    void Init();
    void AddContent(CWindowMain* content);
    // A new event towards the content, marked as ours so that it is
    // dropped if it travels back up here unhandled.
    void PostToContent(int type, int value, long extraLong = 0);
    bool CameBack(const wxCommandEvent& event) const { return event.GetEventObject() == this; }
    void ApplyContentPosition(int x, int y);

    void OnRefreshPane(wxCommandEvent& event);
    void OnPositionX(wxCommandEvent& event);
    void OnPositionY(wxCommandEvent& event);
    void OnScrollMove(wxCommandEvent& event);
    void OnControlSize(wxCommandEvent& event);
    void OnContentPosition(wxCommandEvent& event);
    void OnStepLeft(wxCommandEvent& event);
    void OnStepRight(wxCommandEvent& event);
    void OnStepUp(wxCommandEvent& event);
    void OnStepDown(wxCommandEvent& event);

    CScrollbarHorizontalWnd* scrollHorizontal = nullptr;
    CScrollbarVerticalWnd* scrollVertical = nullptr;
    bool verticalAllowed = true;
    bool horizontalAllowed = true;
    int contentHeight = 0;
    int contentWidth = 0;
    CWindowManager* windowManager = nullptr;
    wxWindow* contentWindow = nullptr;
};
}
