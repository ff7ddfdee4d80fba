/*
 * Arranges windows as panes along the four edges of a client area around a central one, with
 * draggable bars beside the resizable panes. The Add methods record panes; the first Resize with a
 * usable size runs Init, which works out the starting rectangles, and later ones spread the change
 * in size over them. PlaceWindows then hands the stored rectangles to the real windows, so a
 * changed rectangle shows after the next Resize. Dragging a bar goes from MoveWindow through
 * LimitDrag and ApplyDrag to Resize. Folding a panel and hiding a pane are separate states:
 * folding saves and swaps the pane's sizes, hiding sets a flag and keeps them.
 */
#include "libWindow/WindowManager.h"

#include <wx/utils.h>

#include "libUtility/Trace.h"

#include <algorithm>
#include <climits>
#include <cstdio>

using namespace Lumivex::Window;

namespace
{
// An all-zero rectangle stands for "not laid out yet". The SetWindow...Size methods give a
// resizable pane its starting size just in that state, so sizes the user has dragged survive
// another Init.
bool IsZero(const wxRect& rect)
{
    return rect.x == 0 && rect.y == 0 && rect.width == 0 && rect.height == 0;
}
}

CWindowManager::CWindowManager(wxWindow* parent, wxWindowID id, const CThemeSplitter& splitterTheme)
    : CWindowMain("CWindowManager", parent, id), theme(splitterTheme)
{
    Connect(wxEVENT_REFRESHPANE, wxCommandEventHandler(CWindowManager::RefreshPane));
    Connect(wxEVENT_SHOWPANE, wxCommandEventHandler(CWindowManager::OnShowPane));
}

CWindowManager::~CWindowManager()
{
    for (CWindowManagerPane* pane : panes)
        delete pane;
    panes.clear();
}

// The window becomes a child of the manager because the rectangles are in the manager's client
// coordinates. A null window is accepted; its pane still takes up room in the layout.
void CWindowManager::AddWindow(CWindowMain* window, int position, bool fixedSize, int size, wxRect rect, int id,
                               bool isPanel, const bool& fullHeight)
{
    auto* pane = new CWindowManagerPane();
    if (window != nullptr)
        window->Reparent(this);
    pane->window = window;
    AddPane(pane, position, fixedSize, size, rect, id, isPanel, fullHeight);
}

// The pane keeps the same role in two pointers: the wxWindow that is placed and shown, and the
// CMasterWindow that is asked for preferred sizes and told about the screen ratio.
void CWindowManager::AddOpenGLWindow(wxWindow* window, CMasterWindow* master, int position, bool fixedSize, int size,
                                     wxRect rect, int id, bool isPanel, const bool& fullHeight)
{
    auto* pane = new CWindowManagerPane();
    if (window != nullptr)
        window->Reparent(this);
    pane->glWindow = window;
    pane->glMaster = master;
    AddPane(pane, position, fixedSize, size, rect, id, isPanel, fullHeight);
}

CPanelWithClickToolbar* CWindowManager::AddPanel(CWindowMain* content, const int& position, bool fixedSize, int size,
                                                 wxRect rect, const wxString& title, const wxString& name,
                                                 const bool& paneShown, const int& id, const bool& refreshShown,
                                                 const bool& fullHeight)
{
    const bool vertical = position == Pos_Left || position == Pos_Right;
    CPanelWithClickToolbar* panel =
        CPanelWithClickToolbar::CreatePanel(this, title, name, paneShown, id, vertical, refreshShown);
    panel->SetWindow(content);
    // The panel around the content becomes the window of the pane, not the content itself.
    // ClosePaneWindow, OpenPaneWindow and IsPanelOpen rely on this when they cast the window back
    // to a panel.
    AddWindow(panel, position, fixedSize, size, rect, id, true, fullHeight);
    return panel;
}

// Expects the caller to have filled in the window pointers, and takes over the record, which the
// destructor deletes.
void CWindowManager::AddPane(CWindowManagerPane* pane, int position, bool fixedSize, int size, wxRect rect, int id,
                             bool isPanel, const bool& fullHeight)
{
    pane->position = position;
    pane->size = size;
    pane->fixedSize = fixedSize;
    pane->rect = rect;
    pane->id = id;
    pane->isPanel = isPanel;
    pane->fullHeight = fullHeight;
    pane->hidden = false;
    // A fixed pane cannot be dragged, and the central pane gets what the others leave, so neither
    // has a bar.
    if (!fixedSize && position != Pos_Central)
    {
        auto* bar = new CWindowManagerBar();
        // Counted before the pane is appended: the bar of the third pane gets kFirstBarId + 2.
        // MoveWindow finds the dragged pane by this id, so it must stay unique among the bars.
        bar->id = kFirstBarId + static_cast<int>(panes.size());
        bar->bar = new CSeparationBar(this, this, bar->id, theme.themeSeparationBar);
        bar->thickness = theme.themeSeparationBar.size;
        // Bars of the top and bottom panes lie flat and move up and down; those of the side panes
        // stand upright and move left and right.
        bar->horizontal = !(position == Pos_Left || position == Pos_Right);
        bar->bar->SetHorizontal(bar->horizontal);
        pane->separationBar = bar;
    }
    panes.push_back(pane);
}

