/*
 * Builds the page-choosing dialog from the inside out: the dialog holds a body, and the body holds
 * a scrolled list of page cells and a toolbar. The list reads the pages while the dialog is being
 * constructed, because the dialog's size depends on how many there are. Toolbar clicks and keys
 * both become the same two command events, which the dialog handles by ending its modal loop or by
 * asking for a tick. Ticks live in the cells; the group bar keeps its own tick and copies it to
 * them when clicked. Cell positions are content coordinates, and the scroll offset is subtracted
 * only for painting.
 */
#include "viewer/SelectFileDlg.h"

#include "libPicture/FrameThumbnail.h"
#include "libPicture/LibPicture.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Trace.h"
#include "libThumbnail/Icone.h"
#include "libThumbnail/IconeList.h"
#include "libWindow/ScrollbarWnd.h"
#include "libThumbnail/ThumbnailData.h"
#include "libWindow/ToolbarButton.h"
#include "viewer/PageReadingProgress.h"
#include "platform/dialogs/CommonDialogs.h"
#include "resources/ResourceLibrary.h"
#include "theme/MainTheme.h"
#include "theme/MainThemeInit.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/sizer.h>

#include <cmath>
#include <cstdio>
#include <functional>

using Lumivex::Picture::CLibPicture;
using namespace Lumivex::Scanner;
using Lumivex::Window::CIcone;
using Lumivex::Window::CIconeList;

// ---- Group bar ----

CInfosSeparationBarExplorer::CInfosSeparationBarExplorer(const CThemeInfosSeparationBar& theme)
    : CInfosSeparationBar(theme), label(CResourceLibrary::GetTranslation("LBLSelectAll"))
{
}

// The point must be in window coordinates, as RenderIcone stores the box. Before the first paint
// the box is empty, so no point hits it and the tick stays as it is.
void CInfosSeparationBarExplorer::OnClick(const int& x, const int& y)
{
    if (x > checkBoxRect.x && x < checkBoxRect.x + checkBoxRect.width && y > checkBoxRect.y &&
        y < checkBoxRect.y + checkBoxRect.height)
        checked = !checked;
}

// Keeps both pictures between paints and loads one again only when the wanted size differs, as
// after a change of scale. The disabled look is applied once, right after loading; doing it on a
// kept picture would change it further with each paint. A picture that failed to load is tried
// again at the next paint.
void CInfosSeparationBarExplorer::MakeBoxPictures(int boxWidth, int boxHeight)
{
    if (!boxOn.IsOk() || boxOn.GetWidth() != boxWidth || boxOn.GetHeight() != boxHeight)
    {
        boxOn = CResourceLibrary::LoadSvgIcon("IDB_CHECKBOX_ON", boxWidth, boxHeight);
        if (boxOn.IsOk())
            boxOn = boxOn.ConvertToDisabled(255);
    }
    if (!boxOff.IsOk() || boxOff.GetWidth() != boxWidth || boxOff.GetHeight() != boxHeight)
    {
        boxOff = CResourceLibrary::LoadSvgIcon("IDB_CHECKBOX_OFF", boxWidth, boxHeight);
        if (boxOff.IsOk())
            boxOff = boxOff.ConvertToDisabled(255);
    }
}

