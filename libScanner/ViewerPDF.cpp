/*
 * Shows a document page by page, with a strip of page thumbnails, a page view, a side panel and a
 * filter toolbar. Opening a file counts its pages, draws the first one, then reads the thumbnails
 * and hands them to the strip. A click in the strip posts an event that comes back to the viewer,
 * and page changes from there or from the navigation methods meet in LoadAnimationBitmap. The file
 * and page last shown are remembered there, so a repeated request costs nothing. Edited pages are
 * written back into the document by PutPageState, which also renews the strip's thumbnail.
 */
#include "libScanner/ViewerPDF.h"

#include "libPicture/FrameThumbnail.h"
#include "libPicture/LibPicture.h"
#include "libScanner/OcrWnd.h"
#include "libScanner/PanelInfosWnd.h"
#include "libScanner/ScannerEvents.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/Trace.h"
#include "libThumbnail/Icone.h"
#include "libThumbnail/IconeList.h"
#include "libWindow/ScrollbarWnd.h"
#include "libThumbnail/ThumbnailData.h"
#include "libWindow/WindowManager.h"
#include "platform/dialogs/CommonDialogs.h"
#include "resources/ResourceLibrary.h"
#include "theme/MainThemeInit.h"
#include "theme/Theme.h"
#include "viewer/BitmapToolbar.h"
#include "viewer/BitmapWndViewer.h"
#include "viewer/EditHistory.h"
#include "viewer/PageReadingProgress.h"
#include "viewer/ShowElement.h"

#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace Lumivex::Scanner;
using Lumivex::Picture::CLibPicture;
using Lumivex::Window::CIcone;
using Lumivex::Window::CIconeList;
using Lumivex::Window::CWindowManager;

// ---- Page strip ----

CThumbnailMultiPage::CThumbnailMultiPage(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme,
                                         const bool& flag)
    : CThumbnailHorizontal(parent, id, theme, flag), notifyWindow(parent)
{
}

int CThumbnailMultiPage::GetPreferredHeight()
{
    return GetIconeHeight();
}

// The scroll position goes back to the start before the list is exchanged, so a new document does
// not open at the old one's offset.
void CThumbnailMultiPage::Init(const wxString& file, std::vector<CFrameThumbnail*>& pageList)
{
    scrollX = 0;
    scrollY = 0;
    PostScrollPosition();
    SetListeFile(file, pageList);
    Refresh();
}

// Builds the new cells aside and then exchanges the lists. It consumes pageList: the entries are
// deleted and the vector is cleared, so the caller must not use those pointers afterwards.
void CThumbnailMultiPage::SetListeFile(const wxString& file, std::vector<CFrameThumbnail*>& pageList)
{
    const int count = static_cast<int>(pageList.size());
    auto* list = new CIconeList();
    const int width = GetIconeWidth();
    int x = 0;
    for (int i = 0; i < count; ++i)
    {
        CFrameThumbnail* page = pageList[i];
        auto* data = new CThumbnailDataStorage(file);
        // The photo id is the position in the strip, while the time position set below holds the
        // page number that the lookups search for.
        data->SetNumPhotoId(i);
        data->SetNumElement(i);
        data->SetTypeElement(8);
        // The share of the document before this page: the third of four pages has i = 2 and gets
        // 50.
        data->SetPercent(static_cast<int>(static_cast<double>(i) / count * 100.0));
        data->SetKeyString(wxString::Format("Page : %d/%d", i + 1, count));
        data->SetTimePosition(page->index);
        if (page->compact.IsOk())
            data->SetCompactPicture(page->compact);
        else
        {
            // wxImage shares its pixels by reference count, so the picture outlives the page
            // deleted below. A page without a usable picture gets a placeholder read from disk.
            wxImage picture = page->image;
            if (!picture.IsOk())
                picture.LoadFile(GetPhotoCancelPath(), wxBITMAP_TYPE_ANY);
            data->SetBitmap(picture);
        }

        auto* cell = new CIcone();
        cell->numElement = i;
        cell->SetData(data, true);
        cell->SetTheme(themeThumbnail.themeIcone);
        cell->SetPos(x, 0);
        x += width;
        // The first cell starts selected, in step with activeIndex = 0 set further down.
        if (i == 0)
        {
            cell->SetSelected(true);
            selectedId = 0;
        }
        list->AddElement(cell);
        delete page;
    }
    pageList.clear();

    // Stays false until the new list is in place and UpdateScroll has run.
    listReady = false;
    CIconeList* old = nullptr;
    {
        // The lock covers just the exchange of the pointer and the count; the old list is erased
        // after it is released, when iconeList no longer leads to it.
        std::lock_guard<std::mutex> lock(lockIconeList);
        old = iconeList;
        iconeList = list;
        nbElementInIconeList = count;
    }
    EraseThumbnailList(old);
    // An empty document leaves no selection: selectedId and activeIndex both become -1.
    if (count == 0)
        selectedId = -1;
    activeIndex = count > 0 ? 0 : -1;
    hoveredId = -1;
    UpdateScroll();
    listReady = true;
    needsRefresh = true;
    Refresh();
}

