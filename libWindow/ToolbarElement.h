/*
 * Keeps the state that layout, drawing and mouse handling share: a stored position, the actif and
 * push flags, and visibility. Derived items supply the drawing and the size. The hit test joins
 * the stored position with the virtual size, so it is meaningful only once SetPosition has run.
 */
#pragma once

// Abstract toolbar item: position, states and hit test; the toolbar lays it
// out and hands it the mouse.

#include <wx/dc.h>
#include <wx/image.h>
#include <wx/string.h>
#include <wx/window.h>

namespace Lumivex::Window
{
class CToolbarElement
{
public:
    CToolbarElement() = default;
    virtual ~CToolbarElement() = default;

    // x and y say where to draw on dc, not where the item stands: CToolbarWindow passes 0, 0 and a
    // bitmap of the item's own size.
    virtual void DrawButton(wxDC* dc, const int& x, const int& y) = 0;
    virtual void SetSize(const int& width, const int& height) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // True when the item changed and needs repainting.
    virtual bool MouseOver(wxDC* dc, const int& x, const int& y);
    virtual void UnclickElement(wxWindow* toolbar, const int& x, const int& y);
    // Unlike DrawButton, the mouse methods get toolbar coordinates, so an item subtracts xPos and
    // yPos itself.
    virtual void ClickElement(wxWindow* toolbar, const int& x, const int& y);

    void SetCommandId(const int& id) { commandId = id; }
    int GetCommandId() const { return commandId; }
    void SetLibelle(const wxString& text) { libelle = text; }
    wxString GetLibelle() const { return libelle; }
    void SetImage(wxImage picture) { image = picture; }
    void SetPosition(const int& x, const int& y)
    {
        xPos = x;
        yPos = y;
    }
    int GetXPos() const { return xPos; }
    int GetYPos() const { return yPos; }
    bool SetActif();
    bool SetInactif();
    bool IsActif() const { return actif; }
    void SetPush(const bool& value) { push = value; }
    bool IsPush() const { return push; }
    // Layout skips a hidden item, which therefore keeps its last position.
    void SetVisible(const bool& value) { visible = value; }
    bool IsVisible() const { return visible; }
    void SetRepeatable(const bool& value) { repeat = value; }
    bool IsRepeatable() const { return repeat; }
    void SetShowPush(const bool& value) { showPush = value; }
    bool IsShowPush() const { return showPush; }
    void SetSpareFlag(const bool& value) { spareFlag = value; }
    bool GetSpareFlag() const { return spareFlag; }
    // Strict on all four sides.
    bool IsInside(const int& x, const int& y);

protected:
    int commandId = 0;
    wxString libelle;
    wxImage image;
    int xPos = 0;
    int yPos = 0;
    bool actif = false;
    bool push = false;
    bool visible = true;
    bool repeat = false;
    bool spareFlag = false;
    bool showPush = true;
};
}
