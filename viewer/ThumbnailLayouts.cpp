/*
 * Places thumbnail cells in content coordinates, measures the content they fill and maps window
 * points back to cells, for a single row, a grid and a grid split under separation bars.
 * UpdateScroll derives columns, rows and content size from the cell size and the element count,
 * then posts size and scroll position to the parent. In the row and the plain grid, rendering
 * itself writes the cell positions and draws what is in view; in the grouped grid LayoutGroups
 * writes them and rendering only reads them. The index-based hit tests use the content width left
 * by UpdateScroll, so it has to run after a change of size or element count.
 */
#include "viewer/ThumbnailLayouts.h"

#include "libUtility/Trace.h"
#include "libThumbnail/Icone.h"
#include "libThumbnail/IconeList.h"
#include "libThumbnail/InfosSeparationBar.h"
#include "libThumbnail/ThumbnailDataSQL.h"
#include "libWindow/WindowEvents.h"

#include <algorithm>
#include <cstdio>

using namespace Lumivex::Control;
using Lumivex::Window::CIcone;
using Lumivex::Window::CIconeList;

// Integer division drops the remainder, so a column is added when whole cells leave a gap: 1000
// over 300 gives 3, and as 900 < 1000 the result is 4, while 900 over 300 stays 3. A window width
// of 0 gives 0, so the layouts raise the result to at least 1 before they divide by it.
int Lumivex::Control::CeilColumns(const int& windowWidth, const int& cellWidth)
{
    if (cellWidth < 1)
        return 0;
    int columns = windowWidth / cellWidth;
    if (columns * cellWidth < windowWidth)
        ++columns;
    return columns;
}

namespace
{
wxString WaitingText(const char* name, int id, int running)
{
    return wxString::Format("Window %s waiting : %d - NbProcess Waiting : %d", name, id, running);
}
}

// ---- One row ----

CThumbnailHorizontal::CThumbnailHorizontal(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme,
                                           const bool& flag)
    : CThumbnail(parent, id, theme, flag)
{
}

wxString CThumbnailHorizontal::GetWaitingMessage()
{
    return WaitingText("CThumbnailHorizontal", GetId(), runningLoaders.load());
}

// With no window width, no cells or no cell size, the former content size stays and nothing is
// posted. Otherwise five cells of width 200 give a content width of 1000.
void CThumbnailHorizontal::UpdateScroll()
{
    const int w = GetIconeWidth();
    const int h = GetIconeHeight();
    const int n = nbElementInIconeList;
    if (GetWindowWidth() < 1 || n == 0 || w < 1 || h < 1)
        return;
    columns = n;
    rows = 1;
    contentWidth = n * w;
    contentHeight = h;
    PostToParent(wxEVENT_SETCONTROLSIZE, {contentWidth, contentHeight, 0});
    PostToParent(wxEVENT_SETPOSITION, {scrollX, scrollY});
}

void CThumbnailHorizontal::RenderIcone(wxDC* dc)
{
    const int w = GetIconeWidth();
    const int h = GetIconeHeight();
    if (iconeList == nullptr || w < 1 || h < 1)
        return;
    const int windowWidth = GetWindowWidth();
    const int windowHeight = GetWindowHeight();
    for (int i = 0; i < iconeList->GetNbElement(); ++i)
    {
        CIcone* cell = iconeList->GetElement(i);
        if (cell == nullptr)
            continue;
        // Content coordinates, as the grid base and the cells' own click
        // test expect; drawn shifted by the scroll position.
        const int x = i * w - scrollX;
        const int y = 0;
        // Theme and position are written for cells out of view too, so that a position read later
        // is right wherever the row is scrolled.
        cell->SetTheme(themeThumbnail.themeIcone);
        cell->SetPos(i * w, 0);
        // The comparisons are strict, so a cell that only touches the window edge is not drawn:
        // with width 200 and scrollX 200, cell 0 ends exactly at 0 and is skipped.
        if (x + w > 0 && x < windowWidth && y < windowHeight && y + h > 0)
            RefreshIcone(dc, cell, -scrollX, 0);
    }
}

// The height of the point is ignored, since the row has one cell per column. With cells 200 wide
// and scrollX 300, a point at 150 lies at 450 in the content and gives index 2.
CIcone* CThumbnailHorizontal::FindElement(const int& x, const int&)
{
    const int w = GetIconeWidth();
    if (iconeList == nullptr || w < 1)
        return nullptr;
    const int p = x + scrollX;
    if (p < 0 || p > contentWidth)
        return nullptr;
    const int index = p / w;
    // A point exactly at contentWidth yields an index one past the last cell; the count test turns
    // that into null.
    return index < iconeList->GetNbElement() ? iconeList->GetElement(index) : nullptr;
}

