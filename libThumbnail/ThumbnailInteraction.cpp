// Mouse, keys, wheel, hover and selection of the thumbnail grid, the frame
// animation of a hovered or selected multi-frame item, and the events other
// windows send to mark, select or redraw cells.
#include "libThumbnail/Thumbnail.h"

#include "libThumbnail/Icone.h"
#include "libThumbnail/IconeList.h"
#include "libThumbnail/ThumbnailData.h"
#include "libPicture/LibPicture.h"
#include "libUtility/Trace.h"

#include <wx/dcclient.h>
#include <wx/timer.h>

#include <cstdio>

using namespace Lumivex::Window;
using Lumivex::Picture::CLibPicture;

namespace
{
// Gives -1 for a null cell or one without data, the same value that hoveredId and selectedId use
// for "none".
int PhotoIdOf(CIcone* cell)
{
    return cell != nullptr && cell->GetData() != nullptr ? cell->GetData()->GetNumPhotoId() : -1;
}
}

// Leaves scrollX and scrollY alone: the parent is only told the direction. Clearing follow ends
// what SetActifItem turned on.
void CThumbnail::PostScrollEvent(int eventType)
{
    follow = false;
    PostToParent(eventType, {});
}

void CThumbnail::OnMouseMove(wxMouseEvent& event)
{
    if (!listReady)
        return;
    // Restarted on every move, so the timer fires only after a full second without one.
    timerUserActive->Stop();
    userActive = 1;
    noCentre = true;
    wxSetCursor(wxCursor(wxCURSOR_HAND));

    CIcone* cell = FindElement(event.GetX(), event.GetY());
    if (cell != nullptr)
    {
        // Each cell is locked on its own, never one inside the other.
        cell->Lock();
        const int photoId = PhotoIdOf(cell);
        cell->Unlock();
        bool changed = false;
        // Moving from photo 7 to photo 9 clears the hover of 7 here, and the block below sets it
        // on 9. Over a gap between cells nothing runs, so the last hovered cell keeps its mark.
        if (hoveredId != -1 && hoveredId != photoId)
        {
            CIcone* previous = FindCellOfId(hoveredId);
            if (previous != nullptr && previous != cell)
            {
                previous->Lock();
                previous->SetHover(false);
                previous->Unlock();
            }
            changed = true;
        }
        cell->Lock();
        // Moves within a cell that already has the hover state change nothing and ask for no
        // redraw.
        if (cell->GetState() != CIcone::StateHover)
        {
            hoveredId = photoId;
            cell->SetHover(true);
            changed = true;
        }
        cell->Unlock();
        if (changed)
            needsRefresh = true;
    }
    timerUserActive->StartOnce(1000);
}

void CThumbnail::OnLButtonDown(wxMouseEvent& event)
{
    SetFocus();
    const int x = event.GetX();
    const int y = event.GetY();
    CIcone* cell = FindElement(x, y);

    // The old selection is cleared before the hit test, while selectedId still names it.
    if (selectedId != -1)
    {
        if (CIcone* previous = FindCellOfId(selectedId))
            previous->SetSelected(false);
    }

    if (cell != nullptr)
    {
        selectedId = PhotoIdOf(cell);
        // The result steers the rest: 2 deletes, any other value opens the picture, and only 0
        // also marks the cell as selected afterwards.
        const int hit = cell->OnClickElement(x, y, scrollX, scrollY);
        if (hit == 2)
            OnClickDelete(cell);
        else
        {
            // The handler works on a copy because it may rebuild the list, and the cell's own
            // record with it. The copy is deleted right after the call, so the handler must not
            // keep the pointer.
            CThumbnailData* copy = cell->CopyData();
            if (copy != nullptr)
            {
                OnPictureClick(copy);
                delete copy;
            }
            // The click handler may have rebuilt the list.
            if (hit == 0 && HoldsCell(cell))
                cell->SetSelected(true);
        }
    }
    else
    {
        wxClientDC dc(this);
        OnClickOutsideIcone(&dc, x, y);
    }
    needsRefresh = true;
}

void CThumbnail::OnLButtonUp(wxMouseEvent&)
{
}

void CThumbnail::OnLDoubleClick(wxMouseEvent&)
{
}

