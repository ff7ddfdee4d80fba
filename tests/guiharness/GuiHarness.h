#pragma once
// GUI test harness: a wx application living for the whole gtest run
// (TestEnvironment.h), a script that answers the dialogs a test provokes
// (DialogScript.h), and the helpers of window tests (GuiTest.h).
//
//   LUMIVEX_GUI_TEST_ENVIRONMENT();                 // once per test program
//
//   Lumivex::Test::DialogScript script;              // hooks itself in
//   script.Expect("PngOption").Select("ID_RBINTERLACE", 1).Click("ID_OK");
//   script.Expect("Save as").ChooseFile("/tmp/x.png"); // a wrapped file dialog
//   script.ExpectMessage().Return(wxID_YES);          // any wxMessageDialog
//   ... code under test ...
//   EXPECT_TRUE(script.Finished()) << script.Report();
//
// A step matches a dialog by its window name (the XRC resource name for
// dialogs loaded from XRC) or its title. Steps ending in Click, CloseBox or
// Done let the dialog really show and act on it inside its modal loop; steps
// ending in Return, ChooseFile(s), ChooseFolder or ChooseIndex answer it
// without showing it (native message boxes and the dialogs of
// platform/dialogs/CommonDialogs.h). A dialog nobody expected is cancelled
// and reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

class wxTopLevelWindow;

#include "tests/guiharness/DialogScript.h"
#include "tests/guiharness/TestEnvironment.h"

namespace Lumivex::Test
{
// Presses Cancel on the progress dialog being shown (wxProgressDialog, which
// runs no modal loop of its own), as the user would; false when none is.
bool PressProgressCancel();

// What of a shown window's texts the user cannot read in full, one line
// each ("button 'Cancel' is 40 wide, its label needs 52"): a button, box,
// label or choice narrower than its text needs, a control that passes the
// window's inside, a title wider than the window leaves it (in the title
// bar's bold font, with room for its buttons), and the window out of the
// screen. Empty when everything shows.
std::vector<std::string> CutTexts(wxTopLevelWindow* window);

}

// GTK on the display, with XRC and image handlers, for the whole test
// program (TestEnvironment.h).
#define LUMIVEX_GUI_TEST_ENVIRONMENT() LUMIVEX_TEST_WX(Required, Toolkit)
