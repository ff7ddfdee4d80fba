/*
 * Builds the side panel's tab windows and the button row that switches between them, and keeps
 * them in step with the shown document. A button's command id is its tab id, so a click travels
 * from EventManager to ClickButton of the tab interface, which the panel implements itself.
 * SetFilename empties the tabs before it loads the new file, and LoadInfo then fills the tab named
 * by activeTabId. History, previews and OCR reach the page through the viewer given to SetPages,
 * so until that call they have no page to work on.
 */
#include "libScanner/PanelInfosWnd.h"

#include "filters/FilterRegistry.h"
#include "libScanner/OcrWnd.h"
#include "libScanner/ScannerEvents.h"
#include "libScanner/ViewerPDF.h"
#include "libUtility/FileUtility.h"
#include "libUtility/WorkingFolder.h"
#include "libUtility/Picture.h"
#include "libRender/BitmapWnd3D.h"
#include "libRender/BitmapWndInterface.h"
#include "libWindow/ToolbarTexte.h"
#include "resources/ResourceLibrary.h"
#include "theme/MainThemeInit.h"
#include "theme/Theme.h"
#include "viewer/BitmapWndViewer.h"
#include "viewer/EditHistory.h"
#include "viewer/FiltreEffectScrollWnd.h"
#include "viewer/InfoEffectWnd.h"
#include "viewer/InfosFileWnd.h"
#include "viewer/PanelEvents.h"
#include "viewer/ShowElement.h"
#include "viewer/ThumbnailViewerEffectWnd.h"

#include <wx/filename.h>

using namespace Lumivex::Scanner;
using Lumivex::Window::CToolbarElement;
using Lumivex::Window::CToolbarTexte;

// ---- Tab buttons ----

CToolbarInfos::CToolbarInfos(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme,
                             Lumivex::Window::CToolbarInterface* tabs, const bool& vertical)
    : CToolbarWindow(parent, id, theme, vertical), tabInterface(tabs)
{
}

// The same button goes into two containers: buttons finds it by tab id, items keeps the
// left-to-right order that Resize lays out. The command id must stay equal to the tab id, because
// EventManager passes it on unchanged.
void CToolbarInfos::AddTabButton(const int& tabId, const wxString& label)
{
    auto* button = new CToolbarTexte(themeToolbar.themeTexte);
    button->SetLibelle(label);
    button->SetCommandId(tabId);
    if (tabId == kTabEffectParameter)
        button->SetVisible(false);
    buttons[tabId] = button;
    items.push_back(button);
}

CToolbarElement* CToolbarInfos::GetButton(const int& tabId) const
{
    auto found = buttons.find(tabId);
    return found == buttons.end() ? nullptr : found->second;
}

void CToolbarInfos::EventManager(const int& id)
{
    if (tabInterface != nullptr)
        tabInterface->ClickButton(id, 1);
}

// Each entry of items gets an equal share, hidden buttons included, so showing or hiding one
// doesn't move the others. The division is on whole numbers: a width of 403 with five buttons
// gives 80 each before scaling. The test for an empty list prevents a division by zero.
void CToolbarInfos::Resize()
{
    if (!items.empty())
    {
        const int width = CTheme::ScaleValue(GetWindowWidth() / static_cast<int>(items.size()));
        const int height = CTheme::ScaleValue(themeToolbar.height);
        for (CToolbarElement* item : items)
            item->SetSize(width, height);
    }
    Refresh();
}

void CToolbarInfos::Push(const int& tabId)
{
    for (auto& [id, button] : buttons)
        button->SetPush(id == tabId);
    Refresh();
}

// An unknown tab id is ignored, without a repaint.
void CToolbarInfos::SetButtonVisible(const int& tabId, const bool& visible)
{
    if (CToolbarElement* button = GetButton(tabId))
    {
        button->SetVisible(visible);
        Refresh();
    }
}

