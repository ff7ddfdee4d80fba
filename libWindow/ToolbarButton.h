#pragma once

// Toolbar item with a vector icon (recoloured by state) and an optional
// label under it.

#include "libWindow/ToolbarElement.h"
#include "theme/ThemeToolbar.h"

#include <wx/colour.h>

namespace Lumivex::Window
{
class CToolbarButton : public CToolbarElement
{
public:
    explicit CToolbarButton(const CThemeToolbarButton& theme);
    ~CToolbarButton() override = default;

    void DrawButton(wxDC* dc, const int& x, const int& y) override;
    void SetSize(const int& width, const int& height) override;
    int GetWidth() override;
    int GetHeight() override;
    virtual void DrawImage(wxDC* dc, const int& x, const int& y, const bool& inactive);

    void SetButtonResourceId(const wxString& key) { resourceKey = key; }
    const wxString& GetButtonResourceId() const { return resourceKey; }
    void SetLibelleTooltip(const wxString& text);
    void SetColorReplacement(const wxColour& replaced, const wxColour& active, const wxColour& inactive);
    void SetBorder(const int& width) { themeButton.rectangleSize = width; }
    void DrawNormal(wxDC* dc, const int& x, const int& y) { DrawImage(dc, x, y, true); }

    // Size of the icon the button draws (after its margins), for layout
    // checks by owners.
    wxSize GetIconSize();
    const wxImage& GetCachedIcon() const { return icon; }

protected:
    wxString resourceKey;
    wxString label;
    wxImage icon;
    CThemeToolbarButton themeButton;
    wxColour replacedColour;
    wxColour activeColour;
    wxColour inactiveColour;
};
}