// Paints the whole bar into a bitmap and copies it to the target in one step. Painting also has a
// lasting effect: it records where the box was drawn, which OnClick relies on, so the bar must be
// painted again after a scroll before clicks match.
void CInfosSeparationBarExplorer::RenderIcone(wxDC* dc, const int& x, const int& y)
{
    const int barHeight = GetHeight();
    if (dc == nullptr || width <= 0 || barHeight <= 0)
        return;
    const int boxWidth = CTheme::ScaleValue(themeSeparation.checkboxWidth);
    const int boxHeight = CTheme::ScaleValue(themeSeparation.checkboxHeight);
    wxBitmap bitmap(width, barHeight);
    if (!bitmap.IsOk())
        return;
    {
        wxMemoryDC memory(bitmap);
        CInfosSeparationBar::RenderIcone(&memory);
        if (boxWidth > 0 && boxHeight > 0)
        {
            MakeBoxPictures(boxWidth, boxHeight);
            const wxImage& box = checked ? boxOn : boxOff;
            // The box stands on the bar's lower edge: a bar 40 high with a box 16 high puts its
            // top at 24.
            const int boxY = barHeight - boxHeight;
            if (box.IsOk())
                memory.DrawBitmap(wxBitmap(box), 0, boxY, true);
            // The shift is part of the stored place. With the bar at 0, a shift of -30 and a box
            // top of 24, the box lies at -6, partly above the window.
            checkBoxRect = wxRect(xPos + x, yPos + y + boxY, boxWidth, boxHeight);
            const wxSize text = Lumivex::Window::CWindowMain::GetSizeTexte(&memory, label, themeSeparation.themeFont);
            Lumivex::Window::CWindowMain::DrawTexte(
                &memory, label, boxWidth + 5, boxY + (boxHeight - text.GetHeight()) / 2, themeSeparation.themeFont);
        }
        // The bitmap has to be released from the memory context before another context may draw
        // it.
        memory.SelectObject(wxNullBitmap);
    }
    dc->DrawBitmap(bitmap, xPos + x, yPos + y, false);
}

// ---- Validation toolbar ----

CValidationToolbar::CValidationToolbar(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme,
                                       const bool& vertical)
    : CToolbarWindow(parent, id, theme, vertical), parentWindow(parent)
{
    auto* ok = new Lumivex::Window::CToolbarButton(themeToolbar.themeButton);
    ok->SetButtonResourceId("IDB_OK");
    // Commands 1 and 2 are the numbers EventManager turns into the OK and Cancel events; a button
    // with another number would do nothing there.
    ok->SetCommandId(1);
    ok->SetLibelleTooltip(CResourceLibrary::GetTranslation("IDS_LBLOK"));
    items.push_back(ok);
    auto* cancel = new Lumivex::Window::CToolbarButton(themeToolbar.themeButton);
    cancel->SetButtonResourceId("IDB_CANCEL");
    cancel->SetCommandId(2);
    cancel->SetLibelleTooltip(CResourceLibrary::GetTranslation("IDS_LBLCANCEL"));
    items.push_back(cancel);
    // Comes after both buttons are in items, since it measures what it finds there.
    FitButtonsToLabels();
}

// Works out the sizes in screen pixels and divides them by the screen ratio before SetSize. At
// ratio 1.5, a label 70 wide with a margin of 6 needs 70 + 12 + 8 = 90 pixels, which is set as 60
// unless the button is already wider. Rounding up keeps a fraction from cutting the label.
void CValidationToolbar::FitButtonsToLabels()
{
    wxClientDC dc(this);
    // The lower limit keeps the divisions below from dividing by zero.
    const float scale = std::max(0.1f, CTheme::GetScreenRatio());
    const int margin = CTheme::ScaleValue(themeToolbar.themeButton.margeIcone);
    for (Lumivex::Window::CToolbarElement* item : items)
    {
        auto* button = dynamic_cast<Lumivex::Window::CToolbarButton*>(item);
        if (button == nullptr)
            continue;
        const wxSize text =
            Lumivex::Window::CWindowMain::GetSizeTexte(&dc, button->GetLibelle(), themeToolbar.themeButton.themeFont);
        // The label takes the lowest quarter of the button, under the icon.
        const int width = std::max(button->GetWidth(), text.GetWidth() + 2 * margin + 8);
        // Four times the label's height makes its quarter high enough: a label 14 high needs 4 *
        // 16 = 64 pixels.
        const int height = std::max(button->GetHeight(), 4 * (text.GetHeight() + 2));
        button->SetSize(static_cast<int>(std::ceil(width / scale)), static_cast<int>(std::ceil(height / scale)));
    }
}

int CValidationToolbar::GetPreferredHeight()
{
    return std::max(CToolbarWindow::GetHeight(), GetNeededHeight() + 4);
}

void CValidationToolbar::EventManager(const int& id)
{
    if (parentWindow == nullptr || (id != 1 && id != 2))
        return;
    wxCommandEvent event(id == 1 ? wxEVENT_SELECTIONOK : wxEVENT_SELECTIONCANCEL);
    // The event is queued, so the dialog acts on it after the toolbar has finished with the click.
    // As a command event it climbs from the parent to the dialog, which is connected to it.
    parentWindow->GetEventHandler()->AddPendingEvent(event);
}

