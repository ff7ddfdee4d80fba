// Progress while the pages of a long document are read: nothing for work
// shorter than the delay, then a dialog naming the file with the pages done
// of the total, which goes once the work ends.
#include "tests/guiharness/GuiHarness.h"
#include "tests/guiharness/GuiTest.h"
#include "viewer/PageReadingProgress.h"

#include <gtest/gtest.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>

#include <chrono>
#include <thread>

LUMIVEX_GUI_TEST_ENVIRONMENT();

using Lumivex::Control::CPageReadingProgress;
using namespace LumivexTest;

namespace
{
wxProgressDialog* ShownProgress()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxProgressDialog*>(window); dialog != nullptr && dialog->IsShown())
            return dialog;
    return nullptr;
}

// The texts of the dialog's labels, one after another.
wxString Labels(wxWindow* window)
{
    wxString texts;
    for (wxWindow* child : window->GetChildren())
    {
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            texts += label->GetLabel() + "\n";
        texts += Labels(child);
    }
    return texts;
}
}

TEST(PageReadingProgress, ShortWorkShowsNothing)
{
    wxFrame* frame = MakeFrame(300, 200);
    {
        CPageReadingProgress progress(frame, "/some/folder/short.pdf");
        for (int page = 0; page <= 10; ++page)
            progress(page, 10);
        EXPECT_FALSE(progress.WasShown());
        EXPECT_EQ(ShownProgress(), nullptr);
    }
    frame->Destroy();
    RunFor(50);
}

TEST(PageReadingProgress, LongWorkShowsThePagesDoneOfTheTotalUntilItEnds)
{
    wxFrame* frame = MakeFrame(300, 200);
    {
        CPageReadingProgress progress(frame, "/some/folder/long.pdf");
        progress(0, 200);
        EXPECT_FALSE(progress.WasShown()) << "shown before the delay";
        std::this_thread::sleep_for(CPageReadingProgress::kDelay + std::chrono::milliseconds(100));
        progress(37, 200);
        ASSERT_TRUE(progress.WasShown());
        RunFor(100);
        wxProgressDialog* dialog = ShownProgress();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetValue(), 37);
        EXPECT_EQ(dialog->GetRange(), 200);
        EXPECT_NE(Labels(dialog).Find("long.pdf: page 37 of 200"), wxNOT_FOUND) << Labels(dialog);
        // Out-of-range reports stay within the dialog's range.
        progress(250, 200);
        RunFor(50);
        EXPECT_EQ(ShownProgress(), nullptr) << "the dialog stays once every page is read";
    }
    frame->Destroy();
    RunFor(50);
}

// The window the reading is for shows it in its status bar from the first
// page on, also for a child of that window, and gets its text back after.
TEST(PageReadingProgress, TheStatusBarOfTheWindowShowsThePagesDone)
{
    wxFrame* frame = MakeFrame(400, 200);
    frame->CreateStatusBar(1);
    frame->SetStatusText("before");
    auto* child = new wxWindow(frame, wxID_ANY);
    {
        CPageReadingProgress progress(child, "/some/folder/scan.pdf");
        progress(0, 12);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Reading pages: scan.pdf: page 0 of 12");
        progress(5, 12);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Reading pages: scan.pdf: page 5 of 12");
        progress(40, 12);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Reading pages: scan.pdf: page 12 of 12");
        EXPECT_FALSE(progress.WasShown()) << "short work: no dialog";
    }
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "before");
    {
        // A frame without a status bar: the dialog alone.
        wxFrame* bare = MakeFrame(300, 200);
        CPageReadingProgress progress(bare, "/some/folder/scan.pdf");
        progress(3, 12);
        bare->Destroy();
    }
    frame->Destroy();
    RunFor(50);
}