// Returns the first pane added at the position. If a second one is added at the same position,
// methods that look panes up by position do not reach it.
CWindowManagerPane* CWindowManager::FindPane(int position)
{
    for (CWindowManagerPane* pane : panes)
    {
        if (pane->position == position)
            return pane;
    }
    return nullptr;
}

// The thickness a pane takes away from its neighbours: width for the side panes, height for the
// others. A resizable left pane 250 wide with a bar of 6 takes 256. A fixed pane counts its size
// without a bar, which also suits a folded panel, because OnShowPane marks it fixed and hides its
// bar.
int CWindowManager::Room(CWindowManagerPane* pane) const
{
    if (pane == nullptr || pane->hidden)
        return 0;
    if (pane->fixedSize)
        return pane->size;
    const bool side = pane->position == Pos_Left || pane->position == Pos_Right;
    int room = side ? pane->rect.width : pane->rect.height;
    if (pane->separationBar != nullptr)
        room += pane->separationBar->thickness;
    return room;
}

void CWindowManager::SetWindowTopSize(int x, int width)
{
    CWindowManagerPane* pane = FindPane(Pos_Top);
    if (pane == nullptr)
        return;
    const int height = GetClientSize().GetHeight();
    if (pane->fixedSize)
    {
        pane->rect = wxRect(x, 0, width, pane->size);
        return;
    }
    // Already placed, perhaps dragged since: the height must stay as it is.
    if (!IsZero(pane->rect))
        return;
    pane->rect = wxRect(x, 0, width, height / 4);
    if (CWindowManagerBar* bar = pane->separationBar)
    {
        // Pane and bar share the quarter: with a height of 800 and a bar of 6, the pane is 194
        // high, the bar starts at y 194 and its position is 197. The position is the centre line
        // of the bar, the value MoveWindow compares with the mouse.
        pane->rect.height = height / 4 - bar->thickness;
        bar->rect = wxRect(x, pane->rect.height, width, bar->thickness);
        bar->position = bar->rect.y + bar->thickness / 2;
    }
}

void CWindowManager::SetWindowBottomSize(int x, int width)
{
    CWindowManagerPane* pane = FindPane(Pos_Bottom);
    if (pane == nullptr)
        return;
    const int height = GetClientSize().GetHeight();
    if (pane->fixedSize)
    {
        pane->rect = wxRect(x, height - pane->size, width, pane->size);
        return;
    }
    if (!IsZero(pane->rect))
        return;
    // The quarter is counted up from the bottom edge with the bar at its top: for a height of 800
    // and a bar of 6, the bar starts at 600, the pane at 606, and the pane is 194 high.
    const int e = height / 4;
    pane->rect = wxRect(x, height - e, width, e);
    if (CWindowManagerBar* bar = pane->separationBar)
    {
        pane->rect.y = height - e + bar->thickness;
        pane->rect.height = e - bar->thickness;
        // Under the pane it separates, not from the manager's left edge.
        bar->rect = wxRect(pane->rect.x, pane->rect.y - bar->thickness, width, bar->thickness);
        bar->position = bar->rect.y + bar->thickness / 2;
    }
}

void CWindowManager::SetWindowLeftSize(int width, int y, int height)
{
    CWindowManagerPane* pane = FindPane(Pos_Left);
    if (pane == nullptr)
        return;
    if (pane->fixedSize)
    {
        pane->rect = wxRect(0, y, pane->size, height);
        return;
    }
    if (IsZero(pane->rect))
    {
        // Here the pane gets the full quarter and the bar comes on top of it, unlike in the top
        // and bottom panes: a width of 1000 gives a pane of 250, and a bar of 6 then covers x 250
        // to 255.
        pane->rect = wxRect(0, y, width / 4, height);
        LUMIVEX_TRACE("SetWindowLeftSize %d \n", width / 4);
    }
    if (CWindowManagerBar* bar = pane->separationBar)
    {
        // Done for panes that were already placed too: the room between the top and bottom panes
        // may have changed since, while the width stays as the user left it.
        pane->rect.x = 0;
        pane->rect.y = y;
        pane->rect.height = height;
        bar->rect = wxRect(pane->rect.width, y, bar->thickness, height);
        bar->position = bar->rect.x + bar->thickness / 2;
    }
}