void CThumbnail::OnMouseWheel(wxMouseEvent& event)
{
    const int rotation = event.GetWheelRotation();
    LUMIVEX_TRACE("OnMouseWheel value : %d \n", rotation);
    // Key events arrive only while the grid has the focus, so the wheel event's own modifier state
    // is tested as well as controlDown.
    if (controlDown || event.ControlDown())
    {
        wxWindow* target = wxWindow::FindWindowById(ThumbnailZoomWindowId);
        if (target != nullptr)
        {
            // Only the sign of the rotation counts: 120 zooms in and -120 zooms out, one step for
            // each event whatever its size.
            wxCommandEvent zoom(rotation >= 1 ? wxEVENT_THUMBNAILZOOMIN : wxEVENT_THUMBNAILZOOMOUT, 0);
            target->GetEventHandler()->AddPendingEvent(zoom);
        }
    }
    else
        PostScrollEvent(rotation >= 1 ? wxEVENT_TOPPOSITION : wxEVENT_BOTTOMPOSITION);
}

void CThumbnail::OnKeyDown(wxKeyEvent& event)
{
    // The arrow keys are used up here, without Skip, so they reach no other handler.
    switch (event.GetKeyCode())
    {
    case WXK_CONTROL:
        controlDown = true;
        // A modifier may start an accelerator.
        event.Skip();
        break;
    case WXK_LEFT:
        PostScrollEvent(wxEVENT_LEFTPOSITION);
        break;
    case WXK_UP:
        PostScrollEvent(wxEVENT_TOPPOSITION);
        break;
    case WXK_RIGHT:
        PostScrollEvent(wxEVENT_RIGHTPOSITION);
        break;
    case WXK_DOWN:
        PostScrollEvent(wxEVENT_BOTTOMPOSITION);
        break;
    default:
        // Not ours: on to the menus' accelerators.
        event.Skip();
        break;
    }
}

void CThumbnail::OnKeyUp(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_CONTROL)
        controlDown = false;
}

void CThumbnail::OnEnterWindow(wxMouseEvent&)
{
    mouseInside = true;
}

void CThumbnail::OnLeaveWindow(wxMouseEvent&)
{
    mouseInside = false;
}

// Milliseconds between animation steps, or 0 for a still picture. The answer is kept by file name,
// zero included, so a still picture is not classified again on later calls.
int CThumbnail::AnimationPeriod(const wxString& filename)
{
    auto it = animationPeriods.find(filename);
    if (it != animationPeriods.end())
        return it->second;
    CLibPicture library;
    int period = 0;
    // 40 ms makes 25 steps a second for video, 100 ms makes 10 for multi-picture files, and 1000
    // ms turns one PDF page a second.
    if (CLibPicture::IsVideo(filename))
        period = 40;
    else if (library.IsMultiPicture(filename))
        period = 100;
    else if (CLibPicture::IsPdf(filename))
        period = 1000;
    animationPeriods[filename] = period;
    return period;
}

void CThumbnail::ProcessThumbnailIdle(const int& photoId, wxTimer* timer)
{
    CIcone* cell = FindCellOfId(photoId);
    if (cell == nullptr || cell->GetData() == nullptr || timer == nullptr)
        return;
    const int period = AnimationPeriod(cell->GetData()->GetFilename());
    // The timer fires once for each start, so the animation goes on only while this method keeps
    // being called. A running timer is left alone, since starting it again would push the step
    // back each time.
    if (period > 0 && !timer->IsRunning())
        timer->StartOnce(period);
}

void CThumbnail::StepAnimatedCell(const int& photoId)
{
    CIcone* cell = FindCellOfId(photoId);
    if (cell == nullptr || cell->GetData() == nullptr)
        return;
    // The cell is drawn straight to the window, with no refresh of the whole grid. The offsets are
    // negated because content moves against the scroll: scrollY 300 draws at -300.
    if (AnimationPeriod(cell->GetData()->GetFilename()) > 0 && IsCellVisible(cell))
    {
        wxClientDC dc(this);
        cell->DrawIcone(&dc, -scrollX, -scrollY, false, false, true);
    }
}

void CThumbnail::OnTimerHover(wxTimerEvent&)
{
    StepAnimatedCell(hoveredId);
}

void CThumbnail::OnTimerSelect(wxTimerEvent&)
{
    StepAnimatedCell(selectedId);
}

