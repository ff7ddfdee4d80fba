// The file dialogs and the page-selection dialog, answered by the dialog
// harness: target names built from the chosen file type entry, the question
// before replacing a file, saving and exporting with the completion message
// only when something was written, and the pages ticked with the real
// pointer.
#include "viewer/FileDialogs.h"
#include "viewer/SelectFileDlg.h"
#include "viewer/tests/ViewerTestSupport.h"

#include "libPicture/PageThumbnailCache.h"
#include "libPicture/tests/DocumentFixture.h"
#include "libPicture/tests/PdfTestTools.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"
#include "libThumbnail/Icone.h"
#include "libThumbnail/ThumbnailData.h"
#include "tests/guiharness/GuiTest.h"
#include "resources/ResourceLibrary.h"
#include "tests/guiharness/GuiHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <thread>
#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/dcclient.h>
#include <wx/progdlg.h>
#include <wx/filename.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

LUMIVEX_GUI_TEST_ENVIRONMENT();

using Lumivex::Test::DialogScript;
using namespace LumivexTest;

namespace
{
// GTK's file dialogs carry no title the hook can read: matched by their
// window name.
wxString SaveTitle()
{
    return "filedialog";
}

// Every test gets a folder requested under its own name, so file names such as doc_0.png can recur
// from test to test. The existence checks rely on a target being absent until the test itself
// creates it.
class DialogTest : public ::testing::Test
{
protected:
    // Runs once for the suite. The process set-up comes before the XRC resources are loaded,
    // because the dialogs are built from a working toolkit.
    static void SetUpTestSuite()
    {
        ViewerTest::SetUpProcess();
        ASSERT_TRUE(Lumivex::Test::LoadXrcFolder(GetResourcesFolder() + "/1/msw"));
    }
    void SetUp() override
    {
        folder = ViewerTest::MakeTempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    wxString In(const wxString& name) const { return folder + "/" + name; }
    wxString MakePicture(const wxString& name)
    {
        // cv::Mat takes rows before columns, so the picture is 80 wide and 60 high, and the BGR
        // colour is mostly green. Tests recognise this fixture by its size. The extension in the
        // name picks the format imwrite uses.
        cv::Mat m(60, 80, CV_8UC3, cv::Scalar(10, 200, 30));
        cv::imwrite(std::string(In(name).utf8_str()), m);
        return In(name);
    }
    wxString MakePdf(const wxString& name, int pages)
    {
        PdfTestTools::MakeNumberedPdf(std::string(In(name).utf8_str()), pages, 200);
        return In(name);
    }
    wxString folder;
};

// One notch of the real mouse wheel over the list.
void Wheel(Lumivex::Scanner::CThumbnailFileSelection* list, bool down)
{
    // X sends wheel clicks to the window under the pointer, so the pointer has to be over the list
    // first.
    MouseMoveTo(list, list->GetClientSize().x / 2, list->GetClientSize().y / 2);
    // Under X the wheel is a pair of buttons: 4 turns up, 5 turns down.
    const char* argv[] = {"xdotool", "click", down ? "5" : "4", nullptr};
    // Waits for xdotool to exit without dispatching events. The list handles the wheel event only
    // in the RunFor that follows, and callers read the new scroll position after that.
    wxExecute(const_cast<char**>(argv), wxEXEC_SYNC | wxEXEC_NOEVENTS);
    RunFor(150);
}

// Ticks a page's check box with the real pointer, wheeling the list
// first while the box lies outside the visible part.
void TickWithPointer(Lumivex::Scanner::CThumbnailFileSelection* list, int page)
{
    Lumivex::Window::CIcone* cell = list->GetCell(page);
    // A failed ASSERT leaves only this helper. The dialog callback that called it goes on with its
    // next step.
    ASSERT_NE(cell, nullptr);
    const CThemeIcone& theme = cell->GetTheme();
    int x = 0;
    int y = 0;
    // No real scroll position is -1, so the first pass cannot be taken for a list that has stopped
    // moving.
    int lastScroll = -1;
    while (true)
    {
        const wxRect r = cell->GetPos();
        // Cell positions are in the list's whole content, so the scroll offset is subtracted to
        // get window coordinates. The box sits at the bottom left of its cell: for a cell at y 300
        // with height 120, a box 20 high and no scroll, the centre is at 300 + 120 - 10 = 410.
        x = r.x + theme.marge + theme.checkboxWidth / 2 - list->GetScrollX();
        y = r.y + r.height - theme.checkboxHeight / 2 - list->GetScrollY();
        const bool inside =
            y - theme.checkboxHeight / 2 >= 0 && y + theme.checkboxHeight / 2 <= list->GetClientSize().y;
        // Stops when the full height of the box is visible, or when the last notch moved nothing
        // because the list is at its end. Without the second test a box that cannot be reached
        // would keep the loop running for good.
        if (inside || list->GetScrollY() == lastScroll)
            break;
        lastScroll = list->GetScrollY();
        Wheel(list, y > 0);
    }
    // The loop may have ended at the end of the list with the box still cut off. Only the centre
    // has to be inside the window, since that is where the click lands.
    ASSERT_LT(y, list->GetClientSize().y) << "page " << page << " not wheeled into view";
    ASSERT_GE(y, 0) << "page " << page << " not wheeled into view";
    ClickAt(list, x, y);
}

// Presses OK or Cancel of the dialog's own toolbar. The posted event is
// handled here, in the dialog's own loop: ended from inside a nested
// test loop, GTK would quit that one and leave the dialog's loop running.
void Press(wxDialog* dialog, int command)
{
    // The cast is unchecked, so callers may pass only the page-selection dialog. Command 1 is OK
    // and 2 is Cancel.
    auto* select = static_cast<CSelectFileDlg*>(dialog);
    select->GetBody()->GetToolbar()->EventManager(command);
    wxTheApp->ProcessPendingEvents();
    // Holds only if the command really ends the dialog. OK with pages listed but none ticked keeps
    // it open, so tests that press OK tick something first, unless the list is empty.
    EXPECT_FALSE(dialog->IsModal());
}
}

TEST(PictureFilter, TwentyEntriesInTheSaveTableOrderMatchingBothCases)
{
    ViewerTest::SetUpProcess();
    // A wx filter string alternates label and patterns, so 20 entries split into 40 parts. Entry i
    // has its label at 2i and its patterns at 2i + 1: the AVIF patterns at 35 belong to entry 17.
    // The save tests pass these positions (0 for pdf, 3 for jpg, 6 for png, 18 for heic), so
    // moving an entry changes what they choose.
    const std::vector<wxString> parts = SplitString(GetPictureFileFilter(), '|');
    ASSERT_EQ(parts.size(), 40u);
    const std::vector<wxString> extensions = CResourceLibrary::GetSavePictureExtensions();
    ASSERT_EQ(extensions.size(), 20u);
    EXPECT_EQ(parts[0], "PDF(*.PDF)");
    EXPECT_EQ(parts[1], "*.pdf;*.PDF");
    EXPECT_EQ(parts[35], "*.avif;*.AVIF");
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(parts[2 * i + 1], "*" + extensions[i] + ";*" + extensions[i].Upper()) << i;
}

TEST(PictureFilter, TheOpenDialogsTakeEveryPictureTogetherFirst)
{
    ViewerTest::SetUpProcess();
    const std::vector<wxString> parts = SplitString(GetPictureOpenFilter(), '|');
    // One more label and pattern pair than the save filter: 2 + 40 parts.
    ASSERT_EQ(parts.size(), 42u);
    // Then the 20 one-format entries of the save dialog, as they are.
    EXPECT_EQ(wxJoin(wxArrayString(parts.size() - 2, parts.data() + 2), '|'), GetPictureFileFilter());
    const std::vector<wxString> patterns = SplitString(parts[1], ';');
    // Tells whether the combined entry would list a file of this name. The last loop builds its
    // names from the other entries: "*.jpg;*.JPG" is cut to "*.jpg", loses its star and becomes
    // "x.jpg". The final false lets a wildcard match a leading dot as well.
    auto takes = [&](const wxString& name) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const wxString& pattern) { return wxMatchWild(pattern, name, false); });
    };
    for (const char* name : {"a.pdf", "b.jpg", "c.JPEG", "d.png", "e.tif", "f.tiff", "g.heic", "h.webp", "i.avif",
                             "j.jxl", "k.bmp", "l.gif", "m.exr", "n.cr2", "o.PNG", "p.svg"})
        EXPECT_TRUE(takes(name)) << name;
    // Videos and the text export are not pictures to open.
    for (const char* name : {"q.mp4", "r.nfo", "s.txt", "t.mkv", "u.ani"})
        EXPECT_FALSE(takes(name)) << name;
    // The files of every other entry but the text export are taken by the
    // first.
    for (size_t i = 3; i < parts.size(); i += 2)
        EXPECT_EQ(takes("x" + SplitString(parts[i], ';')[0].Mid(1)), parts[i] != "*.nfo;*.NFO") << parts[i];
}