void CWindowManager::SetWindowRightSize(int width, int y, int height)
{
    CWindowManagerPane* pane = FindPane(Pos_Right);
    if (pane == nullptr)
        return;
    LUMIVEX_TRACE("SetWindowRightSize width : %d y : %d right_height : %d  \n", width, y, height);
    if (pane->fixedSize)
    {
        pane->rect = wxRect(width - pane->size, y, pane->size, height);
        return;
    }
    LUMIVEX_TRACE("SetWindowRightSize rect.x : %d rect.y : %d rect.width : %d rect.height : %d \n", pane->rect.x,
                  pane->rect.y, pane->rect.width, pane->rect.height);
    if (IsZero(pane->rect))
    {
        // A quarter of the width, or what its labels need at the screen's
        // scale (up to half the width).
        const int least = pane->window != nullptr ? pane->window->GetLeastWidth() : 0;
        // For a width of 1000: a least width of 100 gives 250, one of 300 gives 300, and one of
        // 700 is cut to 500.
        const int side = std::max(width / 4, std::min(least, width / 2));
        pane->rect = wxRect(width - side, y, side, height);
        LUMIVEX_TRACE("SetWindowRightSize %d \n", side);
    }
    if (CWindowManagerBar* bar = pane->separationBar)
    {
        // The x of the pane is left alone here; LayoutCentral sets it once the room of the left
        // pane is known.
        pane->rect.y = y;
        pane->rect.height = height;
        bar->rect = wxRect(pane->rect.x - bar->thickness, y, bar->thickness, height);
        bar->position = bar->rect.x + bar->thickness / 2;
    }
}

// Gives the central pane what the visible panes leave, so it must run after they have been sized.
// It also moves the right pane against the end of the free area. In a client area 1000 wide, with
// a left room of 256 and a right pane of 250 with a bar of 6, the right pane goes to x 750 and the
// central pane runs from 256 for 488 pixels, up to the bar at 744.
void CWindowManager::LayoutCentral()
{
    CWindowManagerPane* central = FindPane(Pos_Central);
    if (central == nullptr)
        return;
    const wxSize size = GetClientSize();
    int x = 0;
    int y = 0;
    int width = size.GetWidth();
    int height = size.GetHeight();
    CWindowManagerPane* top = FindPane(Pos_Top);
    CWindowManagerPane* bottom = FindPane(Pos_Bottom);
    CWindowManagerPane* left = FindPane(Pos_Left);
    CWindowManagerPane* right = FindPane(Pos_Right);
    if (top != nullptr && !top->hidden)
    {
        y = Room(top);
        height -= Room(top);
    }
    if (bottom != nullptr && !bottom->hidden)
        height -= Room(bottom);
    if (left != nullptr && !left->hidden)
    {
        x = Room(left);
        width -= Room(left);
    }
    if (right != nullptr)
    {
        if (right->hidden)
        {
            // A hidden right pane takes no width, but its x still follows the edge.
            right->rect.x = x + width;
        }
        else
        {
            width -= right->rect.width;
            right->rect.x = x + width;
            // Taken off after the x of the pane is set, because the bar lies to the left of the
            // pane.
            if (right->separationBar != nullptr && !right->fixedSize)
                width -= right->separationBar->thickness;
        }
    }
    central->rect = wxRect(x, y, width, height);
    LUMIVEX_TRACE("central x %d \n", x);
    LUMIVEX_TRACE("central width %d \n", width);
}

