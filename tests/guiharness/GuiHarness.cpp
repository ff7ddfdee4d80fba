#include "tests/guiharness/GuiHarness.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/progdlg.h>

namespace Lumivex::Test
{
bool PressProgressCancel()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* progress = dynamic_cast<wxGenericProgressDialog*>(window))
            if (wxWindow* cancel = progress->FindWindow(wxID_CANCEL))
            {
                wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                click.SetEventObject(cancel);
                cancel->HandleWindowEvent(click);
                return true;
            }
    return false;
}

}