TEST_F(DialogTest, BothOpenDialogsStartOnTheEntryForEveryPicture)
{
    // The single and the multiple selection go through different functions, so both are checked
    // for the same filter and the same starting entry.
    for (bool several : {false, true})
    {
        DialogScript script;
        wxString wildcard;
        int index = -1;
        script.ExpectAny()
            .Do([&](wxDialog* dialog) {
                // If some other kind of dialog came up, the index would stay at -1 and the
                // wildcard empty, and the checks after the call would fail.
                if (auto* files = dynamic_cast<wxFileDialog*>(dialog))
                {
                    wildcard = files->GetWildcard();
                    index = files->GetFilterIndex();
                }
            })
            .Return(wxID_CANCEL);
        // These calls block until the dialog closes, so the script with its answer has to be in
        // place before them.
        if (several)
            SelectPictureFiles();
        else
            SelectPictureFile();
        EXPECT_TRUE(script.Finished()) << script.Report();
        EXPECT_EQ(wildcard, GetPictureOpenFilter());
        EXPECT_EQ(index, 0);
    }
}

TEST_F(DialogTest, TargetNameTakesTheExtensionOfTheChosenEntry)
{
    // What the user types, the zero-based filter entry chosen, and the file name that should come
    // back. An empty expectation stands for no name at all.
    struct Case
    {
        wxString typed;
        int entry;
        wxString expected;
    };
    // Only the last extension is exchanged, so "a.b.tif" with entry 0 gives "a.b.pdf", and a name
    // without one gets it added. The table has entries 0 to 19, so 20 and 99 are out of range and
    // yield an empty name.
    for (const Case& c : {Case{"scan.jpg", 6, "scan.png"}, Case{"scan", 3, "scan.jpg"}, Case{"a.b.tif", 0, "a.b.pdf"},
                          Case{wxString::FromUTF8("été.jpg"), 18, wxString::FromUTF8("été.heic")},
                          Case{"scan.jpg", 20, ""}, Case{"scan.jpg", 99, ""}})
    {
        DialogScript script;
        script.Expect(SaveTitle()).ChooseFile(In(c.typed), c.entry);
        // The proposal lies in another folder than the typed name, which shows that the result
        // follows the dialog's choice and not the proposal.
        const wxString target = ChooseSaveFileName(nullptr, "/elsewhere/shown.pdf");
        // An empty expectation is compared as it is, because In("") would give the folder's path
        // with a slash and not an empty string.
        EXPECT_EQ(target, c.expected.IsEmpty() ? wxString() : In(c.expected))
            << c.typed << " " << c.entry << " -> " << target;
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    // A script without expectations still records the dialogs that appear, so an empty record
    // shows that the call returned without asking.
    DialogScript none;
    EXPECT_EQ(ChooseSaveFileName(nullptr, ""), wxString());
    EXPECT_TRUE(none.Seen().empty()) << "an empty proposal shows no dialog";
    DialogScript cancel;
    cancel.Expect(SaveTitle()).Return(wxID_CANCEL);
    EXPECT_EQ(ChooseSaveFileName(nullptr, "/elsewhere/shown.pdf"), wxString());
    EXPECT_TRUE(cancel.Finished()) << cancel.Report();
}

TEST_F(DialogTest, ExistingTargetIsReplacedOnlyWhenTheUserAgrees)
{
    // The file on disk has the name as it will be after the extension is exchanged, not the typed
    // scan.jpg. The question therefore has to be asked about the final name.
    MakePicture("scan.png");
    {
        DialogScript script;
        script.Expect(SaveTitle()).ChooseFile(In("scan.jpg"), 6);
        // The question comes after the file dialog has closed. No makes the function return an
        // empty name, the same answer as a cancelled dialog.
        script.ExpectMessage().Return(wxID_NO);
        EXPECT_EQ(ChooseSaveFileName(nullptr, In("shown.jpg")), wxString());
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    {
        DialogScript script;
        script.Expect(SaveTitle()).ChooseFile(In("scan.jpg"), 6);
        script.ExpectMessage().Return(wxID_YES);
        EXPECT_EQ(ChooseSaveFileName(nullptr, In("shown.jpg")), In("scan.png"));
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    {
        // scan.jpg exists too, but it is not the file that would be written.
        MakePicture("other.jpg");
        // other.jpg is on disk but other.png is not, and only the second would be written. No
        // message is scripted, since there is nothing to replace.
        DialogScript script;
        script.Expect(SaveTitle()).ChooseFile(In("other.jpg"), 6);
        EXPECT_EQ(ChooseSaveFileName(nullptr, In("shown.jpg")), In("other.png"));
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
}

TEST_F(DialogTest, SavingAPictureTellsOfTheSaveOnlyWhenItWasWritten)
{
    std::unique_ptr<CPicture> picture(ViewerTest::MakeQuadrants(80, 60));
    {
        DialogScript script;
        // The dialogs come in a fixed order: the target name, the options of the chosen format,
        // then the completion message. The script lists them in that order.
        script.Expect(SaveTitle()).ChooseFile(In("shot.jpg"), 6);
        script.Expect("PngOption").Click("ID_OK");
        script.ExpectMessage().Return(wxID_OK);
        SavePictureFileAs(nullptr, picture.get(), In("shown.jpg"));
        EXPECT_TRUE(script.Finished()) << script.Report();
        const cv::Mat written = cv::imread(std::string(In("shot.png").utf8_str()));
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.cols, 80);
        // PNG is lossless, so the pixel can be compared exactly, which a JPEG would not allow.
        // OpenCV reads colours as BGR, so this is pure red from the top left quadrant.
        EXPECT_EQ(written.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 255));
    }
    {
        // A cancelled option dialog ends silently: no completion message.
        DialogScript script;
        // A new name is used because shot.png already exists from the block above and would bring
        // up the replace question.
        script.Expect(SaveTitle()).ChooseFile(In("cancelled.jpg"), 6);
        script.Expect("PngOption").Click("ID_CANCEL");
        SavePictureFileAs(nullptr, picture.get(), In("shown.jpg"));
        EXPECT_TRUE(script.Finished()) << script.Report();
        EXPECT_FALSE(wxFileName::FileExists(In("cancelled.png")));
    }
    {
        DialogScript script;
        // An empty proposal ends the save before the first dialog, just as ChooseSaveFileName does
        // on its own.
        SavePictureFileAs(nullptr, picture.get(), "");
        EXPECT_TRUE(script.Seen().empty());
    }
}

TEST_F(DialogTest, ExportOfASinglePageFileShowsNoPageChooser)
{
    const wxString source = MakePicture("single.png");
    DialogScript script;
    // Entry 3 is JPEG, so the typed out.png becomes out.jpg, and the option dialog is the one for
    // compression, whose OK button has another id than the one in PngOption.
    script.Expect(SaveTitle()).ChooseFile(In("out.png"), 3);
    script.Expect("CompressionOption").Click("ID_BTOK");
    script.ExpectMessage().Return(wxID_OK);
    ExportPicturePages(nullptr, source);
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_TRUE(wxFileName::FileExists(In("out.jpg")));
    for (const wxString& seen : script.Seen())
        EXPECT_FALSE(seen.Contains("Select Page")) << seen;
}

TEST_F(DialogTest, ExportWritesOnlyTheTickedPages)
{
    const wxString pdf = MakePdf("document.pdf", 5);
    DialogScript script;
    // With several pages the chosen name is only a base: doc.jpg with entry 6 becomes doc.png, and
    // page n is written to doc_n.png, counted from zero.
    script.Expect(SaveTitle()).ChooseFile(In("doc.jpg"), 6);
    script.Expect("PngOption").Click("ID_OK");
    // The page chooser comes after the format options, and it opens only for a source with more
    // than one page.
    script.Expect("Select Page To Extract")
        .Do([](wxDialog* dialog) {
            auto* list = static_cast<CSelectFileDlg*>(dialog)->GetBody()->GetList();
            // The real pointer needs a list that is on the screen and laid out. The wait ends as
            // soon as the list is shown, and the short run after it lets pending layout and paint
            // events go through.
            RunUntil([list] { return list->IsShownOnScreen(); }, 2000);
            RunFor(200);
            // A click toggles a box. These two clicks select pages 1 and 3 only because the
            // chooser for an extraction starts with nothing ticked.
            TickWithPointer(list, 1);
            TickWithPointer(list, 3);
            Press(dialog, 1);
        })
        .Done();
    script.ExpectMessage().Return(wxID_OK);
    ExportPicturePages(nullptr, pdf);
    EXPECT_TRUE(script.Finished()) << script.Report();
    for (int page = 0; page < 5; ++page)
        EXPECT_EQ(wxFileName::FileExists(In(wxString::Format("doc_%d.png", page))), page == 1 || page == 3) << page;
    // The unnumbered name must not appear when pages are exported one by one.
    EXPECT_FALSE(wxFileName::FileExists(In("doc.png")));
    const cv::Mat written = cv::imread(std::string(In("doc_3.png").utf8_str()));
    EXPECT_FALSE(written.empty());
}

TEST_F(DialogTest, ExistingPageFileIsReplacedOnlyWhenTheUserAgrees)
{
    const wxString pdf = MakePdf("document.pdf", 3);
    // Collides with one of the two pages that will be ticked, so exactly one replace question is
    // expected: doc_0.png does not exist yet.
    MakePicture("doc_2.png");
    // Shared by both passes. Page 0 has a free target name and page 2 an occupied one.
    const auto tickTwoPages = [](wxDialog* dialog) {
        auto* list = static_cast<CSelectFileDlg*>(dialog)->GetBody()->GetList();
        RunUntil([list] { return list->IsShownOnScreen(); }, 2000);
        RunFor(200);
        TickWithPointer(list, 0);
        TickWithPointer(list, 2);
        Press(dialog, 1);
    };
    // No has to come before Yes. The Yes pass writes doc_0.png and overwrites the fixture, and the
    // checks of the No pass need the first absent and the second untouched.
    for (const int answer : {wxID_NO, wxID_YES})
    {
        SCOPED_TRACE(answer == wxID_YES ? "yes" : "no");
        DialogScript script;
        script.Expect(SaveTitle()).ChooseFile(In("doc.png"), 6);
        script.Expect("PngOption").Click("ID_OK");
        script.Expect("Select Page To Extract").Do(tickTwoPages).Done();
        script.ExpectMessage().Return(answer);
        // The completion message follows only when files were written, so the No pass scripts a
        // single message and the Yes pass two.
        if (answer == wxID_YES)
            script.ExpectMessage().Return(wxID_OK);
        ExportPicturePages(nullptr, pdf);
        EXPECT_TRUE(script.Finished()) << script.Report();
        // No stops the whole export, not just the page in conflict: doc_0.png stays unwritten
        // although its name was free.
        EXPECT_EQ(wxFileName::FileExists(In("doc_0.png")), answer == wxID_YES);
        // The kept file is the green fixture; a written page is the PDF's.
        const cv::Mat page = cv::imread(std::string(In("doc_2.png").utf8_str()));
        ASSERT_FALSE(page.empty());
        // The fixture is 80 by 60 and a rendered page has another size, so the size alone tells
        // whether the file was kept.
        EXPECT_EQ(page.cols == 80 && page.rows == 60, answer == wxID_NO);
    }
}

TEST_F(DialogTest, CancelledPageChooserEndsTheExportSilently)
{
    const wxString pdf = MakePdf("document.pdf", 3);
    DialogScript script;
    script.Expect(SaveTitle()).ChooseFile(In("doc.png"), 6);
    script.Expect("PngOption").Click("ID_OK");
    // Command 2 goes straight to the toolbar and uses no pointer, so there is no need to wait for
    // the list to be drawn. No message is scripted after it: a cancelled chooser ends the export
    // without one.
    script.Expect("Select Page To Extract").Do([](wxDialog* dialog) { Press(dialog, 2); }).Done();
    ExportPicturePages(nullptr, pdf);
    EXPECT_TRUE(script.Finished()) << script.Report();
    for (int page = 0; page < 3; ++page)
        EXPECT_FALSE(wxFileName::FileExists(In(wxString::Format("doc_%d.png", page))));
}

TEST_F(DialogTest, PageDialogReturnsTheTickedPagesInOrder)
{
    const wxString pdf = MakePdf("five.pdf", 5);
    std::vector<int> selected;
    int result = 0;
    {
        DialogScript script;
        script.Expect("Select Page To Delete")
            .Do([&](wxDialog* dialog) {
                auto* list = static_cast<CSelectFileDlg*>(dialog)->GetBody()->GetList();
                RunUntil([list] { return list->IsShownOnScreen(); }, 2000);
                RunFor(200);
                ASSERT_EQ(list->GetPageCount(), 5);
                auto* data = list->GetCell(1)->GetData();
                // Cells are indexed from zero while their labels count from one, so cell 1 of five
                // reads 2/5.
                EXPECT_EQ(data->GetKeyString(), "Page : 2/5");
                // Ticked in falling order on purpose. The expected {0, 2} shows that the result is
                // sorted by page and not by the order of the clicks.
                TickWithPointer(list, 2);
                TickWithPointer(list, 0);
                Press(dialog, 1);
            })
            .Done();
        CSelectFileDlg dialog(nullptr, -1, pdf, "Select Page To Delete", wxDefaultPosition, wxSize(500, 400),
                              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
        result = dialog.ShowModal();
        // The selection is copied while the dialog still exists; it remains readable after
        // ShowModal has returned.
        selected = dialog.GetSelectItem();
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    EXPECT_EQ(result, wxEVENT_SELECTIONOK);
    EXPECT_EQ(selected, (std::vector<int>{0, 2}));
}

TEST_F(DialogTest, GroupBoxTicksAndClearsEveryPage)
{
    const wxString pdf = MakePdf("five.pdf", 5);
    DialogScript script;
    std::vector<std::vector<int>> states;
    script.Expect("Select Page To Delete")
        .Do([&](wxDialog* dialog) {
            auto* list = static_cast<CSelectFileDlg*>(dialog)->GetBody()->GetList();
            RunUntil([list] { return list->IsShownOnScreen(); }, 2000);
            RunFor(200);
            // One document makes one group, so there is a single bar whose box stands for all five
            // pages.
            ASSERT_EQ(list->GetBars().size(), 1u);
            auto* bar = list->GetBars()[0];
            // The box's place is known once the bar was drawn.
            RunUntil([bar] { return bar->GetCheckBoxRect().width > 0; }, 5000);
            const wxRect box = bar->GetCheckBoxRect();
            ASSERT_GT(box.width, 0);
            // Each click flips the group's box: the first ticks all five pages, the second clears
            // them. The selection is recorded after every step and compared once the dialog has
            // closed.
            ClickAt(list, box.x + box.width / 2, box.y + box.height / 2);
            RunFor(100);
            states.push_back(list->GetSelectItem());
            ClickAt(list, box.x + box.width / 2, box.y + box.height / 2);
            RunFor(100);
            states.push_back(list->GetSelectItem());
            // Beside the box: every page takes the box's state (clear).
            TickWithPointer(list, 4);
            states.push_back(list->GetSelectItem());
            ClickAt(list, box.x + box.width + 150, box.y + box.height / 2);
            RunFor(100);
            states.push_back(list->GetSelectItem());
            // Ends with Cancel because nothing is ticked at this point, and OK would raise the
            // message about a missing choice and keep the dialog open.
            Press(dialog, 2);
        })
        .Done();
    CSelectFileDlg dialog(nullptr, -1, pdf, "Select Page To Delete", wxDefaultPosition, wxSize(700, 700),
                          wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    EXPECT_EQ(dialog.ShowModal(), wxEVENT_SELECTIONCANCEL);
    EXPECT_TRUE(script.Finished()) << script.Report();
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[0], (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(states[1].empty());
    EXPECT_EQ(states[2], (std::vector<int>{4}));
    EXPECT_TRUE(states[3].empty());
}

TEST_F(DialogTest, UnreadableFileGivesAnEmptyPageList)
{
    const wxString broken = In("broken.pdf");
    PdfTestTools::WriteBytes(std::string(broken.utf8_str()), "not a pdf at all");
    DialogScript script;
    // With no page in the list OK ends the dialog at once. This differs from a readable document
    // with nothing ticked, where OK shows a message and stays.
    script.Expect("Select Page To Delete").Do([](wxDialog* dialog) { Press(dialog, 1); }).Done();
    CSelectFileDlg dialog(nullptr, -1, broken, "Select Page To Delete", wxDefaultPosition, wxSize(500, 400),
                          wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    EXPECT_EQ(dialog.ShowModal(), wxEVENT_SELECTIONOK);
    EXPECT_TRUE(dialog.GetSelectItem().empty());
    EXPECT_EQ(dialog.GetBody()->GetList()->GetPageCount(), 0);
    EXPECT_TRUE(script.Finished()) << script.Report();
}

TEST_F(DialogTest, OpenDialogsAnswerNothingOnCancel)
{
    {
        DialogScript script;
        script.ExpectAny().Return(wxID_CANCEL);
        EXPECT_EQ(SelectPictureFile(), wxString());
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    {
        DialogScript script;
        script.ExpectAny().Return(wxID_CANCEL);
        EXPECT_TRUE(SelectPictureFiles().IsEmpty());
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    {
        DialogScript script;
        wxArrayString two;
        // Neither file is created. The test only checks that the chosen paths come back unchanged
        // and in the same order.
        two.Add(In("a.png"));
        two.Add(In("b.png"));
        script.ExpectAny().ChooseFiles(two);
        EXPECT_EQ(SelectPictureFiles(), two);
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
}

namespace
{
// The words tesseract reads in a capture (white on dark: inverted and
// enlarged first).
wxString ReadWords(const wxImage& capture, const wxString& folder)
{
    // Button text is small for text recognition, so every pixel becomes nine before the picture is
    // read.
    wxImage big = capture.Scale(capture.GetWidth() * 3, capture.GetHeight() * 3, wxIMAGE_QUALITY_BICUBIC);
    // GetData gives the image's own buffer, three bytes per pixel, so the loop inverts the picture
    // in place: a background of 20 becomes 235 and white text becomes 0. The cast to size_t comes
    // first so that the product is not computed as int.
    unsigned char* data = big.GetData();
    for (size_t i = 0; i < static_cast<size_t>(big.GetWidth()) * big.GetHeight() * 3; ++i)
        data[i] = static_cast<unsigned char>(255 - data[i]);
    const wxString png = folder + "/words.png";
    big.SaveFile(png, wxBITMAP_TYPE_PNG);
    std::string output;
    // Mode 11 looks for sparse text in no particular order, which suits a toolbar with two
    // separate labels better than the default page layout.
    PdfTestTools::Run({"tesseract", std::string(png.utf8_str()), "stdout", "--psm", "11"}, &output);
    return wxString::FromUTF8(output.c_str());
}
}

TEST_F(DialogTest, PageChooserShowsRowsOfWholeCellsAndWholeButtons)
{
    // Columns and rows are those wholly visible when the dialog opens, not all the document needs.
    // Five pages in 4 columns take 2 rows (4 + 1); 30 pages would take 8, yet only 3 show and the
    // rest scrolls; one page still gets a window 2 columns wide.
    struct Case
    {
        int pages;
        int columns;
        int rows;
    };
    // As the document commands open it: 500 x 400 asked for, resizable.
    for (const Case& c : {Case{30, 4, 3}, Case{12, 4, 3}, Case{5, 4, 2}, Case{1, 2, 1}})
    {
        SCOPED_TRACE(c.pages);
        const wxString pdf = MakePdf(wxString::Format("pages-%d.pdf", c.pages), c.pages);
        wxSize client;
        wxSize least;
        int columnsShown = 0;
        int rowsShown = 0;
        // Starts at the failing value, as do the zero counts above, so a callback that never ran
        // cannot let the test pass.
        bool sideways = true;
        wxString words;
        DialogScript script;
        script.Expect("Select Page To Delete")
            .Do([&](wxDialog* dialog) {
                RunFor(500);
                auto* body = static_cast<CSelectFileDlg*>(dialog)->GetBody();
                auto* list = body->GetList();
                client = dialog->GetClientSize();
                least = dialog->GetMinClientSize();
                const int w = list->GetIconeWidth();
                // Integer division drops a column that is only partly visible. The loop below then
                // visits the first cell of each row: with 4 columns and 12 pages, cells 0, 4 and
                // 8. Its step is at least 1, because a step of 0 would never end.
                columnsShown = list->GetClientSize().x / w;
                // Rows whose cells lie wholly inside the list's window.
                for (int i = 0; i < list->GetPageCount(); i += std::max(1, columnsShown))
                    if (list->GetCell(i)->GetPos().GetBottom() < list->GetClientSize().y)
                        ++rowsShown;
                // A remainder means that part of a column shows at the edge. With cells 120 wide,
                // a list of 480 leaves 0 and one of 500 leaves 20. A list no wider than one cell
                // does not count.
                sideways = list->GetClientSize().x % w != 0 && list->GetClientSize().x > w;
                // The toolbar is captured from the screen, so this has to happen while the dialog
                // is open; the words are compared after it has closed.
                words = ReadWords(CaptureWindow(body->GetToolbar()), folder);
                Press(dialog, 2);
            })
            .Done();
        CSelectFileDlg dialog(nullptr, -1, pdf, "Select Page To Delete", wxDefaultPosition, wxSize(500, 400),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
        EXPECT_EQ(dialog.ShowModal(), wxEVENT_SELECTIONCANCEL);
        EXPECT_TRUE(script.Finished()) << script.Report();
        EXPECT_TRUE(dialog.HasFlag(wxRESIZE_BORDER));
        EXPECT_EQ(columnsShown, c.columns) << client.x << " x " << client.y;
        EXPECT_EQ(rowsShown, c.rows) << client.x << " x " << client.y;
        EXPECT_FALSE(sideways) << "a part of a column is shown";
        EXPECT_GT(least.x, 0);
        EXPECT_GT(least.y, 0);
        // Both labels read whole from the screen.
        EXPECT_NE(words.Find("OK"), wxNOT_FOUND) << words;
        EXPECT_NE(words.Find("Cancel"), wxNOT_FOUND) << words;
    }
}

namespace
{
// Watches every event the program handles: the progress dialogs shown
// with their last message, and the paints of one window.
class OpenWatcher : public wxEventFilter
{
public:
    // The filter is active from construction to destruction and sees the events of the whole
    // program. AddFilter takes no ownership, so the object has to remove itself before it goes
    // away.
    explicit OpenWatcher(wxWindow* watched) : window(watched) { wxEvtHandler::AddFilter(this); }
    ~OpenWatcher() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        wxObject* object = event.GetEventObject();
        if (auto* progress = dynamic_cast<wxGenericProgressDialog*>(object))
        {
            // Any event of the progress dialog serves as an occasion to read its current text, so
            // lastMessage ends up with the last text seen while the dialog was visible.
            if (progress->IsShown())
            {
                progressShown = true;
                lastMessage = progress->GetMessage();
            }
        }
        else if (event.GetEventType() == wxEVT_PAINT && object == window && progressShown)
            ++paintsWhileShown;
        // Lets every event go on to its normal handler; the watcher only looks.
        return Event_Skip;
    }
    wxWindow* window;
    // Set once and not reset, so paints are counted from the first sighting of the progress dialog
    // onwards.
    bool progressShown = false;
    wxString lastMessage;
    int paintsWhileShown = 0;
};
}

TEST_F(DialogTest, ALongDocumentShowsItsProgressWhileTheWindowsPaint)
{
    // Pages that take a while each: together well over the second after
    // which the progress shows, however many cores read them at once.
    const int pageCount = std::max(40, 8 * static_cast<int>(std::thread::hardware_concurrency()));
    const wxString pdf = In("slow.pdf");
    ASSERT_TRUE(DocumentFixture::WriteSlowPdf(std::string(pdf.utf8_str()), pageCount));
    // The thumbnail cache is shared by the whole process. Emptying it makes sure that the pages
    // are really read here and not served from memory.
    Lumivex::Picture::CPageThumbnailCache::Instance().Clear();
    wxFrame* frame = MakeFrame(400, 300, "document window");
    std::unique_ptr<OpenWatcher> watcher;
    {
        // The window asks for a repaint every time it paints, as a window
        // being moved over would.
        frame->Bind(wxEVT_PAINT, [frame](wxPaintEvent& event) {
            // A paint handler has to create a wxPaintDC even when it draws nothing, or the system
            // would keep the area marked as needing a repaint.
            wxPaintDC dc(frame);
            // Put off until the current paint is over, so each paint asks for the next one
            // whenever events are handled. The paint count then shows whether the event loop kept
            // running during the load.
            frame->CallAfter([frame] { frame->Refresh(); });
            event.Skip(false);
        });
        watcher = std::make_unique<OpenWatcher>(frame);
        frame->Refresh();
    }
    // The clock covers both the construction of the dialog and its modal run, so the measured time
    // includes the reading of the pages wherever it happens.
    const auto start = std::chrono::steady_clock::now();
    int pages = 0;
    DialogScript script;
    script.Expect("Select Page To Delete")
        .Do([&](wxDialog* dialog) {
            pages = static_cast<CSelectFileDlg*>(dialog)->GetBody()->GetList()->GetPageCount();
            Press(dialog, 2);
        })
        .Done();
    {
        CSelectFileDlg dialog(frame, -1, pdf, "Select Page To Delete", wxDefaultPosition, wxSize(500, 400),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
        dialog.ShowModal();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_EQ(pages, pageCount);
    // A condition for the checks below: progress appears only after about a second, so on a run
    // this quick its absence would prove nothing.
    ASSERT_GT(seconds, 1.5) << "the pages were read too fast to need progress";
    EXPECT_TRUE(watcher->progressShown);
    // The star stands for whichever page was reported last. File name and total are fixed.
    EXPECT_TRUE(watcher->lastMessage.Matches(wxString::Format("slow.pdf: page * of %d", pageCount)))
        << watcher->lastMessage;
    EXPECT_GT(watcher->paintsWhileShown, 0);
    // The watcher holds a bare pointer to the frame, so it is removed first. Destroy only
    // schedules the deletion of a top-level window, and the short run of events afterwards carries
    // it out.
    watcher.reset();
    frame->Destroy();
    RunFor(100);
}

namespace
{
// A key as it reaches the dialog before the window with the focus.
void Key(wxDialog* dialog, int code, int modifiers = wxMOD_NONE)
{
    // Built by hand and sent straight to the dialog, so no keyboard focus is needed. ProcessEvent
    // runs the handlers at once; whatever they post is handled by the last line, so callers can
    // check the outcome as soon as this returns.
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = code;
    key.m_altDown = (modifiers & wxMOD_ALT) != 0;
    key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    key.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(key);
    wxTheApp->ProcessPendingEvents();
}

// One run of the dialog: the ticks it starts with, the keys in order, and the outcome. The last
// key has to end the dialog. The selection is compared only when the result is OK, so the cancel
// cases leave it empty.
struct PageDialogKeys
{
    const char* name;
    bool allTicked;                         // as the dialog starts
    std::vector<std::pair<int, int>> keys;  // code, modifiers
    int result;
    std::vector<int> selected;
};
}

// Return and Alt+O are OK, Escape and Alt+C Cancel; Space ticks or clears
// every page, Ctrl+A ticks them all.
TEST_F(DialogTest, KeysReachOkCancelAndTheTicks)
{
    // The cases for Space and Ctrl+A start with nothing ticked and finish with Return, because
    // their effect is seen only in the selection that OK hands back.
    const PageDialogKeys cases[] = {
        {"Return takes the ticked pages", true, {{WXK_RETURN, wxMOD_NONE}}, wxEVENT_SELECTIONOK, {0, 1, 2}},
        {"keypad Enter", true, {{WXK_NUMPAD_ENTER, wxMOD_NONE}}, wxEVENT_SELECTIONOK, {0, 1, 2}},
        {"Alt+O", true, {{'O', wxMOD_ALT}}, wxEVENT_SELECTIONOK, {0, 1, 2}},
        {"Escape", true, {{WXK_ESCAPE, wxMOD_NONE}}, wxEVENT_SELECTIONCANCEL, {}},
        {"Alt+C", true, {{'C', wxMOD_ALT}}, wxEVENT_SELECTIONCANCEL, {}},
        {"Space ticks every page",
         false,
         {{WXK_SPACE, wxMOD_NONE}, {WXK_RETURN, wxMOD_NONE}},
         wxEVENT_SELECTIONOK,
         {0, 1, 2}},
        {"Ctrl+A ticks every page",
         false,
         {{'A', wxMOD_CONTROL}, {WXK_RETURN, wxMOD_NONE}},
         wxEVENT_SELECTIONOK,
         {0, 1, 2}},
    };
    const wxString pdf = MakePdf("keys.pdf", 3);
    for (const PageDialogKeys& c : cases)
    {
        SCOPED_TRACE(c.name);
        DialogScript script;
        script.Expect("Select Page To Add")
            .Do([&c](wxDialog* dialog) {
                for (const auto& [code, modifiers] : c.keys)
                    Key(dialog, code, modifiers);
                EXPECT_FALSE(dialog->IsModal()) << "the keys did not end the dialog";
            })
            .Done();
        CSelectFileDlg dialog(nullptr, -1, pdf, "Select Page To Add", wxDefaultPosition, wxSize(500, 400),
                              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
        // Sets the starting ticks before the dialog is shown, so the outcome does not depend on
        // what this kind of page chooser begins with.
        dialog.TickAll(c.allTicked);
        const int result = dialog.ShowModal();
        EXPECT_TRUE(script.Finished()) << script.Report();
        EXPECT_EQ(result, c.result);
        if (c.result == wxEVENT_SELECTIONOK)
        {
            EXPECT_EQ(dialog.GetSelectItem(), c.selected);
        }
    }
}

// OK with no page ticked says so and keeps the dialog for a choice.
TEST_F(DialogTest, OkWithNoPageTickedSaysSoAndKeepsTheDialog)
{
    const wxString pdf = MakePdf("none.pdf", 3);
    bool stayed = false;
    DialogScript script;
    script.Expect("Select Page To Delete")
        .Do([&stayed](wxDialog* dialog) {
            // Return raises the message while this callback is still running. The script therefore
            // lists the message after the page dialog, though it is the first of the two to close.
            // The Escape further down then ends the dialog, which would otherwise stay open.
            Key(dialog, WXK_RETURN);
            stayed = dialog->IsModal();
            Key(dialog, WXK_ESCAPE);
        })
        .Done();
    script.ExpectMessage().ExpectText("No page was chosen").Return(wxID_OK);
    CSelectFileDlg dialog(nullptr, -1, pdf, "Select Page To Delete", wxDefaultPosition, wxSize(500, 400),
                          wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    EXPECT_TRUE(dialog.GetSelectItem().empty()) << "pages to delete start cleared";
    EXPECT_EQ(dialog.ShowModal(), wxEVENT_SELECTIONCANCEL);
    EXPECT_TRUE(stayed) << "OK with nothing ticked ended the dialog";
    EXPECT_TRUE(script.Finished()) << script.Report();
}