// Turns a page number into a position in the strip. A page that is not found gives the last cell,
// and a missing or empty list gives -1. It takes lockIconeList, a plain mutex, so the caller must
// not hold that lock already.
int CThumbnailMultiPage::GetPageIndex(const int& page)
{
    std::lock_guard<std::mutex> lock(lockIconeList);
    if (iconeList == nullptr)
        return -1;
    const int count = iconeList->GetNbElement();
    for (int i = 0; i < count; ++i)
    {
        CIcone* cell = iconeList->GetElement(i);
        if (cell != nullptr && cell->GetData() != nullptr && cell->GetData()->GetTimePosition() == page)
            return i;
    }
    return count - 1;
}

// Puts a new thumbnail on the cell of one page after an edit, without rebuilding the strip. The
// lock is held through search and change so that the list cannot be exchanged in between.
void CThumbnailMultiPage::ReplacePagePicture(const int& page, const wxImage& picture)
{
    // An invalid picture has no size to divide by below, so the old thumbnail stays.
    if (!picture.IsOk())
        return;
    {
        std::lock_guard<std::mutex> lock(lockIconeList);
        if (iconeList == nullptr)
            return;
        for (int i = 0; i < iconeList->GetNbElement(); ++i)
        {
            CIcone* cell = iconeList->GetElement(i);
            CThumbnailData* data = cell != nullptr ? cell->GetData() : nullptr;
            if (data == nullptr || data->GetTimePosition() != page)
                continue;
            // As large as the page thumbnail it replaces (the cell's box
            // otherwise), in the page's proportions.
            const wxImage old = data->GetwxImage();
            const int boxWidth = old.IsOk() ? old.GetWidth() : GetIconeWidth();
            const int boxHeight = old.IsOk() ? old.GetHeight() : GetIconeHeight();
            // The smaller of the two ratios makes the whole page fit: a 2000 x 2000 picture in a
            // 100 x 150 box gets min(0.05, 0.075) = 0.05 and becomes 100 x 100.
            const double ratio = std::min(static_cast<double>(boxWidth) / picture.GetWidth(),
                                          static_cast<double>(boxHeight) / picture.GetHeight());
            // At least one pixel each way, since a very long, thin page could otherwise be cut to
            // 0, a size wxImage cannot scale to.
            const int width = std::max(1, static_cast<int>(picture.GetWidth() * ratio));
            const int height = std::max(1, static_cast<int>(picture.GetHeight() * ratio));
            data->SetBitmap(picture.Scale(width, height, wxIMAGE_QUALITY_HIGH));
            // The cell is told separately, because the new bitmap was set on its data object and
            // not on the cell.
            cell->PictureChanged();
            break;
        }
    }
    needsRefresh = true;
    Refresh();
}

