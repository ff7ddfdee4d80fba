#pragma once

// Base of every thumbnail grid and strip: a window that owns a list of cells,
// paints them through its subclass, keeps a scroll position that it trades
// with the scroll container around it, shows an activity indicator while its
// list is rebuilt, answers mouse, keys and wheel, and fills its cells'
// pictures in the background (one worker pass per idle pass while enabled,
// up to "NbProcessThumbnail" loader threads).
//
// Subclasses lay out and draw the cells (RenderIcone, UpdateScroll) and react
// to clicks (OnPictureClick). To replace the list they clear listReady, swap
// the list under lockIconeList, set nbElementInIconeList and listReady
// again, and erase the old list with EraseThumbnailList. A subclass with a
// ProcessIdle of its own calls StopAndJoinThread in its own destructor.

#include "libThumbnail/ThumbnailEvents.h"
#include "libUtility/JoiningThread.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeThumbnail.h"

#include <wx/image.h>

#include <atomic>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class CThumbnailData;
class wxActivityIndicator;
class wxTimer;
class wxTimerEvent;

namespace Lumivex::Window
{
class CIcone;
class CIconeList;
class CThumbnail;

// One picture to load, from LaunchThumbnailLoading to the handling of
// its loaded event. The job owns its loader thread, joined before the
// rest of the job goes.
struct CThumbnailLoadJob
{
    int percent = 0;
    wxString filename;
    int type = 0;
    int photoId = -1;
    int timePosition = 0;
    wxImage picture;
    CThumbnail* grid = nullptr;
    // Told back in the loaded event.
    int id = 0;
    Lumivex::CJoiningThread loader;
};

class CThumbnail : public CWindowMain
{
public:
    CThumbnail(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme, const bool& flag);
    ~CThumbnail() override;

    void OnIdle(wxIdleEvent& event) override;
    virtual void SetActifItem(const int& photoId, const bool& move);
    // Appends the record of every ticked cell; the cells keep them.
    virtual void GetSelectItem(std::vector<CThumbnailData*>& list);
    virtual void Reserved1() {}
    // Stops all loading, deletes the stored thumbnails and lets every
    // cell load again (event 216).
    virtual void StopAllProcess();
    virtual void OnClickDelete(CIcone*) {}
    virtual void OnMouseRelease(const int&, const int&) {}
    virtual void OnClickOutsideIcone(wxDC*, const int&, const int&) {}
    virtual void Reserved2() {}
    // The first cell whose rectangle strictly contains the point.
    virtual CIcone* FindElement(const int& x, const int& y);
    virtual void ResizeThumbnail() {}
    // A copy of the clicked cell's record, deleted after the call.
    virtual void OnPictureClick(CThumbnailData* data) = 0;
    virtual void SetActiveAndSelected();
    // Places every cell and draws the visible ones (RefreshIcone).
    virtual void RenderIcone(wxDC* dc) = 0;
    // Computes the content size and layout counts, posts 227 and 232.
    virtual void UpdateScroll() = 0;
    virtual void OnIdleEnd() {}

    void UpdateScreenRatio() override;
    // The content size.
    int GetWidth() override;
    int GetHeight() override;
    // Loaders are not waited for by the stop-all wait.
    bool IsThreadEnded() override;
    wxString GetWaitingMessage() override;
    void Resize() override;
    // One pass of the background loading (worker thread).
    void ProcessIdle() override;

    void UpdateScrollSize();
    void PostScrollPosition();
    void RefreshIcone(wxDC* dc, CIcone* cell, const int& offsetX, const int& offsetY);
    void RedrawIconeById(const int& photoId);
    static void EraseThumbnailList(CIconeList* list);
    // An empty table is ignored; the index is clamped to 1 .. size.
    void SetTabValue(std::vector<int> values, const int& index);
    void ZoomIn();
    void ZoomOut();
    void SetZoomPosition(const int& position);
    int GetZoomIndex() const { return zoomIndex; }
    const std::vector<int>& GetZoomTable() const { return zoomSizes; }
    void SetIconeSize(const int& width, const int& height);
    void SetTheme(const CThemeThumbnail& theme);
    void TestMaxX();
    void TestMaxY();
    int GetIconeWidth();
    int GetIconeHeight();

    int GetNbElement() const { return nbElementInIconeList; }
    int GetCurrentIndex() const { return currentIndex; }
    int GetFirstIndex() const { return 0; }
    int GetLastIndex() const { return nbElementInIconeList - 1; }
    int GetPreviousIndex();
    int GetNextIndex();
    wxString GetFilename(const int& index);
    int GetPhotoId(const int& index);
    CIcone* FindElementByPhotoId(const int& photoId);
    int GetNumElementById(const int& photoId);
    int GetNbChecked();
    void SetCheckboxVisible(const bool& visible);

    // Worker: a loader thread for the record.
    void LaunchThumbnailLoading(CThumbnailData* data);
    // Loader thread: reads the job's picture, then queues the loaded event.
    static void LoadPicture(CThumbnailLoadJob* job);