void CThumbnailHorizontal::InitWithFiles(const std::vector<wxString>& files)
{
    auto* list = new CIconeList();
    const int w = GetIconeWidth();
    for (size_t i = 0; i < files.size(); ++i)
    {
        auto* data = new CThumbnailDataSQL(files[i]);
        data->SetNumPhotoId(static_cast<int>(i));
        data->SetNumElement(static_cast<int>(i));
        auto* cell = new CIcone();
        cell->SetData(data, true);
        cell->SetTheme(themeThumbnail.themeIcone);
        cell->SetPos(static_cast<int>(i) * w, 0);
        cell->numElement = static_cast<int>(i);
        if (i == 0)
            cell->SetSelected(true);
        list->AddElement(cell);
    }
    CIconeList* old = nullptr;
    {
        // The list is filled before the lock is taken, which keeps the lock short. Pointer and
        // count change together, so a thread holding the same lock never sees the new list with
        // the old count.
        std::lock_guard<std::mutex> lock(lockIconeList);
        old = iconeList;
        iconeList = list;
        nbElementInIconeList = static_cast<int>(files.size());
    }
    // The old list may be erased only now that iconeList points to the new one.
    EraseThumbnailList(old);
    needsRefresh = true;
    Resize();
}

// ---- Grid ----

CThumbnailVertical::CThumbnailVertical(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme, const bool& flag)
    : CThumbnail(parent, id, theme, flag)
{
}

wxString CThumbnailVertical::GetWaitingMessage()
{
    return WaitingText("CThumbnailVertical", GetId(), runningLoaders.load());
}

// Columns, rows and content size keep the values of the former layout until UpdateScroll runs
// again.
void CThumbnailVertical::SetSingleRow(const bool& value)
{
    singleRow = value;
    needsRefresh = true;
}

void CThumbnailVertical::PostContent()
{
    PostToParent(wxEVENT_SETCONTROLSIZE, {contentWidth, contentHeight, 0});
    PostToParent(wxEVENT_SETPOSITION, {scrollX, scrollY});
}

// Depends on the position last written to the cell, so the layout must have placed it before this
// is asked.
bool CThumbnailVertical::IsVisible(CIcone* cell)
{
    // Cells lie in content coordinates; the window shows them shifted by
    // the scroll position.
    wxRect r = cell->GetPos();
    // The rectangle is a local copy; shifting it does not move the cell.
    r.Offset(-scrollX, -scrollY);
    return r.x + r.width > 0 && r.x < GetWindowWidth() && r.y < GetWindowHeight() && r.y + r.height > 0;
}

// Searches in list order and returns the first match. Border points belong to no cell: one at x
// 200 with width 200 answers from 201 to 399. Cells without a size are passed over.
CIcone* CThumbnailVertical::FindCellContaining(const int& x, const int& y)
{
    if (iconeList == nullptr)
        return nullptr;
    const int px = x + scrollX;
    const int py = y + scrollY;
    for (int i = 0; i < iconeList->GetNbElement(); ++i)
    {
        CIcone* cell = iconeList->GetElement(i);
        if (cell == nullptr)
            continue;
        const wxRect r = cell->GetPos();
        if (r.width > 0 && r.height > 0 && px > r.x && px < r.x + r.width && py > r.y && py < r.y + r.height)
            return cell;
    }
    return nullptr;
}

void CThumbnailVertical::UpdateScroll()
{
    // Without this return a window of width 0 would count as one column, the content would grow to
    // one row per cell, and the scroll position would be scaled along with it.
    if (GetWindowWidth() < 1)
        return;
    if (singleRow)
        UpdateScrollWithoutVScroll();
    else
        UpdateScrollWithVScroll();
}

// Only the mode is chosen here; the work is in virtual methods, so a derived layout can replace
// the scrolled variant and keep the single row as it is.
void CThumbnailVertical::RenderIcone(wxDC* dc)
{
    if (singleRow)
        RenderIconeWithoutVScroll(dc);
    else
        RenderIconeWithVScroll(dc);
}

CIcone* CThumbnailVertical::FindElement(const int& x, const int& y)
{
    return singleRow ? FindElementWithoutVScroll(x, y) : FindElementWithVScroll(x, y);
}

void CThumbnailVertical::UpdateScrollWithoutVScroll()
{
    const int w = GetIconeWidth();
    const int h = GetIconeHeight();
    const int n = nbElementInIconeList;
    if (GetWindowWidth() < 1 || n == 0 || w < 1 || h < 1)
        return;
    columns = n;
    rows = 1;
    contentWidth = n * w;
    contentHeight = h;
    PostContent();
}