// The order matters, since each step measures the ones before it. Full-height side panes come
// first, then the top and bottom panes in the band between them, then the other side panes between
// top and bottom, and the central pane last. It can run again at any time: panes that have a
// rectangle keep their size. It does not move any real window; PlaceWindows does that.
void CWindowManager::Init()
{
    const wxSize size = GetClientSize();
    const int width = size.GetWidth();
    const int height = size.GetHeight();
    CWindowManagerPane* left = FindPane(Pos_Left);
    CWindowManagerPane* right = FindPane(Pos_Right);
    CWindowManagerPane* top = FindPane(Pos_Top);
    CWindowManagerPane* bottom = FindPane(Pos_Bottom);
    LUMIVEX_TRACE("Init() width : %d height : %d \n", width, height);

    const bool leftFull = left != nullptr && left->fullHeight && !left->hidden;
    const bool rightFull = right != nullptr && right->fullHeight && !right->hidden;
    // These are lambdas so that the room of the top and bottom panes is read when they are called,
    // after those panes have been sized. Read at this point, a new pane would still have an empty
    // rectangle.
    auto sideY = [&]() { return top != nullptr && !top->hidden ? Room(top) : 0; };
    auto sideHeight = [&]() {
        int h = height;
        if (top != nullptr && !top->hidden)
            h -= Room(top);
        if (bottom != nullptr && !bottom->hidden)
            h -= Room(bottom);
        return h;
    };

    // A hidden full-height pane is sized as well, so it has a rectangle when it is shown, but
    // leftFull and rightFull keep it from narrowing the band.
    if (left != nullptr && left->fullHeight)
        SetWindowLeftSize(width, 0, height);
    if (right != nullptr && right->fullHeight)
        SetWindowRightSize(width, 0, height);

    const int bandX = leftFull ? Room(left) : 0;
    // With a width of 1000 and a full-height room of 256 on both sides, the band starts at 256 and
    // is 488 wide.
    const int bandWidth = width - (leftFull ? Room(left) : 0) - (rightFull ? Room(right) : 0);
    SetWindowTopSize(bandX, bandWidth);
    SetWindowBottomSize(bandX, bandWidth);

    if (left != nullptr && !left->fullHeight)
        SetWindowLeftSize(width, sideY(), sideHeight());
    if (right != nullptr && !right->fullHeight)
        SetWindowRightSize(width, sideY(), sideHeight());
    LayoutCentral();
}

// Spreads a change of the client size without a new layout. Side panes keep their width and the
// top and bottom panes their height; the central pane takes the whole difference. When the manager
// grows from 1000 to 1100 wide, the central pane gains 100 and the right pane moves by 100. It
// does not test for hidden panes, so their rectangles stay current until they are shown again.
void CWindowManager::ApplyResizeDelta(CWindowManagerPane* pane, int dw, int dh)
{
    if (pane == nullptr)
        return;
    CWindowManagerBar* bar = pane->separationBar;
    const bool hasBar = bar != nullptr && bar->bar != nullptr;
    switch (pane->position)
    {
    case Pos_Central:
        pane->rect.width += dw;
        pane->rect.height += dh;
        break;
    case Pos_Left:
        pane->rect.height += dh;
        if (hasBar)
            bar->rect.height += dh;
        break;
    case Pos_Right:
        pane->rect.x += dw;
        pane->rect.height += dh;
        if (hasBar)
        {
            bar->rect.x += dw;
            // The centre line moves with the bar here and in the bottom case. Bars of the left and
            // top panes just get longer, so their position stays.
            bar->position += dw;
            bar->rect.height += dh;
        }
        break;
    case Pos_Top:
        pane->rect.width += dw;
        if (hasBar)
            bar->rect.width += dw;
        break;
    case Pos_Bottom:
        pane->rect.y += dh;
        pane->rect.width += dw;
        if (hasBar)
        {
            bar->rect.y += dh;
            bar->position += dh;
            bar->rect.width += dw;
        }
        break;
    default:
        break;
    }
}

void CWindowManager::PlaceWindows()
{
    for (CWindowManagerPane* pane : panes)
    {
        if (wxWindow* window = pane->GetWxWindow())
        {
            // A hidden pane shrinks to nothing on screen while its stored rectangle is kept for
            // its return.
            const wxRect rect = pane->hidden ? wxRect(0, 0, 0, 0) : pane->rect;
            window->SetSize(rect, wxSIZE_AUTO);
        }
        if (pane->separationBar != nullptr && pane->separationBar->bar != nullptr)
        {
            CSeparationBar* bar = pane->separationBar->bar;
            // The bar of a folded or hidden pane is not shown, so it is left where it is.
            if (bar->IsShown())
                bar->SetSize(pane->separationBar->rect, wxSIZE_AUTO);
        }
    }
}

void CWindowManager::Resize()
{
    const wxSize size = GetClientSize();
    const int width = size.GetWidth();
    const int height = size.GetHeight();
    // Leaving before anything is recorded keeps the first layout for a usable size, since quarters
    // of an empty area would be worthless. It also keeps oldWidth and oldHeight, so the next
    // difference covers the whole change.
    if (width < 1 || height < 1)
        return;
    if (!initialised)
    {
        initialised = true;
        Init();
    }
    else
    {
        const int dw = width - oldWidth;
        const int dh = height - oldHeight;
        if (dw != 0 || dh != 0)
        {
            for (int position : {Pos_Central, Pos_Left, Pos_Right, Pos_Top, Pos_Bottom})
                ApplyResizeDelta(FindPane(position), dw, dh);
            for (CWindowManagerPane* pane : panes)
            {
                // Adds up the size changes for each pane. OnShowPane clears the sums when a panel
                // folds and uses them when it opens, to bring the saved rectangle up to date.
                pane->sizeDeltaX += dw;
                pane->sizeDeltaY += dh;
            }
        }
    }
    // Runs even when the size has not changed. MoveWindow and the show and hide methods depend on
    // it to bring their new rectangles to the screen.
    PlaceWindows();
    oldWidth = width;
    oldHeight = height;
}

