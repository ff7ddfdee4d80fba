/*
 * Links a content window with two scroll bars and passes positions between them. Bar positions
 * arrive as events and are forwarded to the content; the content in turn reports its size, which
 * decides which bars are needed, and its own position, which the bars then show. The sizes last
 * reported are kept in contentWidth and contentHeight, so Resize can work out the view again at
 * any time.
 */
#include "libWindow/ScrollbarWnd.h"

#include "libUtility/Trace.h"
#include "theme/MainThemeInit.h"

#include <algorithm>
#include <cstdio>

using namespace Lumivex::Window;

CScrollbarWnd::CScrollbarWnd(wxWindow* parent, CWindowMain* content, wxWindowID id, const wxString& name)
    : CWindowMain(name, parent, id)
{
    // Init creates the window manager that AddContent uses, so it has to come first.
    Init();
    AddContent(content);
}

void CScrollbarWnd::Init()
{
    CThemeSplitter themeSplitter;
    CThemeScrollBar themeScroll;
    Lumivex::Viewer::CMainTheme* mainTheme = Lumivex::Viewer::CMainThemeInit::GetInstance();
    // Without a main theme the bars and the manager are built from default-constructed theme
    // records.
    if (mainTheme != nullptr)
    {
        mainTheme->GetSplitterTheme(&themeSplitter);
        mainTheme->GetScrollTheme(&themeScroll);
    }
    windowManager = new CWindowManager(this, wxID_ANY, themeSplitter);
    scrollHorizontal = new CScrollbarHorizontalWnd("ScrollbarHorizontal", windowManager, wxID_ANY, themeScroll);
    scrollVertical = new CScrollbarVerticalWnd("ScrollbarVertical", windowManager, wxID_ANY, themeScroll);
    // The numbers 2 and 4 name the panes of the horizontal and the vertical bar; Resize uses the
    // same numbers to show and hide them.
    windowManager->AddWindow(scrollHorizontal, 2, true, scrollHorizontal->GetBarHeight(), wxRect(), -1, false, false);
    windowManager->AddWindow(scrollVertical, 4, true, scrollVertical->GetBarWidth(), wxRect(), -1, false, false);

    Connect(wxEVENT_REFRESHPANE, wxCommandEventHandler(CScrollbarWnd::OnRefreshPane));
    Connect(wxEVENT_SETPOSITIONX, wxCommandEventHandler(CScrollbarWnd::OnPositionX));
    Connect(wxEVENT_SETPOSITIONY, wxCommandEventHandler(CScrollbarWnd::OnPositionY));
    Connect(wxEVENT_SETCONTROLSIZE, wxCommandEventHandler(CScrollbarWnd::OnControlSize));
    Connect(wxEVENT_SETPOSITION, wxCommandEventHandler(CScrollbarWnd::OnContentPosition));
    Connect(wxEVENT_LEFTPOSITION, wxCommandEventHandler(CScrollbarWnd::OnStepLeft));
    Connect(wxEVENT_RIGHTPOSITION, wxCommandEventHandler(CScrollbarWnd::OnStepRight));
    Connect(wxEVENT_TOPPOSITION, wxCommandEventHandler(CScrollbarWnd::OnStepUp));
    Connect(wxEVENT_BOTTOMPOSITION, wxCommandEventHandler(CScrollbarWnd::OnStepDown));
    Connect(wxEVENT_SCROLLMOVE, wxCommandEventHandler(CScrollbarWnd::OnScrollMove));
}

void CScrollbarWnd::AddContent(CWindowMain* content)
{
    contentWindow = content;
    windowManager->AddWindow(content, 0, false, 0, wxRect(), -1, false, false);
}

CScrollbarWnd::~CScrollbarWnd()
{
    // The bars are child windows of the manager and are destroyed with it, so their pointers are
    // only cleared and must not be deleted again.
    delete windowManager;
    windowManager = nullptr;
    scrollHorizontal = nullptr;
    scrollVertical = nullptr;
    contentWindow = nullptr;
}

void CScrollbarWnd::SetPageSize(const int& step)
{
    scrollHorizontal->SetPageSize(step);
    scrollVertical->SetPageSize(step);
}

