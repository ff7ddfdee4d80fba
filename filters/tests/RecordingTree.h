#pragma once
// The viewer's filter-parameter tree reduced to what it receives, for the
// filter tests, and the check that a real tree slider starts on a row's value.

#include "filters/FiltreEffectInterface.h"
#include "libWindow/TreeElementListBox.h"
#include "libWindow/TreeElementValue.h"

#include <memory>
#include <vector>

class CEffectParameter;
class CFilterWindowParam;

namespace filtertest
{
class RecordingTree : public IFiltreEffectInterface
{
public:
    struct Row
    {
        wxString label;
        std::unique_ptr<Lumivex::Window::CTreeElementValue> value;
        int kind = 0;
        int widget = 0;
        std::vector<int> ints;
        std::vector<float> floats;
        std::vector<Lumivex::Window::CListBoxValue> choices;
        bool checked = false;

        // The row's value as a number: integer, float, or a check state.
        double Number() const;
    };

    void AddTreeInfos(const wxString& label, Lumivex::Window::CTreeElementValue* value, void* list, const int& kind,
                      const int& widget) override;

    // The row of the translated key (a failure when there is none).
    const Row& Of(const char* key) const;
    // The row of that label, or null.
    const Row* Find(const wxString& label) const;
    // Every row's value as a number, in row order.
    std::vector<double> Numbers() const;

    std::vector<Row> rows;
};

// Whether a real tree slider over the row's values starts on a value
// equal to the row's own.
bool SliderStartsOnItsValue(const RecordingTree::Row& row);
}