// ---- Page list ----

CThumbnailFileSelection::CThumbnailFileSelection(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme,
                                                 const bool& flag)
    : CThumbnailVertical(parent, id, theme, flag)
{
}

// The bars and pages are held as plain pointers owned by this list, and Init frees them in the
// same way before it refills the vectors.
CThumbnailFileSelection::~CThumbnailFileSelection()
{
    for (CInfosSeparationBarExplorer* bar : bars)
        delete bar;
    for (CFrameThumbnail* page : pages)
        delete page;
}

CIcone* CThumbnailFileSelection::GetCell(const int& index)
{
    return iconeList != nullptr ? iconeList->GetElement(index) : nullptr;
}

// Replaces the whole content: reads the pages of file, makes one unticked cell for each page read,
// and swaps the new cell list in. shownName is only for the progress display; when empty, the
// file's own name is used. A file without countable pages leaves an empty list and no bar.
void CThumbnailFileSelection::Init(const wxString& file, const int& groupFlag, const wxString& shownName)
{
    filename = file;
    for (CFrameThumbnail* page : pages)
        delete page;
    pages.clear();
    CLibPicture libPicture;
    // A document whose pages cannot be counted offers none: the picture
    // library would still hand back its placeholder as one page. A long
    // document shows its progress over the window that asked for the dialog.
    if (libPicture.GetPageCount(file) > 0)
    {
        // The dialog is still being constructed at this point, so the progress belongs to the
        // window behind it.
        wxWindow* dialog = wxGetTopLevelParent(this);
        Lumivex::Control::CPageReadingProgress progress(dialog != nullptr ? dialog->GetParent() : nullptr,
                                                        shownName.empty() ? file : shownName);
        // The progress object cannot be copied, so it is passed by reference. It ends with this
        // block, which also restores the status bar before the cells are made.
        libPicture.LoadAllFrames(file, pages, false, true, std::ref(progress), true);
    }
    const int count = static_cast<int>(pages.size());

    auto* list = new CIconeList();
    for (CInfosSeparationBarExplorer* bar : bars)
        delete bar;
    bars.clear();
    CInfosSeparationBarExplorer* bar = nullptr;
    // The grid's layout, painting and scroll size all walk the bars, so a cell in the grid is
    // placed and drawn only through a bar that lists it. A single row needs none, as its cells get
    // their positions in the loop below.
    if (count > 0 && !singleRow && groupFlag == 0)
    {
        bar = new CInfosSeparationBarExplorer(themeThumbnail.themeInfosSeparationBar);
        bar->SetTitle(CResourceLibrary::GetTranslation("LBLSELECTPAGE"));
        bar->SetWidth(GetWindowWidth());
    }
    const int w = GetIconeWidth();
    for (int i = 0; i < count; ++i)
    {
        auto* data = new CThumbnailDataStorage(file);
        data->SetNumPhotoId(i);
        data->SetNumElement(i);
        data->SetTypeElement(8);
        data->SetTimePosition(pages[i]->index);
        data->SetKeyString(wxString::Format("Page : %d/%d", i + 1, count));
        // The compact picture is preferred, then the full image; a page with neither shows the
        // cancel picture, so its cell is still there to tick.
        if (pages[i]->compact.IsOk())
            data->SetCompactPicture(pages[i]->compact);
        else
        {
            wxImage picture = pages[i]->image;
            if (!picture.IsOk())
                picture.LoadFile(GetPhotoCancelPath(), wxBITMAP_TYPE_ANY);
            data->SetBitmap(picture);
        }
        auto* cell = new CIcone();
        cell->SetData(data, true);
        cell->SetTheme(themeThumbnail.themeIcone);
        // The page's own index: a page that could not be read has no cell,
        // and the pages after it must still answer their own numbers.
        cell->numElement = pages[i]->index;
        cell->showCheckBox = true;
        cell->SetChecked(false);
        if (singleRow)
            cell->SetPos(i * w, 0);
        list->AddElement(cell);
        // The bar stores positions in the cell list, not page numbers. If page 2 of pages 0 to 3
        // could not be read, the positions are 0, 1, 2 while the cells answer 0, 1, 3.
        if (bar != nullptr)
            bar->listElement.push_back(i);
    }
    if (bar != nullptr)
        bars.push_back(bar);

    CIconeList* old = nullptr;
    {
        // The list and its element count change together under the lock, so code that takes the
        // lock sees either the old pair or the new one. The new list is complete by then, and the
        // old one is erased after the lock is released.
        std::lock_guard<std::mutex> lock(lockIconeList);
        old = iconeList;
        iconeList = list;
        nbElementInIconeList = count;
    }
    EraseThumbnailList(old);
    // These numbers and offsets referred to the old cells and would point at the wrong ones in the
    // new list.
    hoveredId = -1;
    selectedId = -1;
    scrollX = 0;
    scrollY = 0;
    ResizeThumbnail();
    needsRefresh = true;
}

