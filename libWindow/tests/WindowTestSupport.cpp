// What the tests of windows built on this library share, on the GUI test
// layer: GTK on the display with logging to standard error, the resource
// database open as in the programs, and test frames that receive the
// windows' events as their real parents do.
#include "libWindow/WindowEvents.h"
#include "tests/guiharness/GuiTest.h"
#include "tests/guiharness/TestEnvironment.h"
#include "tests/guiharness/TestResources.h"

#include <wx/frame.h>

namespace
{
// A canvas placed straight in the frame posts its content size and
// position to it, as to the scroll window that holds it in the
// programs; the frame frees the values as that receiver does, also
// for what is still queued when a test destroys it.
class TestFrame : public wxFrame
{
public:
    explicit TestFrame(const wxString& title)
        : wxFrame(nullptr, wxID_ANY, title, wxPoint(0, 0), wxDefaultSize, wxDEFAULT_FRAME_STYLE)
    {
        for (const int type : {wxEVENT_SETCONTROLSIZE, wxEVENT_SETPOSITION})
            Bind(wxEventTypeTag<wxCommandEvent>(type), [](wxCommandEvent& event) {
                delete[] static_cast<int*>(event.GetClientData());
                event.SetClientData(nullptr);
            });
    }
    ~TestFrame() override
    {
        wxCriticalSectionLocker lock(m_pendingEventsLock);
        if (m_pendingEvents == nullptr)
            return;
        for (wxList::compatibility_iterator node = m_pendingEvents->GetFirst(); node; node = node->GetNext())
        {
            auto* event = static_cast<wxEvent*>(node->GetData());
            if (event->GetEventType() == wxEVENT_SETCONTROLSIZE || event->GetEventType() == wxEVENT_SETPOSITION)
            {
                auto* command = static_cast<wxCommandEvent*>(event);
                delete[] static_cast<int*>(command->GetClientData());
                command->SetClientData(nullptr);
            }
        }
    }
};

LUMIVEX_TEST_WX(Required, Stderr);
const bool resources [[maybe_unused]] = Lumivex::Test::AskResourceDatabase();
const bool frames [[maybe_unused]] =
    LumivexTest::SetFrameMaker([](const wxString& title) { return new TestFrame(title); });
}