// Marks the cell at once but leaves the loading to the viewer through a pending event, which
// therefore runs after this click has been handled.
void CThumbnailMultiPage::OnPictureClick(CThumbnailData* data)
{
    int page = 0;
    if (notifyWindow != nullptr && data != nullptr)
    {
        page = data->GetTimePosition();
        // AddPendingEvent stores a copy, so a local event is enough. As a command event it climbs
        // the parent windows until a handler takes it, which is how it reaches the viewer.
        wxCommandEvent event(wxEVENT_SHOWPAGE);
        event.SetExtraLong(page);
        notifyWindow->GetEventHandler()->AddPendingEvent(event);
    }
    SetActifItem(page);
}

// Moves the selection to a page's cell and scrolls the strip to it. It sends no page event, so
// callers that want the page shown must load it themselves.
void CThumbnailMultiPage::SetActifItem(const int& page)
{
    if (iconeList == nullptr || iconeList->GetNbElement() == 0)
        return;
    const int index = GetPageIndex(page);
    // Already the active cell: returning here also keeps the strip from being scrolled again.
    if (index == activeIndex)
        return;
    CIcone* cell = iconeList->GetElement(index);
    if (cell == nullptr)
        return;
    // The old selection is found by its position; when that gives no cell, the stored photo id is
    // tried instead.
    if (CIcone* previous = activeIndex >= 0 ? iconeList->GetElement(activeIndex) : nullptr)
        previous->SetSelected(false);
    else if (CIcone* selected = FindElementByPhotoId(selectedId))
        selected->SetSelected(false);
    cell->SetSelected(true);
    if (!noCentre)
    {
        const wxRect pos = cell->GetPos();
        // Brings the cell's left edge to the middle of the window: position 900 with scroll 300
        // and a window 800 wide gives 900 + 300 - 400 = 800. Cells near the start would give a
        // negative value, which becomes 0.
        const int x = std::max(0, pos.x + scrollX - GetWindowWidth() / 2);
        const int y = std::max(0, pos.y + scrollY - GetWindowHeight() / 2);
        scrollX = x;
        scrollY = y;
        PostToParent(wxEVENT_SETPOSITION, {x, y});
    }
    if (cell->GetData() != nullptr)
        selectedId = cell->GetData()->GetNumPhotoId();
    activeIndex = index;
    needsRefresh = true;
    Refresh();
}

// ---- Viewer ----

