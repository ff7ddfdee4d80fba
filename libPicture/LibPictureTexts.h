#pragma once
// User-visible texts of the picture library, by translation key.
#include <wx/string.h>

namespace Lumivex::Picture
{
// The translated text of a key in the settings' language.
wxString LibPictureText(const wxString& key);
// Error box (icon and OK button) titled with the translated "informationserror".
void ShowLibPictureError(const wxString& text);
// True when a GUI application object runs (a console program's object is
// no wxApp, so wxTheApp cannot tell).
bool HasGuiApp();
}
