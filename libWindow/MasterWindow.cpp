/*
 * Keeps what the toolkit's windows share: a stored size, one worker thread per window and two
 * process-wide lists. StartThread runs ProcessIdle and then EndThread on the worker. In this class
 * only JoinThread sets threadEnded back to true, so a worker that has finished still counts as
 * working until it is joined. StopAllProcess raises stopProcess and keeps the event loop running,
 * so that handlers can do that join while it waits.
 */
#include "libWindow/MasterWindow.h"

#include "resources/ResourceLibrary.h"

#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <iostream>

using namespace Lumivex::Window;

std::atomic<bool> CMasterWindow::endProgram{false};
std::atomic<bool> CMasterWindow::stopProcess{false};

std::vector<CMasterWindow*>& CMasterWindow::WindowList()
{
    // Lives until exit: windows destroyed during static destruction still
    // clear their slot.
    static auto* list = new std::vector<CMasterWindow*>();
    return *list;
}

std::vector<CMasterWindow*>& CMasterWindow::ProcessWindowList()
{
    static auto* list = new std::vector<CMasterWindow*>();
    return *list;
}

const std::vector<CMasterWindow*>& CMasterWindow::GetWindowList()
{
    return WindowList();
}

const std::vector<CMasterWindow*>& CMasterWindow::GetProcessWindowList()
{
    return ProcessWindowList();
}

// The index is the window's position in the list. Destruction only nulls the slot, so the other
// windows keep valid indexes and readers of the list must expect null entries.
CMasterWindow::CMasterWindow()
{
    std::vector<CMasterWindow*>& list = WindowList();
    windowIndex = static_cast<int32_t>(list.size());
    list.push_back(this);
}

CMasterWindow::~CMasterWindow()
{
    // The worker holds a raw pointer to this window, so it has to be joined before anything else
    // is torn down.
    StopAndJoinThread();
    std::vector<CMasterWindow*>& list = WindowList();
    if (windowIndex >= 0 && static_cast<size_t>(windowIndex) < list.size())
        list[windowIndex] = nullptr;
    RemoveProcessWindow(this);
}

int CMasterWindow::GetWindowHeight()
{
    return threadInfo.height;
}

int CMasterWindow::GetWindowWidth()
{
    return threadInfo.width;
}

int CMasterWindow::GetWidth()
{
    return GetWindowWidth();
}

int CMasterWindow::GetHeight()
{
    return GetWindowHeight();
}

int CMasterWindow::GetPreferredWidth()
{
    return GetWidth();
}

int CMasterWindow::GetPreferredHeight()
{
    return GetHeight();
}

bool CMasterWindow::IsThreadEnded()
{
    return threadEnded;
}

wxString CMasterWindow::GetWaitingMessage()
{
    return wxString();
}

bool CMasterWindow::IsProcessStopped()
{
    return processStopped;
}

void CMasterWindow::JoinThread()
{
    if (threadInfo.thread.joinable())
        threadInfo.thread.join();
    threadEnded = true;
}

void CMasterWindow::StopAndJoinThread()
{
    if (!threadInfo.thread.joinable())
        return;
    // Must come before the join: ThreadBody reads it to skip EndThread, and a long ProcessIdle can
    // poll it through IsProcessStopped to return early.
    processStopped = true;
    // Not virtual on purpose: this runs from destructors.
    CMasterWindow::JoinThread();
}

void CMasterWindow::OnSizeRatio(wxSizeEvent& event)
{
    // A size is ignored only when both sides are 20 or less; 20 by 300 still passes. Fractions are
    // cut: at a ratio of 1.5, 200 by 101 is stored as 300 by 151.
    const wxSize size = event.GetSize();
    if (size.GetWidth() <= 20 && size.GetHeight() <= 20)
        return;
    threadInfo.width = static_cast<int>(size.GetWidth() * screenRatio);
    threadInfo.height = static_cast<int>(size.GetHeight() * screenRatio);
    Resize();
}

void CMasterWindow::ProcessIdle()
{
}

void CMasterWindow::EndThread()
{
}

wxRect CMasterWindow::GetWindowRect()
{
    return wxRect(0, 0, threadInfo.width, threadInfo.height);
}

void CMasterWindow::SetWindowHeight(const int& height)
{
    threadInfo.height = height;
}