// Expects the new content size to be stored already. If the height grows from 2000 to 3000, a
// scrollY of 500 becomes 750, so about the same part stays in view. An old size of 0 has no ratio
// and leaves the position unscaled.
void CThumbnailVertical::ScaleAndPost(int oldWidth, int oldHeight)
{
    const double factorX = oldWidth > 0 ? static_cast<double>(contentWidth) / oldWidth : 1.0;
    const double factorY = oldHeight > 0 ? static_cast<double>(contentHeight) / oldHeight : 1.0;
    scrollX = std::max(0, static_cast<int>(scrollX * factorX));
    scrollY = std::max(0, static_cast<int>(scrollY * factorY));
    PostContent();
}

void CThumbnailVertical::UpdateScrollWithVScroll()
{
    const int w = GetIconeWidth();
    const int h = GetIconeHeight();
    const int oldWidth = contentWidth;
    const int oldHeight = contentHeight;
    // Cleared first, so that an empty list or a cell size of 0 ends with no content; from a
    // nonzero old size, ScaleAndPost then brings the scroll position to 0.
    contentWidth = 0;
    contentHeight = 0;
    const int n = nbElementInIconeList;
    if (n > 0 && w >= 1 && h >= 1)
    {
        const int c = std::max(1, CeilColumns(GetWindowWidth(), w));
        columns = c;
        // Ten cells of 300 by 200 in a window 1000 wide give 4 columns, a width of 1200, 3 rows
        // and a height of 600. Two cells would give a width of 600, as unused columns do not
        // count.
        contentWidth = std::min(n, c) * w;
        rows = (n + c - 1) / c;
        contentHeight = rows * h;
    }
    LUMIVEX_TRACE("CThumbnailVertical::UpdateScrollWithVScroll old %d %d\n", oldWidth, oldHeight);
    LUMIVEX_TRACE("CThumbnailVertical::UpdateScrollWithVScroll new %d %d\n", contentWidth, contentHeight);
    ScaleAndPost(oldWidth, oldHeight);
}

void CThumbnailVertical::RenderIconeWithoutVScroll(wxDC* dc)
{
    const int w = GetIconeWidth();
    const int h = GetIconeHeight();
    if (iconeList == nullptr || w < 1 || h < 1)
        return;
    for (int i = 0; i < iconeList->GetNbElement(); ++i)
    {
        CIcone* cell = iconeList->GetElement(i);
        if (cell == nullptr)
            continue;
        cell->SetTheme(themeThumbnail.themeIcone);
        cell->SetPos(i * w, 0);
        if (IsVisible(cell))
            RefreshIcone(dc, cell, -scrollX, -scrollY);
    }
}

void CThumbnailVertical::RenderIconeWithVScroll(wxDC* dc)
{
    const int w = GetIconeWidth();
    const int h = GetIconeHeight();
    if (iconeList == nullptr || w < 1 || h < 1)
        return;
    // Must match the column count in UpdateScrollWithVScroll, or cells would be drawn where the
    // content size and the hit test do not expect them.
    const int c = std::max(1, CeilColumns(GetWindowWidth(), w));
    int x = 0;
    int y = 0;
    for (int i = 0; i < iconeList->GetNbElement(); ++i)
    {
        CIcone* cell = iconeList->GetElement(i);
        if (cell == nullptr)
            continue;
        cell->SetTheme(themeThumbnail.themeIcone);
        cell->SetSizeIcone(themeThumbnail.themeIcone.width, themeThumbnail.themeIcone.height);
        cell->SetPos(x, y);
        if (IsVisible(cell))
            RefreshIcone(dc, cell, -scrollX, -scrollY);
        // With 4 columns, cell 3 closes the first row and cell 4 starts at x 0 one cell height
        // lower.
        if ((i + 1) % c == 0)
        {
            x = 0;
            y += h;
        }
        else
            x += w;
    }
}

CIcone* CThumbnailVertical::FindElementWithoutVScroll(const int& x, const int&)
{
    const int w = GetIconeWidth();
    if (iconeList == nullptr || w < 1)
        return nullptr;
    const int p = x + scrollX;
    if (p < 0 || p > contentWidth)
        return nullptr;
    const int index = p / w;
    return index < iconeList->GetNbElement() ? iconeList->GetElement(index) : nullptr;
}

CIcone* CThumbnailVertical::FindElementWithVScroll(const int& x, const int& y)
{
    const int w = GetIconeWidth();
    const int h = GetIconeHeight();
    // A content narrower than one cell would make the column count below 0, so every row would map
    // onto the first.
    if (iconeList == nullptr || w < 1 || h < 1 || contentWidth < w)
        return nullptr;
    const int px = x + scrollX;
    const int py = y + scrollY;
    // A point right of the content must be refused here, since its column number would run on into
    // the next row.
    if (px < 0 || py < 0 || px >= contentWidth)
        return nullptr;
    // The content width holds whole cells, so dividing it gives the columns: 1200 / 300 = 4. With
    // cells 200 high, the point 650, 250 gives 2 + 1 * 4 = 6. Empty places in the last row fall to
    // the count test.
    const int index = px / w + (py / h) * (contentWidth / w);
    return index < iconeList->GetNbElement() ? iconeList->GetElement(index) : nullptr;
}