// Reveals the filter parameter button under the filter's name. An empty label changes nothing, so
// the button keeps its previous text and visibility.
void CToolbarInfos::SetEffectParameter(const wxString& label)
{
    if (label.empty())
        return;
    auto found = buttons.find(kTabEffectParameter);
    if (found == buttons.end())
        return;
    found->second->SetVisible(true);
    found->second->SetLibelle(label);
    // All buttons are made inactive first; the other way round, the loop would undo the activation
    // of this one.
    for (CToolbarElement* item : items)
        item->SetInactif();
    found->second->SetActif();
    Refresh();
}

void CToolbarInfos::HideEffectParameter()
{
    SetButtonVisible(kTabEffectParameter, false);
}

// Goes through ClickButton, as a real click does, so that the tab window changes along with the
// button. Without a tab interface only the button is made visible.
void CToolbarInfos::ShowInfosTab()
{
    SetButtonVisible(kTabInfos, true);
    if (tabInterface != nullptr)
        tabInterface->ClickButton(kTabInfos, 1);
}

void CToolbarInfos::ShowOcrTab()
{
    SetButtonVisible(kTabOcr, true);
    if (tabInterface != nullptr)
        tabInterface->ClickButton(kTabOcr, 1);
}

void CToolbarInfos::HideEffect()
{
    SetButtonVisible(kTabEffect, false);
}

// ---- Panel ----

CPanelInfosWnd::CPanelInfosWnd(wxWindow* parent, wxWindowID id) : CTabWindow("CPanelInfosWnd", parent, id)
{
    activeTabId = kTabInfos;
    // In the instance's own folder when it has one: two instances never
    // share (and clear) one edit history.
    const wxString instance = Lumivex::Utility::GetInstanceFolder();
    // Made before the early return below, so the history exists even when there is no theme. The
    // tab and toolbar pointers then stay null, which is why the other methods test them before
    // use.
    editHistory = new CEditHistory(instance.empty() ? GetDocumentFolder() : instance);
    Lumivex::Viewer::CMainTheme* mainTheme = Lumivex::Viewer::CMainThemeInit::GetInstance();
    if (mainTheme == nullptr)
        return;
    mainTheme->GetBitmapWindowTheme(&theme);
    CThemeScrollBar scrollTheme;
    CThemeTree treeTheme;
    CThemeThumbnail thumbnailTheme;
    mainTheme->GetScrollTheme(&scrollTheme);
    mainTheme->GetTreeTheme(&treeTheme);
    mainTheme->GetThumbnailTheme(&thumbnailTheme);

    infosFile = new Lumivex::Control::CInfosFileWnd(this, wxID_ANY, scrollTheme, treeTheme);
    AddTab(infosFile, kTabInfos);
    ocr = new COcrWnd(this, kOcrTabId);
    AddTab(ocr, kTabOcr);
    filterParameters = new Lumivex::Control::CFiltreEffectScrollWnd(this, wxID_ANY, scrollTheme, treeTheme, kCanvasId);
    AddTab(filterParameters, kTabEffectParameter);
    history = new Lumivex::Control::CInfoEffectWnd(this, wxID_ANY, scrollTheme, treeTheme, kCanvasId);
    // The listener reads pages when it is called, not now: SetPages can only run after this
    // constructor, and it may later change the viewer or set it to null.
    AddTab(history, kTabHistory);
    // Applied for good, or chosen again: the state becomes the page.
    history->SetStateListener([this](CPicture* picture, int entry) {
        if (pages != nullptr)
            pages->PutPageState(picture, entry, *editHistory);
    });
    effectList = new Lumivex::Control::CThumbnailViewerEffectWnd(this, wxID_ANY, scrollTheme, thumbnailTheme,
                                                                 kSidePanelId, false);
    AddTab(effectList, kTabEffect);

    CThemeToolbar toolbarTheme;
    mainTheme->GetInfosToolbarTheme(&toolbarTheme);
    tabToolbar = new CToolbarInfos(this, wxID_ANY, toolbarTheme, this, false);
    tabToolbar->AddTabButton(kTabInfos, CResourceLibrary::GetTranslation("LBLINFOS"));
    tabToolbar->AddTabButton(kTabOcr, "OCR");
    tabToolbar->AddTabButton(kTabHistory, CResourceLibrary::GetTranslation("LBLHISTORY"));
    tabToolbar->AddTabButton(kTabEffect, CResourceLibrary::GetTranslation("LBLEFFECT"));
    tabToolbar->AddTabButton(kTabEffectParameter, CResourceLibrary::GetTranslation("LBLEFFECTPARAMETER"));
    toolbar = tabToolbar;

    Connect(Lumivex::Control::wxEVENT_APPLYEFFECT, wxCommandEventHandler(CPanelInfosWnd::OnApplyEffect));
    Connect(Lumivex::Control::wxEVENT_SHOWFILTERPARAMETER, wxCommandEventHandler(CPanelInfosWnd::OnShowEffect));
}

