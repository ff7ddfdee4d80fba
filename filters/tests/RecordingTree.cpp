/*
 * Stands in for the viewer's parameter tree and keeps what a filter hands it, so a test can read
 * it back. AddTreeInfos turns each call into a Row appended in call order; Find and Of look rows
 * up by label, and Numbers flattens them to doubles in that same order. SliderStartsOnItsValue
 * takes one such row and feeds it to a real slider control. References and pointers to rows stay
 * valid only until the next AddTreeInfos call, which may reallocate the vector.
 */
#include "filters/tests/RecordingTree.h"

#include "libWindow/TreeElementSlide.h"
#include "resources/ResourceLibrary.h"

#include <gtest/gtest.h>

namespace filtertest
{
using Lumivex::Window::CListBoxValue;
using Lumivex::Window::CTreeElementValue;
using Lumivex::Window::CTreeElementValueBool;
using Lumivex::Window::CTreeElementValueFloat;
using Lumivex::Window::CTreeElementValueInt;

double RecordingTree::Row::Number() const
{
    if (!value)
        return 0.0;
    switch (value->GetType())
    {
    case 1:
        return static_cast<const CTreeElementValueInt*>(value.get())->value;
    case 2:
        return static_cast<const CTreeElementValueFloat*>(value.get())->value;
    case 3:
        return static_cast<const CTreeElementValueBool*>(value.get())->value ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

void RecordingTree::AddTreeInfos(const wxString& label, CTreeElementValue* value, void* list, const int& kind,
                                 const int& widget)
{
    Row row;
    row.label = label;
    // The row takes ownership of the raw pointer, so the caller must not delete the value
    // afterwards.
    row.value.reset(value);
    row.kind = kind;
    row.widget = widget;
    // The untyped pointer is cast by kind alone, so a kind paired with another list type is
    // undefined behaviour. The contents are copied, so the list need not outlive the call.
    switch (kind)
    {
    case VALUE_INT_LIST:
        row.ints = *static_cast<std::vector<int>*>(list);
        break;
    case VALUE_BOOL:
        row.checked = *static_cast<bool*>(list);
        break;
    case VALUE_CHOICE_LIST:
        row.choices = *static_cast<std::vector<CListBoxValue>*>(list);
        break;
    case VALUE_FLOAT_LIST:
        row.floats = *static_cast<std::vector<float>*>(list);
        break;
    default:
        break;
    }
    rows.push_back(std::move(row));
}

const RecordingTree::Row* RecordingTree::Find(const wxString& label) const
{
    for (const Row& row : rows)
        if (row.label == label)
            return &row;
    return nullptr;
}

const RecordingTree::Row& RecordingTree::Of(const char* key) const
{
    if (const Row* row = Find(CResourceLibrary::GetTranslation(key, 1)))
        return *row;
    // The failure does not stop the test, so a reference must still be returned; a static empty
    // row outlives the call and reads as 0.0.
    static const Row none;
    ADD_FAILURE() << "no row " << key;
    return none;
}

std::vector<double> RecordingTree::Numbers() const
{
    std::vector<double> numbers;
    for (const Row& row : rows)
        numbers.push_back(row.Number());
    return numbers;
}

bool SliderStartsOnItsValue(const RecordingTree::Row& row)
{
    std::vector<std::unique_ptr<CTreeElementValue>> owned;
    std::vector<CTreeElementValue*> values;
    if (row.kind == IFiltreEffectInterface::VALUE_INT_LIST)
        for (const int v : row.ints)
            owned.push_back(std::make_unique<CTreeElementValueInt>(v));
    else
        for (const float v : row.floats)
            owned.push_back(std::make_unique<CTreeElementValueFloat>(v, 2));
    for (auto& v : owned)
        values.push_back(v.get());
    Lumivex::Window::CTreeElementSlide slider(nullptr);
    slider.SetValues(&values);
    slider.SetInitValue(row.value.get());
    const int position = slider.GetPosition();
    // The range check comes before the indexing and also makes an empty list answer false.
    return position >= 0 && position < static_cast<int>(values.size()) &&
           Lumivex::Window::TreeElementValueEquals(row.value.get(), values[static_cast<size_t>(position)]);
}
}
