#include "libScanner/PanelInfosWnd.h"

#include "libScanner/ScannerEvents.h"
#include "libWindow/BitmapWndInterface.h"
#include "libWindow/ToolbarTexte.h"
#include "resources/ResourceLibrary.h"
#include "theme/MainThemeInit.h"
#include "theme/Theme.h"
#include "viewer/BitmapWndViewer.h"

using namespace Lumivex::Scanner;
using Lumivex::Window::CToolbarElement;
using Lumivex::Window::CToolbarTexte;

// ---- Tab buttons ----

CToolbarInfos::CToolbarInfos(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme,
	Lumivex::Window::CToolbarInterface* tabs, const bool& vertical)
	: CToolbarWindow(parent, id, theme, vertical), tabInterface(tabs)
{
}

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

void CToolbarInfos::SetButtonVisible(const int& tabId, const bool& visible)
{
	if (CToolbarElement* button = GetButton(tabId))
	{
		button->SetVisible(visible);
		Refresh();
	}
}

void CToolbarInfos::SetEffectParameter(const wxString& label)
{
	if (label.empty())
		return;
	auto found = buttons.find(kTabEffectParameter);
	if (found == buttons.end())
		return;
	found->second->SetVisible(true);
	found->second->SetLibelle(label);
	for (CToolbarElement* item : items)
		item->SetInactif();
	found->second->SetActif();
	Refresh();
}

void CToolbarInfos::HideEffectParameter()
{
	SetButtonVisible(kTabEffectParameter, false);
}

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
	Lumivex::Viewer::CMainTheme* mainTheme = Lumivex::Viewer::CMainThemeInit::GetInstance();
	if (mainTheme == nullptr)
		return;
	mainTheme->GetBitmapWindowTheme(&theme);

	CThemeToolbar toolbarTheme;
	mainTheme->GetInfosToolbarTheme(&toolbarTheme);
	tabToolbar = new CToolbarInfos(this, wxID_ANY, toolbarTheme, this, false);
	toolbar = tabToolbar;
}

CPanelInfosWnd::~CPanelInfosWnd()
{
	// The tab windows and the toolbar are child windows: wxWidgets deletes
	// them with the panel.
}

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

void CPanelInfosWnd::SetFilename(const wxString& file)
{
	filename = file;
	if (tabToolbar != nullptr)
	{
		tabToolbar->ShowInfosTab();
		tabToolbar->HideEffectParameter();
	}
	LoadInfo();
}

void CPanelInfosWnd::LoadInfo()
{
	if (!IsShown() || tabToolbar == nullptr)
		return;
	switch (activeTabId)
	{
	case kTabEffect:
		tabToolbar->SetEffectPush();
		break;
	case kTabInfos:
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

void CPanelInfosWnd::ShowHistory()
{
}

void CPanelInfosWnd::SelectEffectTab()
{
	ClickButton(kTabEffect, 1);
	if (tabToolbar != nullptr)
		tabToolbar->HideEffectParameter();
}

void CPanelInfosWnd::ApplyPreview(const int&)
{
	SelectEffectTab();
}

void CPanelInfosWnd::CancelPreview()
{
	if (auto* canvas = dynamic_cast<IBitmapWnd*>(wxWindow::FindWindowById(kCanvasId)))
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