CViewerPDF::CViewerPDF(wxWindow* parent, CScannerFrame* frameWindow, wxWindowID id)
    : CWindowMain("PDFWindow", parent, id), frame(frameWindow)
{
    // Without a theme no child window is made and no event is connected, so the other methods must
    // test the child pointers before using them.
    Lumivex::Viewer::CMainTheme* theme = Lumivex::Viewer::CMainThemeInit::GetInstance();
    if (theme == nullptr)
        return;

    CThemeSplitter splitter;
    theme->GetSplitterTheme(&splitter);
    // Made first because the strip, its scroll bar, the side panel and the page view take it as
    // their parent.
    windowManager = new CWindowManager(this, wxID_ANY, splitter);

    CThemeThumbnail thumbnailTheme;
    theme->GetThumbnailTheme(&thumbnailTheme);
    pageStrip = new CThumbnailMultiPage(windowManager, wxID_ANY, thumbnailTheme, true);
    scrollStrip = new Lumivex::Window::CScrollbarWnd(windowManager, pageStrip, wxID_ANY, "ScrollBar");
    scrollStrip->HideVerticalScroll();
    scrollStrip->SetLineSize(200);
    scrollStrip->SetPageSize(200);
    CThemePane pane;
    theme->GetPaneTheme(&pane);
    // Room for one row of thumbnails plus two title bar heights, each scaled before adding: 100
    // and 20 at scale 1 give 100 + 2 * 20 = 140.
    const int stripHeight =
        CTheme::ScaleValue(thumbnailTheme.themeIcone.height) + 2 * CTheme::ScaleValue(pane.themeTitleBar.height);
    windowManager->AddPanel(scrollStrip, Lumivex::Window::Pos_Top, true, stripHeight, wxRect(), "Image List",
                            "ThumbnailImageList", true, kPageStripPaneId, true, false);

    sidePanel = new CPanelInfosWnd(windowManager, kSidePanelId);
    windowManager->AddPanel(sidePanel, Lumivex::Window::Pos_Right, false, 0, wxRect(),
                            CResourceLibrary::GetTranslation("LBLINFORMATIONS"), "PictureInfosPanel", true,
                            kSidePanelPaneId, false, true);

    CThemeToolbar filterTheme;
    theme->GetFiltreToolbarTheme(&filterTheme);
    filterToolbar = new Lumivex::Control::CFiltreToolbar(this, wxID_ANY, filterTheme, false);
    windowManager->AddWindow(filterToolbar, Lumivex::Window::Pos_Bottom, true, filterToolbar->GetHeight(), wxRect(), -1,
                             false, false);

    showElement = new Lumivex::Control::CShowElement(windowManager, kShowElementId, kCanvasId, kPictureNotifyId, this,
                                                     theme, false);
    windowManager->AddWindow(showElement, Lumivex::Window::Pos_Central, false, 0, wxRect(), kPictureNotifyId, false,
                             false);
    // Done once the page view exists, since the panel's tabs work on that view through this
    // object.
    sidePanel->SetPages(this);

    Connect(wxEVENT_SHOWPAGE, wxCommandEventHandler(CViewerPDF::OnSelectPage));
    Connect(Lumivex::Control::wxEVENT_FILTEROK, wxCommandEventHandler(CViewerPDF::OnFilterOk));
    Connect(Lumivex::Control::wxEVENT_FILTERCANCEL, wxCommandEventHandler(CViewerPDF::OnFilterCancel));
    Connect(wxEVENT_SHOWFILTERPANE, wxCommandEventHandler(CViewerPDF::OnShowFilter));
}

CViewerPDF::~CViewerPDF()
{
    for (CFrameThumbnail* page : pages)
        delete page;
    pages.clear();
    // The side panel's tabs let go of the page view before either goes.
    if (sidePanel != nullptr)
        sidePanel->SetPages(nullptr);
    // Its child windows go with it, the side panel and page view among them, so the panel has to
    // be detached before this line.
    delete windowManager;
}

// Empties the strip and the page view when a file has no page to show. With pageCount at 0, page
// requests fail the range test in LoadAnimationBitmap.
void CViewerPDF::ClearDocument()
{
    pageCount = 0;
    currentPage = 0;
    std::vector<CFrameThumbnail*> none;
    if (pageStrip != nullptr)
        pageStrip->Init(filename, none);
    if (showElement != nullptr)
    {
        // A picture of the canvas colour in place of the old page.
        CThemeBitmapWindow canvasTheme;
        if (Lumivex::Viewer::CMainTheme* theme = Lumivex::Viewer::CMainThemeInit::GetInstance())
            theme->GetBitmapWindowTheme(&canvasTheme);
        const wxColour back = canvasTheme.colorScreen;
        auto* blank = new CPicture();
        // OpenCV's channel order is blue, green, red, alpha, hence the order of the colour's
        // parts.
        blank->SetPicture(cv::Mat(16, 16, CV_8UC4, cv::Scalar(back.Blue(), back.Green(), back.Red(), 255)));
        blank->SetFilename(filename);
        // A true result means the page view has taken the picture; on false it still belongs to
        // this method.
        if (!showElement->SetBitmap(blank, false))
            delete blank;
    }
}