// Stacks each bar and its rows of cells from the top down, in content coordinates. With a bar 30
// high, cells of 100 by 120 and three columns, five pages give a first row at y 30, a second at y
// 150 and an end at 270.
void CThumbnailFileSelection::LayoutGroups()
{
    const int w = GetIconeWidth();
    const int h = GetIconeHeight();
    if (iconeList == nullptr || w < 1 || h < 1)
        return;
    const int c = std::max(1, Lumivex::Control::CeilColumns(GetWindowWidth(), w));
    int y = 0;
    for (CInfosSeparationBarExplorer* bar : bars)
    {
        bar->SetWidth(c * w);
        bar->SetWindowPos(0, y);
        y += bar->GetHeight();
        int x = 0;
        int inRow = 0;
        for (const int index : bar->listElement)
        {
            if (CIcone* cell = iconeList->GetElement(index))
            {
                cell->SetTheme(themeThumbnail.themeIcone);
                cell->SetPos(x, y);
            }
            // The place moves on even when the list has no cell for the index, so the following
            // cells keep their columns.
            x += w;
            if (++inRow == c)
            {
                inRow = 0;
                x = 0;
                y += h;
            }
        }
        // A last row that is not full has not been added to y yet; a full one was added in the
        // loop, and adding it again would leave an empty row.
        if (inRow != 0)
            y += h;
    }
}

void CThumbnailFileSelection::ResizeThumbnail()
{
    if (singleRow)
    {
        UpdateScroll();
        return;
    }
    LayoutGroups();
    UpdateScroll();
}

// Computes the size of the scrolled content without moving a cell, and must agree with
// LayoutGroups. Five pages in three columns, cells 120 high and a bar of 30 give 30 + 2 * 120 =
// 270, the y at which the layout ends. The previous size is saved first because ScaleAndPost takes
// it along with the new one in the members.
void CThumbnailFileSelection::UpdateScrollWithVScroll()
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
        for (CInfosSeparationBarExplorer* bar : bars)
        {
            const int n = static_cast<int>(bar->listElement.size());
            int c = windowWidth / w;
            if (c == 0 && windowWidth > 0)
                c = 1;
            // A window without width has no columns, so the content size stays zero.
            if (c < 1)
                break;
            c = Lumivex::Control::CeilColumns(windowWidth, w);
            // Fewer pages than columns make the content only as wide as the pages: two pages in
            // three columns count two cells.
            contentWidth = std::max(contentWidth, std::min(n, c) * w);
            contentHeight += bar->GetHeight() + ((n + c - 1) / c) * h;
        }
    }
    LUMIVEX_TRACE("CThumbnailFileSelection::UpdateScrollWithVScroll old %d %d\n", oldWidth, oldHeight);
    LUMIVEX_TRACE("CThumbnailFileSelection::UpdateScrollWithVScroll new %d %d\n", contentWidth, contentHeight);
    ScaleAndPost(oldWidth, oldHeight);
    needsRefresh = true;
}

