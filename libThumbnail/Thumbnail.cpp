/*
 * Drives a grid window through flags and one-shot timers. Handlers set needsRefresh, the idle pass
 * turns it into a 50 ms timer, and that timer's Refresh leads to the paint, which limits the
 * scroll position and lets the subclass draw under lockIconeList. The same idle pass queues again
 * the finished loads that had to wait for the list, and starts the worker pass while a loader may
 * be free. Paint and zoom work on the shared scroll position, content size and theme, and the
 * parent container learns of changes through posted events. listReady decides whether a paint
 * shows cells or the activity indicator.
 */
#include "libThumbnail/Thumbnail.h"

#include "libThumbnail/Icone.h"
#include "libThumbnail/IconeList.h"
#include "libWindow/IntArrayEvent.h"
#include "libThumbnail/ThumbnailData.h"
#include "libThumbnail/ThumbnailFiles.h"
#include "theme/Theme.h"

#include <wx/activityindicator.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/timer.h>

#include <algorithm>

using namespace Lumivex::Window;

// Carries a job's id in its int value. The constructor binds it to OnThumbnailLoaded, and OnIdle
// queues it again for jobs that were put aside.
const wxEventType wxEVENT_ICONEUPDATE = wxNewEventType();
const wxEventType wxEVENT_UPDATEMESSAGE = wxNewEventType();

namespace
{
// Strict on all four sides, so a border point belongs to no cell: with x 100 and width 50, 101 to
// 149 hit while 100 and 150 miss. Two neighbours sharing an edge therefore cannot both match.
bool PointInCell(const int& x, const int& y, CIcone* cell, void*)
{
    const wxRect rect = cell->GetPos();
    return rect.x < x && x < rect.x + rect.width && rect.y < y && y < rect.y + rect.height;
}

std::vector<int> DefaultZoomSizes()
{
    std::vector<int> sizes;
    // Gives 13 sizes: 100, 150, 200 and so on, with 700 included.
    for (int size = 100; size <= 700; size += 50)
        sizes.push_back(size);
    return sizes;
}
}

CThumbnail::CThumbnail(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme, const bool& flag)
    : CWindowMain("CThumbnail", parent, id), iconeList(new CIconeList()), themeThumbnail(theme), constructionFlag(flag)
{
    Connect(wxEVT_PAINT, wxPaintEventHandler(CThumbnail::OnPaint));
    Connect(wxEVT_MOTION, wxMouseEventHandler(CThumbnail::OnMouseMove));
    Connect(wxEVT_LEFT_DOWN, wxMouseEventHandler(CThumbnail::OnLButtonDown));
    Connect(wxEVT_LEFT_UP, wxMouseEventHandler(CThumbnail::OnLButtonUp));
    Connect(wxEVT_LEFT_DCLICK, wxMouseEventHandler(CThumbnail::OnLDoubleClick));
    Connect(wxEVT_MOUSEWHEEL, wxMouseEventHandler(CThumbnail::OnMouseWheel));
    Connect(wxEVT_KEY_DOWN, wxKeyEventHandler(CThumbnail::OnKeyDown));
    Connect(wxEVT_KEY_UP, wxKeyEventHandler(CThumbnail::OnKeyUp));
    Connect(wxEVT_ENTER_WINDOW, wxMouseEventHandler(CThumbnail::OnEnterWindow));
    Connect(wxEVT_LEAVE_WINDOW, wxMouseEventHandler(CThumbnail::OnLeaveWindow));
    Connect(wxEVENT_ICONEUPDATE, wxCommandEventHandler(CThumbnail::OnThumbnailLoaded));
    Connect(wxEVENT_UPDATEMESSAGE, wxCommandEventHandler(CThumbnail::OnUpdateMessage));

    // The timers all report to this window, so the id given here is what lets the Connect calls
    // below tell them apart.
    timerFollow = new wxTimer(this, TimerFollow);
    timerRefresh = new wxTimer(this, TimerRefresh);
    timerHover = new wxTimer(this, TimerHover);
    timerSelect = new wxTimer(this, TimerSelect);
    timerIndicator = new wxTimer(this, TimerIndicator);
    timerUserActive = new wxTimer(this, TimerUserActive);
    Connect(TimerFollow, wxEVT_TIMER, wxTimerEventHandler(CThumbnail::OnTimerFollow));
    Connect(TimerRefresh, wxEVT_TIMER, wxTimerEventHandler(CThumbnail::OnTimerRefresh));
    Connect(TimerHover, wxEVT_TIMER, wxTimerEventHandler(CThumbnail::OnTimerHover));
    Connect(TimerSelect, wxEVT_TIMER, wxTimerEventHandler(CThumbnail::OnTimerSelect));
    Connect(TimerIndicator, wxEVT_TIMER, wxTimerEventHandler(CThumbnail::OnTimerIndicator));
    Connect(TimerUserActive, wxEVT_TIMER, wxTimerEventHandler(CThumbnail::OnTimerUserActive));

    Connect(wxEVENT_THUMBNAILSELECT, wxCommandEventHandler(CThumbnail::OnThumbnailSelect));
    Connect(wxEVENT_THUMBNAILUNSELECT, wxCommandEventHandler(CThumbnail::OnThumbnailUnselect));
    Connect(wxEVENT_REFRESHPANE, wxCommandEventHandler(CThumbnail::OnRefreshPane));
    Connect(wxEVENT_SCROLLMOVE, wxCommandEventHandler(CThumbnail::OnScrollMove));
    Connect(wxEVENT_SETPOSITIONX, wxCommandEventHandler(CThumbnail::OnSetPositionX));
    Connect(wxEVENT_SETPOSITIONY, wxCommandEventHandler(CThumbnail::OnSetPositionY));
    Connect(wxEVENT_THUMBNAILREFRESHICON, wxCommandEventHandler(CThumbnail::OnRefreshIcon));

    processEnabled = true;
    AddProcessWindow(this);
    Lumivex::Sqlite::LookUpThumbnailFolders();

    zoomSizes = DefaultZoomSizes();
    // Counted from 1, so 3 stands for 200 in the default table. The cell size of the given theme
    // stays in force until SetTabValue applies an entry.
    zoomIndex = 3;

    activityIndicator =
        new wxActivityIndicator(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "activityindicator");
    // Stays stopped and hidden until a paint finds listReady false.
    activityIndicator->Stop();
    activityIndicator->Hide();

    // Both fire once at most, and an idle pass with the mouse outside the window stops them before
    // that.
    timerHover->StartOnce(1000);
    timerSelect->StartOnce(1000);
}