void CThumbnail::SetActifItem(const int& photoId, const bool& move)
{
    CIcone* found = FindElementByPhotoId(photoId);
    // An unknown photo id falls back to index 0, the first cell. With an empty list 0 is already
    // out of range, so the method returns with nothing changed.
    const int index = found != nullptr ? found->numElement : 0;
    if (index < 0 || index >= nbElementInIconeList)
        return;

    bool changed = false;
    if (selectedId != -1)
    {
        if (CIcone* cell = FindCellOfId(selectedId))
        {
            cell->SetSelected(false);
            RedrawIconeById(selectedId);
            changed = true;
        }
    }
    if (hoveredId != -1)
    {
        if (CIcone* cell = FindCellOfId(hoveredId))
        {
            cell->SetSelected(false);
            RedrawIconeById(hoveredId);
            changed = true;
        }
    }

    // Hover and selection both end on the new item: hoveredId is set here and selectedId further
    // down, after the old marks have been cleared through the old ids.
    hoveredId = GetPhotoId(index);
    if (move)
    {
        // The first item also takes the view back to the origin: the parent is told, and the
        // grid's own offsets are reset at once.
        if (index == 0)
        {
            PostToParent(wxEVENT_SETPOSITION, {0, 0});
            scrollX = 0;
            scrollY = 0;
            changed = true;
        }
        else if (userActive == 0 && hoveredId != -1)
        {
            RedrawIconeById(hoveredId);
            changed = true;
        }
    }

    selectedId = GetPhotoId(index);
    // Stays on until a scroll key or wheel step, OnScrollMove or a position event turns it off.
    follow = true;
    currentIndex = index;
    // The cell has no photo id, so there is nothing to mark; a refresh is still needed if an old
    // mark was cleared.
    if (selectedId == -1)
    {
        if (changed)
            needsRefresh = true;
        return;
    }
    if (CIcone* cell = FindCellOfId(selectedId))
    {
        cell->SetSelected(true);
        RedrawIconeById(selectedId);
    }
    needsRefresh = true;
}

// Collects the checked cells, which are separate from the one in selectedId. The pointers still
// belong to the cells, so they must not be deleted or kept past a rebuild of the list. The list is
// appended to, not cleared first.
void CThumbnail::GetSelectItem(std::vector<CThumbnailData*>& list)
{
    if (iconeList == nullptr)
        return;
    for (int i = 0; i < iconeList->GetNbElement(); ++i)
    {
        CIcone* cell = iconeList->GetElement(i);
        if (cell != nullptr && cell->IsChecked() && cell->GetData() != nullptr)
            list.push_back(cell->GetData());
    }
}

// Puts the selected and hover marks back on the cells that carry the remembered ids, whatever
// their place in the list. One cell may take both.
void CThumbnail::SetActiveAndSelected()
{
    if (iconeList == nullptr)
        return;
    // An id of -1 counts as found from the start, so the loop can stop as soon as the marks that
    // are really wanted are set.
    bool selectedFound = selectedId == -1;
    bool hoveredFound = hoveredId == -1;
    for (int i = 0; i < iconeList->GetNbElement() && !(selectedFound && hoveredFound); ++i)
    {
        CIcone* cell = iconeList->GetElement(i);
        if (cell == nullptr || cell->GetData() == nullptr)
            continue;
        const int photoId = cell->GetData()->GetNumPhotoId();
        if (!selectedFound && photoId == selectedId)
        {
            cell->SetSelected(true);
            selectedFound = true;
        }
        if (!hoveredFound && photoId == hoveredId)
        {
            cell->SetHover(true);
            hoveredFound = true;
        }
    }
}

void CThumbnail::OnThumbnailSelect(wxCommandEvent& event)
{
    const long index = event.GetExtraLong();
    // The previous cell is ended first, even when the new index is out of range; processingId then
    // keeps its old value.
    if (CIcone* cell = FindCellOfId(processingId))
        cell->EndProcess();
    if (index >= 0 && index < nbElementInIconeList)
    {
        // The event brings a position in the list, but the photo id is what is kept, so that later
        // events can find the cell by id.
        processingId = GetPhotoId(static_cast<int>(index));
        processingShown = true;
        if (CIcone* cell = FindCellOfId(processingId))
            cell->StartProcess();
    }
    needsRefresh = true;
}

void CThumbnail::OnThumbnailUnselect(wxCommandEvent&)
{
    if (CIcone* cell = FindCellOfId(processingId))
        cell->EndProcess();
    // processingId is kept; only the shown flag is dropped.
    processingShown = false;
    needsRefresh = true;
}

void CThumbnail::OnRefreshIcon(wxCommandEvent& event)
{
    RedrawIconeById(event.GetId());
    needsRefresh = true;
}

void CThumbnail::OnScrollMove(wxCommandEvent& event)
{
    timerUserActive->Stop();
    follow = false;
    // A nonzero value marks the user as active and sets noCentre, and 0 clears both. The
    // one-second timer starts again in either case.
    userActive = event.GetInt();
    noCentre = event.GetInt() != 0;
    timerUserActive->StartOnce(1000);
}

void CThumbnail::OnSetPositionX(wxCommandEvent& event)
{
    // An absolute position, not a step: a value of 250 makes scrollX 250, whatever it was before.
    // OnSetPositionY does the same for scrollY.
    scrollX = event.GetInt();
    follow = false;
    needsRefresh = true;
}

void CThumbnail::OnSetPositionY(wxCommandEvent& event)
{
    scrollY = event.GetInt();
    follow = false;
    needsRefresh = true;
}
