/*
 * Supplies the default item behaviour: a hand cursor on hover, clicks that do nothing, and
 * highlight changes that report whether anything changed.
 */
#include "libWindow/ToolbarElement.h"

#include <wx/cursor.h>

using namespace Lumivex::Window;

bool CToolbarElement::MouseOver(wxDC*, const int&, const int&)
{
    wxSetCursor(wxCursor(wxCURSOR_HAND));
    return false;
}

void CToolbarElement::UnclickElement(wxWindow*, const int&, const int&)
{
}

void CToolbarElement::ClickElement(wxWindow*, const int&, const int&)
{
}

bool CToolbarElement::SetActif()
{
    // A pushed item refuses hover changes, so actif stays as it was until the push ends.
    if (actif || push)
        return false;
    actif = true;
    return true;
}

bool CToolbarElement::SetInactif()
{
    if (!actif || push)
        return false;
    actif = false;
    return true;
}

bool CToolbarElement::IsInside(const int& x, const int& y)
{
    return x > xPos && x < xPos + GetWidth() && y > yPos && y < yPos + GetHeight();
}
