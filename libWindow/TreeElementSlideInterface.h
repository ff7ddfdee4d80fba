#pragma once

#include <wx/string.h>

namespace Lumivex::Window
{
class CTreeElement;
class CTreeElementValue;

// How the value cells (list box, slider) report a new value to whoever made
// them: the cell, its new position in its list, the value there, its key.
class CTreeElementSlideInterface
{
public:
    virtual ~CTreeElementSlideInterface() = default;
    virtual void SlidePosChange(CTreeElement* element, const int& position, CTreeElementValue* value,
                                const wxString& key) = 0;
};
}