CPanelInfosWnd::~CPanelInfosWnd()
{
    // The tab windows and the toolbar are child windows, deleted with the
    // panel; the history files go with the history.
    if (editHistory != nullptr)
        editHistory->Clear();
    delete editHistory;
}

// The infos tab alone stays visible, which matches the activeTabId set at the start of the
// constructor. Changing the first tab means changing both places.
void CPanelInfosWnd::AddTab(Lumivex::Window::CWindowMain* window, const int& tabId)
{
    auto* tab = new Lumivex::Window::CTabWindowData();
    tab->window = window;
    tab->id = tabId;
    tabs.push_back(tab);
    if (tabId != kTabInfos)
        window->Show(false);
}

bool CPanelInfosWnd::HasTab(const int& tabId) const
{
    for (const Lumivex::Window::CTabWindowData* tab : tabs)
        if (tab->id == tabId)
            return true;
    return false;
}

// The order matters: the new size and name are stored first, then the tabs are emptied, and only
// then is the infos tab selected and loaded. Loading earlier would show the old values. The
// document name isn't touched here; RenameDocument sets it.
void CPanelInfosWnd::SetFilename(const wxString& file, const wxSize& shownPageSize)
{
    pageSize = shownPageSize;
    // Every document is the same working copy: each load is a new file for
    // the tabs, whatever its name. They first forget the one they show.
    filename = file;
    if (editHistory != nullptr)
        editHistory->Clear();
    if (infosFile != nullptr)
        infosFile->InfosUpdate(wxEmptyString);
    if (history != nullptr)
        history->HistoryUpdate(nullptr, wxEmptyString, wxEmptyString, editHistory);
    // LoadInfo skips the effect list when its file name is unchanged. Emptying the name here
    // forces a reload when new content arrives under the same name; a different name causes the
    // reload by itself.
    if (effectList != nullptr && effectList->GetFilename() == file)
        effectList->SetFilename(wxEmptyString);
    if (tabToolbar != nullptr)
        tabToolbar->ShowInfosTab();
    if (ocr != nullptr)
        ocr->ClearOcr();
    if (tabToolbar != nullptr)
        tabToolbar->HideEffectParameter();
    LoadInfo();
}

// The path is rebuilt and passed to the OCR tab before the names are compared, because the folder
// can change while the name stays the same. For example, "a.pdf" moved to another folder still
// updates the path, but leaves the file information alone.
void CPanelInfosWnd::RenameDocument(const wxString& name, const wxString& folder)
{
    documentFile = folder.empty() ? name : wxFileName(folder, name).GetFullPath();
    if (ocr != nullptr)
        ocr->SetDocumentPage(documentFile, ocr->GetDocumentPage());
    if (name == documentName)
        return;
    documentName = name;
    // The old information is emptied even when its tab is in the background; in that case the next
    // LoadInfo with that tab active fills it again.
    if (infosFile != nullptr && !filename.empty())
    {
        infosFile->InfosUpdate(wxEmptyString);
        if (activeTabId == kTabInfos)
            LoadInfo();
    }
}