    // State for subclasses, owners and tests.
    int GetScrollX() const { return scrollX; }
    int GetScrollY() const { return scrollY; }
    int GetHoveredId() const { return hoveredId; }
    int GetSelectedId() const { return selectedId; }
    int GetProcessingId() const { return processingId; }
    bool IsFollowing() const { return follow; }
    bool IsListReady() const { return listReady; }
    bool IsWorkerEnabled() const { return processEnabled; }
    int GetRunningLoaders() const { return runningLoaders; }
    int GetWaitingCount() const { return waitingCount; }
    int GetProgressCounter() const { return progressCounter; }
    bool IsIndicatorShown() const { return indicatorShown; }
    wxActivityIndicator* GetActivityIndicator() const { return activityIndicator; }
    bool IsControlDown() const { return controlDown; }
    bool IsMouseInside() const { return mouseInside; }
    const CThemeThumbnail& GetTheme() const { return themeThumbnail; }

    static constexpr int TimerUserActive = 3;
    static constexpr int TimerIndicator = 6;
    static constexpr int TimerFollow = 7;
    static constexpr int TimerHover = 8;
    static constexpr int TimerSelect = 9;
    static constexpr int TimerRefresh = 10;

protected:
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnLDoubleClick(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnEnterWindow(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnThumbnailLoaded(wxCommandEvent& event);
    void OnUpdateMessage(wxCommandEvent& event);
    void OnThumbnailSelect(wxCommandEvent& event);
    void OnThumbnailUnselect(wxCommandEvent& event);
    void OnRefreshIcon(wxCommandEvent& event);
    void OnRefreshPane(wxCommandEvent& event);
    void OnScrollMove(wxCommandEvent& event);
    void OnSetPositionX(wxCommandEvent& event);
    void OnSetPositionY(wxCommandEvent& event);
    void OnTimerUserActive(wxTimerEvent& event);
    void OnTimerIndicator(wxTimerEvent& event);
    void OnTimerFollow(wxTimerEvent& event);
    void OnTimerHover(wxTimerEvent& event);
    void OnTimerSelect(wxTimerEvent& event);
    void OnTimerRefresh(wxTimerEvent& event);

    // The hover animation of one cell: arms its timer while it animates.
    void ProcessThumbnailIdle(const int& photoId, wxTimer* timer);
    void StepAnimatedCell(const int& photoId);
    // 0 for a file that does not animate, else the frame period in ms.
    int AnimationPeriod(const wxString& filename);
    bool IsCellVisible(CIcone* cell);
    bool HoldsCell(CIcone* cell) const;
    CIcone* FindCellOfId(const int& photoId);
    void PostToParent(int eventType, std::initializer_list<int> values);
    void PostScrollEvent(int eventType);
    void QueueProgress(long waiting);
    int LoaderLimit() const;
    void JoinAllLoaders();

    CIconeList* iconeList = nullptr;
    std::atomic<int> nbElementInIconeList{0};
    // Guards the list against a swap while cells are painted or looked
    // up by the worker, and every record access of the worker and of the
    // loaded and reset handlers.
    std::mutex lockIconeList;
    CThemeThumbnail themeThumbnail;
    int contentWidth = 0;
    int contentHeight = 0;
    int columns = 0;
    int rows = 0;
    int postedWidth = 0;
    int postedHeight = 0;
    int scrollX = 0;
    int scrollY = 0;
    bool follow = true;
    bool noCentre = false;
    int userActive = 0;
    int hoveredId = -1;
    int selectedId = -1;
    int processingId = -1;
    int currentIndex = -1;
    bool processingShown = false;
    std::atomic<bool> listReady{true};
    std::atomic<bool> needsRefresh{false};
    bool firstPaint = true;
    bool indicatorShown = false;
    bool mouseInside = false;
    bool controlDown = false;
    std::vector<int> zoomSizes;
    int zoomIndex = 3;
    bool constructionFlag = false;
    wxActivityIndicator* activityIndicator = nullptr;
    wxTimer* timerUserActive = nullptr;
    wxTimer* timerIndicator = nullptr;
    wxTimer* timerFollow = nullptr;
    wxTimer* timerHover = nullptr;
    wxTimer* timerSelect = nullptr;
    wxTimer* timerRefresh = nullptr;

    // Background loading.
    std::atomic<int> waitingCount{0};
    std::atomic<int> runningLoaders{0};
    int progressCounter = 0;
    // Set by a pass that could start nothing while loaders run; the next
    // pass waits for a loaded event.
    std::atomic<bool> waitForLoader{false};
    // Files whose picture could not be read or kept (grid mutex): the
    // catalogue goes on listing them, so they are passed over until a
    // reset.
    std::set<wxString> failedFiles;

private:
    std::mutex jobsMutex;
    std::vector<std::unique_ptr<CThumbnailLoadJob>> jobs;
    int lastJob = 0;
    // Loaded while the list was rebuilt: handled once it is ready again.
    std::vector<std::unique_ptr<CThumbnailLoadJob>> deferredJobs;
    std::map<wxString, int> animationPeriods;
};
}