CThumbnail::~CThumbnail()
{
    // The worker pass uses the list and the records: it ends first, then
    // every loader, before anything it touches goes.
    StopAndJoinThread();
    listReady = false;
    JoinAllLoaders();

    for (wxTimer* timer : {timerFollow, timerRefresh, timerHover, timerSelect, timerIndicator, timerUserActive})
    {
        if (timer != nullptr)
        {
            timer->Stop();
            delete timer;
        }
    }
    timerFollow = timerRefresh = timerHover = timerSelect = timerIndicator = timerUserActive = nullptr;

    {
        std::lock_guard<std::mutex> lock(lockIconeList);
        EraseThumbnailList(iconeList);
        iconeList = nullptr;
        nbElementInIconeList = 0;
    }
    if (activityIndicator != nullptr)
    {
        activityIndicator->Destroy();
        activityIndicator = nullptr;
    }
}

void CThumbnail::OnIdle(wxIdleEvent&)
{
    if (IsEndProgram())
        return;
    if (needToRefresh)
    {
        // needToRefresh comes from the base class; folding it into needsRefresh leaves one path to
        // the timer below.
        needToRefresh = false;
        needsRefresh = true;
    }
    if (needsRefresh)
    {
        // Requests that arrive while the 50 ms timer runs are merged into its single Refresh. The
        // flag is cleared for a hidden window too, as showing it brings a paint of its own.
        if (IsShown() && !timerRefresh->IsRunning())
            timerRefresh->StartOnce(50);
        needsRefresh = false;
    }
    if (listReady && !deferredJobs.empty())
    {
        std::vector<std::unique_ptr<CThumbnailLoadJob>> again;
        // The swap empties deferredJobs first, so a job put aside again waits for a later idle
        // pass instead of joining this loop.
        again.swap(deferredJobs);
        std::lock_guard<std::mutex> lock(jobsMutex);
        for (std::unique_ptr<CThumbnailLoadJob>& job : again)
        {
            auto* event = new wxCommandEvent(wxEVENT_ICONEUPDATE, 0);
            // The id must be read before the move below empties job. The event is handled on this
            // same thread after OnIdle returns, when the job is back in jobs and can be found by
            // that id.
            event->SetInt(job->id);
            wxQueueEvent(this, event);
            jobs.push_back(std::move(job));
        }
    }
    // A pass with every loader busy, or waiting for one, would find nothing
    // to start: none is begun until a loader is done.
    const bool loadersBusy = runningLoaders >= LoaderLimit() || (waitForLoader && runningLoaders > 0);
    // Busy loaders hold a pass back only for a ready, non-empty list. With a limit of 4, four
    // running loaders and 30 cells start nothing; three running loaders start a pass unless
    // waitForLoader is set.
    if (processEnabled && !(loadersBusy && listReady && nbElementInIconeList > 0))
        StartThread();

    if (!mouseInside)
    {
        if (timerHover->IsRunning())
            timerHover->Stop();
        if (timerSelect->IsRunning())
            timerSelect->Stop();
    }
    else
    {
        ProcessThumbnailIdle(hoveredId, timerHover);
        ProcessThumbnailIdle(selectedId, timerSelect);
    }
    OnIdleEnd();
}

