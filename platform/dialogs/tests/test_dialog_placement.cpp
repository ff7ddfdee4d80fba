// Where dialogs come up: centred on the window they belong to, once that
// window is in place.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/frame.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dialogs/DialogPlacement.h"
#include "tests/guiharness/GuiHarness.h"
#include "tests/guiharness/GuiTest.h"

LUMIVEX_GUI_TEST_ENVIRONMENT();

using Lumivex::Test::DialogScript;
using namespace LumivexTest;
namespace Dialogs = Lumivex::Platform;

namespace
{
wxPoint Centre(const wxRect& rect)
{
    return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// Where the X server has the window of that title (inside the window
// manager's frame), empty while it is not on the screen.
wxRect OnScreen(const std::string& title)
{
    FILE* pipe = popen(("xwininfo -name '" + title + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return wxRect();
    char line[256];
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        std::sscanf(line, " Absolute upper-left X: %d", &x);
        std::sscanf(line, " Absolute upper-left Y: %d", &y);
        std::sscanf(line, " Width: %d", &width);
        std::sscanf(line, " Height: %d", &height);
        viewable = viewable || std::strstr(line, "IsViewable") != nullptr;
    }
    pclose(pipe);
    return viewable ? wxRect(x, y, width, height) : wxRect();
}

wxRect AwaitOnScreen(const std::string& title)
{
    wxRect rect;
    for (int i = 0; i < 40 && (rect = OnScreen(title)).IsEmpty(); ++i)
        RunFor(50);
    return rect;
}
}

// A dialog made anywhere (here the screen's corner) is shown centred on
// its window, as the X server has them under the window manager; a later
// move of that window counts, not where it was when the dialog was made.
TEST(DialogPlacement, AModalDialogComesUpCentredOnItsWindow)
{
    Dialogs::CentreDialogsOnOwners();
    wxFrame* frame = MakeFrame(800, 600, "placement frame");
    frame->Move(40, 30);
    frame->Show();
    ASSERT_FALSE(AwaitOnScreen("placement frame").IsEmpty());
    for (const wxPoint& at : {wxPoint(40, 30), wxPoint(500, 300)})
    {
        wxDialog dialog(frame, wxID_ANY, "placed", wxPoint(0, 0), wxSize(300, 200));
        frame->Move(at);
        RunFor(200);
        wxRect seen;
        DialogScript script;
        script.Expect("placed")
            .Do([&seen](wxDialog* shown) {
                seen = AwaitOnScreen("placed");
                shown->EndModal(wxID_OK);
            })
            .Done();
        dialog.ShowModal();
        ASSERT_TRUE(script.Finished()) << script.Report();
        ASSERT_FALSE(seen.IsEmpty()) << "the dialog was not on the screen";
        const wxPoint wanted = Centre(OnScreen("placement frame"));
        // Inside areas: the title bars above them differ by a few pixels.
        EXPECT_LE(std::abs(Centre(seen).x - wanted.x), 12) << "frame at " << at.x << "," << at.y;
        EXPECT_LE(std::abs(Centre(seen).y - wanted.y), 12) << "frame at " << at.x << "," << at.y;
    }
    frame->Destroy();
    RunFor(50);
}

// The action waits for the window to be on the screen, runs once, and not
// at all when the window goes first.
TEST(DialogPlacement, CallOncePlacedWaitsForTheWindowAndForgetsAClosedOne)
{
    wxFrame* frame = MakeFrame(300, 200);
    frame->Hide();
    int runs = 0;
    bool shownWhenRun = false;
    Dialogs::CallOncePlaced(frame, [&] {
        ++runs;
        shownWhenRun = frame->IsShownOnScreen();
    });
    RunFor(300);
    EXPECT_EQ(runs, 0) << "ran before the window was shown";
    frame->Show();
    RunFor(800);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(shownWhenRun);
    RunFor(1500);
    EXPECT_EQ(runs, 1) << "once";

    wxFrame* closed = MakeFrame(300, 200);
    int closedRuns = 0;
    Dialogs::CallOncePlaced(closed, [&closedRuns] { ++closedRuns; });
    closed->Destroy();
    RunFor(1600);
    EXPECT_EQ(closedRuns, 0);
    frame->Destroy();
    RunFor(50);
}

// A dialog narrower than its title comes up wide enough for it: the window
// manager would cut it ("Pdf Sa... ption").
TEST(DialogPlacement, ADialogIsAsWideAsItsTitle)
{
    Dialogs::CentreDialogsOnOwners();
    wxFrame* frame = MakeFrame(800, 600, "title frame");
    frame->Show();
    ASSERT_FALSE(AwaitOnScreen("title frame").IsEmpty());
    const wxString title = "Pdf Saving Option of a rather long title";
    {
        wxDialog dialog(frame, wxID_ANY, title, wxDefaultPosition, wxSize(120, 80));
        int width = 0;
        DialogScript script;
        script.Expect(title)
            .Do([&width, title](wxDialog* shown) {
                width = AwaitOnScreen(title.ToStdString()).width;
                shown->EndModal(wxID_OK);
            })
            .Done();
        dialog.ShowModal();
        ASSERT_TRUE(script.Finished()) << script.Report();
        EXPECT_GT(width, dialog.GetTextExtent(title).GetWidth() + dialog.FromDIP(60));
    }
    frame->Destroy();
    RunFor(50);
}
