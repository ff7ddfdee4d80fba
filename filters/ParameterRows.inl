// Templates of ParameterRows.h.
#include "libWindow/TreeElementListBox.h"
#include "libWindow/TreeElementValue.h"
#include "resources/ResourceLibrary.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Lumivex::Filter
{
    namespace rows_detail
    {
        // Toward zero, kept inside the target type.
        template <class T>
        T WholeNumber(double value)
        {
            if (std::isnan(value))
                return 0;
            const double low = static_cast<double>(std::numeric_limits<T>::min());
            const double high = static_cast<double>(std::numeric_limits<T>::max());
            return static_cast<T>(std::trunc(std::clamp(value, low, high)));
        }
    }

    template <class R>
    double CRecordField<R>::Get(const R& record) const
    {
        if (intField != nullptr)
            return record.*intField;
        if (shortField != nullptr)
            return record.*shortField;
        if (floatField != nullptr)
            return record.*floatField;
        if (doubleField != nullptr)
            return record.*doubleField;
        if (colourField != nullptr)
        {
            const CRgbaColor& colour = record.*colourField;
            return channel == 0 ? colour.GetRed() : channel == 1 ? colour.GetGreen() : colour.GetBlue();
        }
        return record.*boolField ? 1.0 : 0.0;
    }

    template <class R>
    void CRecordField<R>::Set(R& record, double value) const
    {
        if (intField != nullptr)
            record.*intField = rows_detail::WholeNumber<int>(value);
        else if (shortField != nullptr)
            record.*shortField = rows_detail::WholeNumber<short>(value);
        else if (floatField != nullptr)
            record.*floatField = static_cast<float>(value);
        else if (doubleField != nullptr)
            record.*doubleField = value;
        else if (colourField != nullptr)
        {
            const CRgbaColor& old = record.*colourField;
            const auto byte = [](double v) {
                return static_cast<uint8_t>(std::clamp(rows_detail::WholeNumber<int>(v), 0, 255));
            };
            const double red = channel == 0 ? value : old.GetRed();
            const double green = channel == 1 ? value : old.GetGreen();
            const double blue = channel == 2 ? value : old.GetBlue();
            record.*colourField = CRgbaColor(byte(red), byte(green), byte(blue), 0);
        }
        else
            record.*boolField = value != 0.0;
    }

    template <class R>
    std::vector<wxString> RowLabels(const std::vector<CParameterRow<R>>& rows)
    {
        std::vector<wxString> labels;
        for (const CParameterRow<R>& row : rows)
            labels.push_back(row.literal ? wxString(row.key) : CResourceLibrary::GetTranslation(row.key, 1));
        return labels;
    }

    template <class R>
    void AddRows(const std::vector<CParameterRow<R>>& rows, const std::vector<wxString>& labels, const R& record,
                 IFiltreEffectInterface& tree)
    {
        using Lumivex::Window::CListBoxValue;
        using Lumivex::Window::CTreeElementValueFloat;
        using Lumivex::Window::CTreeElementValueInt;
        for (size_t i = 0; i < rows.size() && i < labels.size(); ++i)
        {
            const CParameterRow<R>& row = rows[i];
            if (!row.inTree)
                continue;
            const double current = row.field.Get(record);
            switch (row.widget)
            {
            case RowWidget::IntSlider:
            {
                // Rounded: 0.7 is stored a little under and must show as 7 again.
                const int shown = row.tenfold ? rows_detail::WholeNumber<int>(std::round(current * 10.0))
                                              : rows_detail::WholeNumber<int>(current);
                std::vector<int> offered = IntSteps(row.first, row.lastOf != nullptr ? row.lastOf(record) : row.last,
                                                    row.step);
                InsertInOrder(offered, shown);
                tree.AddTreeInfos(labels[i], new CTreeElementValueInt(shown), &offered,
                                  IFiltreEffectInterface::VALUE_INT_LIST, IFiltreEffectInterface::WIDGET_SLIDER);
                break;
            }
            case RowWidget::FloatSlider:
            {
                std::vector<float> offered;
                for (const int v : IntSteps(row.first, row.last, row.step))
                    offered.push_back(static_cast<float>(v));
                const float shown = static_cast<float>(current);
                InsertInOrder(offered, shown);
                tree.AddTreeInfos(labels[i], new CTreeElementValueFloat(shown, 2), &offered,
                                  IFiltreEffectInterface::VALUE_FLOAT_LIST, IFiltreEffectInterface::WIDGET_SLIDER);
                break;
            }
            case RowWidget::CheckBox:
            {
                // The tree reads one byte: a bool of our own, whatever the field's type.
                bool checked = current != 0.0;
                tree.AddTreeInfos(labels[i], new CTreeElementValueInt(rows_detail::WholeNumber<int>(current)), &checked,
                                  IFiltreEffectInterface::VALUE_BOOL, IFiltreEffectInterface::WIDGET_CHECKBOX);
                break;
            }
            case RowWidget::ListBox:
            {
                std::vector<CListBoxValue> choices;
                int position = 0;
                for (int c = 0; row.choices != nullptr && row.choices[c] != nullptr; ++c)
                {
                    AppendChoice(choices, row.choices[c], c);
                    if (c == rows_detail::WholeNumber<int>(current))
                        position = c;
                }
                tree.AddTreeInfos(labels[i], new CTreeElementValueInt(position), &choices,
                                  IFiltreEffectInterface::VALUE_CHOICE_LIST, IFiltreEffectInterface::WIDGET_LISTBOX);
                break;
            }
            }
        }
    }

    template <class R>
    bool StoreRow(const std::vector<CParameterRow<R>>& rows, const std::vector<wxString>& labels, R& record,
                  const Lumivex::Window::CTreeElementValue* value, const wxString& key)
    {
        if (value == nullptr)
            return false;
        for (size_t i = 0; i < rows.size() && i < labels.size(); ++i)
        {
            if (labels[i] != key)
                continue;
            const CParameterRow<R>& row = rows[i];
            double number = RowValueNumber(value);
            if (row.tenfold)
                number *= 0.1;
            row.field.Set(record, number);
            if (row.raised != nullptr)
                record.*(row.raised) = true;
            return true;
        }
        return false;
    }
}
