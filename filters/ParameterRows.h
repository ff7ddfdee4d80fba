#pragma once
// Rows of a filter's parameter tree described by a table: which field of the
// record a row shows, the widget, the values offered, and how a value comes
// back into the field. One table per filter drives both building the tree
// and storing a change, so that the two never disagree.

#include "filters/FiltreEffectInterface.h"
#include "libUtility/RgbaColor.h"

#include <wx/string.h>

#include <vector>

class CEffectParameter;

namespace Lumivex::Window
{
class CTreeElementValue;
struct CListBoxValue;
}

namespace Lumivex::Filter
{
enum class RowWidget
{
    IntSlider,    // integers, value kind 1, widget 1
    FloatSlider,  // floats shown with 2 decimals, value kind 4, widget 1
    CheckBox,     // value kind 2, widget 2
    ListBox       // labelled choices whose values are their positions, value kind 3, widget 3
};

// A field of a record of type R: read as a double, written back converted
// to the field's own type (whole numbers truncated, 16 bits saturated,
// booleans from non-zero).
template <class R>
class CRecordField
{
public:
    CRecordField(int R::*field) : intField(field) {}
    CRecordField(short R::*field) : shortField(field) {}
    CRecordField(float R::*field) : floatField(field) {}
    CRecordField(double R::*field) : doubleField(field) {}
    CRecordField(bool R::*field) : boolField(field) {}
    // One channel of a colour: 0 red, 1 green, 2 blue. A change makes a
    // new colour of alpha 0.
    CRecordField(CRgbaColor R::*field, int channelIndex) : colourField(field), channel(channelIndex) {}

    double Get(const R& record) const;
    void Set(R& record, double value) const;

private:
    int R::*intField = nullptr;
    short R::*shortField = nullptr;
    float R::*floatField = nullptr;
    double R::*doubleField = nullptr;
    bool R::*boolField = nullptr;
    CRgbaColor R::*colourField = nullptr;
    int channel = 0;
};

// One row. Sliders offer first, first + step, ... up to last (or up to
// lastOf(record) when given); a tenfold row shows field × 10 rounded to
// the nearest whole number and stores value × 0.1. A row not in the tree
// is only a key that UpdateParameter accepts.
template <class R>
struct CParameterRow
{
    const char* key;
    RowWidget widget;
    CRecordField<R> field;
    int first = 0;
    int last = 0;
    int step = 1;
    bool tenfold = false;
    // List box texts, ended by a null.
    const char* const* choices = nullptr;
    int (*lastOf)(const R&) = nullptr;
    bool inTree = true;
    // Raised whenever the row changes.
    bool R::*raised = nullptr;
    // The key is the label itself, not a translation key.
    bool literal = false;
};

// The number a row value stands for, by its kind: an integer, a float, a
// check state as 1 or 0; 0 for anything else or no value.
double RowValueNumber(const Lumivex::Window::CTreeElementValue* value);

// Appends {value, empty key, the text shown} to a list box's choices.
void AppendChoice(std::vector<Lumivex::Window::CListBoxValue>& choices, const wxString& text, int value);

// first, first + step, ... up to last.
std::vector<int> IntSteps(int first, int last, int step);
// The value in its place when the list lacks it, so that a slider starts
// on what the record holds.
void InsertInOrder(std::vector<int>& values, int value);
void InsertInOrder(std::vector<float>& values, float value);

// The labels of a table, made once: translations of the keys (literal
// keys kept as they are).
template <class R>
std::vector<wxString> RowLabels(const std::vector<CParameterRow<R>>& rows);

// Adds the rows in the tree with the record's values.
template <class R>
void AddRows(const std::vector<CParameterRow<R>>& rows, const std::vector<wxString>& labels, const R& record,
             IFiltreEffectInterface& tree);

// Stores the value into the field of the first row whose label equals
// the key; false when none does.
template <class R>
bool StoreRow(const std::vector<CParameterRow<R>>& rows, const std::vector<wxString>& labels, R& record,
              const Lumivex::Window::CTreeElementValue* value, const wxString& key);
}

#include "filters/ParameterRows.inl"
