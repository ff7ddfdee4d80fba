#pragma once
// The pages of the shown document: a strip of page thumbnails across the
// top, the side panel on the right, the filter OK/Cancel toolbar at the
// bottom while a filter is edited, and the page itself in the centre.
#include "libWindow/WindowMain.h"
#include "viewer/BitmapInterface.h"
#include "viewer/ThumbnailLayouts.h"

#include <functional>
#include <vector>

class CEditHistory;
class CFrameThumbnail;
class CPicture;
class CScannerFrame;

namespace Lumivex::Window
{
class CScrollbarWnd;
class CWindowManager;
}

namespace Lumivex::Control
{
class CFiltreToolbar;
class CShowElement;
}

namespace Lumivex::Scanner
{
class CPanelInfosWnd;

// One cell per page; a click shows that page (event 211 to the window
// given at construction).
class CThumbnailMultiPage : public Lumivex::Control::CThumbnailHorizontal
{
public:
    CThumbnailMultiPage(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme, const bool& flag);
    ~CThumbnailMultiPage() override = default;

    void Init(const wxString& file, std::vector<CFrameThumbnail*>& pages);
    // Takes the page pictures and frees the page records.
    void SetListeFile(const wxString& file, std::vector<CFrameThumbnail*>& pages);
    void SetActifItem(const int& page);
    using Lumivex::Window::CThumbnail::SetActifItem;
    void OnPictureClick(CThumbnailData* data) override;
    int GetPageIndex(const int& page);
    // The cell of that page shows this picture (made thumbnail-sized).
    void ReplacePagePicture(const int& page, const wxImage& picture);
    int GetPreferredHeight() override;
    int GetActiveIndex() const { return activeIndex; }

private:
    wxWindow* notifyWindow;
    int activeIndex = -1;
};

class CViewerPDF : public Lumivex::Window::CWindowMain, public Lumivex::Window::CBitmapInterface
{
public:
    CViewerPDF(wxWindow* parent, CScannerFrame* frame, wxWindowID id);
    ~CViewerPDF() override;

    // Rebuilds the strip and shows page 0. A file without a readable
    // page clears the strip and the page and tells the user, naming the
    // document `shownName` (empty: the file's own name).
    void LoadFile(const wxString& path, const wxString& shownName = wxString());
    void LoadAnimationBitmap(const wxString& file, const int& page);
    // A state of the edit history became current: the shown page of the
    // document becomes that picture (entry 0, the source, puts the page
    // itself back, from the copy kept in the history's folder). The strip
    // shows it; false, after a message, when the document could not be
    // written.
    bool PutPageState(CPicture* picture, const int& entry, const CEditHistory& history);
    // Called after the document's page was changed by PutPageState.
    void SetOnPageEdited(std::function<void()> callback) { onPageEdited = std::move(callback); }
    void SetPage(const int& page);
    // The page shown and selected in the strip (clamped to the document).
    void ShowPage(int page);
    int GetCurrentPage() const { return shownPage; }
    wxString GetFilename() const { return filename; }
    int GetPageCount() const { return pageCount; }
    // Page 0 of the document, the caller's; null without a document.
    CPicture* LoadPicture();
    // Dots per inch of a page's picture: its width in pixels over the
    // page's shown width; 0 when the page has no size.
    static int PageResolution(const wxString& file, const int& page, CPicture* picture);
    // The loaders' resolution of a whole page.
    static constexpr int kFullPageResolution = 300;

    void TransitionEnd() override {}
    void NextPicture() override;
    void PreviousPicture() override;
    void NextPage();
    void PreviousPage();
    void ClosePageStrip();
    void OpenPageStrip();
    void ShowFilterToolbar(const int& filterId);
    void HideFilterToolbar();

    void Resize() override;
    void UpdateScreenRatio() override;
    bool IsThreadEnded() override { return true; }

    // No document shown: empty page, empty strip.
    void ClearDocument();

    CThumbnailMultiPage* GetPageStrip() const { return pageStrip; }
    CPanelInfosWnd* GetSidePanel() const { return sidePanel; }
    Lumivex::Control::CShowElement* GetShowElement() const { return showElement; }
    Lumivex::Window::CWindowManager* GetWindowManager() const { return windowManager; }
    bool IsFilterToolbarWanted() const { return filterToolbarShown; }

private:
    void OnSelectPage(wxCommandEvent& event);
    void OnFilterOk(wxCommandEvent& event);
    void OnFilterCancel(wxCommandEvent& event);
    void OnShowFilter(wxCommandEvent& event);
    void EndFilter();
    // Lets the event loop draw the page just set (the strip's thumbnails
    // are read after it, and a caller may write then).
    void WaitUntilPageDrawn();

    int pageCount = 0;
    bool filterToolbarShown = false;
    Lumivex::Window::CScrollbarWnd* scrollStrip = nullptr;
    CThumbnailMultiPage* pageStrip = nullptr;
    Lumivex::Control::CFiltreToolbar* filterToolbar = nullptr;
    Lumivex::Window::CWindowManager* windowManager = nullptr;
    CPanelInfosWnd* sidePanel = nullptr;
    Lumivex::Control::CShowElement* showElement = nullptr;
    wxString filename;
    int shownPage = -1;
    wxString shownFile;
    // The shown page was changed by its edit history.
    bool shownPageEdited = false;
    // Dots per inch of the shown page's picture (0: unknown).
    int shownResolution = 0;
    int currentPage = 0;
    std::vector<CFrameThumbnail*> pages;
    std::function<void()> onPageEdited;
    CScannerFrame* frame;
};
}