void CMasterWindow::SetWindowWidth(const int& width)
{
    threadInfo.width = width;
}

void CMasterWindow::ThreadBody(CMasterWindow* window)
{
    // Both flags are tested again here because they can be raised between StartThread and the
    // moment the worker first runs.
    if (!endProgram && !window->processStopped)
        window->ProcessIdle();
    // A window being destroyed joins us; it must not get an event posted.
    if (!window->processStopped)
        window->EndThread();
}

void CMasterWindow::StartThread()
{
    // A thread stays joinable after its function has returned, so a finished worker blocks a new
    // start until JoinThread. Assigning over a joinable std::thread would end the program.
    if (!processEnabled || threadInfo.thread.joinable() || endProgram || stopProcess)
        return;
    threadEnded = false;
    threadInfo.thread = std::thread(ThreadBody, this);
}

void CMasterWindow::SetStopProcess(const bool& value)
{
    stopProcess = value;
}

bool CMasterWindow::IsStopProcess()
{
    return stopProcess;
}

void CMasterWindow::SetEndProgram()
{
    endProgram = true;
}

bool CMasterWindow::IsEndProgram()
{
    return endProgram;
}

void CMasterWindow::AddProcessWindow(CMasterWindow* window)
{
    std::vector<CMasterWindow*>& list = ProcessWindowList();
    if (window != nullptr && std::find(list.begin(), list.end(), window) == list.end())
        list.push_back(window);
}

// Removing a window that was never registered does nothing, which lets the destructor call this
// for every window.
void CMasterWindow::RemoveProcessWindow(CMasterWindow* window)
{
    std::vector<CMasterWindow*>& list = ProcessWindowList();
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

wxArrayString CMasterWindow::StopAllProcess(const wxString&, const wxString&, wxWindow*, const int& maxPolls)
{
    return StopAllProcess(maxPolls);
}

wxArrayString CMasterWindow::StopAllProcess(const int& maxPolls)
{
    const bool previousStop = stopProcess;
    stopProcess = true;
    // Gives workers that poll the flag a moment to stop before the first check.
    wxMilliSleep(100);

    wxArrayString stillWorking;
    {
        // Yield below also delivers user input; with the windows disabled the user cannot start
        // new work during the wait.
        wxWindowDisabler disabler(true);
        wxBusyInfo* busy = new wxBusyInfo(CResourceLibrary::GetTranslation("LBLSTOPWORKINGMSG", 1));

        int polls = 0;
        bool allEnded = false;
        while (!allEnded)
        {
            allEnded = true;
            // The list may change while the event loop runs: walk by index.
            std::vector<CMasterWindow*>& list = ProcessWindowList();
            for (size_t i = 0; i < list.size(); ++i)
            {
                CMasterWindow* window = list[i];
                window->GetWaitingMessage();
                // Runs pending events, such as one that leads a window to join its finished
                // worker. Those handlers may also destroy windows.
                if (wxTheApp != nullptr)
                    wxTheApp->Yield(false);
                // Only the pointer is compared, since the window may be gone by now. A changed
                // list starts the walk again from the first entry.
                if (i >= list.size() || list[i] != window)
                {
                    allEnded = false;
                    break;
                }
                if (!window->IsThreadEnded())
                {
                    allEnded = false;
                    wxMilliSleep(500);
                    // Only rounds that slept are counted: a maxPolls of 4 gives up after four
                    // sleeps, about two seconds plus the time spent in event handlers.
                    ++polls;
                    break;
                }
            }
            if (!allEnded && polls >= maxPolls)
                break;
        }

        if (!allEnded)
        {
            for (CMasterWindow* window : ProcessWindowList())
            {
                if (!window->IsThreadEnded())
                    stillWorking.Add(window->GetWaitingMessage());
            }
        }
        delete busy;
    }

    // When the list is empty stopProcess stays raised, and StartThread refuses to run until
    // SetStopProcess(false).
    if (!stillWorking.IsEmpty())
    {
        // Whoever asked keeps the flag it had: the windows above still work.
        stopProcess = previousStop;
        for (const wxString& message : stillWorking)
            std::cerr << "StopAllProcess gave up; still working: " << message.utf8_string() << std::endl;
    }
    return stillWorking;
}