void CThumbnailFileSelection::RenderIconeWithVScroll(wxDC* dc)
{
    if (iconeList == nullptr || GetIconeWidth() < 1 || GetIconeHeight() < 1)
        return;
    // The layout is repeated at each paint, so a changed width, cell size or theme takes effect
    // without a separate call.
    LayoutGroups();
    for (CInfosSeparationBarExplorer* bar : bars)
    {
        // The negative offsets move content coordinates to window coordinates, and with them the
        // bar stores the clickable place of its box.
        bar->RenderIcone(dc, -scrollX, -scrollY);
        for (const int index : bar->listElement)
        {
            CIcone* cell = iconeList->GetElement(index);
            if (cell != nullptr && IsVisible(cell))
                RefreshIcone(dc, cell, -scrollX, -scrollY);
        }
    }
}

CIcone* CThumbnailFileSelection::FindElement(const int& x, const int& y)
{
    if (singleRow)
        return FindElementWithoutVScroll(x, y);
    return FindCellContaining(x, y);
}

// Compares the point with the cell positions as it comes and adds no scroll offset. The edges do
// not count: a cell from x 100 with width 100 answers for 101 to 199, so a point on the line
// between two cells finds neither.
CIcone* CThumbnailFileSelection::FindElementWithVScroll(const int& x, const int& y)
{
    if (iconeList == nullptr)
        return nullptr;
    for (int i = 0; i < iconeList->GetNbElement(); ++i)
    {
        CIcone* cell = iconeList->GetElement(i);
        if (cell == nullptr)
            continue;
        const wxRect r = cell->GetPos();
        if (r.width > 0 && r.height > 0 && x > r.x && x < r.x + r.width && y > r.y && y < r.y + r.height)
            return cell;
    }
    return nullptr;
}

// Two coordinate systems meet here. The bar's rectangle comes from LayoutGroups in content
// coordinates, so the scroll offset is added to find the bar; its box was stored in window
// coordinates, so OnClick gets the point unchanged. The bar's tick is then copied to the cells it
// lists.
void CThumbnailFileSelection::OnClickOutsideIcone(wxDC*, const int& x, const int& y)
{
    const int px = x + scrollX;
    const int py = y + scrollY;
    for (CInfosSeparationBarExplorer* bar : bars)
    {
        const wxRect r = bar->GetWindowRect();
        if (!(px > r.x && px < r.x + r.width && py > r.y && py < r.y + r.height))
            continue;
        bar->OnClick(x, y);
        for (const int index : bar->listElement)
            if (CIcone* cell = iconeList != nullptr ? iconeList->GetElement(index) : nullptr)
                cell->SetChecked(bar->IsChecked());
        needsRefresh = true;
        Refresh();
        break;
    }
}

void CThumbnailFileSelection::TickAll(bool ticked)
{
    for (CInfosSeparationBarExplorer* bar : bars)
        bar->SetChecked(ticked);
    if (iconeList != nullptr)
        for (int i = 0; i < iconeList->GetNbElement(); ++i)
            if (CIcone* cell = iconeList->GetElement(i))
                cell->SetChecked(ticked);
    needsRefresh = true;
    Refresh();
}

// Compares the number of ticked cells with the number of cells, so an empty list counts as all
// ticked.
bool CThumbnailFileSelection::AllTicked()
{
    return iconeList != nullptr && static_cast<int>(GetSelectItem().size()) == iconeList->GetNbElement();
}

std::vector<int> CThumbnailFileSelection::GetSelectItem()
{
    std::vector<int> selected;
    if (iconeList == nullptr)
        return selected;
    for (int i = 0; i < iconeList->GetNbElement(); ++i)
    {
        CIcone* cell = iconeList->GetElement(i);
        // Gives the page's own index rather than the position in the list, so unread pages before
        // it do not shift the answer.
        if (cell != nullptr && cell->IsChecked())
            selected.push_back(cell->numElement);
    }
    return selected;
}

// ---- Body ----

