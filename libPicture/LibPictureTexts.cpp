#include "libPicture/LibPictureTexts.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "platform/dialogs/CommonDialogs.h"
#include "resources/ResourceLibrary.h"

namespace Lumivex::Picture
{
wxString LibPictureText(const wxString& key)
{
    // A key missing from the database is shown as it is rather than as an
    // empty message.
    const wxString text = CResourceLibrary::GetTranslation(key, 1);
    return text.empty() ? key : text;
}

bool HasGuiApp()
{
    const wxAppConsole* app = wxAppConsole::GetInstance();
    return app != nullptr && app->IsGUI();
}

void ShowLibPictureError(const wxString& text)
{
    fprintf(stderr, "CLibPicture: %s\n", static_cast<const char*>(text.utf8_str()));
    if (HasGuiApp())
        Lumivex::Platform::ShowMessage(text, LibPictureText("informationserror"), wxICON_ERROR | wxOK);
}
}
