/*
 * Turns integer and float row values into text, and compares two values by matching their type
 * numbers first and then the stored members of the class that number selects.
 */
#include "libWindow/TreeElementValue.h"

#include <cstdio>
#include <vector>

namespace Lumivex::Window
{
wxString CTreeElementValueInt::GetStringValue() const
{
    return wxString::Format("%d", value);
}

wxString CTreeElementValueFloat::GetStringValue() const
{
    const double number = value;
    // With a null buffer this call writes nothing and returns the text length without the
    // terminating zero, hence the + 1 below.
    const int length = std::snprintf(nullptr, 0, "%f", number);
    if (length <= 0)
        return wxString();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), "%f", number);
    const std::string text(buffer.data(), static_cast<size_t>(length));

    const size_t point = text.find('.');
    if (point == std::string::npos || point < 1)
        return wxString::FromUTF8(text.c_str());
    const size_t decimals = precision > 0 ? static_cast<size_t>(precision) : 0;
    // The point itself is counted in: 1.999 with precision 2 turns from "1.999000" into its first
    // 1 + 1 + 2 = 4 characters, "1.99". Precision 0 or less keeps the bare point, "1.", and a
    // precision above 6 gives the whole text.
    return wxString::FromUTF8(text.substr(0, point + 1 + decimals).c_str());
}

namespace
{
template <class V>
bool SameValue(const CTreeElementValue* wanted, const CTreeElementValue* candidate)
{
    const V* a = dynamic_cast<const V*>(wanted);
    const V* b = dynamic_cast<const V*>(candidate);
    return a != nullptr && b != nullptr && a->value == b->value;
}
}

bool TreeElementValueEquals(const CTreeElementValue* wanted, const CTreeElementValue* candidate)
{
    if (wanted == nullptr || candidate == nullptr || wanted->GetType() != candidate->GetType())
        return false;
    switch (wanted->GetType())
    {
    case 1:
        return SameValue<CTreeElementValueInt>(wanted, candidate);
    case 2:
        return SameValue<CTreeElementValueFloat>(wanted, candidate);
    case 3:
        return SameValue<CTreeElementValueBool>(wanted, candidate);
    default:
        return false;
    }
}
}