CThumbnailSelection::CThumbnailSelection(wxWindow* parent, wxWindowID id, const wxString& file,
                                         const wxString& shownName)
    : CWindowMain("ThumbnailSelection", parent, id)
{
    Lumivex::Viewer::CMainTheme* theme = Lumivex::Viewer::CMainThemeInit::GetInstance();
    // Without a theme no child is made; the methods below therefore test the pointers before using
    // them.
    if (theme == nullptr)
        return;
    CThemeThumbnail thumbnailTheme;
    theme->GetThumbnailTheme(&thumbnailTheme);
    CThemeToolbar toolbarTheme;
    theme->GetFiltreToolbarTheme(&toolbarTheme);

    list = new CThumbnailFileSelection(this, 54, thumbnailTheme, false);
    scrollWindow = new Lumivex::Window::CScrollbarWnd(this, list, wxID_ANY, "ScrollBar");
    toolbar = new CValidationToolbar(this, wxID_ANY, toolbarTheme, false);

    scrollWindow->Show(true);
    scrollWindow->ShowVerticalScroll();
    // Must come before Init, which reads this setting to decide whether the pages get a group bar.
    list->SetSingleRow(false);
    list->Init(file, 0, shownName);
    list->SetCheckboxVisible(true);
    toolbar->Show(true);
}

CThumbnailSelection::~CThumbnailSelection() = default;

wxSize CThumbnailSelection::GetSizeForCells(int columns, int rows) const
{
    if (list == nullptr || scrollWindow == nullptr || toolbar == nullptr)
        return wxSize(500, 400);
    const int barHeight = CTheme::ScaleValue(list->GetTheme().themeInfosSeparationBar.height);
    const int pages = list->GetPageCount();
    // Rounds the rows needed up. In four columns, 12 pages need (12 + 3) / 4 = 3 rows and fit
    // three, while 13 need 4, which adds the width of the scroll bar.
    const bool moreRows = columns > 0 && (pages + columns - 1) / columns > rows;
    // Exactly `columns` cells wide: a part of a further column would make
    // the grid scroll sideways.
    const int width = columns * list->GetIconeWidth() + (moreRows ? scrollWindow->GetVScrollbarWidth() : 0);
    const int height = barHeight + rows * list->GetIconeHeight() + toolbar->GetPreferredHeight();
    return wxSize(width, height);
}

void CThumbnailSelection::OnSize(wxSizeEvent& event)
{
    CWindowMain::OnSize(event);
    const wxSize size = event.GetSize();
    if (scrollWindow == nullptr || toolbar == nullptr)
        return;
    // The toolbar keeps its full height at the bottom and the page list takes what remains.
    const int h = toolbar->GetPreferredHeight();
    scrollWindow->SetSize(0, 0, size.GetWidth(), size.GetHeight() - h);
    if (toolbar->IsShown())
        toolbar->SetSize(0, size.GetHeight() - h, size.GetWidth(), h);
}

std::vector<int> CThumbnailSelection::GetSelectItem()
{
    return list != nullptr ? list->GetSelectItem() : std::vector<int>();
}

// ---- Dialog ----

CSelectFileDlg::CSelectFileDlg(wxWindow* parent, wxWindowID id, const wxString& file, const wxString& title,
                               const wxPoint& position, const wxSize& size, long style, const wxString& shownName)
    : wxDialog(parent, id, title, position, size, style), filename(file)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Reads the pages before returning, so the count used for the size below is final.
    body = new Lumivex::Scanner::CThumbnailSelection(this, 55, file, shownName);
    sizer->Add(body, 1, wxEXPAND);
    SetSizer(sizer);
    // Up to four cells a row and three rows when the screen has room for
    // them; never so small that a cell or the buttons are cut.
    const wxRect screen =
        wxDisplay(static_cast<unsigned>(
                      std::max(0, wxDisplay::GetFromWindow(parent != nullptr ? parent : static_cast<wxWindow*>(this)))))
            .GetClientArea();
    const int pages = body->GetList() != nullptr ? body->GetList()->GetPageCount() : 0;
    // One page gives 2 columns and 1 row, five give 4 and (5 + 3) / 4 = 2, and thirty give 4 and
    // 3, with the rest reached by scrolling.
    const int columns = std::max(2, std::min(4, pages));
    const int rows = std::max(1, std::min(3, (pages + columns - 1) / columns));
    const wxSize wanted = body->GetSizeForCells(columns, rows);
    const wxSize least = body->GetSizeForCells(2, 1);
    // Nine tenths of the screen limit both sizes; a minimum above that would force the dialog past
    // the screen.
    const wxSize room(screen.GetWidth() * 9 / 10, screen.GetHeight() * 9 / 10);
    SetMinClientSize(
        wxSize(std::min(least.GetWidth(), room.GetWidth()), std::min(least.GetHeight(), room.GetHeight())));
    SetClientSize(std::min(wanted.GetWidth(), room.GetWidth()), std::min(wanted.GetHeight(), room.GetHeight()));
    // Centring uses the dialog's size, so it follows SetClientSize.
    if (position == wxDefaultPosition)
        CentreOnParent();
    Layout();
    Connect(wxID_ANY, wxEVENT_SELECTIONOK, wxCommandEventHandler(CSelectFileDlg::OnSelectionOk));
    Connect(wxID_ANY, wxEVENT_SELECTIONCANCEL, wxCommandEventHandler(CSelectFileDlg::OnSelectionCancel));
    // The buttons are drawn, not controls: the keys reach them here, before
    // whichever window has the focus.
    Bind(wxEVT_CHAR_HOOK, &CSelectFileDlg::OnKey, this);
}