void CScrollbarWnd::SetLineSize(const int& step)
{
    scrollHorizontal->SetLineSize(step);
    scrollVertical->SetLineSize(step);
}

int CScrollbarWnd::GetHScrollbarHeight() const
{
    return scrollHorizontal->GetBarHeight();
}

int CScrollbarWnd::GetVScrollbarWidth() const
{
    return scrollVertical->GetBarWidth();
}

int CScrollbarWnd::GetHPosition() const
{
    return scrollHorizontal->GetPosition();
}

int CScrollbarWnd::GetVPosition() const
{
    return scrollVertical->GetPosition();
}

int CScrollbarWnd::GetWidth()
{
    // The null test covers calls made once the destructor has released the manager.
    return windowManager != nullptr ? windowManager->GetPreferredWidth() : 0;
}

int CScrollbarWnd::GetHeight()
{
    return windowManager != nullptr ? windowManager->GetPreferredHeight() : 0;
}

void CScrollbarWnd::UpdateScreenRatio()
{
    scrollVertical->UpdateScreenRatio();
    scrollHorizontal->UpdateScreenRatio();
    Resize();
}

void CScrollbarWnd::Resize()
{
    const int storedWidth = GetWindowWidth();
    const int storedHeight = GetWindowHeight();
    // A window without an area cannot be laid out yet. The content sizes stay stored, so a later
    // call with a real size catches up.
    if (storedWidth < 1 || storedHeight < 1)
        return;

    LUMIVEX_TRACE("CScrollbarWnd::Resize() controlHeight : %d pictureHeight : %d \n", contentHeight, storedHeight);
    LUMIVEX_TRACE("CScrollbarWnd::Resize() controlWidth : %d pictureWidth : %d \n", contentWidth, storedWidth);

    const bool verticalNeeded = verticalAllowed && contentHeight > storedHeight;
    const bool horizontalNeeded = horizontalAllowed && contentWidth > storedWidth;
    int viewWidth = storedWidth;
    int viewHeight = storedHeight;
    // Each needed bar takes its thickness from the view on the other axis. In a window of 400 by
    // 300 with a content of 1000 by 900 and bars 16 thick, the view is 384 by 284.
    if (verticalNeeded)
        viewWidth -= scrollVertical->GetBarWidth();
    if (horizontalNeeded)
        viewHeight -= scrollHorizontal->GetBarHeight();

    if (verticalNeeded)
    {
        windowManager->ShowPaneWindow(4, true);
        // The bar's own position is passed back to it, so this call changes its sizes without
        // scrolling.
        scrollVertical->UpdateScrollBar(scrollVertical->GetPosition(), viewHeight, contentHeight);
    }
    else
        windowManager->HidePaneWindow(4, true);

    if (horizontalNeeded)
    {
        windowManager->ShowPaneWindow(2, true);
        scrollHorizontal->UpdateScrollBar(scrollHorizontal->GetPosition(), viewWidth, contentWidth);
    }
    else
        windowManager->HidePaneWindow(2, true);

    windowManager->SetSize(0, 0, storedWidth, storedHeight, wxSIZE_AUTO);
    windowManager->Refresh();

    // A bar that is not needed is silenced, so its steps post no position.
    scrollVertical->SetSendEvent(verticalNeeded);
    scrollHorizontal->SetSendEvent(horizontalNeeded);
}

void CScrollbarWnd::PostToContent(int type, int value, long extraLong)
{
    if (contentWindow == nullptr)
        return;
    wxCommandEvent event(type);
    event.SetId(0);
    event.SetInt(value);
    event.SetExtraLong(extraLong);
    // This window is set as the sender, which marks the event as one it sent down itself.
    event.SetEventObject(this);
    contentWindow->GetEventHandler()->AddPendingEvent(event);
}

void CScrollbarWnd::OnRefreshPane(wxCommandEvent& event)
{
    // Command events climb to parent windows when left unhandled, so one sent to the content could
    // arrive here again. Leaving at this point keeps it from being forwarded in a circle; the
    // other forwarding handlers start the same way.
    if (CameBack(event))
        return;
    PostToContent(wxEVENT_REFRESHPANE, 0, 1);
}

