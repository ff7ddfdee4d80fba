#pragma once
// Sizes and positions posted to a parent travel as a few ints on the heap:
// the scroll frame's handlers take the array and clear the pointer. Queued in
// this event the array goes with the event when no handler took it, so a
// window destroyed while such an event is still pending leaks nothing.
#include <algorithm>
#include <cstddef>
#include <initializer_list>

#include <wx/event.h>

namespace Lumivex::Window
{
class CIntArrayEvent : public wxCommandEvent
{
public:
    CIntArrayEvent(int type, std::initializer_list<int> values) : wxCommandEvent(type, 0), count(values.size())
    {
        int* data = new int[count];
        std::copy(values.begin(), values.end(), data);
        SetClientData(data);
    }
    CIntArrayEvent(const CIntArrayEvent& other) : wxCommandEvent(other), count(other.count)
    {
        const int* source = static_cast<const int*>(other.GetClientData());
        int* data = nullptr;
        if (source != nullptr)
        {
            data = new int[count];
            std::copy(source, source + count, data);
        }
        SetClientData(data);
    }
    CIntArrayEvent& operator=(const CIntArrayEvent&) = delete;
    ~CIntArrayEvent() override { delete[] static_cast<int*>(GetClientData()); }
    wxEvent* Clone() const override { return new CIntArrayEvent(*this); }

private:
    std::size_t count;
};

// Queues the values for the target's handler of that event type.
inline void QueueIntArrayEvent(wxEvtHandler* target, int type, std::initializer_list<int> values)
{
    if (target != nullptr)
        target->QueueEvent(new CIntArrayEvent(type, values));
}
}
