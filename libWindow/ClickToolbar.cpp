/*
 * Builds a toolbar around a single button and turns a click on it into a call to the owner.
 * SetupButton picks the button's size and bitmap from the orientation, while GetWidth and
 * GetHeight swap the same two theme values, so toolbar and button keep matching shapes.
 */
#include "libWindow/ClickToolbar.h"

using namespace Lumivex::Window;

CClickToolbar::CClickToolbar(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme, CToolbarInterface* owner,
                             const int& paneId, const bool& vertical)
    : CToolbarWindow(parent, id, theme, vertical), owner(owner), paneId(paneId)
{
    button = new CToolbarButton(themeToolbar.themeButton);
    button->SetColorReplacement(wxColour(0, 0, 0), wxColour(0, 0, 0), themeToolbar.replaceColor);
    SetupButton();
    button->SetCommandId(kCommandOpen);
    button->SetLibelleTooltip(wxEmptyString);
    button->SetBorder(0);
    button->SetShowPush(false);
    items.push_back(button);
}

// With tailleX 100 and tailleY 10 the button is 100 by 10 when horizontal and 10 by 100 when
// vertical.
void CClickToolbar::SetupButton()
{
    const CThemeToolbarButton& theme = themeToolbar.themeButton;
    if (vertical)
    {
        button->SetSize(theme.tailleY, theme.tailleX);
        button->SetButtonResourceId("IDB_BUTTON_CLICK_VERTICAL");
    }
    else
    {
        button->SetSize(theme.tailleX, theme.tailleY);
        button->SetButtonResourceId("IDB_BUTTON_CLICK");
    }
}

// Other command ids are ignored, and without an owner the click is dropped.
void CClickToolbar::EventManager(const int& id)
{
    if (id == kCommandOpen && owner != nullptr)
        owner->ClickButton(paneId, 1);
}

int CClickToolbar::GetWidth()
{
    const CThemeToolbarButton& theme = themeToolbar.themeButton;
    return vertical ? theme.tailleY : theme.tailleX;
}

int CClickToolbar::GetHeight()
{
    const CThemeToolbarButton& theme = themeToolbar.themeButton;
    return vertical ? theme.tailleX : theme.tailleY;
}

void CClickToolbar::SetVertical(const bool& value)
{
    vertical = value;
    SetupButton();
    needToRefresh = true;
}