// Opens a document: count the pages, show the first, then fill the strip. shownName replaces the
// file's own name in the error message when it is not empty.
void CViewerPDF::LoadFile(const wxString& path, const wxString& shownName)
{
    // Forgetting the shown page makes LoadAnimationBitmap read again even when the same path is
    // opened twice, as its contents may have changed.
    shownPage = -1;
    shownFile = wxEmptyString;
    filename = path;

    CLibPicture libPicture;
    // A path that does not exist counts as 0 pages and takes the same way out as an unreadable
    // document.
    const int count = wxFileName::FileExists(path) ? libPicture.GetPageCount(path) : 0;
    if (count < 1)
    {
        ClearDocument();
        if (sidePanel != nullptr)
            sidePanel->SetFilename(filename);
        Lumivex::Platform::ShowMessage(wxString::Format("The document %s has no page that can be shown.",
                                                        shownName.empty() ? wxFileName(path).GetFullName() : shownName),
                                       CResourceLibrary::GetTranslation("informationserror"),
                                       wxOK | wxICON_ERROR | wxCENTRE, this);
        return;
    }

    // Page 1 first, drawn before the strip's thumbnails are read: on a long
    // document those take a while, with their progress shown.
    pageCount = count;
    if (showElement != nullptr)
        currentPage = 0;
    // Needs pageCount set beforehand, because a page outside the count is not loaded.
    LoadAnimationBitmap(filename, 0);
    if (showElement != nullptr)
    {
        showElement->Refresh();
        WaitUntilPageDrawn();
    }

    for (CFrameThumbnail* page : pages)
        delete page;
    pages.clear();
    {
        // The inner block ends the progress display as soon as the reading is over. std::ref
        // passes this very object on instead of a copy, so its state stays in one place.
        Lumivex::Control::CPageReadingProgress progress(this, path);
        libPicture.LoadAllFrames(path, pages, true, true, std::ref(progress), true);
    }
    if (pageStrip != nullptr)
        pageStrip->Init(path, pages);
    // The strip has already emptied the vector; the loop frees the pages when there is no strip to
    // take them.
    for (CFrameThumbnail* page : pages)
        delete page;
    pages.clear();
}

void CViewerPDF::WaitUntilPageDrawn()
{
    // GTK draws at its next frame, from the event loop: the paints are let
    // through (input waits for the loop), for at most half a second.
    Lumivex::Control::CBitmapWndViewer* render = showElement->GetViewer();
    // With no picture loaded or the window hidden, no frame would come and the full half second
    // would be lost.
    if (render == nullptr || !render->IsPictureLoaded() || !IsShownOnScreen())
        return;
    const int drawn = render->GetDrawnFrames();
    // Provides an active event loop if none runs yet, so GetActive() below has one to return.
    wxEventLoopGuarantor loop;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (render->GetDrawnFrames() == drawn && std::chrono::steady_clock::now() < end)
    {
        wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI);
        // A short sleep keeps the wait from using a whole processor core; it is skipped once the
        // frame has been drawn.
        if (render->GetDrawnFrames() == drawn)
            wxMilliSleep(1);
    }
}

