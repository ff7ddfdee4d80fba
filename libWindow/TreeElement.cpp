/*
 * Sets the mouse cursor for cells that do not override these handlers, leaving update untouched.
 */
#include "libWindow/TreeElement.h"

#include <wx/utils.h>

using namespace Lumivex::Window;

void CTreeElement::MouseOver(wxDC* /*dc*/, int& /*x*/, int& /*y*/, bool& /*update*/)
{
    wxSetCursor(wxCursor(wxCURSOR_HAND));
}

void CTreeElement::MouseOut()
{
    wxSetCursor(wxCursor(wxCURSOR_HAND));
}
