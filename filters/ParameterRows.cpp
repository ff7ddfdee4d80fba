/*
 * Turns tree values into plain numbers and prepares the values that sliders and list boxes offer.
 * RowValueNumber reads a changed row, and IntSteps and InsertInOrder together make a slider's
 * list.
 */
#include "filters/ParameterRows.h"

#include "libWindow/TreeElementListBox.h"

namespace Lumivex::Filter
{
double RowValueNumber(const Lumivex::Window::CTreeElementValue* value)
{
    using namespace Lumivex::Window;
    if (value == nullptr)
        return 0.0;
    // The type number alone picks the static_cast, so it must match the object's real class.
    switch (value->GetType())
    {
    case 1:
        return static_cast<const CTreeElementValueInt*>(value)->value;
    case 2:
        return static_cast<const CTreeElementValueFloat*>(value)->value;
    case 3:
        return static_cast<const CTreeElementValueBool*>(value)->value ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

void AppendChoice(std::vector<Lumivex::Window::CListBoxValue>& choices, const wxString& text, int value)
{
    Lumivex::Window::CListBoxValue choice;
    choice.value = value;
    choice.text = text;
    choices.push_back(choice);
}

std::vector<int> IntSteps(int first, int last, int step)
{
    std::vector<int> values;
    // A step of zero or less would never get past last, so it gives an empty list.
    if (step <= 0)
        return values;
    for (int v = first; v <= last; v += step)
        values.push_back(v);
    return values;
}

namespace
{
template <class T>
void InsertSorted(std::vector<T>& values, const T& value)
{
    // The list must already be ascending for lower_bound: 7 put into 0, 5, 10 gives 0, 5, 7, 10,
    // and a second 7 changes nothing.
    if (std::find(values.begin(), values.end(), value) == values.end())
        values.insert(std::lower_bound(values.begin(), values.end(), value), value);
}
}

void InsertInOrder(std::vector<int>& values, int value)
{
    InsertSorted(values, value);
}

void InsertInOrder(std::vector<float>& values, float value)
{
    InsertSorted(values, value);
}
}