void CWindowManager::UpdateScreenRatio()
{
    for (CWindowManagerPane* pane : panes)
    {
        if (CMasterWindow* master = pane->GetMaster())
            master->UpdateScreenRatio();
        if (pane->separationBar != nullptr && pane->separationBar->bar != nullptr)
            pane->separationBar->bar->UpdateScreenRatio();
    }
}

// Folds or opens the first pane whose id matches. Folding saves the size, the rectangle and the
// fixed flag, then treats the pane as fixed at the preferred size of its window, so that the
// layout reserves just that strip. Opening puts the saved values back, so it expects that the pane
// was folded before.
void CWindowManager::OnShowPane(wxCommandEvent& event)
{
    for (CWindowManagerPane* pane : panes)
    {
        if (pane->id != event.GetId())
            continue;
        CWindowManagerBar* bar = pane->separationBar;
        if (event.GetInt() == 1)
        {
            if (bar != nullptr && bar->bar != nullptr)
                bar->bar->Show(true);
            pane->rect = pane->savedRect;
            pane->fixedSize = pane->savedFixedSize;
            pane->size = pane->savedSize;
            // The saved rectangle dates from the moment of folding. If the manager has become 100
            // wider since, a right pane must move 100 to the right before it is used again.
            if (pane->sizeDeltaX != 0 || pane->sizeDeltaY != 0)
                ApplyResizeDelta(pane, pane->sizeDeltaX, pane->sizeDeltaY);
        }
        else
        {
            // Must be saved before the next line overwrites it; otherwise the pane would stay
            // fixed after opening.
            pane->savedFixedSize = pane->fixedSize;
            pane->fixedSize = true;
            pane->sizeDeltaX = 0;
            pane->sizeDeltaY = 0;
            pane->savedSize = pane->size;
            if (bar != nullptr && bar->bar != nullptr)
                bar->bar->Show(false);
            pane->savedRect = pane->rect;
            if (CMasterWindow* master = pane->GetMaster())
            {
                const bool side = pane->position == Pos_Left || pane->position == Pos_Right;
                // The strip runs along the edge, so a side pane needs its preferred width and the
                // other panes their preferred height.
                pane->size = side ? master->GetPreferredWidth() : master->GetPreferredHeight();
            }
        }
        // Lays the neighbours out around the new size. The real windows move in Resize below, if
        // the sender asked for it through the extra long.
        Init();
        break;
    }
    if (event.GetExtraLong() != 0)
        Resize();
}

void CWindowManager::RefreshPane(wxCommandEvent& received)
{
    // Our own event travelling back up from a window that does not handle it.
    if (received.GetEventObject() == this)
        return;
    // No break here: each pane with the id gets its own event.
    for (CWindowManagerPane* pane : panes)
    {
        wxWindow* window = pane->GetWxWindow();
        if (pane->id != received.GetId() || window == nullptr)
            continue;
        wxCommandEvent event(wxEVENT_REFRESHPANE);
        event.SetId(0);
        event.SetExtraLong(1);
        // Marks the event as the manager's own. Command events travel up to the parent, so an
        // unhandled one comes back here, and without the mark it could be taken for a new request.
        event.SetEventObject(this);
        window->GetEventHandler()->AddPendingEvent(event);
    }
}

// Takes a pane out of the layout and does nothing if it is already hidden. A caller that changes
// several panes can pass false for relayout until the last one, to lay out once.
void CWindowManager::HidePaneWindow(int position, const bool& relayout)
{
    CWindowManagerPane* pane = FindPane(position);
    if (pane == nullptr || pane->hidden)
        return;
    pane->hidden = true;
    if (wxWindow* window = pane->GetWxWindow())
        window->Show(false);
    if (pane->separationBar != nullptr && pane->separationBar->bar != nullptr)
        pane->separationBar->bar->Show(false);
    if (relayout)
    {
        // Init alone just computes rectangles, and Resize alone would see an unchanged size and
        // keep the old ones, so both are needed, in this order.
        Init();
        Resize();
    }
}

