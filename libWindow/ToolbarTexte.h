#pragma once

// Toolbar item showing a text (tab headers of the side panel).

#include "libWindow/ToolbarElement.h"
#include "theme/ThemeToolbar.h"

namespace Lumivex::Window
{
class CToolbarTexte : public CToolbarElement
{
public:
    explicit CToolbarTexte(const CThemeToolbarTexte& theme);
    ~CToolbarTexte() override = default;

    void DrawButton(wxDC* dc, const int& x, const int& y) override;
    void SetSize(const int& width, const int& height) override;
    int GetWidth() override;
    int GetHeight() override;
    virtual void DrawLibelle(wxDC* dc, const int& x, const int& y, const wxColour& colour);

    // Sets the tool tip and the label.
    void SetLibelle(const wxString& text);
    void DrawHighlighted(wxDC* dc, const int& x, const int& y);
    void DrawNormal(wxDC* dc, const int& x, const int& y);

protected:
    wxString label;
    CThemeToolbarTexte themeTexte;
};
}