CSelectFileDlg::~CSelectFileDlg() = default;

void CSelectFileDlg::TickAll(bool ticked)
{
    if (body != nullptr && body->GetList() != nullptr)
        body->GetList()->TickAll(ticked);
}

// Return, Escape and the Alt keys post the toolbar's events, so a key passes the same test for
// ticked pages as a click. Modifiers must match exactly: Ctrl+Shift+A is not Ctrl+A. Keys not used
// here are skipped, which lets them go on to the focused window.
void CSelectFileDlg::OnKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    auto post = [this](int type) {
        wxCommandEvent command(type);
        GetEventHandler()->AddPendingEvent(command);
    };
    if (modifiers == wxMOD_NONE && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER))
        post(wxEVENT_SELECTIONOK);
    else if (modifiers == wxMOD_NONE && key == WXK_ESCAPE)
        post(wxEVENT_SELECTIONCANCEL);
    else if (modifiers == wxMOD_ALT && (key == 'O' || key == 'o'))
        post(wxEVENT_SELECTIONOK);
    else if (modifiers == wxMOD_ALT && (key == 'C' || key == 'c'))
        post(wxEVENT_SELECTIONCANCEL);
    else if (modifiers == wxMOD_NONE && key == WXK_SPACE && body != nullptr && body->GetList() != nullptr)
        TickAll(!body->GetList()->AllTicked());
    else if (modifiers == wxMOD_CONTROL && (key == 'A' || key == 'a'))
        TickAll(true);
    else
        event.Skip();
}

void CSelectFileDlg::OnSelectionOk(wxCommandEvent&)
{
    // A document with pages and none of them ticked: OK would do nothing.
    if (GetEntryCount() > 0 && GetSelectItem().empty())
    {
        Lumivex::Platform::ShowMessage("No page was chosen: tick the pages you want, or choose Cancel.", GetTitle(),
                                       wxOK | wxICON_INFORMATION | wxCENTRE, this);
        return;
    }
    EndModal(wxEVENT_SELECTIONOK);
}

void CSelectFileDlg::OnSelectionCancel(wxCommandEvent&)
{
    EndModal(wxEVENT_SELECTIONCANCEL);
}

std::vector<int> CSelectFileDlg::GetSelectItem()
{
    return body != nullptr ? body->GetSelectItem() : std::vector<int>();
}

int CSelectFileDlg::GetEntryCount() const
{
    return body != nullptr && body->GetList() != nullptr ? body->GetList()->GetPageCount() : 0;
}

// entry is a position in the list, not a page index. The range test also covers a missing body or
// list, as the count is then 0 and no entry passes.
void CSelectFileDlg::SetEntryTicked(int entry, bool ticked)
{
    if (entry < 0 || entry >= GetEntryCount())
        return;
    if (Lumivex::Window::CIcone* cell = body->GetList()->GetCell(entry))
        cell->SetChecked(ticked);
}

// Runs the OK handler before returning, unlike the keys and buttons, which queue the event. With
// pages but no tick, it shows the message and the dialog stays open.
void CSelectFileDlg::ConfirmTicks()
{
    wxCommandEvent ok(wxEVENT_SELECTIONOK);
    GetEventHandler()->ProcessEvent(ok);
}