void CThumbnail::OnPaint(wxPaintEvent&)
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    if (width < 1 || height < 1)
    {
        // A paint handler must create a paint DC even with nothing to draw; otherwise Windows
        // considers the area still invalid and keeps sending paint messages.
        wxPaintDC dc(this);
        return;
    }

    if (!listReady)
    {
        // While the list is being replaced, only the background is drawn and no cell is touched.
        wxBufferedPaintDC dc(this);
        FillRect(&dc, wxRect(0, 0, width, height), themeThumbnail.colorBack);
        // Starts the animation once per waiting period; the size and colour below follow each
        // paint, so a resized window stays covered.
        if (!indicatorShown)
        {
            activityIndicator->Show();
            activityIndicator->Start();
            indicatorShown = true;
            timerIndicator->StartOnce(100);
        }
        activityIndicator->SetSize(0, 0, width, height);
        activityIndicator->SetBackgroundColour(themeThumbnail.colorBack);
        return;
    }

    if (indicatorShown)
    {
        timerIndicator->Stop();
        activityIndicator->Stop();
        activityIndicator->Hide();
        indicatorShown = false;
    }

    if (selectedId != -1 && !noCentre && follow)
    {
        if (CIcone* cell = FindCellOfId(selectedId))
        {
            // Puts the cell's top edge at mid-height: a cell at 1200 in a window 600 high gives
            // 900. The limits below then correct a position past the end of the content.
            scrollY = std::max(0, cell->GetYPos() - height / 2);
            scrollX = std::max(0, cell->GetXPos() - width / 2);
        }
    }

    // The order matters when the content is smaller than the window: content 500 in a window of
    // 800 gives -300 from min, and the outer max brings it back to 0.
    scrollX = std::max(0, std::min(scrollX, contentWidth - width));
    scrollY = std::max(0, std::min(scrollY, contentHeight - height));

    {
        // Declared before the lock, so it is destroyed after it: the buffer is copied to the
        // screen once lockIconeList has been released.
        wxBufferedPaintDC dc(this);
        FillRect(&dc, wxRect(0, 0, width, height), themeThumbnail.colorBack);
        std::lock_guard<std::mutex> lock(lockIconeList);
        RenderIcone(&dc);
    }

    // Only a following grid reports its position; while follow is off the container is not told
    // from here.
    if (GetParent() != nullptr && follow)
        PostToParent(wxEVENT_SETPOSITION, {scrollX, scrollY});

    // The first paint with cells arranges one further redraw after 500 ms. As indicatorShown is
    // false by then, OnTimerIndicator does not rearm itself unless the list is being rebuilt
    // again.
    if (firstPaint && !timerIndicator->IsRunning())
    {
        timerIndicator->StartOnce(500);
        firstPaint = false;
    }
}

void CThumbnail::OnTimerIndicator(wxTimerEvent&)
{
    // With nothing hovered the id is -1, which finds no cell and draws nothing.
    RedrawIconeById(hoveredId);
    needsRefresh = true;
    // The one-shot timer is rearmed by hand every 40 ms, until a paint with a ready list clears
    // indicatorShown.
    if (indicatorShown)
        timerIndicator->StartOnce(40);
    else
        timerIndicator->Stop();
}

void CThumbnail::OnTimerFollow(wxTimerEvent&)
{
    // From the next paint on, the selected cell is centred again unless noCentre is set.
    follow = true;
    needsRefresh = true;
}

void CThumbnail::OnTimerRefresh(wxTimerEvent&)
{
    Refresh(true);
}

void CThumbnail::OnTimerUserActive(wxTimerEvent&)
{
    userActive = 0;
}

void CThumbnail::UpdateScreenRatio()
{
    Resize();
}

int CThumbnail::GetWidth()
{
    return contentWidth;
}

