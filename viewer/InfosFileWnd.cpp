#include "viewer/InfosFileWnd.h"

#include "viewer/InfosFile.h"
#include "viewer/PanelEvents.h"

#include <algorithm>

using namespace Lumivex::Window;

namespace Lumivex::Control
{
	const wxEventType wxEVENT_INFOSFILEREADY = wxNewEventType();

	CInfosFileWnd::CInfosFileWnd(wxWindow* parent, wxWindowID id, const CThemeScrollBar& themeScroll,
		const CThemeTree& theme)
		: CTreeWithScrollbar("CInfosFileWnd", parent, id, themeScroll, theme, wxEmptyString, false),
		  themeTree(theme)
	{
		Connect(wxEVENT_INFOSFILEREADY, wxCommandEventHandler(CInfosFileWnd::OnInfosFileReady));
	}

	CInfosFileWnd::~CInfosFileWnd()
	{
		for (CInfosFileJob* job : jobs)
		{
			if (job->thread != nullptr)
			{
				job->thread->join();
				delete job->thread;
			}
			delete job->tree;
			delete job;
		}
		jobs.clear();
		if (treeWindow != nullptr)
			treeWindow->SetTreeControl(nullptr);
		delete infosFile;
		infosFile = nullptr;
	}

	void CInfosFileWnd::InfosUpdate(const wxString& path)
	{
		InfosUpdate(path, wxEmptyString, wxDefaultSize);
	}

	void CInfosFileWnd::InfosUpdate(const wxString& path, const wxString& shownName, const wxSize& shownSize)
	{
		if (path == filename)
			return;
		filename = path;
		auto* job = new CInfosFileJob();
		job->window = this;
		job->tree = new CInfosFile(themeTree, treeWindow);
		job->filename = path;
		job->shownName = shownName;
		job->shownSize = shownSize;
		job->request = ++lastRequest;
		jobs.push_back(job);
		job->thread = new std::thread(InfosUpdateThread, job);
		++startedWorkers;

		if (wxWindow* parent = GetParent())
		{
			auto* event = new wxCommandEvent(wxEVENT_INFOSFILEUPDATE);
			event->SetClientData(this);
			wxQueueEvent(parent, event);
		}
	}

	void CInfosFileWnd::InfosUpdateThread(CInfosFileJob* job)
	{
		job->tree->Init(job->filename, job->shownName, job->shownSize);
		auto* event = new wxCommandEvent(wxEVENT_INFOSFILEREADY);
		event->SetEventObject(job->window);
		event->SetClientData(job);
		wxQueueEvent(job->window, event);
	}

	void CInfosFileWnd::OnInfosFileReady(wxCommandEvent& event)
	{
		auto* job = static_cast<CInfosFileJob*>(event.GetClientData());
		const auto found = std::find(jobs.begin(), jobs.end(), job);
		if (found == jobs.end())
			return;
		jobs.erase(found);
		if (job->thread != nullptr)
		{
			job->thread->join();
			delete job->thread;
		}

		if (job->request == lastRequest)
		{
			job->tree->CreateElement();
			if (wxWindow* parent = GetParent())
			{
				auto* changed = new wxCommandEvent(wxEVENT_INFOSFILECHANGED);
				changed->SetClientData(this);
				wxQueueEvent(parent, changed);
			}
			treeWindow->SetTreeControl(job->tree);
			delete infosFile;
			infosFile = job->tree;
		}
		else
			delete job->tree;  // an older request finished after a newer one
		delete job;
	}
}
