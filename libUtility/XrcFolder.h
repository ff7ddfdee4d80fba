#pragma once
// Dialog layouts: every .xrc file of a folder into the global XRC resource.
#include <wx/string.h>

// False when the folder has none or one fails to load.
bool LoadXrcFolder(const wxString& folder);