void CScrollbarWnd::OnPositionX(wxCommandEvent& event)
{
    if (CameBack(event))
        return;
    PostToContent(wxEVENT_SETPOSITIONX, event.GetInt());
}

void CScrollbarWnd::OnPositionY(wxCommandEvent& event)
{
    if (CameBack(event))
        return;
    PostToContent(wxEVENT_SETPOSITIONY, event.GetInt());
}

void CScrollbarWnd::OnScrollMove(wxCommandEvent& event)
{
    if (CameBack(event))
        return;
    PostToContent(wxEVENT_SCROLLMOVE, event.GetInt());
}

void CScrollbarWnd::OnControlSize(wxCommandEvent& event)
{
    // The sender passes an array from new[] with the width first and the height second, and hands
    // over its ownership.
    int* size = static_cast<int*>(event.GetClientData());
    if (size == nullptr)
        return;
    const int width = size[0];
    const int height = size[1];
    delete[] size;
    // Cleared after the delete so that no later handler of this event reads freed memory.
    event.SetClientData(nullptr);
    // An unchanged size is ignored, which spares a layout each time the content repeats its
    // report.
    if (width != contentWidth || height != contentHeight)
    {
        contentWidth = width;
        contentHeight = height;
        Resize();
    }
}

void CScrollbarWnd::ApplyContentPosition(int x, int y)
{
    int viewWidth = GetWindowWidth();
    int viewHeight = GetWindowHeight();
    // Only bars now shown reduce the view, so the limits match the area in which the content is
    // visible.
    if (scrollVertical->IsShown())
        viewWidth -= scrollVertical->GetBarWidth();
    if (scrollHorizontal->IsShown())
        viewHeight -= scrollHorizontal->GetBarHeight();

    // Both ends are limited: a negative position would show before the content.
    const int clampedY = std::clamp(y, 0, std::max(0, contentHeight - viewHeight));
    // The inner maximum keeps the upper limit at 0 or more when the content is smaller than the
    // view, as std::clamp needs ordered limits. With a content width of 1000 and a view of 384 the
    // limit is 616, so 700 becomes 616 and -5 becomes 0.
    const int clampedX = std::clamp(x, 0, std::max(0, contentWidth - viewWidth));
    // The bars' SetPosition posts no event, so a position reported by the content is not echoed
    // back to it.
    if (verticalAllowed)
        scrollVertical->SetPosition(clampedY);
    if (horizontalAllowed)
        scrollHorizontal->SetPosition(clampedX);
}

// Moves the bars only: the content is not told, so a caller that wants it to scroll has to inform
// it separately.
void CScrollbarWnd::SetPosition(const int& x, const int& y)
{
    ApplyContentPosition(x, y);
}

void CScrollbarWnd::OnContentPosition(wxCommandEvent& event)
{
    int* position = static_cast<int*>(event.GetClientData());
    if (position == nullptr)
        return;
    const int x = position[0];
    const int y = position[1];
    // As with the size report, the array belongs to this handler once the event arrives.
    delete[] position;
    event.SetClientData(nullptr);
    ApplyContentPosition(x, y);
}

void CScrollbarWnd::OnStepLeft(wxCommandEvent&)
{
    // The request moves by a page step, as a click on the track does.
    scrollHorizontal->PageBack();
    // Posted here directly, so the content receives the current position even if the bar was
    // already at its limit or has its own sending switched off.
    PostToContent(wxEVENT_SETPOSITIONX, scrollHorizontal->GetPosition());
}

void CScrollbarWnd::OnStepRight(wxCommandEvent&)
{
    scrollHorizontal->PageForward();
    PostToContent(wxEVENT_SETPOSITIONX, scrollHorizontal->GetPosition());
}

void CScrollbarWnd::OnStepUp(wxCommandEvent&)
{
    scrollVertical->PageBack();
    PostToContent(wxEVENT_SETPOSITIONY, scrollVertical->GetPosition());
}

void CScrollbarWnd::OnStepDown(wxCommandEvent&)
{
    // The bar limits the step to its range, and reading the position afterwards gives the content
    // the limited value.
    scrollVertical->PageForward();
    PostToContent(wxEVENT_SETPOSITIONY, scrollVertical->GetPosition());
}