int CThumbnail::GetHeight()
{
    return contentHeight;
}

bool CThumbnail::IsThreadEnded()
{
    return true;
}

wxString CThumbnail::GetWaitingMessage()
{
    // load() hands Format a plain int, as the atomic itself cannot be passed as a format argument.
    return wxString::Format("Window Thumbnail waiting : %d - NbProcess Waiting : %d", GetId(), runningLoaders.load());
}

void CThumbnail::PostToParent(int eventType, std::initializer_list<int> values)
{
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    if (values.size() == 0)
    {
        wxCommandEvent event(eventType, 0);
        // AddPendingEvent queues a clone, so the local event may go out of scope here.
        parent->GetEventHandler()->AddPendingEvent(event);
        return;
    }
    Lumivex::Window::QueueIntArrayEvent(parent->GetEventHandler(), eventType, values);
}

void CThumbnail::Resize()
{
    // These are the sizes left by the last layout, posted before ResizeThumbnail gets the chance
    // to change them.
    postedWidth = GetWidth();
    postedHeight = GetHeight();
    if (GetParent() != nullptr)
        PostToParent(wxEVENT_SETCONTROLSIZE, {postedWidth, postedHeight, 0});
    ResizeThumbnail();
    needsRefresh = true;
}

// Unlike Resize, this announces the content size without calling ResizeThumbnail.
void CThumbnail::UpdateScrollSize()
{
    postedWidth = GetWidth();
    postedHeight = GetHeight();
    if (GetParent() != nullptr)
        PostToParent(wxEVENT_SETCONTROLSIZE, {postedWidth, postedHeight, 0});
    needsRefresh = true;
}

// Resets the position to the origin and tells the parent so; it does not report the current
// position.
void CThumbnail::PostScrollPosition()
{
    scrollX = 0;
    scrollY = 0;
    if (GetParent() != nullptr)
        PostToParent(wxEVENT_SETPOSITION, {0, 0});
}

void CThumbnail::RefreshIcone(wxDC* dc, CIcone* cell, const int& offsetX, const int& offsetY)
{
    if (cell == nullptr || dc == nullptr)
        return;
    cell->DrawIcone(dc, offsetX, offsetY, false, false, false);
}

bool CThumbnail::IsCellVisible(CIcone* cell)
{
    if (cell == nullptr)
        return false;
    const int x = cell->GetXPos();
    const int y = cell->GetYPos();
    // Tests whether the cell overlaps the window, using the common scaled cell size. A cell 200
    // wide at x 100 is visible with scrollX 250, as 50 pixels remain, and hidden with 300, where
    // the result is exactly 0.
    return x + GetIconeWidth() - scrollX > 0 && x - scrollX < GetWindowWidth() && y - scrollY < GetWindowHeight() &&
           y + GetIconeHeight() - scrollY > 0;
}

void CThumbnail::RedrawIconeById(const int& photoId)
{
    CIcone* cell = FindCellOfId(photoId);
    if (cell == nullptr || !IsCellVisible(cell))
        return;
    // Draws directly on the window outside a paint event, so one cell can change without
    // repainting the grid. The negative scroll offsets turn content positions into window
    // positions.
    wxClientDC dc(this);
    cell->DrawIcone(&dc, -scrollX, -scrollY, false, false, true);
}

// Takes no lock itself; the destructor holds lockIconeList around the call. After it, the caller's
// pointer is dangling and must be replaced.
void CThumbnail::EraseThumbnailList(CIconeList* list)
{
    if (list == nullptr)
        return;
    list->EraseThumbnailList();
    delete list;
}

// The table is taken by value because the zoom methods pass zoomSizes itself: the copy is what
// gets moved back into the member.
void CThumbnail::SetTabValue(std::vector<int> values, const int& index)
{
    if (values.empty())
        return;
    zoomSizes = std::move(values);
    // Limited against the new table, so with 13 sizes index 0 becomes 1 and 20 becomes 13, and the
    // subtraction below stays in range.
    zoomIndex = std::max(1, std::min(index, static_cast<int>(zoomSizes.size())));
    themeThumbnail.themeIcone.width = zoomSizes[static_cast<size_t>(zoomIndex - 1)];
    themeThumbnail.themeIcone.height = zoomSizes[static_cast<size_t>(zoomIndex - 1)];
    ResizeThumbnail();
    needsRefresh = true;
}

void CThumbnail::ZoomIn()
{
    // At the last entry the same index is applied again, which still lays the grid out anew.
    SetTabValue(zoomSizes, std::min(zoomIndex + 1, static_cast<int>(zoomSizes.size())));
}