// Loads one page into the page view and brings the recognition tab and the side panel in line with
// it. The render is fitted to the screen where possible, with a function kept for making the full
// page later.
void CViewerPDF::LoadAnimationBitmap(const wxString& file, const int& page)
{
    // Navigation can ask for the page already on screen; loading it again would also restart its
    // edit history.
    if (page == shownPage && file == shownFile)
        return;
    shownFile = file;
    shownPage = page;
    // A new page starts a new edit history.
    shownPageEdited = false;
    // Keeps its default value when the page is out of range or gives no picture. For a reduced
    // render it is worked out from points: 612 x 792 at 300 dpi becomes 2550 x 3300.
    wxSize shownSize = wxDefaultSize;
    LUMIVEX_TRACE("CViewerPDF::LoadAnimationBitmap %d\n", page);
    if (page >= 0 && page < pageCount)
    {
        // Rendered for the screen the viewer is on; the page at the loaders'
        // 300 dpi is made only when something needs more (a zoom, an effect,
        // recognition, printing).
        const int display = wxDisplay::GetFromWindow(this);
        const wxSize screen = display != wxNOT_FOUND ? wxDisplay(static_cast<unsigned>(display)).GetGeometry().GetSize()
                                                     : wxGetDisplaySize();
        // Converts the screen's size to device pixels: a width of 1920 at scale 2 asks for 3840. A
        // factor below 1 counts as 1.
        const double scale = std::max(1.0, GetContentScaleFactor());
        bool reduced = false;
        double pageWidth = 0;
        double pageHeight = 0;
        CPicture* picture = CLibPicture::LoadPdfPageToFit(file, page, static_cast<int>(screen.GetWidth() * scale),
                                                          static_cast<int>(screen.GetHeight() * scale), reduced,
                                                          &pageWidth, &pageHeight);
        // The general loader is the second attempt. It may fail too, so picture can still be null
        // below.
        if (picture == nullptr)
        {
            CLibPicture libPicture;
            picture = libPicture.LoadNewPicture(file, false, page);
        }
        // Stays empty when the picture is already the full page. Otherwise it captures file and
        // page by value, because it can run long after this call's references have ended.
        std::function<CPicture*()> full;
        if (reduced)
            full = [file, page]() -> CPicture* {
                // The caller receives a new picture to own; after a failed read it is deleted here
                // and null is returned.
                CLibPicture libPicture;
                auto* whole = new CPicture();
                if (libPicture.ReadPicture(file, false, page, whole))
                    return whole;
                delete whole;
                return nullptr;
            };
        // The page's resolution and size as the effects and the recognition
        // meet it: the page at the loaders' 300 dpi when the screen's is
        // smaller.
        shownResolution = reduced ? kFullPageResolution : PageResolution(file, page, picture);
        // The page's size from the render: the whole document is not read
        // again for it.
        if (reduced && pageWidth > 0 && pageHeight > 0)
            shownSize = wxSize(static_cast<int>(std::lround(pageWidth * kFullPageResolution / 72.0)),
                               static_cast<int>(std::lround(pageHeight * kFullPageResolution / 72.0)));
        else if (picture != nullptr)
            shownSize = wxSize(picture->GetWidth(), picture->GetHeight());
        // The old page's recognition result is cleared before the new resolution and page are set,
        // so it cannot be taken for this page's text.
        if (COcrWnd* ocr = sidePanel != nullptr ? sidePanel->GetOcrTab() : nullptr)
        {
            ocr->ClearOcr();
            ocr->SetResolution(shownResolution);
            ocr->SetDocumentPage(sidePanel != nullptr ? sidePanel->GetDocumentFile() : wxString(), page);
        }
        // If there is no page view or it refuses the picture, the picture is still owned here and
        // is deleted; deleting null does nothing.
        if (showElement == nullptr ||
            !showElement->SetBitmap(picture, false, std::move(full), reduced ? shownSize : wxSize()))
            delete picture;
    }
    if (sidePanel != nullptr)
        sidePanel->SetFilename(file, shownSize);
}

// The resolution in dots per inch at which a picture shows its page, or 0 when it cannot be worked
// out. A picture 2550 pixels wide on a page of 612 points gives 2550 * 72 / 612 = 300.
int CViewerPDF::PageResolution(const wxString& file, const int& page, CPicture* picture)
{
    double width = 0;
    double height = 0;
    if (picture == nullptr || picture->GetWidth() <= 0 || !CLibPicture::GetPdfPageSize(file, page, width, height))
        return 0;
    // Pixels across the page's width in inches (72 points each).
    return static_cast<int>(std::lround(picture->GetWidth() * 72.0 / width));
}

