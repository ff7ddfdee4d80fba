// Events that carry their data by value: the handler finds it, also when it
// was queued from another thread; the copy AddPendingEvent makes has its own;
// an event that is never handled frees what it carries.
#include "libUtility/ValueEvent.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
const wxEventType kCarried = wxNewEventType();

using SharedEvent = Lumivex::CValueEvent<std::shared_ptr<int>>;
using ListEvent = Lumivex::CValueEvent<std::vector<int>>;

class Receiver : public wxEvtHandler
{
public:
    Receiver() { Connect(kCarried, wxCommandEventHandler(Receiver::OnCarried)); }

    void OnCarried(wxCommandEvent& event)
    {
        if (const std::shared_ptr<int>* shared = SharedEvent::ValueOf(event))
            seen.push_back(**shared);
        else if (const std::vector<int>* list = ListEvent::ValueOf(event))
            seen.insert(seen.end(), list->begin(), list->end());
        else
            seen.push_back(-1);
    }

    std::vector<int> seen;
};
}

TEST(ValueEvent, HandlerFindsWhatTheEventCarries)
{
    Receiver receiver;
    std::thread worker([&] { receiver.QueueEvent(new SharedEvent(kCarried, std::make_shared<int>(7))); });
    worker.join();
    {
        // Posted as a copy; the original goes before the copy is handled.
        ListEvent original(kCarried, {1, 2, 3});
        receiver.AddPendingEvent(original);
    }
    wxCommandEvent bare(kCarried);
    receiver.AddPendingEvent(bare);
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    EXPECT_EQ(receiver.seen, (std::vector<int>{7, 1, 2, 3, -1}));
}

TEST(ValueEvent, EventNeverHandledFreesWhatItCarries)
{
    std::weak_ptr<int> queued;
    std::weak_ptr<int> copied;
    {
        Receiver receiver;
        auto first = std::make_shared<int>(3);
        queued = first;
        receiver.QueueEvent(new SharedEvent(kCarried, std::move(first)));
        SharedEvent second(kCarried, std::make_shared<int>(4));
        copied = second.GetValue();
        receiver.AddPendingEvent(second);
        EXPECT_FALSE(queued.expired());
        EXPECT_FALSE(copied.expired());
    }
    // The receiver went with both still pending.
    EXPECT_TRUE(queued.expired());
    EXPECT_TRUE(copied.expired());
}
