#pragma once

// Plain base of every window of the toolkit: a stored size, a screen ratio,
// a name, at most one worker thread, and a place in the process-wide window
// lists.

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace Lumivex::Window
{
struct CWindowThreadInfo
{
    // The worker, joined by the window's destructor.
    std::thread thread;
    int width = 0;
    int height = 0;
};

class CMasterWindow
{
public:
    CMasterWindow();
    CMasterWindow(const CMasterWindow&) = delete;
    CMasterWindow& operator=(const CMasterWindow&) = delete;
    // Stops and joins a worker thread that still runs, then leaves the
    // window list. Classes whose ProcessIdle uses their own members call
    // StopAndJoinThread in their own destructor, before those members go.
    virtual ~CMasterWindow();

    virtual int GetWindowHeight();
    virtual int GetWindowWidth();
    virtual void OnIdleProcess() = 0;
    virtual void UpdateScreenRatio() = 0;
    virtual int GetWidth();
    virtual int GetHeight();
    // The size a container gives the window. Containers ask these; by
    // default they answer GetWidth and GetHeight, so a window may override
    // either name.
    virtual int GetPreferredWidth();
    virtual int GetPreferredHeight();
    virtual bool IsThreadEnded();
    virtual wxString GetWaitingMessage();
    virtual void Resize() = 0;
    virtual bool IsProcessStopped();
    virtual void JoinThread();
    virtual void OnSizeRatio(wxSizeEvent& event);
    virtual void ProcessIdle();
    virtual void EndThread();

    wxRect GetWindowRect();
    void SetWindowHeight(const int& height);
    void SetWindowWidth(const int& width);

    void StartThread();
    // Asks the running worker to stop (IsProcessStopped turns true) and
    // joins it. Safe to call with no thread.
    void StopAndJoinThread();

    int GetWindowIndex() const { return windowIndex; }
    const wxString& GetMasterName() const { return name; }

    // Sets the stop flag and waits, with every window disabled, until every
    // window of the process-window list has joined its worker, polling at
    // most maxPolls times 500 ms. Returns the waiting messages of the
    // windows still working when it gave up (empty when all ended); in
    // that case the stop flag is put back as it was found.
    static wxArrayString StopAllProcess(const int& maxPolls);
    // The form the thumbnail grid calls: the two texts and the window are
    // not used.
    static wxArrayString StopAllProcess(const wxString& title, const wxString& message, wxWindow* parent,
                                        const int& maxPolls);
    static void SetStopProcess(const bool& value);
    static bool IsStopProcess();
    static void SetEndProgram();
    static bool IsEndProgram();

    // Windows that run long background work register here so that
    // StopAllProcess waits for them; destruction takes them off.
    static void AddProcessWindow(CMasterWindow* window);
    static void RemoveProcessWindow(CMasterWindow* window);
    static const std::vector<CMasterWindow*>& GetWindowList();
    static const std::vector<CMasterWindow*>& GetProcessWindowList();

protected:
    CWindowThreadInfo threadInfo;
    wxString name;
    std::atomic<bool> threadEnded{true};
    std::atomic<bool> processStopped{false};
    std::atomic<bool> processEnabled{false};
    int32_t windowIndex;
    double screenRatio = 1.0;

private:
    static void ThreadBody(CMasterWindow* window);
    static std::vector<CMasterWindow*>& WindowList();
    static std::vector<CMasterWindow*>& ProcessWindowList();
    static std::atomic<bool> endProgram;
    static std::atomic<bool> stopProcess;
};
}
