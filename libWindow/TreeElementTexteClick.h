#pragma once

#include "libWindow/TreeElementTexte.h"

namespace Lumivex::Window
{
// A text that opens a link with the system's default application: a file
// of the resource folder (link type 1) or a path or web address (type 2).
class CTreeElementTexteClick : public CTreeElementTexte
{
public:
    void ClickElement(wxWindow* window, int& mouseX, int& mouseY) override;

    void SetLinkPath(const wxString& path) { linkPath = path; }
    const wxString& GetLinkPath() const { return linkPath; }
    void SetLinkType(const int& value) { linkType = value; }
    int GetLinkType() const { return linkType; }

    // What a click would open, or an empty text when the link may not be
    // opened. Only what the programs put in place is opened: an existing
    // file inside the resource folder (type 1, relative to it; type 2,
    // absolute, also inside the per-user folder) or an http or https
    // address (type 2).
    static wxString ResolveLink(int linkType, const wxString& linkPath);

private:
    int linkType = 0;
    wxString linkPath;
};
}
