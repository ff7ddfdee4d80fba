#include "tests/guiharness/GuiHarness.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/progdlg.h>
#include <wx/xrc/xmlres.h>

namespace Lumivex::Test
{
namespace
{
int argcStore = 1;
char programName[] = "lumivex-test";
char* argvStore[] = {programName, nullptr};
}

void WxEnvironment::SetUp()
{
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argcStore, argvStore)) << "wx could not start (is DISPLAY set?)";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    wxInitAllImageHandlers();
    wxXmlResource::Get()->InitAllHandlers();
}

void WxEnvironment::TearDown()
{
    if (wxTheApp)
        wxTheApp->OnExit();
    wxEntryCleanup();
}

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