// Fills only the active tab and pushes its button; a hidden panel does no work. The filter
// parameter tab has no case here, since OnShowEffect handles its window and button.
void CPanelInfosWnd::LoadInfo()
{
    if (!IsShown() || tabToolbar == nullptr)
        return;
    switch (activeTabId)
    {
    case kTabEffect:
        if (effectList != nullptr)
        {
            if (!effectList->IsShown())
                effectList->Show(true);
            // Setting the same name again is avoided, so returning to this tab keeps the list
            // already loaded for the file.
            if (effectList->GetFilename() != filename)
                effectList->SetFilename(filename);
            tabToolbar->SetEffectPush();
            effectList->Refresh();
        }
        break;
    case kTabInfos:
        if (infosFile != nullptr)
            infosFile->InfosUpdate(filename, documentName, pageSize);
        tabToolbar->SetInfosPush();
        break;
    case kTabHistory:
        ShowHistory();
        tabToolbar->SetHistoryPush();
        break;
    case kTabOcr:
        tabToolbar->SetOcrPush();
        break;
    default:
        break;
    }
}

// A null viewer detaches the panel: the OCR tab loses its page view, and ShowHistory and
// CancelPreview find no page.
void CPanelInfosWnd::SetPages(CViewerPDF* viewer)
{
    pages = viewer;
    if (ocr != nullptr)
        ocr->SetPageView(viewer != nullptr ? viewer->GetShowElement() : nullptr);
}

// Hands the current page picture to the history tab. The picture from GetBitmap belongs to this
// method, which deletes it once HistoryUpdate has returned. Without a document name, the picture's
// own file name is shown.
void CPanelInfosWnd::ShowHistory()
{
    const wxString label = CResourceLibrary::GetTranslation("LBLHISTORY");
    Lumivex::Control::CShowElement* show = pages != nullptr ? pages->GetShowElement() : nullptr;
    if (show == nullptr || history == nullptr)
        return;
    CPicture* picture = show->GetBitmap(true);
    if (picture == nullptr)
        return;
    history->HistoryUpdate(picture, documentName.empty() ? picture->GetFilename() : documentName, label, editHistory);
    delete picture;
}

// The history is brought up to the current page first, because ApplyEffect receives the history
// tab and works with it.
void CPanelInfosWnd::OnApplyEffect(wxCommandEvent& event)
{
    ShowHistory();
    if (filterParameters != nullptr)
        filterParameters->ApplyEffect(event.GetInt(), history, filename, kSidePanelId, kViewerPdfId);
}

// Shows the parameter window directly instead of through ClickButton. The parameter button gets
// its label, and becomes visible, only when the effect tab was the active one; from another tab
// the window appears without it.
void CPanelInfosWnd::OnShowEffect(wxCommandEvent& event)
{
    const wxString label = CFilterRegistry::GetFilterLabel(event.GetInt());
    HideAllWindow();
    if (tabToolbar != nullptr)
        tabToolbar->SetEffectParameterPush();
    if (filterParameters != nullptr)
        filterParameters->Show(true);
    if (activeTabId == kTabEffect && tabToolbar != nullptr)
        tabToolbar->SetEffectParameter(label);
    Resize();
}

void CPanelInfosWnd::SelectEffectTab()
{
    ClickButton(kTabEffect, 1);
    if (tabToolbar != nullptr)
        tabToolbar->HideEffectParameter();
}

// The preview is applied before the tab changes, while the parameter window is still the one in
// use.
void CPanelInfosWnd::ApplyPreview(const int& filterId)
{
    if (filterParameters != nullptr)
        filterParameters->ApplyPreview(filterId, history);
    SelectEffectTab();
}

// Follows the chain from viewer to page view to canvas to render interface. If a link is missing,
// or the interface is of another class, the viewer steps are skipped, but the panel still returns
// to the effect tab.
void CPanelInfosWnd::CancelPreview()
{
    Lumivex::Control::CShowElement* show = pages != nullptr ? pages->GetShowElement() : nullptr;
    if (IBitmapWnd* canvas = show != nullptr ? show->GetCanvas() : nullptr)
    {
        if (auto* viewer = dynamic_cast<Lumivex::Control::CBitmapWndViewer*>(canvas->GetRenderInterface()))
        {
            viewer->CloseFilter();
            viewer->SetTool(0);
            viewer->SetBitmapReset();
        }
    }
    SelectEffectTab();
}
