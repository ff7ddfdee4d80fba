/*
 * Fills file-information trees on worker threads and shows the newest one. InfosUpdate starts a
 * numbered job with its own tree; the worker fills that tree and queues an event with the number,
 * and OnInfosFileReady joins the thread and shows or drops the tree. The worker does not touch the
 * job list, the request counter or the shown tree, so these have no lock.
 */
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
    : CTreeWithScrollbar("CInfosFileWnd", parent, id, themeScroll, theme, wxEmptyString, false), themeTree(theme)
{
    Connect(wxEVENT_INFOSFILEREADY, wxCommandEventHandler(CInfosFileWnd::OnInfosFileReady));
}

CInfosFileWnd::~CInfosFileWnd()
{
    // The workers post to this window, so they are joined while it still exists.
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
    // Set before the worker has finished, so a repeated call for the same path starts no second
    // job.
    filename = path;
    auto job = std::make_unique<CInfosFileJob>();
    job->window = this;
    job->tree = std::make_unique<CInfosFile>(themeTree, treeWindow);
    job->filename = path;
    job->shownName = shownName;
    job->shownSize = shownSize;
    job->request = ++lastRequest;
    // Started last, since the worker reads the fields set above. Its pointer stays valid when the
    // job moves into the list, as only the ownership moves.
    job->thread = Lumivex::CJoiningThread(InfosUpdateThread, job.get());
    jobs.push_back(std::move(job));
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
    event->SetInt(job->request);
    wxQueueEvent(job->window, event);
}

void CInfosFileWnd::OnInfosFileReady(wxCommandEvent& event)
{
    const auto found = std::find_if(jobs.begin(), jobs.end(), [&](const std::unique_ptr<CInfosFileJob>& job) {
        return job->request == event.GetInt();
    });
    if (found == jobs.end())
        return;
    const std::unique_ptr<CInfosFileJob> job = std::move(*found);
    jobs.erase(found);
    // Its thread has only the event left to finish.
    job->thread.Join();

    // With requests 1 and 2 started, tree 1 is dropped whether it finishes before or after tree 2,
    // because lastRequest is already 2.
    if (job->request == lastRequest)
    {
        job->tree->CreateElement();
        if (wxWindow* parent = GetParent())
        {
            auto* changed = new wxCommandEvent(wxEVENT_INFOSFILECHANGED);
            changed->SetClientData(this);
            wxQueueEvent(parent, changed);
        }
        // The window gets the new tree before the old one is deleted; release then keeps the job
        // from freeing it.
        treeWindow->SetTreeControl(job->tree.get());
        delete infosFile;
        infosFile = job->tree.release();
    }
    // An older request that finished after a newer one goes with its
    // job.
}
}
