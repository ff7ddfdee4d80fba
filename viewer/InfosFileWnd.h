#pragma once
// The file-information tab of the side panel: InfosUpdate fills a new tree
// for the file on a worker thread and shows it when it is ready. Only the
// newest request's tree is shown; the trees of older requests that finish
// later are dropped.

#include "libUtility/JoiningThread.h"
#include "libWindow/TreeWithScrollbar.h"

#include <memory>
#include <thread>
#include <vector>

namespace Lumivex::Control
{
class CInfosFile;
class CInfosFileWnd;

// One request: its tree is filled by the job's own thread, joined before
// the tree goes.
struct CInfosFileJob
{
    CInfosFileWnd* window = nullptr;
    std::unique_ptr<CInfosFile> tree;
    wxString filename;
    wxString shownName;
    wxSize shownSize = wxDefaultSize;
    // Number of the request, to tell the newest one; the ready event
    // carries it.
    int request = 0;
    Lumivex::CJoiningThread thread;
};

class CInfosFileWnd : public Lumivex::Window::CTreeWithScrollbar
{
public:
    CInfosFileWnd(wxWindow* parent, wxWindowID id, const CThemeScrollBar& themeScroll, const CThemeTree& theme);
    // Joins the workers still running and frees their trees.
    ~CInfosFileWnd() override;

    // Shows the information of a file; the same path again does nothing.
    void InfosUpdate(const wxString& filename);
    // The same, the file told as the user knows it: its name and the
    // size of the page shown (CInfosFile::Init).
    void InfosUpdate(const wxString& filename, const wxString& shownName, const wxSize& shownSize);

    CInfosFile* GetTree() const { return infosFile; }
    const wxString& GetFilename() const { return filename; }
    int GetStartedWorkers() const { return startedWorkers; }
    int GetPendingWorkers() const { return static_cast<int>(jobs.size()); }

private:
    static void InfosUpdateThread(CInfosFileJob* job);
    void OnInfosFileReady(wxCommandEvent& event);

    wxString filename;
    CInfosFile* infosFile = nullptr;
    CThemeTree themeTree;
    std::vector<std::unique_ptr<CInfosFileJob>> jobs;
    int lastRequest = 0;
    int startedWorkers = 0;
};
}