// Writes one state of the edit history into the document as the shown page. Entry 0 is the
// unedited state and goes back as the saved original page where there is one; other entries go in
// as pictures. Returns true also when nothing needs writing. The picture is not deleted here.
bool CViewerPDF::PutPageState(CPicture* picture, const int& entry, const CEditHistory& history)
{
    if (picture == nullptr || shownPage < 0 || shownPage >= pageCount || filename.empty())
        return false;
    // The resolution the edits worked at: that of the history's source, the
    // page's picture as the effects met it.
    int resolution = shownResolution;
    {
        CLibPicture library;
        int sourceWidth = 0;
        int sourceHeight = 0;
        int extra = 0;
        double pageWidth = 0;
        double pageHeight = 0;
        // If the source cannot be measured, the resolution noted when the page was loaded stays in
        // use. A source 1275 pixels wide on a page of 612 points gives 150.
        library.GetPictureDimensions(history.GetEntryPath(0), sourceWidth, sourceHeight, extra);
        if (sourceWidth > 0 && CLibPicture::GetPdfPageSize(filename, shownPage, pageWidth, pageHeight))
            resolution = static_cast<int>(std::lround(sourceWidth * 72.0 / pageWidth));
    }
    LUMIVEX_TRACE("CViewerPDF::PutPageState entry %d, %d x %d at %d dpi\n", entry, picture->GetWidth(),
                  picture->GetHeight(), resolution);
    // The page as it was before its first edit, to put it back as it is.
    const wxString source = history.GetFolder() + "/source-page.pdf";
    if (entry == 0 && !shownPageEdited)
        return true;  // the page is its source already
    // Must come before the first write, as the document then no longer holds the original page.
    // Later edits skip it, or they would overwrite the saved page with an edited one. A failed
    // save does not stop the edit.
    if (!shownPageEdited && !CLibPicture::SavePdfPageAs(filename, shownPage, source))
        LUMIVEX_TRACE("CViewerPDF: page %d kept only as a picture\n", shownPage);
    // Returning to entry 0 without a saved page falls back to the picture, like an ordinary edit.
    const bool written = entry == 0 && wxFileName::FileExists(source)
                             ? CLibPicture::ReplacePdfPage(filename, shownPage, source, 0)
                             : CLibPicture::ReplacePdfPageWithPicture(filename, shownPage, picture, resolution);
    // Leaves before the edited flag, the thumbnail and the callback, so these do not report a
    // change that was not made.
    if (!written)
    {
        Lumivex::Platform::ShowMessage(
            wxString::Format("Page %d could not be changed in the document; it is as it was.", shownPage + 1),
            CResourceLibrary::GetTranslation("informationserror"), wxOK | wxICON_ERROR | wxCENTRE, this);
        return false;
    }
    shownPageEdited = true;
    if (pageStrip != nullptr)
        pageStrip->ReplacePagePicture(shownPage, picture->GetwxImage());
    // Optional, and called after a successful write when the document and the strip already agree.
    if (onPageEdited)
        onPageEdited();
    return true;
}

// Does not limit the page itself: an index out of range is still stored in currentPage, though
// nothing is loaded for it. Callers therefore clamp it first.
void CViewerPDF::SetPage(const int& page)
{
    currentPage = page;
    LoadAnimationBitmap(filename, page);
}

// Reads the document's first page anew from the file, whichever page is shown; null when no file
// is set.
CPicture* CViewerPDF::LoadPicture()
{
    if (filename.empty())
        return nullptr;
    CLibPicture libPicture;
    return libPicture.LoadNewPicture(filename, false, 0);
}

// Steps from the page on screen and does nothing on the last one. The strip is moved separately
// because SetPage does not touch it.
void CViewerPDF::NextPicture()
{
    if (shownPage < pageCount - 1)
    {
        if (pageStrip != nullptr)
            pageStrip->SetActifItem(shownPage + 1);
        SetPage(shownPage + 1);
    }
}

