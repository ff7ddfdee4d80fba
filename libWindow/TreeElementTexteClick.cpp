/*
 * Opens the link of a text cell on a click. ResolveLink first checks the link against its type and
 * gives back the target to launch, or an empty text, in which case the click does nothing.
 */
#include "libWindow/TreeElementTexteClick.h"

#include "libUtility/FileUtility.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

using namespace Lumivex::Window;

namespace
{
wxString NormalizedPath(const wxString& path)
{
    wxFileName name(path);
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    return name.GetFullPath();
}

bool IsInside(const wxString& path, const wxString& folder)
{
    // Only the folder is normalized here; callers must pass a path that already is, or dot
    // segments would defeat the prefix test.
    wxString root = NormalizedPath(folder);
    // The closing slash keeps a sibling out: /data/res2/a does not start with /data/res/.
    if (!root.EndsWith("/"))
        root += "/";
    return path.StartsWith(root);
}

bool HasControlCharacters(const wxString& text)
{
    for (wxUniChar c : text)
    {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// A file the programs ship or wrote: inside one of their folders, existing.
bool IsOwnFile(const wxString& path, bool alsoUserFolder)
{
    if (!wxFileExists(path))
        return false;
    if (IsInside(path, GetResourcesFolder()))
        return true;
    return alsoUserFolder && IsInside(path, GetDocumentFolder());
}

bool IsWebAddress(const wxString& text)
{
    const wxString lower = text.Lower();
    if (!lower.StartsWith("http://") && !lower.StartsWith("https://"))
        return false;
    // Blanks, quotes, angle brackets and backslashes are refused anywhere in the address.
    return text.find_first_of(" \t\"'`<>\\") == wxString::npos;
}
}

wxString CTreeElementTexteClick::ResolveLink(int linkType, const wxString& linkPath)
{
    if (linkPath.empty() || HasControlCharacters(linkPath))
        return wxString();

    if (linkType == 1)
    {
        if (linkPath.StartsWith("/") || linkPath.StartsWith("~"))
            return wxString();
        // Normalizing before the test means a link such as ../a is judged by the place it leads
        // to.
        const wxString path = NormalizedPath(JoinPath(GetResourcesFolder(), linkPath));
        return IsOwnFile(path, false) ? path : wxString();
    }
    if (linkType == 2)
    {
        if (IsWebAddress(linkPath))
            return linkPath;
        if (!linkPath.StartsWith("/"))
            return wxString();
        // Opened unchanged, but only when it names one of the programs' files.
        return IsOwnFile(NormalizedPath(linkPath), true) ? linkPath : wxString();
    }
    // Other types, including the initial 0, open nothing.
    return wxString();
}

void CTreeElementTexteClick::ClickElement(wxWindow* /*window*/, int& /*mouseX*/, int& /*mouseY*/)
{
    const wxString target = ResolveLink(linkType, linkPath);
    if (target.empty())
        return;
    wxLaunchDefaultApplication(target);
}
