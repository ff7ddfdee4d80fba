#pragma once
// The tabbed panel on the right of the pages (window id 60): a row of text
// buttons across its top selects one tab window. It passes the shown file
// on to the tabs and ends the filter being previewed for the viewer.
#include "libWindow/TabWindow.h"
#include "libWindow/ToolbarWindow.h"

#include <map>

class CEditHistory;

namespace Lumivex::Window
{
class CToolbarTexte;
}

namespace Lumivex::Control
{
class CFiltreEffectScrollWnd;
class CInfoEffectWnd;
class CInfosFileWnd;
class CThumbnailViewerEffectWnd;
}

namespace Lumivex::Scanner
{
inline constexpr int kTabInfos = 1015;
inline constexpr int kTabOcr = 1028;
inline constexpr int kTabHistory = 1016;
inline constexpr int kTabEffect = 1005;
inline constexpr int kTabEffectParameter = 1020;

class CToolbarInfos : public Lumivex::Window::CToolbarWindow
{
public:
    CToolbarInfos(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme,
                  Lumivex::Window::CToolbarInterface* tabInterface, const bool& vertical);
    ~CToolbarInfos() override = default;

    // A text button for a tab, appended at the right; the filter
    // parameter button starts hidden.
    void AddTabButton(const int& tabId, const wxString& label);
    Lumivex::Window::CToolbarElement* GetButton(const int& tabId) const;

    void EventManager(const int& id) override;
    void Resize() override;

    void SetInfosPush() { Push(kTabInfos); }
    void SetOcrPush() { Push(kTabOcr); }
    void SetHistoryPush() { Push(kTabHistory); }
    void SetEffectPush() { Push(kTabEffect); }
    void SetEffectParameterPush() { Push(kTabEffectParameter); }
    void SetEffectParameter(const wxString& label);
    void HideEffectParameter();
    void ShowInfosTab();
    void ShowOcrTab();
    void HideEffect();

private:
    // Only the button of that tab shows pushed.
    void Push(const int& tabId);
    void SetButtonVisible(const int& tabId, const bool& visible);
    Lumivex::Window::CToolbarInterface* tabInterface;
    std::map<int, Lumivex::Window::CToolbarTexte*> buttons;
};

class COcrWnd;
class CViewerPDF;

class CPanelInfosWnd : public Lumivex::Window::CTabWindow
{
public:
    CPanelInfosWnd(wxWindow* parent, wxWindowID id);
    ~CPanelInfosWnd() override;

    // The viewer whose page the tabs work on (its page view for the
    // history, the previews and the OCR tab); it outlives the panel.
    void SetPages(CViewerPDF* viewer);
    // A new document or page file; pageSize is the size of the page
    // shown, for the file information (invalid: the file's own).
    void SetFilename(const wxString& file, const wxSize& pageSize = wxDefaultSize);
    wxString GetFilename() const { return filename; }
    // The name the user knows the document by (its file may be a
    // working copy): shown by the file information and the history.
    // A new name refreshes the file information; the history goes on.
    // The folder, when given, makes the document's path (which the OCR
    // tab's hOCR export names).
    void RenameDocument(const wxString& name, const wxString& folder = wxEmptyString);
    const wxString& GetDocumentName() const { return documentName; }
    // Its folder and name; only the name when it has no folder (a scan).
    const wxString& GetDocumentFile() const { return documentFile; }
    void ApplyPreview(const int& filterId);
    void CancelPreview();
    void LoadInfo() override;
    void ShowHistory();

    CToolbarInfos* GetTabToolbar() const { return tabToolbar; }
    bool HasTab(const int& tabId) const;
    Lumivex::Control::CInfosFileWnd* GetInfosTab() const { return infosFile; }
    COcrWnd* GetOcrTab() const { return ocr; }
    Lumivex::Control::CInfoEffectWnd* GetHistoryTab() const { return history; }
    Lumivex::Control::CThumbnailViewerEffectWnd* GetEffectTab() const { return effectList; }
    Lumivex::Control::CFiltreEffectScrollWnd* GetFilterTab() const { return filterParameters; }
    CEditHistory* GetEditHistory() const { return editHistory; }

private:
    // Records a made tab window; hidden unless it is the first.
    void AddTab(Lumivex::Window::CWindowMain* window, const int& tabId);
    void SelectEffectTab();
    void OnApplyEffect(wxCommandEvent& event);
    void OnShowEffect(wxCommandEvent& event);

    CEditHistory* editHistory = nullptr;
    Lumivex::Control::CThumbnailViewerEffectWnd* effectList = nullptr;
    Lumivex::Control::CInfoEffectWnd* history = nullptr;
    Lumivex::Control::CFiltreEffectScrollWnd* filterParameters = nullptr;
    Lumivex::Control::CInfosFileWnd* infosFile = nullptr;
    COcrWnd* ocr = nullptr;
    CToolbarInfos* tabToolbar = nullptr;
    CViewerPDF* pages = nullptr;
    wxString filename;
    wxString documentName;
    wxString documentFile;
    wxSize pageSize = wxDefaultSize;
};
}