void CThumbnail::ZoomOut()
{
    SetTabValue(zoomSizes, std::max(zoomIndex - 1, 1));
}

void CThumbnail::SetZoomPosition(const int& position)
{
    // Positions count from 0 and the index from 1: position 2 selects index 3.
    SetTabValue(zoomSizes, position + 1);
}

// Leaves zoomIndex alone, so the next zoom step starts from the last table entry and not from this
// size. It requests no repaint itself.
void CThumbnail::SetIconeSize(const int& width, const int& height)
{
    themeThumbnail.themeIcone.width = width;
    themeThumbnail.themeIcone.height = height;
    ResizeThumbnail();
}

void CThumbnail::SetTheme(const CThemeThumbnail& theme)
{
    // Only stores the theme; the layout and the screen follow at the next resize or paint.
    themeThumbnail = theme;
}

void CThumbnail::TestMaxX()
{
    scrollX = std::max(0, std::min(scrollX, contentWidth - GetWindowWidth()));
}

void CThumbnail::TestMaxY()
{
    scrollY = std::max(0, std::min(scrollY, contentHeight - GetWindowHeight()));
}

int CThumbnail::GetIconeWidth()
{
    // Theme and zoom table hold unscaled sizes; layout and visibility tests need this scaled one.
    return CTheme::ScaleValue(themeThumbnail.themeIcone.width);
}

int CThumbnail::GetIconeHeight()
{
    return CTheme::ScaleValue(themeThumbnail.themeIcone.height);
}

// Wraps to the end: with 5 cells, 0 leads to 4, and so does the initial -1. An empty list gives
// -1.
int CThumbnail::GetPreviousIndex()
{
    --currentIndex;
    if (currentIndex < 0)
        currentIndex = GetLastIndex();
    return currentIndex;
}

// Wraps to the start: with 5 cells, 4 leads to 0. An empty list also gives 0, so the result alone
// does not prove that a cell exists.
int CThumbnail::GetNextIndex()
{
    ++currentIndex;
    if (currentIndex >= nbElementInIconeList)
        currentIndex = 0;
    return currentIndex;
}

wxString CThumbnail::GetFilename(const int& index)
{
    return iconeList != nullptr ? iconeList->GetFilename(index) : wxString();
}

int CThumbnail::GetPhotoId(const int& index)
{
    return iconeList != nullptr ? iconeList->GetPhotoId(index) : -1;
}

CIcone* CThumbnail::FindElementByPhotoId(const int& photoId)
{
    return iconeList != nullptr ? iconeList->FindElementById(photoId) : nullptr;
}

CIcone* CThumbnail::FindCellOfId(const int& photoId)
{
    // -1 names no cell here, although records without an id carry it.
    if (photoId == -1)
        return nullptr;
    return FindElementByPhotoId(photoId);
}

// Compares addresses and never dereferences the argument, so it can be asked about a pointer whose
// cell may already be deleted.
bool CThumbnail::HoldsCell(CIcone* cell) const
{
    if (cell == nullptr || iconeList == nullptr)
        return false;
    for (int i = 0; i < iconeList->GetNbElement(); ++i)
    {
        if (iconeList->GetElement(i) == cell)
            return true;
    }
    return false;
}

int CThumbnail::GetNumElementById(const int& photoId)
{
    CIcone* cell = FindElementByPhotoId(photoId);
    // An unknown id gives 0, which cannot be told apart from a cell whose numElement is 0.
    return cell != nullptr ? cell->numElement : 0;
}

int CThumbnail::GetNbChecked()
{
    int count = 0;
    if (iconeList == nullptr)
        return 0;
    for (int i = 0; i < iconeList->GetNbElement(); ++i)
    {
        CIcone* cell = iconeList->GetElement(i);
        if (cell != nullptr && cell->IsChecked())
            ++count;
    }
    return count;
}

void CThumbnail::SetCheckboxVisible(const bool& visible)
{
    if (iconeList == nullptr)
        return;
    for (int i = 0; i < iconeList->GetNbElement(); ++i)
    {
        // Changes the flag only; the caller must request the repaint that shows it.
        if (CIcone* cell = iconeList->GetElement(i))
            cell->showCheckBox = visible;
    }
}

CIcone* CThumbnail::FindElement(const int& x, const int& y)
{
    // PointInCell decides each hit, so x and y must be in the same coordinates as the rectangles
    // the cells return.
    return iconeList != nullptr ? iconeList->FindElement(x, y, PointInCell, nullptr) : nullptr;
}