void CViewerPDF::PreviousPicture()
{
    // Also false for -1, the value while no page is shown.
    if (shownPage >= 1)
    {
        if (pageStrip != nullptr)
            pageStrip->SetActifItem(shownPage - 1);
        SetPage(shownPage - 1);
    }
}

void CViewerPDF::ShowPage(int page)
{
    if (pageCount < 1)
        return;
    // Limits the index to the document: with 10 pages, 12 becomes 9 and -3 becomes 0. The empty
    // document was turned away above, as its upper limit would be -1.
    page = std::max(0, std::min(page, pageCount - 1));
    if (pageStrip != nullptr)
        pageStrip->SetActifItem(page);
    SetPage(page);
}

// Steps from currentPage and leaves the strip's selection as it is. On the last page the clamp
// gives the same index again, which LoadAnimationBitmap skips if that page is still shown.
void CViewerPDF::NextPage()
{
    SetPage(std::max(0, std::min(currentPage + 1, pageCount - 1)));
}

// The counterpart of NextPage: at page 0 the result stays 0.
void CViewerPDF::PreviousPage()
{
    SetPage(std::max(0, std::min(currentPage - 1, pageCount - 1)));
}

void CViewerPDF::ClosePageStrip()
{
    if (windowManager != nullptr)
        windowManager->ClosePaneWindow(Lumivex::Window::Pos_Top);
}

void CViewerPDF::OpenPageStrip()
{
    if (windowManager != nullptr)
        windowManager->OpenPaneWindow(Lumivex::Window::Pos_Top);
}

void CViewerPDF::ShowFilterToolbar(const int& filterId)
{
    // Set so that Resize leaves the bottom pane open while a filter is in use.
    filterToolbarShown = true;
    if (filterToolbar != nullptr)
        filterToolbar->SetNumFiltre(filterId);
    if (windowManager != nullptr)
        windowManager->ShowPaneWindow(Lumivex::Window::Pos_Bottom, true);
}

// Closes the filter pane and resets the page view's tool to 0, so the filter's tool does not stay
// active without its toolbar.
void CViewerPDF::HideFilterToolbar()
{
    filterToolbarShown = false;
    if (windowManager != nullptr)
        windowManager->HidePaneWindow(Lumivex::Window::Pos_Bottom, true);
    if (showElement != nullptr)
        showElement->SetTool(0);
}

void CViewerPDF::OnSelectPage(wxCommandEvent& event)
{
    // The extra long carries the page number put there by the strip's click handler, which marks
    // the cell itself.
    LoadAnimationBitmap(filename, static_cast<int>(event.GetExtraLong()));
}

void CViewerPDF::OnShowFilter(wxCommandEvent& event)
{
    ShowFilterToolbar(event.GetInt());
}

void CViewerPDF::OnFilterOk(wxCommandEvent& event)
{
    // The preview is applied before the toolbar is hidden, because hiding it also resets the tool
    // in the page view.
    if (sidePanel != nullptr)
        sidePanel->ApplyPreview(event.GetInt());
    HideFilterToolbar();
}

void CViewerPDF::OnFilterCancel(wxCommandEvent&)
{
    // Dropped before the tool is reset, in the same order as in OnFilterOk.
    if (sidePanel != nullptr)
        sidePanel->CancelPreview();
    HideFilterToolbar();
}

void CViewerPDF::Resize()
{
    if (windowManager == nullptr)
        return;
    windowManager->SetSize(0, 0, GetWindowWidth(), GetWindowHeight());
    // After the new layout, a bottom pane found showing while no filter is open is hidden again.
    if (!filterToolbarShown && windowManager->IsPaneShown(Lumivex::Window::Pos_Bottom))
        windowManager->HidePaneWindow(Lumivex::Window::Pos_Bottom, true);
}

void CViewerPDF::UpdateScreenRatio()
{
    LUMIVEX_TRACE("CViewerPDF::UpdateScreenRatio()\n");
    if (windowManager != nullptr)
        windowManager->UpdateScreenRatio();
}
