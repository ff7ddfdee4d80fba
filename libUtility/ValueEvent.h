#pragma once
// A command event that carries its data by value. Queued, it takes the data
// with it, so one that is never handled (its window went first) frees what
// it carries; posted with AddPendingEvent, its copy has a copy of the data.
// Receivers are ordinary wxCommandEvent handlers and ask ValueOf.

#include <utility>

#include <wx/event.h>

namespace Lumivex
{
template <class T>
class CValueEvent : public wxCommandEvent
{
public:
    CValueEvent(wxEventType type, T carried, int id = 0) : wxCommandEvent(type, id), value(std::move(carried)) {}
    CValueEvent(const CValueEvent&) = default;
    CValueEvent& operator=(const CValueEvent&) = delete;
    wxEvent* Clone() const override { return new CValueEvent(*this); }

    const T& GetValue() const { return value; }

    // What the event carries, or null for an event of another kind.
    static const T* ValueOf(const wxEvent& event)
    {
        const auto* carrier = dynamic_cast<const CValueEvent*>(&event);
        return carrier != nullptr ? &carrier->value : nullptr;
    }

private:
    T value;
};
}
