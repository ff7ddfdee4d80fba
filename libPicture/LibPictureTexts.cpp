#include "libPicture/LibPictureTexts.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "platform/dialogs/CommonDialogs.h"

namespace Lumivex::Picture
{
wxString LibPictureText(const wxString& key)
{
    // The resource database's translations are looked up here once the
    // resource library is linked in; until then the key itself is shown.
    return key;
}

void ShowLibPictureError(const wxString& text)
{
    fprintf(stderr, "CLibPicture: %s\n", static_cast<const char*>(text.utf8_str()));
    if (wxTheApp && wxTheApp->IsGUI())
        Lumivex::Platform::ShowMessage(text, LibPictureText("informationserror"), wxICON_ERROR | wxOK);
}
}