void CWindowManager::ShowPaneWindow(int position, const bool& relayout)
{
    CWindowManagerPane* pane = FindPane(position);
    if (pane == nullptr || !pane->hidden)
        return;
    pane->hidden = false;
    if (wxWindow* window = pane->GetWxWindow())
        window->Show(true);
    // A panel that was folded when it was hidden still counts as fixed, so its bar stays out of
    // sight until the panel is opened.
    if (!pane->fixedSize && pane->separationBar != nullptr && pane->separationBar->bar != nullptr)
        pane->separationBar->bar->Show(true);
    if (relayout)
    {
        Init();
        Resize();
    }
}

// Tells whether the pane takes part in the layout. A folded panel still counts as shown;
// IsPanelOpen tells the two apart.
bool CWindowManager::IsPaneShown(int position)
{
    CWindowManagerPane* pane = FindPane(position);
    return pane != nullptr && !pane->hidden;
}

void CWindowManager::ClosePaneWindow(int position, const int& relayout)
{
    CWindowManagerPane* pane = FindPane(position);
    if (pane == nullptr || !pane->isPanel || pane->window == nullptr)
        return;
    // The isPanel flag comes from the caller of AddWindow or ChangeWindow, so the cast checks that
    // the window really is a panel.
    auto* panel = dynamic_cast<CPanelWithClickToolbar*>(pane->window);
    if (panel != nullptr && panel->IsPaneOpen())
        panel->ClosePane(CPanelWithClickToolbar::kPaneId, relayout);
}

void CWindowManager::OpenPaneWindow(int position, const int& relayout)
{
    CWindowManagerPane* pane = FindPane(position);
    if (pane == nullptr || !pane->isPanel || pane->window == nullptr)
        return;
    auto* panel = dynamic_cast<CPanelWithClickToolbar*>(pane->window);
    if (panel != nullptr && !panel->IsPaneOpen())
        panel->ClickButton(CPanelWithClickToolbar::kPaneId, relayout);
}

bool CWindowManager::IsPanelOpen(int position)
{
    CWindowManagerPane* pane = FindPane(position);
    if (pane == nullptr || !pane->isPanel || pane->window == nullptr)
        return false;
    auto* panel = dynamic_cast<CPanelWithClickToolbar*>(pane->window);
    return panel != nullptr && panel->IsPaneOpen();
}

// In client coordinates of the manager. For a hidden pane this is the rectangle it has kept, not
// an empty one; an empty one means that there is no pane or no layout yet.
wxRect CWindowManager::GetPaneRect(int position)
{
    CWindowManagerPane* pane = FindPane(position);
    return pane != nullptr ? pane->rect : wxRect(0, 0, 0, 0);
}

// The pane keeps its place and size, and the new window takes them over at the next Resize. The
// window it replaces is neither hidden nor destroyed here, so that is up to the caller.
void CWindowManager::ChangeWindow(int position, CWindowMain* window, bool isPanel)
{
    CWindowManagerPane* pane = FindPane(position);
    if (pane == nullptr || window == nullptr)
        return;
    window->Reparent(this);
    pane->window = window;
    // The pane must stand for one window, so the other pair of pointers is cleared.
    pane->glWindow = nullptr;
    pane->glMaster = nullptr;
    pane->isPanel = isPanel;
}

void CWindowManager::ShowSeparationBars(const bool& show)
{
    for (CWindowManagerPane* pane : panes)
    {
        if (pane->separationBar != nullptr && pane->separationBar->bar != nullptr)
            pane->separationBar->bar->Show(show);
    }
    showSeparationBar = show;
}

// Forgets the sizes the user has dragged. Nothing moves yet: with the flag cleared, the next
// Resize runs Init, which finds empty rectangles and hands out the starting sizes again. Fixed
// panes come back at their own size.
void CWindowManager::ResetPosition()
{
    const wxSize size = GetClientSize();
    LUMIVEX_TRACE("ResetPosition() width : %d height : %d \n", size.GetWidth(), size.GetHeight());
    for (int position : {Pos_Right, Pos_Top, Pos_Bottom, Pos_Central, Pos_Left})
    {
        if (CWindowManagerPane* pane = FindPane(position))
            pane->rect = wxRect(0, 0, 0, 0);
    }
    initialised = false;
}

// MoveWindow changes the pane rectangles just between StartMove and EndMove.
bool CWindowManager::StartMove()
{
    SetFocus();
    moving = true;
    return true;
}

void CWindowManager::EndMove()
{
    moving = false;
}