// ---- Groups ----

CThumbnailVerticalSeparator::CThumbnailVerticalSeparator(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme,
                                                         const bool& flag)
    : CThumbnailVertical(parent, id, theme, flag)
{
}

// Frees the vector but not the bars it points to.
CThumbnailVerticalSeparator::~CThumbnailVerticalSeparator() = default;

// The cells are placed here because the grouped rendering does not place them itself.
void CThumbnailVerticalSeparator::ResizeThumbnail()
{
    LayoutGroups();
    UpdateScroll();
}

// Both the placing of cells and the content size ask this method, so an override changes the two
// together.
int CThumbnailVerticalSeparator::GroupColumns(const int& windowWidth, const int& cellWidth) const
{
    return CeilColumns(windowWidth, cellWidth);
}

// Stacks the groups with a running y. With 4 columns, cells 200 high and a bar of height 30, a
// group of five puts four cells at y 30 and the fifth at 230; the next bar starts at 430.
void CThumbnailVerticalSeparator::LayoutGroups()
{
    const int w = GetIconeWidth();
    const int h = GetIconeHeight();
    if (iconeList == nullptr || w < 1 || h < 1)
        return;
    const int c = std::max(1, GroupColumns(GetWindowWidth(), w));
    int y = 0;
    for (Lumivex::Window::CInfosSeparationBar* bar : listSeparator)
    {
        bar->SetWidth(c * w);
        bar->SetWindowPos(0, y);
        y += bar->GetHeight();
        int x = 0;
        int inRow = 0;
        for (const int index : bar->listElement)
        {
            CIcone* cell = iconeList->GetElement(index);
            if (cell == nullptr)
                continue;
            cell->SetTheme(themeThumbnail.themeIcone);
            cell->SetPos(x, y);
            x += w;
            if (++inRow == c)
            {
                inRow = 0;
                x = 0;
                y += h;
            }
        }
        // A full last row has already moved y on; only a partly filled one still needs it.
        if (inRow != 0)
            y += h;
    }
}

void CThumbnailVerticalSeparator::GroupContentSize(const char* prefix)
{
    const int w = GetIconeWidth();
    const int h = GetIconeHeight();
    const int oldWidth = contentWidth;
    const int oldHeight = contentHeight;
    contentWidth = 0;
    contentHeight = 0;
    const int windowWidth = GetWindowWidth();
    if (w >= 1 && h >= 1)
    {
        for (Lumivex::Window::CInfosSeparationBar* bar : listSeparator)
        {
            const int n = static_cast<int>(bar->listElement.size());
            if (windowWidth < 1)
                break;
            const int c = std::max(1, GroupColumns(windowWidth, w));
            // The widest group sets the content width, while the heights of bars and rows add up:
            // a bar of 30 over five cells in 4 columns gives 30 + 2 * 200 = 430.
            contentWidth = std::max(contentWidth, std::min(n, c) * w);
            contentHeight += bar->GetHeight() + ((n + c - 1) / c) * h;
        }
    }
    LUMIVEX_TRACE("%s old %d %d\n", prefix, oldWidth, oldHeight);
    LUMIVEX_TRACE("%s new %d %d\n", prefix, contentWidth, contentHeight);
    scrollX = std::max(0, scrollX);
    scrollY = std::max(0, scrollY);
    ScaleAndPost(oldWidth, oldHeight);
    needsRefresh = true;
}

void CThumbnailVerticalSeparator::UpdateScrollWithVScroll()
{
    GroupContentSize("CThumbnailVerticalSeparator::UpdateScrollWithVScroll");
}

void CThumbnailVerticalSeparator::RenderGroups(wxDC* dc, const bool& stopAfterLastVisible)
{
    if (iconeList == nullptr || GetIconeWidth() < 1 || GetIconeHeight() < 1)
        return;
    for (Lumivex::Window::CInfosSeparationBar* bar : listSeparator)
    {
        bar->Render(dc, -scrollX, -scrollY);
        bool seenVisible = false;
        for (const int index : bar->listElement)
        {
            CIcone* cell = iconeList->GetElement(index);
            if (cell == nullptr)
                continue;
            const bool visible = IsVisible(cell);
            if (visible)
            {
                RefreshIcone(dc, cell, -scrollX, -scrollY);
                seenVisible = true;
            }
            // The break leaves only the loop of this group; the next bar is still drawn and its
            // cells are tested afresh.
            if (!visible && seenVisible && stopAfterLastVisible)
                break;
        }
    }
}

void CThumbnailVerticalSeparator::RenderIconeWithVScroll(wxDC* dc)
{
    RenderGroups(dc, true);
}
