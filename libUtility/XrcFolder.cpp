/*
 * Hands the layouts lying directly in a folder, not in its subfolders, to wxWidgets one by one.
 */
#include "libUtility/XrcFolder.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/xrc/xmlres.h>

bool LoadXrcFolder(const wxString& folder)
{
    wxArrayString files;
    if (!wxDir::Exists(folder) || wxDir::GetAllFiles(folder, &files, "*.xrc", wxDIR_FILES) == 0)
        return false;
    // The load stands before the &&, so one failure does not skip the rest.
    bool loaded = true;
    for (const wxString& file : files)
        loaded = wxXmlResource::Get()->LoadFile(wxFileName(file)) && loaded;
    return loaded;
}