// Cuts a drag down to what the panes can give. Each case lists the panes that ApplyDrag resizes,
// with +1 for those that grow with a positive delta and -1 for those that shrink, so the two
// switches must be changed together. For a top pane 200 high over a central one 300 high, delta is
// held between -299 and 199; a wish of 250 becomes 199 and leaves the top pane 1 high.
int CWindowManager::LimitDrag(CWindowManagerPane* pane, int delta)
{
    CWindowManagerPane* central = FindPane(Pos_Central);
    CWindowManagerPane* left = FindPane(Pos_Left);
    CWindowManagerPane* right = FindPane(Pos_Right);
    CWindowManagerPane* top = FindPane(Pos_Top);
    CWindowManagerPane* bottom = FindPane(Pos_Bottom);
    int low = INT_MIN;
    int high = INT_MAX;
    // A size s that the drag changes by sign * delta must stay at least 1.
    auto keep = [&](CWindowManagerPane* other, bool alongWidth, int sign) {
        if (other == nullptr || other->hidden)
            return;
        const int s = alongWidth ? other->rect.width : other->rect.height;
        // An already empty pane sets no limit. With a size of 0 the formulas below would demand a
        // delta of at least 1 or at most -1 and so force a move.
        if (s < 1)
            return;
        if (sign > 0)
            low = std::max(low, 1 - s);
        else
            high = std::min(high, s - 1);
    };
    switch (pane->position)
    {
    case Pos_Top:
        if (central != nullptr)
        {
            keep(central, false, +1);
            keep(pane, false, -1);
        }
        keep(left, false, +1);
        keep(right, false, +1);
        break;
    case Pos_Bottom:
        if (central != nullptr)
        {
            keep(central, false, -1);
            keep(pane, false, +1);
        }
        keep(left, false, -1);
        keep(right, false, -1);
        break;
    case Pos_Left:
        // Without a central pane there is nothing to trade width with. ApplyDrag does nothing in
        // this case either, so the 0 keeps the bar's position in step with the rectangles.
        if (central == nullptr)
            return 0;
        keep(central, true, -1);
        keep(pane, true, +1);
        if (pane->fullHeight)
        {
            keep(top, true, -1);
            keep(bottom, true, -1);
        }
        break;
    case Pos_Right:
        if (central == nullptr)
            return 0;
        keep(central, true, +1);
        keep(pane, true, -1);
        if (pane->fullHeight)
        {
            keep(top, true, +1);
            keep(bottom, true, +1);
        }
        break;
    default:
        return 0;
    }
    // std::clamp is undefined when its lower bound exceeds the upper one.
    if (low > high)
        return 0;
    return std::clamp(delta, low, high);
}

namespace
{
void Shift(wxRect& rect, int dx, int dy, int dw, int dh)
{
    rect.x += dx;
    rect.y += dy;
    rect.width += dw;
    rect.height += dh;
}

void ShiftPane(CWindowManagerPane* pane, int dx, int dy, int dw, int dh)
{
    if (pane != nullptr)
        Shift(pane->rect, dx, dy, dw, dh);
}

// Moves the rectangle of the bar but not its position. MoveWindow updates that for the dragged
// bar, and the bars of neighbours are shifted here along their length, which leaves their centre
// line unchanged.
void ShiftBar(CWindowManagerPane* pane, int dx, int dy, int dw, int dh)
{
    if (pane != nullptr && pane->separationBar != nullptr)
        Shift(pane->separationBar->rect, dx, dy, dw, dh);
}

// A neighbour moves with its bar.
void ShiftWithBar(CWindowManagerPane* pane, int dx, int dy, int dw, int dh)
{
    ShiftPane(pane, dx, dy, dw, dh);
    ShiftBar(pane, dx, dy, dw, dh);
}
}

