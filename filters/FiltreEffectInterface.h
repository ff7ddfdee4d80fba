#pragma once
// The filter-parameter tree as the filters see it: one call per row.

#include <wx/string.h>

namespace Lumivex::Window
{
class CTreeElementValue;
}

class IFiltreEffectInterface
{
public:
    // What the list argument of AddTreeInfos points at.
    enum ValueKind
    {
        VALUE_INT_LIST = 1,     // std::vector<int>: the values offered
        VALUE_BOOL = 2,         // bool: the check state
        VALUE_CHOICE_LIST = 3,  // std::vector<Lumivex::Window::CListBoxValue>
        VALUE_FLOAT_LIST = 4    // std::vector<float>: the values offered, shown with 2 decimals
    };
    enum Widget
    {
        WIDGET_SLIDER = 1,
        WIDGET_CHECKBOX = 2,
        WIDGET_LISTBOX = 3
    };

    virtual ~IFiltreEffectInterface() = default;

    // Adds one row. The label is shown and is also the key that comes back in
    // the filter's UpdateParameter; '.' in it nests rows. The tree takes the
    // value (the row's current value) and copies the list, which stays the
    // caller's.
    virtual void AddTreeInfos(const wxString& label, Lumivex::Window::CTreeElementValue* value, void* list,
                              const int& valueKind, const int& widget) = 0;
};