// Moves thickness from one pane to another, so that the total stays the same. The sign depends on
// the bar: for the top and bottom panes a positive c moves the bar up, for the side panes to the
// right. It trusts c to have passed through LimitDrag and does no checks of its own on sizes.
void CWindowManager::ApplyDrag(CWindowManagerPane* pane, int c)
{
    CWindowManagerPane* central = FindPane(Pos_Central);
    CWindowManagerPane* left = FindPane(Pos_Left);
    CWindowManagerPane* right = FindPane(Pos_Right);
    CWindowManagerPane* top = FindPane(Pos_Top);
    CWindowManagerPane* bottom = FindPane(Pos_Bottom);
    switch (pane->position)
    {
    case Pos_Top:
        if (central != nullptr)
        {
            // With c = 20 the central pane starts 20 higher and gains 20, while the top pane loses
            // 20 at its lower edge and its bar follows.
            ShiftPane(central, 0, -c, 0, c);
            ShiftPane(pane, 0, 0, 0, -c);
            ShiftBar(pane, 0, -c, 0, 0);
        }
        ShiftWithBar(left, 0, -c, 0, c);
        ShiftWithBar(right, 0, -c, 0, c);
        break;
    case Pos_Bottom:
        if (central != nullptr)
        {
            ShiftPane(central, 0, 0, 0, -c);
            ShiftPane(pane, 0, -c, 0, c);
            ShiftBar(pane, 0, -c, 0, 0);
        }
        ShiftWithBar(left, 0, 0, 0, -c);
        ShiftWithBar(right, 0, 0, 0, -c);
        break;
    case Pos_Left:
        if (central == nullptr)
            break;
        // With c = 20 the left pane becomes 20 wider, and the central pane starts 20 further right
        // and loses 20.
        ShiftPane(central, c, 0, -c, 0);
        ShiftPane(pane, 0, 0, c, 0);
        ShiftBar(pane, c, 0, 0, 0);
        // Top and bottom panes lie beside a full-height side pane, so they give or take the same
        // width as the central one. Beside a lower side pane they are not affected.
        if (pane->fullHeight)
        {
            ShiftWithBar(top, c, 0, -c, 0);
            ShiftWithBar(bottom, c, 0, -c, 0);
        }
        break;
    case Pos_Right:
        if (central == nullptr)
            break;
        ShiftPane(central, 0, 0, c, 0);
        // The right pane is held by its outer edge: its x moves by c and its width changes by -c,
        // so the right border stays in place.
        ShiftPane(pane, c, 0, -c, 0);
        ShiftBar(pane, c, 0, 0, 0);
        if (pane->fullHeight)
        {
            ShiftWithBar(top, 0, 0, c, 0);
            ShiftWithBar(bottom, 0, 0, c, 0);
        }
        break;
    default:
        break;
    }
}

// Follows the mouse while a bar is dragged. It turns the pointer into a wanted centre line d, the
// distance from the current one into a step c, and the limited step into new rectangles.
void CWindowManager::MoveWindow(CSeparationBar* separationBar)
{
    if (separationBar == nullptr)
        return;
    // The pointer is read from the screen and converted, so it does not matter which window
    // received the mouse event.
    const wxPoint mouse = ScreenToClient(wxGetMousePosition());
    const wxSize size = GetClientSize();
    const int width = size.GetWidth();
    const int height = size.GetHeight();

    CWindowManagerPane* pane = nullptr;
    for (CWindowManagerPane* candidate : panes)
    {
        if (candidate->separationBar != nullptr && candidate->separationBar->bar != nullptr &&
            candidate->separationBar->bar->GetId() == separationBar->GetId())
        {
            pane = candidate;
            break;
        }
    }
    if (pane == nullptr)
        return;
    CWindowManagerBar* bar = pane->separationBar;
    CWindowManagerPane* central = FindPane(Pos_Central);

    int d;
    int c;
    if (bar->horizontal)
    {
        // Keeps the bar 100 pixels away from the edges. The upper bound is applied last and wins
        // when both cannot hold: in a manager 150 high, d becomes 50.
        d = std::max(mouse.y, 100);
        d = std::min(d, height - 100);
        // The top pane may push into the central one, but stops 100 pixels before its far edge.
        if (pane->position == Pos_Top)
            d = std::min(d, (central != nullptr ? central->rect.y + central->rect.height : height) - 100);
        if (pane->position == Pos_Bottom && central != nullptr)
            d = std::max(d, central->rect.y + 100);
        // Positive when the mouse is above the bar, as ApplyDrag expects: a position of 197 and d
        // = 250 give c = -53, which makes a top pane 53 higher.
        c = bar->position - d;
    }
    else
    {
        d = std::max(mouse.x, 100);
        d = std::min(d, width - 100);
        if (pane->position == Pos_Left)
            d = std::min(d, (central != nullptr ? central->rect.x + central->rect.width : width) - 100);
        if (pane->position == Pos_Right && central != nullptr)
            d = std::max(d, central->rect.x + 100);
        // The opposite sign to the horizontal case: a position of 253 and d = 300 give c = 47, a
        // move to the right.
        c = d - bar->position;
    }

    // The bounds above do not hold in a small manager: keep every pane that
    // the drag resizes at least one pixel thick.
    c = LimitDrag(pane, c);
    // Uses the limited step, so the centre line matches the rectangles and not the mouse. In the
    // horizontal example above, 197 - (-53) gives 250.
    bar->position = bar->horizontal ? bar->position - c : bar->position + c;
    if (moving)
        ApplyDrag(pane, c);
    // The client size is the same as before, so after the first layout this just places the
    // windows at their new rectangles.
    Resize();
}
