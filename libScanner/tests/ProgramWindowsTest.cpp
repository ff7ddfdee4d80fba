// The windows of LumivexPDF in process: the document toolbar's events, the
// page strip, the document commands on real files with their dialogs
// answered by the GUI harness, and the about window.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>

#include <cairo.h>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/eventfilter.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/tokenzr.h>
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>
#include <wx/dcmemory.h>
#include <wx/print.h>
#include <wx/uiaction.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/utils.h>
#include <wx/accel.h>
#include <wx/menu.h>

#include "filters/FilterRegistry.h"
#include "libPicture/LibPicture.h"
#include "libPicture/PageThumbnailCache.h"
#include "libPicture/tests/PdfTestTools.h"
#include "libPicture/tests/WriteInterposer.h"
#include "libScanner/CentralWindow.h"
#include "libScanner/IntroFrame.h"
#include "libScanner/OcrWnd.h"
#include "libScanner/PanelInfosWnd.h"
#include "libScanner/ScannerEvents.h"
#include "libScanner/ScannerFrame.h"
#include "libScanner/ScannerInterface.h"
#include "libScanner/ToolbarPDF.h"
#include "libScanner/ViewerPDF.h"
#include "viewer/BitmapToolbar.h"
#include "viewer/BitmapWndViewer.h"
#include "viewer/SelectFileDlg.h"
#include "viewer/ShowElement.h"
#include "viewer/tests/ViewerTestSupport.h"
#include "libScanner/tests/PdfFixtures.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libThumbnail/Icone.h"
#include "libThumbnail/IconeList.h"
#include "libThumbnail/ThumbnailData.h"
#include "libWindow/TreeWindow.h"
#include "tests/guiharness/GuiTest.h"
#include "platform/sane/tests/SaneTestSupport.h"
#include "resources/ResourceLibrary.h"
#include "theme/MainThemeInit.h"
#include "viewer/BitmapToolbar.h"
#include "viewer/BitmapWndViewer.h"
#include "viewer/BitmapPrintout.h"
#include "viewer/FiltreEffectScrollWnd.h"
#include "viewer/InfoEffect.h"
#include "viewer/InfoEffectWnd.h"
#include "viewer/InfosFile.h"
#include "viewer/InfosFileWnd.h"
#include "viewer/ShowElement.h"
#include "tests/guiharness/GuiHarness.h"

LUMIVEX_GUI_TEST_ENVIRONMENT();

using Lumivex::Picture::CLibPicture;
using Lumivex::Scanner::CCentralWindow;
using Lumivex::Scanner::CThumbnailMultiPage;
using Lumivex::Scanner::CToolbarPDF;
using Lumivex::Test::DialogScript;
using LumivexTest::RunFor;
using LumivexTest::RunUntil;
using PdfFixture::Rgb;

namespace
{
// Any two of these colours differ by 255 in at least one channel, far beyond the default tolerance
// of 40 in PdfFixture::Near. Pages that are swapped, missing or left over can therefore not pass
// for one another.
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kYellow{255, 255, 0};
const Rgb kWhite{255, 255, 255};

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// two missing files would compare equal; tests that rely on a comparison also check the size or
// the pages.
std::string ReadBytes(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The folder is made once per process, on the first call, and all tests here share it. A fixture
// written under a name already used replaces the earlier file. The temporary file is removed first
// because the folder takes over its name.
wxString Folder()
{
    static const wxString folder = [] {
        wxString path = wxFileName::CreateTempFileName("lvprogram");
        wxRemoveFile(path);
        wxMkdir(path);
        return path;
    }();
    return folder;
}

wxString Fixture(const wxString& name)
{
    return Folder() + "/" + name;
}

// EXPECT_TRUE records a failed write but does not stop, so the path comes back either way and the
// calling test carries on with it.
wxString ColourPdf(const wxString& name, const std::vector<Rgb>& pages)
{
    const wxString path = Fixture(name);
    EXPECT_TRUE(PdfFixture::WriteColourPdf(path.ToStdString(), pages));
    return path;
}

wxString ColourPicture(const wxString& name, const Rgb& colour)
{
    const wxString path = Fixture(name);
    EXPECT_TRUE(PdfFixture::WriteColourPicture(path.ToStdString(), colour));
    return path;
}

std::string ColoursOf(const std::vector<Rgb>& colours)
{
    return PdfFixture::Describe(colours);
}

// The number of pages is compared first, then each pair in order within the default tolerance. A
// lost, extra or moved page therefore makes the lists differ even when the same colours occur.
bool SameColours(const std::vector<Rgb>& got, const std::vector<Rgb>& wanted)
{
    if (got.size() != wanted.size())
        return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (!PdfFixture::Near(got[i], wanted[i]))
            return false;
    return true;
}

// Stands in for the program behind the windows. Each call is counted and has no other effect, so a
// test can ask the program to quit many times and keep using the same frame afterwards.
class RecordingApplication : public ISCannerInterface
{
public:
    int Close() override
    {
        ++closes;
        return 0;
    }
    void ShowAbout() override { ++abouts; }
    void HideAbout() override { ++hides; }
    void OnAboutTimer() override { ++timers; }
    int closes = 0;
    int abouts = 0;
    int hides = 0;
    int timers = 0;
};

// Counts the document command events that reach it.
class CommandTarget : public wxWindow
{
public:
    explicit CommandTarget(wxWindow* parent) : wxWindow(parent, wxID_ANY)
    {
        // These are the event types the toolbar sends, given as plain numbers, so that the test
        // pins the values themselves and not just the constants' names.
        for (int type : {183, 185, 186, 187, 188, 189, 190, 212})
            Connect(type, wxCommandEventHandler(CommandTarget::OnCommand));
    }
    // The event is not skipped, so it ends here and does not travel on to the parent window.
    void OnCommand(wxCommandEvent& event) { received.push_back(event.GetEventType()); }
    std::vector<int> received;
};
}

// Each test gets a new frame without a document, while the resources, the filters and the print
// data are set up once for all of them. OpenThroughChooser, TickPages and Command drive the frame:
// a DialogScript states beforehand which dialogs will come and how they are answered, and Finished
// tells whether all of them came.
class ProgramWindows : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The resource database is opened before the dialogs' layouts, the filters and the print
        // data; the teardown closes it last.
        CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
        ASSERT_TRUE(Lumivex::Test::LoadXrcFolder(GetResourcesFolder() + "/1/msw"));
        CFilterRegistry::InitOpenCLFlag();
        CFilterRegistry::Init();
        InitPrintData();
    }
    static void TearDownTestSuite()
    {
        DeletePrintData();
        CResourceLibrary::CloseResourceDatabase();
    }

    void SetUp() override
    {
        // The working copy has one fixed path that all tests share. Without its removal a test
        // could find the document of the test before it, and the tests for an empty program would
        // see a file.
        if (wxFileExists(CCentralWindow::GetWorkingCopyPath()))
            wxRemoveFile(CCentralWindow::GetWorkingCopyPath());
        frame = new CScannerFrame("LumivexPDF", &application, wxPoint(0, 0), wxSize(1280, 900));
        frame->Show(true);
        RunFor(300);
    }

    void TearDown() override
    {
        // A test may have destroyed the frame itself and set the pointer to null. Destroy only
        // marks a top-level window for deletion, so the event loop has to run once more for it to
        // go, while application still exists.
        if (frame != nullptr)
            frame->Destroy();
        RunFor(200);
    }

    CCentralWindow* Central() const { return frame->GetCentralWindow(); }
    Lumivex::Scanner::CViewerPDF* Viewer() const { return Central()->GetViewer(); }

    // The document opened through the source chooser's "File" as a user
    // does it, every page of a PDF taken.
    void OpenThroughChooser(const wxString& file)
    {
        // The script has to be complete before OpenDocument is called, because that call returns
        // only after its modal dialogs have been answered. The steps are listed in the order in
        // which the dialogs open.
        DialogScript script;
        script.Expect("Source").ChooseIndex(1);
        script.Expect("filedialog").ChooseFile(file);
        // A PDF brings up the page chooser, a picture the questions about page format and
        // compression instead.
        if (Lumivex::Picture::CLibPicture::IsPdf(file))
            script.Expect("Select Page To Add").Do([](wxDialog* dialog) { TickPages(dialog, {}, true); }).Done();
        else
            script.Expect("PDFOption").Click("ID_OK").Expect("CompressionOption").Click("ID_BTOK");
        // The result is the index of the chosen source: 1 for a file here, 2 where several files
        // are chosen, and -1 when the source chooser is cancelled.
        EXPECT_EQ(Central()->OpenDocument(CCentralWindow::kOpenMode), 1);
        EXPECT_TRUE(script.Finished()) << script.Report();
        RunFor(200);
    }

    // Ticks pages of the shown page dialog and presses its OK.
    static void TickPages(wxDialog* dialog, const std::vector<int>& pages, bool all = false)
    {
        auto* select = dynamic_cast<CSelectFileDlg*>(dialog);
        // The assertion leaves this helper without pressing OK, so a dialog of another class is
        // not confirmed by accident.
        ASSERT_NE(select, nullptr);
        auto* list = select->GetBody()->GetList();
        // Every cell is set, not just the wanted ones, so earlier ticks do not survive. Pages
        // count from 0: {1} ticks the second page and an empty list with all false unticks
        // everything.
        for (int i = 0; i < list->GetPageCount(); ++i)
            list->GetCell(i)->SetChecked(all || std::find(pages.begin(), pages.end(), i) != pages.end());
        // OK is sent as the event the dialog handles, and handled before this returns, so a caller
        // can look at the dialog's state right afterwards.
        wxCommandEvent ok(wxEVENT_SELECTIONOK);
        dialog->GetEventHandler()->ProcessEvent(ok);
    }

    // The print preview shown and its frame; null when none is shown.
    static wxPrintPreviewBase* ShownPreview(wxPreviewFrame*& previewFrame)
    {
        // The result is reset first so that a caller never keeps a frame from an earlier search.
        // If several previews are open, the last one in wxWidgets' window list is taken.
        previewFrame = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* found = dynamic_cast<wxPreviewFrame*>(window))
                previewFrame = found;
        if (previewFrame == nullptr)
            return nullptr;
        // The frame keeps its preview to itself.
        struct PreviewAccess : wxPreviewFrame
        {
            // Naming the protected member through the derived class satisfies the access check,
            // while the pointer's type still belongs to wxPreviewFrame. It can therefore be
            // applied to any such frame, without a cast to a class the frame does not have.
            static wxPrintPreviewBase* Of(wxPreviewFrame* frame) { return frame->*(&PreviewAccess::m_printPreview); }
        };
        return PreviewAccess::Of(previewFrame);
    }

    // Runs a toolbar command as the central window receives it; handled
    // here, not inside a loop of RunFor, whose timer must not end the
    // command's own modal loops.
    void Command(int type)
    {
        // ProcessEvent returns once the command and its dialogs are done. The wait after it lets
        // the events that the command queued, such as repaints, take effect before a test looks at
        // the result.
        wxCommandEvent event(type, 0);
        Central()->GetEventHandler()->ProcessEvent(event);
        RunFor(300);
    }

    RecordingApplication application;
    CScannerFrame* frame = nullptr;
};

TEST_F(ProgramWindows, EveryToolbarButtonQueuesOneCommandToItsTargetAfterTheClick)
{
    // The program's central window stays: the commands go to the toolbar's
    // own target, not to a window found by its id.
    wxFrame* host = LumivexTest::MakeFrame(900, 200, "toolbar");
    auto* target = new CommandTarget(host);
    auto* bystander = new CommandTarget(host);
    CThemeToolbar theme;
    Lumivex::Viewer::CMainThemeInit::GetInstance()->GetMainToolbarTheme(&theme);
    auto* toolbar = new CToolbarPDF(host, wxID_ANY, theme, false, target);
    toolbar->SetSize(0, 0, 900, toolbar->GetToolbarWidth());
    RunFor(300);

    // Each pair holds a button's command id and the event type expected from it, in the order of
    // the buttons, with quit last. The loop below walks this list and the toolbar's items by the
    // same index, which is why the counts are asserted first.
    const std::vector<std::pair<int, int>> buttons = {{152, 185}, {159, 187}, {160, 188}, {161, 189},
                                                      {158, 183}, {162, 190}, {157, 212}};
    ASSERT_EQ(toolbar->GetItems().size(), buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        Lumivex::Window::CToolbarElement* item = toolbar->GetItems()[i];
        EXPECT_EQ(item->GetCommandId(), buttons[i].first);
        target->received.clear();
        // The toolbar must queue its event and not send it at once. The first check finds nothing
        // received yet; after the event loop has run, exactly one event of the expected type has
        // to be there.
        toolbar->EventManager(item->GetCommandId());
        EXPECT_TRUE(target->received.empty()) << "delivered inside the click, button " << i;
        RunFor(100);
        EXPECT_EQ(target->received, std::vector<int>{buttons[i].second}) << "button " << i;
    }
    // A real click on the quit button's place.
    target->received.clear();
    Lumivex::Window::CToolbarElement* quit = toolbar->GetItems().back();
    LumivexTest::ClickAt(toolbar, quit->GetXPos() + quit->GetWidth() / 2, quit->GetYPos() + quit->GetHeight() / 2);
    EXPECT_TRUE(RunUntil([&] { return !target->received.empty(); }, 3000));
    EXPECT_EQ(target->received, std::vector<int>{212});
    // The second target sits in the same window and listens for the same types, so it would show a
    // command that was sent to the wrong receiver or to all.
    EXPECT_TRUE(bystander->received.empty());
    EXPECT_EQ(application.closes, 0) << "the program's central window got the quit";
    // The mapping is also checked for an id that has no button in this toolbar: 156 still maps to
    // 186. An id without an event, 153, gives 0.
    EXPECT_EQ(CToolbarPDF::EventOfCommand(156), 186);
    EXPECT_EQ(CToolbarPDF::EventOfCommand(153), 0);
    host->Destroy();
}

TEST_F(ProgramWindows, TheStripHoldsOneItemPerPageTheFirstSelected)
{
    const wxString pdf = ColourPdf("five.pdf", {kRed, kGreen, kBlue, kYellow, kWhite});
    Central()->LoadFile(pdf);
    RunFor(300);
    CThumbnailMultiPage* strip = Viewer()->GetPageStrip();
    ASSERT_EQ(strip->GetNbElement(), 5);
    for (int i = 0; i < 5; ++i)
    {
        // Cells are looked up by a page number counted from 0, while their label counts from 1:
        // cell 0 reads "Page : 1/5" and cell 4 "Page : 5/5".
        Lumivex::Window::CIcone* cell = strip->FindElementByPhotoId(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->GetData()->GetKeyString(), wxString::Format("Page : %d/5", i + 1));
        EXPECT_EQ(cell->GetData()->GetTimePosition(), i);
    }
    EXPECT_EQ(strip->GetSelectedId(), 0);
    EXPECT_EQ(Viewer()->GetCurrentPage(), 0);
    EXPECT_EQ(Viewer()->GetPageCount(), 5);

    // A click on the fourth page shows it; the arrows step from there.
    strip->OnPictureClick(strip->FindElementByPhotoId(3)->GetData());
    RunFor(300);
    EXPECT_EQ(Viewer()->GetCurrentPage(), 3);
    // From page 3 the first step reaches 4, the last of five pages. The second step has to stay at
    // 4: the viewer neither wraps round nor runs past the end, and the strip's active cell
    // follows.
    Viewer()->NextPicture();
    EXPECT_EQ(Viewer()->GetCurrentPage(), 4);
    Viewer()->NextPicture();
    EXPECT_EQ(Viewer()->GetCurrentPage(), 4) << "past the last page";
    EXPECT_EQ(strip->GetActiveIndex(), 4);
}

namespace
{
// The centre colour of each cell's picture, in the cells' order.
std::vector<Rgb> CellColours(Lumivex::Window::CThumbnail* grid, int count)
{
    std::vector<Rgb> colours;
    for (int i = 0; i < count; ++i)
    {
        Lumivex::Window::CIcone* cell = grid->FindElementByPhotoId(i);
        // A missing cell or a picture that is not ready is left out. The list then becomes shorter
        // than expected, and SameColours reports the difference through the count.
        if (cell == nullptr || cell->GetData() == nullptr)
            continue;
        const wxImage picture = cell->GetData()->GetwxImage();
        if (!picture.IsOk())
            continue;
        const int x = picture.GetWidth() / 2;
        const int y = picture.GetHeight() / 2;
        colours.push_back(Rgb{picture.GetRed(x, y), picture.GetGreen(x, y), picture.GetBlue(x, y)});
    }
    return colours;
}
}

TEST_F(ProgramWindows, PagesAreRenderedOnceForTheDialogsAndTheStripAndAgainWhenTheFileChanges)
{
    Lumivex::Picture::CPageThumbnailCache& cache = Lumivex::Picture::CPageThumbnailCache::Instance();
    // The cache is shared by the whole process and has counted the renderings of earlier tests, so
    // the counts below are relative to this starting value.
    const int before = cache.GetRenderCount();
    // The page dialog shows the chosen file; the strip, the working copy
    // made of its pages.
    OpenThroughChooser(ColourPdf("four.pdf", {kRed, kGreen, kBlue, kYellow}));
    CThumbnailMultiPage* strip = Viewer()->GetPageStrip();
    // One rendering has to serve both the page dialog and the strip, although the strip shows the
    // working copy, which is another file than the one the dialog read.
    EXPECT_EQ(cache.GetRenderCount(), before + 1);
    EXPECT_TRUE(SameColours(CellColours(strip, 4), {kRed, kGreen, kBlue, kYellow})) << ColoursOf(CellColours(strip, 4));

    // Delete: its dialog shows the pages kept for the strip, and the strip
    // after the removal is made of them too.
    std::vector<Rgb> offered;
    {
        DialogScript script;
        script.Expect("Select Page To Delete")
            .Do([&](wxDialog* dialog) {
                // The colours are taken before TickPages presses OK, since the dialog's cells may
                // be gone after that.
                offered = CellColours(static_cast<CSelectFileDlg*>(dialog)->GetBody()->GetList(), 4);
                TickPages(dialog, {1});
            })
            .Done();
        Command(Lumivex::Scanner::wxEVENT_DELETEPAGE);
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    EXPECT_TRUE(SameColours(offered, {kRed, kGreen, kBlue, kYellow})) << ColoursOf(offered);
    // Three views have to agree that page 2 is gone: the file on disk, rendered by an outside
    // tool, the strip's cells and the render count, which has not moved because the remaining
    // pages were reused.
    EXPECT_TRUE(SameColours(PdfFixture::PageColours(CCentralWindow::GetWorkingCopyPath().ToStdString()),
                            {kRed, kBlue, kYellow}));
    EXPECT_TRUE(SameColours(CellColours(strip, 3), {kRed, kBlue, kYellow})) << ColoursOf(CellColours(strip, 3));
    EXPECT_EQ(cache.GetRenderCount(), before + 1);

    // Another program rewrites the document: it is rendered afresh.
    ASSERT_TRUE(PdfFixture::WriteColourPdf(CCentralWindow::GetWorkingCopyPath().ToStdString(), {kWhite, kGreen}));
    // The path is the same as before but the content is new. The cache therefore has to notice the
    // change of the file itself, and the count rises by exactly one.
    Central()->LoadFile(CCentralWindow::GetWorkingCopyPath());
    RunFor(200);
    EXPECT_EQ(cache.GetRenderCount(), before + 2);
    EXPECT_TRUE(SameColours(CellColours(strip, 2), {kWhite, kGreen})) << ColoursOf(CellColours(strip, 2));
}

// The viewer holds a page at screen size until somebody asks for all of it. The test follows that
// state through IsReducedPicture: reduced after loading, whole after GetBitmap, reduced again on
// the next page and whole after a zoom step.
TEST_F(ProgramWindows, TheShownPageIsRenderedForTheScreenAndWholeWhenMoreIsNeeded)
{
    Central()->LoadFile(ColourPdf("two.pdf", {kRed, kBlue}));
    RunFor(300);
    Lumivex::Control::CBitmapWndViewer* shown = Viewer()->GetShowElement()->GetViewer();
    ASSERT_NE(shown, nullptr);
    // An A4 page fitted to the screen, not its 3508 rows at 300 dpi.
    EXPECT_TRUE(shown->IsReducedPicture());
    EXPECT_LE(shown->GetPictureHeight(), wxGetDisplaySize().GetHeight());
    // The lower limit rules out an empty picture or a mere thumbnail, which would also pass the
    // check against the screen's height.
    EXPECT_GT(shown->GetPictureHeight(), 100);
    // What effects, recognition and printing take is the page itself.
    std::unique_ptr<CPicture> copy(shown->GetBitmap(true));
    ASSERT_NE(copy, nullptr);
    // A4 at 300 dpi: 297 mm / 25.4 x 300 = 3507.9 rows and 210 mm / 25.4 x 300 = 2480.3 columns.
    // One pixel of slack allows for rounding either way.
    EXPECT_NEAR(copy->GetHeight(), 3508, 1);
    EXPECT_NEAR(copy->GetWidth(), 2480, 1);
    // Asking for the bitmap has also replaced the reduced picture in the viewer, so later calls
    // find the whole page there.
    EXPECT_FALSE(shown->IsReducedPicture());

    // The next page is again rendered for the screen, and a zoom step asks
    // for the whole page, the same page.
    Viewer()->SetPage(1);
    RunFor(300);
    EXPECT_TRUE(shown->IsReducedPicture());
    shown->ZoomOn();
    RunFor(300);
    EXPECT_FALSE(shown->IsReducedPicture());
    EXPECT_NEAR(shown->GetPictureHeight(), 3508, 1);
    std::unique_ptr<CPicture> zoomed(shown->GetBitmap(true));
    ASSERT_NE(zoomed, nullptr);
    // The centre colour shows that the zoom fetched the page now shown, the blue second one, and
    // not the first page again.
    const CRgbaColor centre = zoomed->GetPixelColor(zoomed->GetWidth() / 2, zoomed->GetHeight() / 2);
    EXPECT_TRUE(PdfFixture::Near(Rgb{centre.GetRed(), centre.GetGreen(), centre.GetBlue()}, kBlue));
}

TEST_F(ProgramWindows, AFileWithoutAReadablePageClearsTheStripWithAMessage)
{
    Central()->LoadFile(ColourPdf("three.pdf", {kRed, kGreen, kBlue}));
    RunFor(200);
    // The strip must hold pages first; otherwise an empty strip at the end would prove nothing
    // about clearing it.
    ASSERT_EQ(Viewer()->GetPageStrip()->GetNbElement(), 3);

    const wxString broken = Fixture("broken.pdf");
    {
        // The inner block closes the stream, so that the bytes are on disk before the file is
        // loaded. The text begins like a PDF but has no objects, so no page can be read from it.
        std::ofstream out(broken.utf8_string());
        out << "%PDF-1.4\nthis is no document\n";
    }
    DialogScript script;
    script.ExpectMessage().Return(wxID_OK);
    Central()->LoadFile(broken);
    EXPECT_TRUE(script.Finished()) << script.Report();
    RunFor(200);
    EXPECT_EQ(Viewer()->GetPageStrip()->GetNbElement(), 0);
    EXPECT_EQ(Viewer()->GetPageCount(), 0);
}

TEST_F(ProgramWindows, CancellingOpenKeepsTheShownDocument)
{
    OpenThroughChooser(ColourPdf("three.pdf", {kRed, kGreen, kBlue}));
    const std::string before = ReadBytes(CCentralWindow::GetWorkingCopyPath());
    // ReadBytes gives an empty string for a missing file. Without this check the comparison at the
    // end would also pass if there had never been a working copy.
    ASSERT_FALSE(before.empty());

    {
        DialogScript script;
        script.Expect("Source").Return(wxID_CANCEL);
        // Cancelling the source chooser itself gives -1.
        EXPECT_EQ(Central()->OpenDocument(CCentralWindow::kOpenMode), -1);
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    {
        // A file dialog cancelled after "File": the same.
        DialogScript second;
        second.Expect("Source").ChooseIndex(1).Expect("filedialog").Return(wxID_CANCEL);
        // Here the source was chosen and just the file dialog cancelled, so the result is 1, the
        // index of that source. The return value alone does not tell whether a document was
        // opened, which is why the bytes and the page count are checked as well.
        EXPECT_EQ(Central()->OpenDocument(CCentralWindow::kOpenMode), 1);
        EXPECT_TRUE(second.Finished()) << second.Report();
    }

    EXPECT_EQ(ReadBytes(CCentralWindow::GetWorkingCopyPath()), before);
    EXPECT_EQ(Viewer()->GetPageCount(), 3);
    EXPECT_EQ(Central()->GetFilename(), CCentralWindow::GetWorkingCopyPath());
}

// A PDF taken whole is drawn from the file itself: its working copy (a
// copy of the whole file) is written only once page 1 is on the screen,
// and it is then the document, byte for byte the file.
TEST_F(ProgramWindows, AWholePdfIsDrawnBeforeItsWorkingCopyIsWritten)
{
    // The order of drawing and copying cannot be seen after the call has returned. A filter on the
    // application's events therefore notes, at the first paint that shows a page, whether the copy
    // exists; SetUp has removed any earlier one.
    const wxString pdf = ColourPdf("three.pdf", {kRed, kGreen, kBlue});
    const wxString working = CCentralWindow::GetWorkingCopyPath();
    // The first paint of the canvas with a page on it, and whether the
    // working copy was there by then.
    struct FirstPagePaint : wxEventFilter
    {
        FirstPagePaint(Lumivex::Scanner::CViewerPDF* pages, const wxString& copy) : pages(pages), copy(copy)
        {
            // The filter is active from construction to destruction. It is a local object of the
            // test, so it is gone before TearDown destroys the window it looks at.
            wxEvtHandler::AddFilter(this);
        }
        ~FirstPagePaint() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent& event) override
        {
            auto* canvas = wxWindow::FindWindowById(Lumivex::Scanner::kCanvasId);
            // Just the first paint of the canvas with a loaded picture counts. Paints of other
            // windows, and those of the empty canvas, are passed over, and once painted is set
            // later ones no longer change the answer.
            if (!painted && event.GetEventType() == wxEVT_PAINT && canvas != nullptr &&
                event.GetEventObject() == canvas)
            {
                auto* viewer = pages->GetShowElement()->GetViewer();
                if (viewer != nullptr && viewer->IsPictureLoaded())
                {
                    painted = true;
                    copyThen = wxFileExists(copy);
                }
            }
            // Event_Skip lets the event go on to its usual handlers, so watching does not alter
            // what the program does.
            return Event_Skip;
        }
        Lumivex::Scanner::CViewerPDF* pages;
        wxString copy;
        bool painted = false;
        // This starts as true, the failing value, so that the check on it cannot pass unless a
        // paint has really looked for the file.
        bool copyThen = true;
    } watch(Viewer(), working);
    OpenThroughChooser(pdf);
    EXPECT_TRUE(watch.painted);
    EXPECT_FALSE(watch.copyThen) << "the working copy was written before page 1 was drawn";
    EXPECT_EQ(ReadBytes(working), ReadBytes(pdf));
    EXPECT_EQ(Central()->GetFilename(), working);
    EXPECT_EQ(Viewer()->GetPageCount(), 3);
}

// The working copy cannot be written (a file-size limit stops it, as a full
// disk would): the user is told, and the document open before is shown
// again, unchanged, instead of the file that could not be taken.
TEST_F(ProgramWindows, AWorkingCopyThatCannotBeWrittenIsToldAndTheEarlierDocumentComesBack)
{
    OpenThroughChooser(ColourPdf("one.pdf", {kYellow}));
    const wxString working = CCentralWindow::GetWorkingCopyPath();
    const std::string before = ReadBytes(working);
    // Forty pages make this file more than twice as large as the one-page document, which leaves
    // room for a size limit between the two.
    const wxString larger = ColourPdf("larger.pdf", std::vector<Rgb>(40, kBlue));
    ASSERT_GT(ReadBytes(larger).size(), 2 * before.size());

    DialogScript script;
    script.Expect("Source").ChooseIndex(1);
    script.Expect("filedialog").ChooseFile(larger);
    script.Expect("Select Page To Add").Do([](wxDialog* dialog) { TickPages(dialog, {}, true); }).Done();
    script.ExpectMessage()
        .Do([](wxDialog* dialog) {
            auto* message = dynamic_cast<wxMessageDialogBase*>(dialog);
            EXPECT_TRUE(message->GetMessage().Contains("could not be copied")) << message->GetMessage();
        })
        .Return(wxID_OK);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // The limit lies halfway between the two sizes: with 2000 and 10000 bytes it would be 2000 +
    // 4000 = 6000. The new document cannot be written whole, while the earlier one still fits and
    // can be put back.
    small.rlim_cur = before.size() + (ReadBytes(larger).size() - before.size()) / 2;
    // By default the signal sent when a write passes the limit ends the process. Ignored, it lets
    // the write fail with an error that the program can report.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    Central()->OpenDocument(CCentralWindow::kOpenMode);
    // The limit holds for the whole process, so it is lifted as soon as the call returns.
    // Otherwise later fixtures and the test's own output would run into it.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    RunFor(200);

    EXPECT_TRUE(script.Finished()) << script.Report();
    // The bytes, the name, the page count and the rendered colour are all those of the earlier
    // document. Nothing of the forty blue pages may remain, neither on disk nor in the viewer.
    EXPECT_EQ(ReadBytes(working), before);
    EXPECT_EQ(Central()->GetFilename(), working);
    EXPECT_EQ(Viewer()->GetPageCount(), 1);
    EXPECT_TRUE(SameColours(PdfFixture::PageColours(working.ToStdString()), {kYellow}));
}

TEST_F(ProgramWindows, SavingWritesTheDocumentAndSaysSo)
{
    OpenThroughChooser(ColourPdf("three.pdf", {kRed, kGreen, kBlue}));
    const wxString target = Fixture("saved.pdf");
    DialogScript script;
    script.Expect("filedialog").ChooseFile(target);
    // The message is compared with the translated text from the resources, so the check holds for
    // whatever language the tests load.
    script.ExpectMessage()
        .Do([](wxDialog* dialog) {
            auto* message = dynamic_cast<wxMessageDialogBase*>(dialog);
            EXPECT_EQ(message->GetMessage(), CResourceLibrary::GetTranslation("LBLSAVEFILECOMPLETED"));
        })
        .Return(wxID_OK);
    Command(Lumivex::Scanner::wxEVENT_SAVE);
    EXPECT_TRUE(script.Finished()) << script.Report();
    // Saving has to give an exact copy of the working copy; rendering the result then shows that
    // those bytes are the three pages expected.
    EXPECT_EQ(ReadBytes(target), ReadBytes(CCentralWindow::GetWorkingCopyPath()));
    EXPECT_TRUE(SameColours(PdfFixture::PageColours(target.ToStdString()), {kRed, kGreen, kBlue}));
}

TEST_F(ProgramWindows, AFailingSaveLeavesTheTargetByteForByte)
{
    OpenThroughChooser(ColourPdf("three.pdf", {kRed, kGreen, kBlue}));
    const wxString target = ColourPdf("precious.pdf", {kYellow});
    const std::string before = ReadBytes(target);
    // The document must be clearly larger than the limit of 100 bytes set below, or the save would
    // simply succeed.
    ASSERT_GT(ReadBytes(CCentralWindow::GetWorkingCopyPath()).size(), 200u);
    wxArrayString filesBefore;
    // The folder's content is listed before the save, hidden files included, so that a leftover
    // temporary file beside the target would show in the comparison at the end.
    wxDir::GetAllFiles(Folder(), &filesBefore, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);

    DialogScript script;
    script.Expect("filedialog").ChooseFile(target);
    script.ExpectMessage()
        .Do([](wxDialog* dialog) {
            auto* message = dynamic_cast<wxMessageDialogBase*>(dialog);
            EXPECT_NE(message->GetMessage(), CResourceLibrary::GetTranslation("LBLSAVEFILECOMPLETED"));
            // A file-size limit reads as a full disk does.
            EXPECT_TRUE(message->GetMessage().EndsWith("\nThe disk is full.")) << message->GetMessage();
        })
        .Return(wxID_OK);
    // Writing stops after 100 bytes, as on a full disk.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, which is what allows the
    // process to raise the soft one again afterwards.
    small.rlim_cur = 100;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    Command(Lumivex::Scanner::wxEVENT_SAVE);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);

    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_EQ(ReadBytes(target), before);
    // Nothing left beside it, hidden or not.
    wxArrayString filesAfter;
    wxDir::GetAllFiles(Folder(), &filesAfter, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    // Both lists are sorted because the order in which a folder is read is not fixed.
    filesBefore.Sort();
    filesAfter.Sort();
    EXPECT_EQ(filesAfter, filesBefore);
}

// A document protected by an owner password, opened, changed and saved,
// keeps its encryption and permissions as qpdf reports them.
TEST_F(ProgramWindows, SavingAProtectedDocumentKeepsItsProtection)
{
    const wxString plain = ColourPdf("to-protect.pdf", {kRed, kGreen, kBlue});
    const wxString locked = Fixture("protected.pdf");
    std::string report;
    // qpdf makes the protected copy: a 256-bit key, printing at low resolution, no modification
    // and no extraction. The three colours stay as the content, so the pages can still be told
    // apart afterwards.
    ASSERT_EQ(PdfTestTools::Run({"qpdf", "--encrypt", "", "owner-secret", "256", "--print=low", "--modify=none",
                                 "--extract=n", "--", plain.utf8_string(), locked.utf8_string()}),
              0);
    ASSERT_EQ(PdfTestTools::Run({"qpdf", "--show-encryption", locked.utf8_string()}, &report), 0);
    // This makes sure that the restrictions really are in the fixture. Without it, two reports
    // about unprotected files would match in the final comparison.
    ASSERT_NE(report.find("print high resolution: not allowed"), std::string::npos) << report;

    OpenThroughChooser(locked);
    // Page 2 is deleted first, so that the file to be saved is one the program has rewritten and
    // not a plain copy of the protected original.
    DialogScript deleting;
    deleting.Expect("Select Page To Delete").Do([](wxDialog* dialog) { TickPages(dialog, {1}); }).Done();
    Command(Lumivex::Scanner::wxEVENT_DELETEPAGE);
    EXPECT_TRUE(deleting.Finished()) << deleting.Report();

    const wxString target = Fixture("protected-saved.pdf");
    DialogScript saving;
    saving.Expect("filedialog").ChooseFile(target);
    saving.ExpectMessage().Return(wxID_OK);
    Command(Lumivex::Scanner::wxEVENT_SAVE);
    EXPECT_TRUE(saving.Finished()) << saving.Report();

    std::string saved;
    EXPECT_EQ(PdfTestTools::Run({"qpdf", "--show-encryption", target.utf8_string()}, &saved), 0);
    // The whole report is compared as text, so a change in the key length, the method or a single
    // permission is noticed. The colours then confirm that the page was removed from a file that
    // kept all this.
    EXPECT_EQ(saved, report);
    EXPECT_TRUE(SameColours(PdfFixture::PageColours(target.ToStdString()), {kRed, kBlue}));
}

TEST_F(ProgramWindows, CommandsWithoutADocumentFileSayOpenAFileFirst)
{
    // None of these commands has a document to work on, since SetUp removed the working copy. Each
    // has to show exactly one message and then stop; a further dialog would not be in the script.
    for (int type :
         {Lumivex::Scanner::wxEVENT_SAVE, Lumivex::Scanner::wxEVENT_DELETEPAGE, Lumivex::Scanner::wxEVENT_EXTRACTPAGE,
          Lumivex::Scanner::wxEVENT_PRINT, Lumivex::Scanner::wxEVENT_ADDPAGE})
    {
        DialogScript script;
        script.ExpectMessage()
            .Do([](wxDialog* dialog) {
                EXPECT_EQ(dynamic_cast<wxMessageDialogBase*>(dialog)->GetMessage(),
                          CResourceLibrary::GetTranslation("LBLOPENAFILE"));
            })
            .Return(wxID_OK);
        Command(type);
        EXPECT_TRUE(script.Finished()) << "event " << type << ": " << script.Report();
    }
    // Export and print stay off until a document is shown.
    for (int id : {Lumivex::Scanner::kMenuExport, Lumivex::Scanner::kMenuPrint})
    {
        // The event asks the frame for the state of a menu entry directly, instead of waiting for
        // wxWidgets to do so in its idle time.
        wxUpdateUIEvent update(id);
        frame->ProcessWindowEvent(update);
        EXPECT_FALSE(update.GetEnabled()) << id;
    }
    // Acquire needs no document, so it is enabled from the start. Export is asked again once a
    // file is loaded and has to have changed to enabled.
    wxUpdateUIEvent acquire(Lumivex::Scanner::kMenuAcquire);
    frame->ProcessWindowEvent(acquire);
    EXPECT_TRUE(acquire.GetEnabled());
    Central()->LoadFile(ColourPdf("one.pdf", {kRed}));
    wxUpdateUIEvent exportShown(Lumivex::Scanner::kMenuExport);
    frame->ProcessWindowEvent(exportShown);
    EXPECT_TRUE(exportShown.GetEnabled());
}

// A page view of another window with the program's ids, made first (a
// search by id finds it before the program's): the side panel's OCR tab
// works on the program's page view, and a cancelled preview resets that
// view's tool and leaves the other's.
TEST_F(ProgramWindows, TheSidePanelReachesItsOwnPageViewNotOneWithTheSameIds)
{
    // The fixture's frame goes first so that the decoy can be created before the program's window.
    // Setting the pointer to null keeps TearDown from destroying the frame twice if the test stops
    // before a new one exists.
    frame->Destroy();
    frame = nullptr;
    RunFor(200);
    ViewerTest::RecordingOwner decoyOwner;
    wxFrame* decoyFrame = LumivexTest::MakeFrame(600, 400, "decoy view");
    auto* decoy = new Lumivex::Control::CShowElement(
        decoyFrame, Lumivex::Scanner::kShowElementId, Lumivex::Scanner::kCanvasId, Lumivex::Scanner::kPictureNotifyId,
        &decoyOwner, Lumivex::Viewer::CMainThemeInit::GetInstance(), false);
    decoy->SetSize(0, 0, 600, 400);
    frame = new CScannerFrame("LumivexPDF", &application, wxPoint(0, 0), wxSize(1280, 900));
    frame->Show(true);
    RunFor(300);
    // This checks the premise: a search by id does find the decoy. If it found the program's view,
    // the test could not tell a lookup by id from a direct reference.
    ASSERT_EQ(wxWindow::FindWindowById(Lumivex::Scanner::kShowElementId), decoy);
    Central()->LoadFile(ColourPdf("one.pdf", {kRed}));
    RunFor(300);

    Lumivex::Control::CShowElement* pageView = Viewer()->GetShowElement();
    ASSERT_NE(pageView, nullptr);
    EXPECT_EQ(Viewer()->GetSidePanel()->GetOcrTab()->GetPageView(), pageView);
    // Any value other than 0 will do, because the reset sets the tool to 0 and has to be visible
    // as a change.
    constexpr int kSomeTool = 7;
    pageView->GetViewer()->SetTool(kSomeTool);
    decoy->GetViewer()->SetTool(kSomeTool);
    wxCommandEvent cancel(Lumivex::Control::wxEVENT_FILTERCANCEL);
    Viewer()->GetEventHandler()->ProcessEvent(cancel);
    // The cancel reaches the program's own view, which goes back to 0, while the decoy keeps its
    // 7. Had the panel searched by id, the two results would be swapped.
    EXPECT_EQ(pageView->GetViewer()->GetToolId(), 0);
    EXPECT_EQ(decoy->GetViewer()->GetToolId(), kSomeTool);
    // The decoy was given the address of decoyOwner, a local object, so its window has to be gone
    // before the test returns.
    decoyFrame->Destroy();
    RunFor(100);
}

TEST_F(ProgramWindows, DeletingKeepsAtLeastOnePage)
{
    OpenThroughChooser(ColourPdf("three.pdf", {kRed, kGreen, kBlue}));
    const std::string before = ReadBytes(CCentralWindow::GetWorkingCopyPath());
    {
        DialogScript all;
        // All three pages are ticked, which would leave an empty document. A message has to come
        // instead, and the file must stay the same to the byte.
        all.Expect("Select Page To Delete").Do([](wxDialog* dialog) { TickPages(dialog, {}, true); }).Done();
        all.ExpectMessage().Return(wxID_OK);
        Command(Lumivex::Scanner::wxEVENT_DELETEPAGE);
        EXPECT_TRUE(all.Finished()) << all.Report();
        EXPECT_EQ(ReadBytes(CCentralWindow::GetWorkingCopyPath()), before);
    }
    {
        DialogScript two;
        // Both numbers refer to the document as the dialog shows it. Removing page 0 first must
        // not shift the other one: red and blue go and green is left.
        two.Expect("Select Page To Delete").Do([](wxDialog* dialog) { TickPages(dialog, {0, 2}); }).Done();
        Command(Lumivex::Scanner::wxEVENT_DELETEPAGE);
        EXPECT_TRUE(two.Finished()) << two.Report();
    }
    EXPECT_TRUE(SameColours(PdfFixture::PageColours(CCentralWindow::GetWorkingCopyPath().ToStdString()), {kGreen}));
    EXPECT_EQ(Viewer()->GetPageStrip()->GetNbElement(), 1);
}

// A damaged document is taken as far as qpdf repairs it, and said to be;
// the messages of page commands name the user's document, never the
// program's working copy of it.
TEST_F(ProgramWindows, PageCommandsNameTheUsersDocumentAndSayWhenItWasRepaired)
{
    // The test damages one object of a sound file in a controlled way, opens it and then deletes a
    // page while the working copy is being exchanged. In both messages the name shown has to be
    // the one the user knows.
    const wxString sound = ColourPdf("sound.pdf", {kRed, kGreen, kBlue});
    std::string bytes = ReadBytes(sound);
    // One byte: the first page's resource dictionary no longer reads as one.
    const size_t key = bytes.find("/Resources ");
    ASSERT_NE(key, std::string::npos);
    // "/Resources " is 11 characters long, so the object's number starts at key + 11 and runs to
    // the next space. For "/Resources 7 0 R" this gives "7", and the text searched for is the
    // start of that object, "7 0 obj" on a line of its own followed by "<<".
    const std::string object = "\n" + bytes.substr(key + 11, bytes.find(' ', key + 11) - key - 11) + " 0 obj\n<<";
    const size_t at = bytes.find(object);
    ASSERT_NE(at, std::string::npos);
    // The last two characters of the found text are "<<", so size - 2 is the first of them. One
    // byte is replaced by another, so the length stays and the file's table of object positions
    // remains right.
    bytes[at + object.size() - 2] = '{';
    const wxString damaged = Fixture("damaged.pdf");
    std::ofstream(damaged.utf8_string(), std::ios::binary) << bytes;

    wxString told;
    // The answers below share this helper, which keeps the text of the message so that it can be
    // compared after the dialogs are over.
    auto keep = [&](wxDialog* dialog) { told = dynamic_cast<wxMessageDialogBase*>(dialog)->GetMessage(); };
    {
        DialogScript script;
        script.Expect("Source").ChooseIndex(1);
        script.Expect("filedialog").ChooseFile(damaged);
        script.Expect("Select Page To Add").Do([](wxDialog* dialog) { TickPages(dialog, {}, true); }).Done();
        script.ExpectMessage().Do(keep).Return(wxID_OK);
        EXPECT_EQ(Central()->OpenDocument(CCentralWindow::kOpenMode), 1);
        EXPECT_TRUE(script.Finished()) << script.Report();
        RunFor(200);
    }
    EXPECT_TRUE(told.StartsWith(damaged + " is damaged: its pages were read as far as they could be repaired")) << told;
    // The page with the broken resources is not dropped: the repaired document still has all
    // three.
    EXPECT_EQ(PdfFixture::PageColours(CCentralWindow::GetWorkingCopyPath().ToStdString()).size(), 3u);

    // Another program replaces the working copy while a page is deleted.
    const wxString theirs = ColourPdf("theirs.pdf", {kBlue});
    const std::string working = CCentralWindow::GetWorkingCopyPath().ToStdString();
    // The exchange happens from within the program's next write, that is, after the command has
    // started. The rename puts another file under the working copy's path in one step, as a second
    // program would.
    WriteFaults::BeforeNextWrite([&] { std::rename(theirs.utf8_string().c_str(), working.c_str()); });
    // Emptied so that the check below cannot be met by the message from opening.
    told.clear();
    {
        DialogScript deleting;
        deleting.Expect("Select Page To Delete").Do([](wxDialog* dialog) { TickPages(dialog, {0}); }).Done();
        deleting.ExpectMessage().Do(keep).Return(wxID_OK);
        Command(Lumivex::Scanner::wxEVENT_DELETEPAGE);
        EXPECT_TRUE(deleting.Finished()) << deleting.Report();
    }
    // Removes the hook even if no write triggered it, so that it cannot fire in a later test.
    WriteFaults::Reset();
    EXPECT_TRUE(told.StartsWith("The working copy of damaged.pdf was changed by another program meanwhile")) << told;
}

namespace
{
// Keeps every text the frame's status bar shows.
class RecordingStatusBar : public wxStatusBar
{
public:
    explicit RecordingStatusBar(wxWindow* parent) : wxStatusBar(parent) {}
    std::vector<wxString> texts;

protected:
    void DoUpdateStatusText(int number) override
    {
        // Each text is recorded before the base class shows it. Messages that are replaced within
        // moments, such as the progress of reading pages, are kept this way and need no timing in
        // the test.
        texts.push_back(GetStatusText(number));
        wxStatusBar::DoUpdateStatusText(number);
    }
};
}

// While a page command reads the document's pages, and when the working
// copy another program wrote has no page to show, the user's document is
// named, never the program's working copy.
TEST_F(ProgramWindows, ReadingTheDocumentsPagesNamesTheUsersDocument)
{
    OpenThroughChooser(ColourPdf("letter.pdf", {kRed, kGreen, kBlue}));
    ASSERT_EQ(Central()->GetDocumentName(), "letter.pdf");
    // SetStatusBar does not delete the bar that was there, so the old one is remembered and
    // destroyed once the recording bar has taken its place.
    wxStatusBar* before = frame->GetStatusBar();
    auto* bar = new RecordingStatusBar(frame);
    frame->SetStatusBar(bar);
    if (before != nullptr)
        before->Destroy();
    // Pages not kept from the open (the cache keeps few documents): read.
    Lumivex::Picture::CPageThumbnailCache::Instance().Clear();
    {
        DialogScript deleting;
        deleting.Expect("Select Page To Delete").Do([](wxDialog* dialog) { TickPages(dialog, {0}); }).Done();
        Command(Lumivex::Scanner::wxEVENT_DELETEPAGE);
        EXPECT_TRUE(deleting.Finished()) << deleting.Report();
    }
    EXPECT_EQ(PdfFixture::PageColours(CCentralWindow::GetWorkingCopyPath().ToStdString()).size(), 2u);
    // The file name without its folder is searched for, which finds the working copy in a text
    // whether or not the path is given.
    const wxString working = wxFileName(CCentralWindow::GetWorkingCopyPath()).GetFullName();
    bool named = false;
    for (const wxString& text : bar->texts)
    {
        EXPECT_EQ(text.Find(working), wxNOT_FOUND) << text;
        // One text about reading a page of letter.pdf is enough, whereas the check above holds for
        // every recorded text. Together they show that the name was displayed and that the
        // internal one never was.
        named = named || text.StartsWith("Reading pages: letter.pdf: page ");
    }
    EXPECT_TRUE(named);

    // Another program puts something that is no PDF in the working copy's
    // place while a page is added; the pages are read from the added file
    // first, so the working copy is replaced once that one is complete.
    const std::string junk = Fixture("junk.bin").utf8_string();
    // 600 equal letters have neither a PDF header nor objects, so the file offers no page to show.
    std::ofstream(junk, std::ios::binary) << std::string(600, 'j');
    const wxString combined = GetTempFilePath("temporary_file.pdf", false);
    // The hook asks for itself again on each write until the combined file exists, and only then
    // exchanges the working copy. Fired earlier, it would disturb the reading of the added file.
    // The lambda refers to the variable that holds it, so that variable must live until the hooks
    // are reset.
    std::function<void()> replace = [&] {
        if (wxFileExists(combined))
            std::rename(junk.c_str(), CCentralWindow::GetWorkingCopyPath().utf8_string().c_str());
        else
            WriteFaults::BeforeNextWrite(replace);
    };
    WriteFaults::BeforeNextWrite(replace);
    std::vector<wxString> told;
    auto keep = [&](wxDialog* dialog) { told.push_back(dynamic_cast<wxMessageDialogBase*>(dialog)->GetMessage()); };
    {
        DialogScript adding;
        adding.Expect("Source").ChooseIndex(1);
        adding.Expect("filedialog").ChooseFile(ColourPdf("more.pdf", {kYellow}));
        adding.Expect("Select Page To Add").Do([](wxDialog* dialog) { TickPages(dialog, {}, true); }).Done();
        // Two messages are expected in this order: first that the working copy was changed, then
        // that the document now in its place has no page to show.
        adding.ExpectMessage().Do(keep).Return(wxID_OK);
        adding.ExpectMessage().Do(keep).Return(wxID_OK);
        Command(Lumivex::Scanner::wxEVENT_ADDPAGE);
        EXPECT_TRUE(adding.Finished()) << adding.Report();
    }
    WriteFaults::Reset();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0].StartsWith("The working copy of letter.pdf was changed by another program meanwhile"))
        << told[0];
    EXPECT_EQ(told[1], "The document letter.pdf has no page that can be shown.");
}

TEST_F(ProgramWindows, ExtractingWritesTheTickedPagesSaysSoAndSaysWhenNoneWasTicked)
{
    OpenThroughChooser(ColourPdf("three.pdf", {kRed, kGreen, kBlue}));
    const wxString target = Fixture("extracted.pdf");
    {
        // None ticked: said so while the dialog stays for a choice; once
        // cancelled, no file dialog and nothing written.
        DialogScript none;
        // Starts as false, so the check also fails if the page dialog never came and the step was
        // not run.
        bool stayed = false;
        none.Expect("Select Page To Extract")
            .Do([&stayed](wxDialog* dialog) {
                TickPages(dialog, {});
                // The dialog is still modal right after OK was handled, which shows that OK
                // without a ticked page did not end it. Only the cancel sent afterwards does.
                stayed = dialog->IsModal();
                wxCommandEvent cancel(wxEVENT_SELECTIONCANCEL);
                dialog->GetEventHandler()->ProcessEvent(cancel);
            })
            .Done();
        none.ExpectMessage().ExpectText("No page was chosen").Return(wxID_OK);
        Command(Lumivex::Scanner::wxEVENT_EXTRACTPAGE);
        EXPECT_TRUE(stayed) << "OK with nothing ticked ended the dialog";
        EXPECT_TRUE(none.Finished()) << none.Report();
        EXPECT_FALSE(wxFileExists(target));
    }
    {
        DialogScript two;
        // {1, 2} are the second and third page, green and blue. They have to appear in the new
        // file in that order.
        two.Expect("Select Page To Extract").Do([](wxDialog* dialog) { TickPages(dialog, {1, 2}); }).Done();
        two.Expect("filedialog").ChooseFile(target);
        two.ExpectMessage().ExpectText(CResourceLibrary::GetTranslation("LBLSAVEFILECOMPLETED")).Return(wxID_OK);
        Command(Lumivex::Scanner::wxEVENT_EXTRACTPAGE);
        EXPECT_TRUE(two.Finished()) << two.Report();
    }
    {
        // The save dialog cancelled: no word, nothing written.
        const wxString other = Fixture("not-extracted.pdf");
        DialogScript cancelled;
        cancelled.Expect("Select Page To Extract").Do([](wxDialog* dialog) { TickPages(dialog, {0}); }).Done();
        cancelled.Expect("filedialog").Return(wxID_CANCEL);
        Command(Lumivex::Scanner::wxEVENT_EXTRACTPAGE);
        EXPECT_TRUE(cancelled.Finished()) << cancelled.Report();
        // A cancelled save dialog ends the command. The script lists no message after it, and the
        // file that was never named must not exist.
        EXPECT_FALSE(wxFileExists(other));
    }
    EXPECT_TRUE(SameColours(PdfFixture::PageColours(target.ToStdString()), {kGreen, kBlue}))
        << ColoursOf(PdfFixture::PageColours(target.ToStdString()));
    // Extracting copies pages and takes none away, so the open document still has all three after
    // the three attempts.
    EXPECT_TRUE(SameColours(PdfFixture::PageColours(CCentralWindow::GetWorkingCopyPath().ToStdString()),
                            {kRed, kGreen, kBlue}));
}

// One choice of several files. The texts in files describe what to create, pages what the document
// has to contain, and messages how many message boxes come. Unreadable files share one box: two
// broken pictures still count as 1.
struct MultifileCase
{
    const char* name;
    std::vector<std::string> files;  // "pdf:RRGGBB,RRGGBB", "png:RRGGBB", "broken" or "brokenpdf"
    std::vector<Rgb> pages;
    int messages;
};

// Takes the windows and helpers from the fixture and the case from the parameter interface, so the
// tests of this class run with a fresh frame for each case.
class Multifile : public ProgramWindows, public ::testing::WithParamInterface<MultifileCase>
{
};

TEST_P(Multifile, PagesFollowTheListOrder)
{
    // The list of files is walked twice: once to create them, once to write the script of the
    // dialogs they will cause. The second walk has to follow the program's own order.
    wxArrayString files;
    int index = 0;
    for (const std::string& spec : GetParam().files)
    {
        const wxString name = wxString::Format("multi%d", index++);
        // rfind with position 0 looks at the beginning only, so this asks whether the text starts
        // with "pdf:". The prefix is 4 characters long, which is what substr(4) removes.
        if (spec.rfind("pdf:", 0) == 0)
        {
            std::vector<Rgb> colours;
            wxStringTokenizer parts(spec.substr(4), ",");
            while (parts.HasMoreTokens())
            {
                Rgb colour;
                ASSERT_TRUE(PdfFixture::ParseColour(parts.GetNextToken().ToStdString(), colour));
                colours.push_back(colour);
            }
            files.Add(ColourPdf(name + ".pdf", colours));
        }
        else if (spec.rfind("png:", 0) == 0)
        {
            Rgb colour;
            ASSERT_TRUE(PdfFixture::ParseColour(spec.substr(4), colour));
            files.Add(ColourPicture(name + ".png", colour));
        }
        else if (spec == "brokenpdf")
        {
            // Plain text under a PDF's name: the file has to be recognised by its content as
            // unreadable, though its extension promises a document.
            const wxString broken = Fixture(name + ".pdf");
            std::ofstream(broken.utf8_string()) << "hello world\n";
            files.Add(broken);
        }
        else
        {
            const wxString broken = Fixture(name + ".png");
            std::ofstream(broken.utf8_string()) << "not a picture";
            files.Add(broken);
        }
    }
    DialogScript script;
    script.Expect("Source").ChooseIndex(2).Expect("filedialog").ChooseFiles(files);
    // The files left out named first; then in list order: a PDF's page
    // chooser, and the page questions once the first picture has been read.
    for (int i = 0; i < GetParam().messages; ++i)
        script.ExpectMessage().Return(wxID_OK);
    // The questions about format and compression are asked once for all pictures of a list. For a
    // picture, a PDF and a picture, the script is: the two questions, then the PDF's page chooser,
    // then nothing for the last file.
    bool asked = false;
    for (const std::string& spec : GetParam().files)
    {
        if (spec.rfind("pdf:", 0) == 0)
            script.Expect("Select Page To Add").Do([](wxDialog* dialog) { TickPages(dialog, {}, true); }).Done();
        else if (spec.rfind("png:", 0) == 0 && !asked)
        {
            script.Expect("PDFOption").Click("ID_OK").Expect("CompressionOption").Click("ID_BTOK");
            asked = true;
        }
    }
    EXPECT_EQ(Central()->OpenDocument(CCentralWindow::kOpenMode), 2);
    EXPECT_TRUE(script.Finished()) << script.Report();
    // If no file could be read, no working copy is written, as SetUp removed the old one. pdftoppm
    // then fails, PageColours returns an empty list, and that equals the empty list expected.
    const std::vector<Rgb> pages = PdfFixture::PageColours(CCentralWindow::GetWorkingCopyPath().ToStdString());
    EXPECT_TRUE(SameColours(pages, GetParam().pages)) << ColoursOf(pages);
    EXPECT_EQ(Viewer()->GetPageStrip()->GetNbElement(), static_cast<int>(GetParam().pages.size()));
}

// The cases mix PDFs and pictures in different orders and put an unreadable file at the start, in
// the middle and at the end, as well as alone. The name of each case becomes the end of its test's
// name.
INSTANTIATE_TEST_SUITE_P(
    Lists, Multifile,
    ::testing::Values(
        MultifileCase{"three_pictures", {"png:ff0000", "png:00ff00", "png:0000ff"}, {kRed, kGreen, kBlue}, 0},
        MultifileCase{"pdf_pdf", {"pdf:ff0000,00ff00", "pdf:0000ff"}, {kRed, kGreen, kBlue}, 0},
        MultifileCase{"pdf_picture", {"pdf:ff0000,00ff00", "png:ffff00"}, {kRed, kGreen, kYellow}, 0},
        MultifileCase{"picture_pdf_picture", {"png:ffff00", "pdf:ff0000", "png:0000ff"}, {kYellow, kRed, kBlue}, 0},
        MultifileCase{"unreadable_file", {"png:ff0000", "broken", "png:0000ff"}, {kRed, kBlue}, 1},
        MultifileCase{"text_named_pdf", {"pdf:ff0000", "brokenpdf", "pdf:0000ff"}, {kRed, kBlue}, 1},
        MultifileCase{"only_text_named_pdf", {"brokenpdf"}, {}, 1},
        // Pictures that cannot be read: told, and no page question first.
        MultifileCase{"only_unreadable_pictures", {"broken", "broken"}, {}, 1},
        MultifileCase{"unreadable_first", {"broken", "png:00ff00"}, {kGreen}, 1},
        MultifileCase{"unreadable_last", {"png:00ff00", "pdf:ff0000", "broken"}, {kGreen, kRed}, 1}),
    [](const ::testing::TestParamInfo<MultifileCase>& info) { return std::string(info.param.name); });

TEST_F(ProgramWindows, BadPicturesAreToldFirstAndACutJpegIsDamaged)
{
    const wxString noise = Fixture("noise.jpg");
    // These files have a picture's extension but bytes that form no picture, and the WebP file has
    // no bytes at all. They stand for files that cannot be read, as opposed to the cut JPEG below,
    // which can be read in part.
    std::ofstream(noise.utf8_string()) << std::string(5000, '\x5a');
    const wxString noisePng = Fixture("noise.png");
    std::ofstream(noisePng.utf8_string()) << std::string(300, '\x17');
    const wxString empty = Fixture("empty.webp");
    std::ofstream(empty.utf8_string()).flush();
    const wxString cut = Fixture("cut.jpg");
    {
        const cv::Mat photo(600, 400, CV_8UC3, cv::Scalar(30, 140, 220));
        std::vector<uchar> bytes;
        ASSERT_TRUE(cv::imencode(".jpg", photo, bytes));
        // Just the first third of a valid JPEG is written. Its header is intact and so the format
        // is recognised, but the picture data ends too early: the file is damaged, not unreadable.
        std::ofstream(cut.utf8_string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() / 3));
    }
    const wxString good = ColourPicture("good.png", kBlue);
    const wxString photo = Fixture("good.jpg");
    ASSERT_TRUE(cv::imwrite(photo.ToStdString(), cv::Mat(600, 400, CV_8UC3, cv::Scalar(0, 255, 0))));
    // files is what the user chose, bad the ones the message has to name, pages the colours of the
    // pages that result.
    struct Case
    {
        std::vector<wxString> files;
        std::vector<wxString> bad;
        std::vector<Rgb> pages;
    };
    // A JPEG and a PNG among bad pictures: the bad ones are named before the
    // JPEG/TIFF and quality questions, as when they come alone.
    const Case cases[] = {{{noise, noisePng, empty, cut}, {noise, noisePng, empty, cut}, {}},
                          {{noise, noisePng, empty, cut, good}, {noise, noisePng, empty, cut}, {kBlue}},
                          {{photo, noisePng, good}, {noisePng}, {kGreen, kBlue}},
                          {{photo, good, cut}, {cut}, {kGreen, kBlue}}};
    int index = 0;
    for (const Case& c : cases)
    {
        wxArrayString files;
        for (const wxString& file : c.files)
            files.Add(file);
        const wxString output = Fixture(wxString::Format("bad%d.pdf", index++));
        DialogScript script;
        wxString told;
        script.ExpectMessage()
            .Do([&](wxDialog* dialog) { told = dynamic_cast<wxMessageDialogBase*>(dialog)->GetMessage(); })
            .Return(wxID_OK);
        // The page questions are expected only where a readable picture remains. In the first case
        // all files are bad, so the message is the only dialog.
        if (!c.pages.empty())
            script.Expect("PDFOption").Click("ID_OK").Expect("CompressionOption").Click("ID_BTOK");
        // The result is the number of pages written, 0 if there was nothing to write.
        EXPECT_EQ(Central()->CreatePdfFromFiles(files, output), static_cast<int>(c.pages.size()));
        EXPECT_TRUE(script.Finished()) << script.Report();
        const bool cutAmong = std::find(c.bad.begin(), c.bad.end(), cut) != c.bad.end();
        // The cut file accounts for one of the bad ones, so others exist if the list is longer
        // than that. With {noise, noisePng, empty, cut} 4 > 1 holds; with {cut} 1 > 1 does not,
        // and the heading for unreadable files must be absent.
        const bool othersAmong = c.bad.size() > (cutAmong ? 1u : 0u);
        EXPECT_EQ(told.StartsWith("These files could not be read"), othersAmong) << told;
        EXPECT_EQ(told.Find("These files are damaged") != wxNOT_FOUND, cutAmong) << told;
        // Each bad file named, the cut JPEG among the damaged ones.
        for (const wxString& file : c.bad)
            EXPECT_NE(told.Find(file), wxNOT_FOUND) << file;
        if (cutAmong)
        {
            // The name has to stand after the word "damaged", that is, under that heading and not
            // in the list of unreadable files before it.
            EXPECT_GT(told.Find(cut), told.Find("damaged")) << told;
        }
        EXPECT_EQ(told.Find(good), wxNOT_FOUND);
        EXPECT_EQ(told.Find(photo), wxNOT_FOUND);
        // With no page left, not even an empty PDF may be created.
        if (c.pages.empty())
            EXPECT_FALSE(wxFileExists(output));
        else
            EXPECT_TRUE(SameColours(PdfFixture::PageColours(output.ToStdString()), c.pages));
    }
}

// A picture the memory budget cannot take is said to be so, not "could not
// be read" (the budget is lowered here so that a small picture exceeds it).
TEST_F(ProgramWindows, APictureBeyondTheMemoryBudgetIsSaidToExceedIt)
{
    const wxString large = Fixture("large.png");
    ASSERT_TRUE(cv::imwrite(large.ToStdString(), cv::Mat(2000, 2000, CV_8UC3, cv::Scalar(10, 20, 30))));
    const wxString good = ColourPicture("small.png", kBlue);
    wxArrayString files;
    files.Add(large);
    files.Add(good);
    const wxString output = Fixture("budget.pdf");
    // 32 << 20 is 33,554,432 bytes. As files of three bytes a pixel, the large picture is 2000 x
    // 2000 x 3 = 12,000,000 bytes and the small one 420 x 594 x 3 = 748,440; the test expects the
    // first to need more than the budget once it is processed, and the second to fit.
    CLibPicture::SetMemoryBudget(int64_t(32) << 20);
    // Named first, as every file left out is, then the page questions.
    DialogScript script;
    wxString told;
    script.ExpectMessage()
        .Do([&](wxDialog* dialog) { told = dynamic_cast<wxMessageDialogBase*>(dialog)->GetMessage(); })
        .Return(wxID_OK);
    script.Expect("PDFOption").Click("ID_OK").Expect("CompressionOption").Click("ID_BTOK");
    const int written = Central()->CreatePdfFromFiles(files, output);
    // The budget is a static setting that all later tests would inherit, so it is set back right
    // after the call, before the results are looked at.
    CLibPicture::SetMemoryBudget(0);
    // The picture that fits is still written: one file over the budget does not stop the others.
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_TRUE(told.StartsWith("These pictures exceed the memory budget of 32 MB")) << told;
    EXPECT_NE(told.Find(large), wxNOT_FOUND) << told;
    EXPECT_EQ(told.Find("could not be read"), wxNOT_FOUND) << told;
    EXPECT_EQ(told.Find(good), wxNOT_FOUND) << told;
}

TEST_F(ProgramWindows, APictureWithAlphaBecomesAPageOnWhitePaper)
{
    // Each wanted colour is the picture mixed with white by its alpha. Red with alpha 128 has
    // green 255 x (1 - 128 / 255) = 127; the yellow with alpha 153, or 0.6, has red 243 x 0.6 +
    // 255 x 0.4 = 247.8, rounded to 248.
    struct Case
    {
        const char* extension;
        cv::Scalar colour;  // blue, green, red, alpha
        Rgb wanted;
    };
    // Red at 95 %, 50 % and 4.5 % opacity as PNG; yellow 243,230,12 at
    // 60 % as HEIC, made by heif-enc from a PNG.
    const Case cases[] = {{"png", cv::Scalar(0, 0, 255, 242), Rgb{255, 13, 13}},
                          {"png", cv::Scalar(0, 0, 255, 128), Rgb{255, 127, 127}},
                          {"png", cv::Scalar(0, 0, 255, 11), Rgb{255, 244, 244}},
                          {"heic", cv::Scalar(12, 230, 243, 153), Rgb{248, 240, 109}}};
    wxArrayString files;
    int index = 0;
    for (const Case& c : cases)
    {
        const wxString png = Fixture(wxString::Format("alpha%d.png", index));
        ASSERT_TRUE(cv::imwrite(png.ToStdString(), cv::Mat(300, 200, CV_8UC4, c.colour)));
        // Every case starts as a PNG with four channels. For HEIC that PNG is just the source of
        // the conversion, and the converted file takes its place in the list.
        wxString file = png;
        if (std::string(c.extension) == "heic")
        {
            file = Fixture(wxString::Format("alpha%d.heic", index));
            ASSERT_EQ(PdfTestTools::Run({"heif-enc", "-q", "95", "-o", file.ToStdString(), png.ToStdString()}), 0);
        }
        files.Add(file);
        ++index;
    }
    const wxString output = Fixture("alpha.pdf");
    DialogScript script;
    script.Expect("PDFOption").Click("ID_OK").Expect("CompressionOption").Click("ID_BTOK");
    EXPECT_EQ(Central()->CreatePdfFromFiles(files, output), 4);
    EXPECT_TRUE(script.Finished()) << script.Report();
    const std::vector<Rgb> pages = PdfFixture::PageColours(output.ToStdString());
    // The loop below uses one index for the pages, the cases and the files, so it may run only if
    // there is a page for each of the four.
    ASSERT_EQ(pages.size(), 4u);
    for (size_t i = 0; i < pages.size(); ++i)
    {
        SCOPED_TRACE(files[i].ToStdString());
        // The tolerance of 12 leaves room for lossy compression, yet is narrow enough to notice a
        // picture whose alpha was ignored: pure red has green 0, while the least transparent case
        // wants 13.
        EXPECT_NEAR(pages[i].r, cases[i].wanted.r, 12) << ColoursOf({pages[i]});
        EXPECT_NEAR(pages[i].g, cases[i].wanted.g, 12) << ColoursOf({pages[i]});
        EXPECT_NEAR(pages[i].b, cases[i].wanted.b, 12) << ColoursOf({pages[i]});
    }
}

TEST_F(ProgramWindows, AbortingAfterTwoOfFourFilesKeepsTwoPages)
{
    wxArrayString files;
    files.Add(ColourPicture("a.png", kRed));
    files.Add(ColourPicture("b.png", kGreen));
    // Two pages: its page dialog comes while the progress dialog shows the
    // third file, and the user aborts there.
    const wxString twoPages = Fixture("c.tif");
    // OpenCV's order is blue, green, red, so this is pure blue. Neither this colour nor the yellow
    // of the fourth file may appear in the result.
    const cv::Mat blue(50, 40, CV_8UC3, cv::Scalar(255, 0, 0));
    ASSERT_TRUE(cv::imwritemulti(twoPages.ToStdString(), std::vector<cv::Mat>{blue, blue}));
    files.Add(twoPages);
    files.Add(ColourPicture("d.png", kYellow));
    const wxString output = Fixture("aborted.pdf");
    DialogScript script;
    script.Expect("PDFOption").Click("ID_OK").Expect("CompressionOption").Click("ID_BTOK");
    // Tells whether the progress dialog was there to be cancelled. Without this, a result of two
    // pages could also come from the cancelled page dialog alone.
    bool pressed = false;
    script.Expect("Select Page To Add")
        .Do([&](wxDialog*) { pressed = Lumivex::Test::PressProgressCancel(); })
        .Return(wxEVENT_SELECTIONCANCEL);
    const int written = Central()->CreatePdfFromFiles(files, output);
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_TRUE(pressed);
    // The pages finished before the abort are kept as a valid PDF. The third file adds none, and
    // the fourth is not reached.
    EXPECT_EQ(written, 2);
    EXPECT_TRUE(SameColours(PdfFixture::PageColours(output.ToStdString()), {kRed, kGreen}))
        << ColoursOf(PdfFixture::PageColours(output.ToStdString()));
}

TEST_F(ProgramWindows, CancellingThePageOptionsWritesNothing)
{
    wxArrayString files;
    files.Add(ColourPicture("a.png", kRed));
    const wxString output = Fixture("cancelled.pdf");
    DialogScript script;
    script.Expect("PDFOption").Click("ID_CANCEL");
    // Cancelling the first question ends the whole command: the second question is not in the
    // script, no page is counted and no file appears.
    EXPECT_EQ(Central()->CreatePdfFromFiles(files, output), 0);
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_FALSE(wxFileExists(output));
}

TEST_F(ProgramWindows, AScanBecomesTheDocumentThatSaveWrites)
{
    // The configuration offers SANE's test device with a colour pattern. The object is held for
    // the whole test so that the device stays available while the commands run.
    SaneTest::SaneConfig config(SaneTest::TestConf("test-picture \"Color pattern\"\n"));
    {
        DialogScript script;
        script.Expect("ScanOptions").Click("ID_OK");
        Command(Lumivex::Scanner::wxEVENT_SCAN);
        // Everything after this depends on the scanned file, so the test stops here if the scan
        // dialog was not answered.
        ASSERT_TRUE(script.Finished()) << script.Report();
    }
    const wxString scan = GetTempFilePath("scanner.pdf", false);
    ASSERT_TRUE(wxFileExists(scan));
    EXPECT_EQ(Central()->GetDocumentPath(), CCentralWindow::GetWorkingCopyPath());
    // The scan is first written to a file of its own and then taken as the working copy, so both
    // have to hold the same bytes and the later commands work on it as on any other document.
    EXPECT_EQ(ReadBytes(CCentralWindow::GetWorkingCopyPath()), ReadBytes(scan));
    // A scan is nowhere else: it is a change to save.
    EXPECT_TRUE(Central()->IsModified());
    EXPECT_EQ(Central()->GetDocumentName(), "Scan.pdf");

    // A page added after it, then saved.
    {
        DialogScript script;
        script.Expect("Source").ChooseIndex(1).Expect("filedialog").ChooseFile(ColourPicture("added.png", kYellow));
        script.Expect("PDFOption").Click("ID_OK").Expect("CompressionOption").Click("ID_BTOK");
        Command(Lumivex::Scanner::wxEVENT_ADDPAGE);
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    const wxString target = Fixture("scan-and-page.pdf");
    {
        DialogScript script;
        script.Expect("filedialog").ChooseFile(target).ExpectMessage().Return(wxID_OK);
        Command(Lumivex::Scanner::wxEVENT_SAVE);
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    Lumivex::Picture::CLibPicture library;
    // The saved file holds the scan and the added picture, in this order.
    EXPECT_EQ(library.GetPageCount(target), 2);
    // Page 1 is the scan: the same picture as the scan's only page.
    CPicture* saved = library.LoadNewPicture(target, false, 0);
    CPicture* scanned = library.LoadNewPicture(scan, false, 0);
    ASSERT_TRUE(saved->IsOk() && scanned->IsOk());
    EXPECT_EQ(saved->GetWidth(), scanned->GetWidth());
    EXPECT_EQ(saved->GetHeight(), scanned->GetHeight());
    delete saved;
    delete scanned;
    const std::vector<Rgb> pages = PdfFixture::PageColours(target.ToStdString());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(PdfFixture::Near(pages[1], kYellow)) << ColoursOf(pages);
}

TEST_F(ProgramWindows, TheMenuAndCloseBoxAskTheApplicationToClose)
{
    // Three ways to leave the program are tried in turn: the menu entry, the close box and the
    // toolbar's command. Each has to reach the application once, which adds up to 3.
    wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
    frame->ProcessWindowEvent(exit);
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, frame->GetId());
    close.SetEventObject(frame);
    // A close that can be refused is what the close box sends; it leaves the frame free to keep
    // its window open.
    close.SetCanVeto(true);
    frame->ProcessWindowEvent(close);
    Command(Lumivex::Scanner::wxEVENT_QUIT);
    EXPECT_EQ(application.closes, 3);
    EXPECT_TRUE(frame->IsShown()) << "closing is the application's job";
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    frame->ProcessWindowEvent(about);
    EXPECT_EQ(application.abouts, 1);
}

TEST_F(ProgramWindows, AModifiedDocumentAsksToBeSavedBeforeItIsClosedOrReplaced)
{
    OpenThroughChooser(ColourPdf("three.pdf", {kRed, kGreen, kBlue}));
    EXPECT_FALSE(Central()->IsModified());
    {
        // Unchanged: the program closes without a question.
        DialogScript none;
        // The application only counts the request, so the frame stays and serves for all the
        // further attempts in this test.
        Command(Lumivex::Scanner::wxEVENT_QUIT);
        EXPECT_TRUE(none.Finished()) << none.Report();
        EXPECT_EQ(application.closes, 1);
    }
    {
        DialogScript script;
        script.Expect("Select Page To Delete").Do([](wxDialog* dialog) { TickPages(dialog, {0}); }).Done();
        Command(Lumivex::Scanner::wxEVENT_DELETEPAGE);
        ASSERT_TRUE(script.Finished()) << script.Report();
    }
    EXPECT_TRUE(Central()->IsModified());
    const wxString working = CCentralWindow::GetWorkingCopyPath();
    // The state after the deletion is kept, so that each cancelled attempt can be checked for
    // leaving the changed document alone.
    const std::string changed = ReadBytes(working);

    bool vetoed = false;
    // One way to lose the open document. closes separates those that end the program from those
    // that would replace the document, since the two differ in what follows the question.
    struct Way
    {
        const char* name;
        std::function<void()> act;
        bool closes;  // else the document is replaced (the source chooser comes)
    };
    // The list is used twice, once with Cancel and once with Don't save. Since nothing is saved or
    // replaced in between, the document stays modified and each way has to ask again.
    const std::vector<Way> ways = {{"the toolbar's quit", [&] { Command(Lumivex::Scanner::wxEVENT_QUIT); }, true},
                                   {"the menu's Exit",
                                    [&] {
                                        wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
                                        frame->ProcessWindowEvent(exit);
                                    },
                                    true},
                                   {"the close box",
                                    [&] {
                                        wxCloseEvent close(wxEVT_CLOSE_WINDOW, frame->GetId());
                                        close.SetEventObject(frame);
                                        close.SetCanVeto(true);
                                        frame->ProcessWindowEvent(close);
                                        vetoed = close.GetVeto();
                                    },
                                    true},
                                   {"Open", [&] { Central()->OpenDocument(CCentralWindow::kOpenMode); }, false},
                                   {"the scan", [&] { Command(Lumivex::Scanner::wxEVENT_SCAN); }, false}};
    // Cancel keeps the program and the document as they were.
    for (const Way& way : ways)
    {
        // The counter keeps growing through the test, so each round compares with its own starting
        // value.
        const int closes = application.closes;
        vetoed = false;
        DialogScript script;
        script.ExpectMessage().ExpectText("Save changes to three.pdf?").Return(wxID_CANCEL);
        way.act();
        EXPECT_TRUE(script.Finished()) << way.name << ": " << script.Report();
        EXPECT_EQ(application.closes, closes) << way.name;
        EXPECT_EQ(ReadBytes(working), changed) << way.name;
        EXPECT_TRUE(Central()->IsModified()) << way.name;
        if (std::string(way.name) == "the close box")
        {
            // For the close box, staying open is not enough: the event has to be vetoed, so that
            // its sender knows the window was not closed.
            EXPECT_TRUE(vetoed);
        }
    }
    // Don't save goes on without saving.
    for (const Way& way : ways)
    {
        const int closes = application.closes;
        DialogScript script;
        script.ExpectMessage().Return(wxID_NO);
        // What follows Don't save depends on the way: Open shows the source chooser, which is
        // cancelled; the scan reports that there is no scanner; a way that closes shows nothing
        // more. In no case is a new document loaded.
        if (!way.closes && std::string(way.name) == "Open")
            script.Expect("Source").Return(wxID_CANCEL);
        else if (!way.closes)
            script.ExpectMessage().ExpectText("No scanner").Return(wxID_OK);  // no device here
        way.act();
        EXPECT_TRUE(script.Finished()) << way.name << ": " << script.Report();
        EXPECT_EQ(application.closes, closes + (way.closes ? 1 : 0)) << way.name;
    }
    // Save asks the name (the document's own proposed) and closes once saved;
    // a save dialog cancelled stays.
    {
        const int closes = application.closes;
        DialogScript script;
        // Yes leads to the save dialog. Cancelling that one counts as cancelling the whole quit:
        // the program is not asked to close and the document stays modified.
        script.ExpectMessage().Return(wxID_YES).Expect("filedialog").ExpectDefaultFile("three.pdf").Return(wxID_CANCEL);
        Command(Lumivex::Scanner::wxEVENT_QUIT);
        EXPECT_TRUE(script.Finished()) << script.Report();
        EXPECT_EQ(application.closes, closes);
        EXPECT_TRUE(Central()->IsModified());
    }
    const wxString target = Fixture("saved-on-quit.pdf");
    {
        const int closes = application.closes;
        DialogScript script;
        script.ExpectMessage().Return(wxID_YES).Expect("filedialog").ChooseFile(target);
        script.ExpectMessage().ExpectText(CResourceLibrary::GetTranslation("LBLSAVEFILECOMPLETED")).Return(wxID_OK);
        wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
        frame->ProcessWindowEvent(exit);
        EXPECT_TRUE(script.Finished()) << script.Report();
        // One more close than before, and only after the save has been confirmed by its message.
        EXPECT_EQ(application.closes, closes + 1);
    }
    // The red page was deleted at the start, so the saved file has green and blue. The document
    // then takes the new file's name and folder and counts as unmodified.
    EXPECT_TRUE(SameColours(PdfFixture::PageColours(target.ToStdString()), {kGreen, kBlue}));
    EXPECT_FALSE(Central()->IsModified());
    EXPECT_EQ(Central()->GetDocumentName(), "saved-on-quit.pdf");
    EXPECT_EQ(Central()->GetDocumentFolder(), Folder());
    {
        // Saved: no question any more.
        DialogScript none;
        Command(Lumivex::Scanner::wxEVENT_QUIT);
        EXPECT_TRUE(none.Finished()) << none.Report();
    }
}

TEST_F(ProgramWindows, TheDocumentIsKnownByItsOwnNameAndEachPageBySize)
{
    const wxString upright = ColourPdf("mixed-upright.pdf", {kRed, kGreen});
    const wxString mixed = Fixture("mixed.pdf");
    wxArrayString output;
    wxArrayString errors;
    // qpdf turns the second page by 90 degrees and leaves the first, so the two pages differ in
    // width and height and the information shown reveals which page it belongs to.
    ASSERT_EQ(wxExecute("qpdf " + upright + " --rotate=+90:2 " + mixed, output, errors, wxEXEC_SYNC), 0);
    OpenThroughChooser(mixed);
    EXPECT_EQ(Central()->GetDocumentName(), "mixed.pdf");
    EXPECT_EQ(Central()->GetDocumentFolder(), Folder());

    auto* infos = Viewer()->GetSidePanel()->GetInfosTab();
    // Reads the tree anew on each call, because the tree may be replaced while the information is
    // being gathered. Without a tree the map is empty, and looking up a missing key gives an empty
    // text, which matches no expected value.
    auto rows = [&] {
        std::map<wxString, wxString> found;
        if (infos->GetTree() == nullptr)
            return found;
        auto& tree = infos->GetTree()->GetTreeData();
        for (auto it = tree.begin(); it != tree.end(); ++it)
            found[(*it)->GetKey()] = (*it)->GetValue();
        return found;
    };
    // The information is gathered by workers in the background. The condition therefore waits
    // until none is pending and both values are right, for at most ten seconds.
    auto shows = [&](const wxString& width, const wxString& height) {
        return RunUntil(
            [&] {
                std::map<wxString, wxString> now = rows();
                return infos->GetPendingWorkers() == 0 && now["Width"] == width && now["Height"] == height;
            },
            10000);
    };
    // The first page is upright A4 at 300 dpi, 2480 x 3508 pixels; the turned second page gives
    // the same numbers swapped.
    EXPECT_TRUE(shows("2480", "3508")) << rows()["Width"] << " x " << rows()["Height"];
    EXPECT_EQ(rows()["Filename"], "mixed.pdf");
    // The text recognition names that document's page in what it exports.
    Lumivex::Scanner::COcrWnd* ocr = Viewer()->GetSidePanel()->GetOcrTab();
    EXPECT_EQ(ocr->GetDocumentFile(), mixed);
    EXPECT_EQ(ocr->GetDocumentPage(), 0);
    // The second page is landscape: the information follows the page shown.
    Viewer()->GetPageStrip()->OnPictureClick(Viewer()->GetPageStrip()->FindElementByPhotoId(1)->GetData());
    RunFor(500);
    EXPECT_TRUE(shows("3508", "2480")) << rows()["Width"] << " x " << rows()["Height"];
    EXPECT_EQ(rows()["Filename"], "mixed.pdf");
    EXPECT_EQ(ocr->GetDocumentFile(), mixed);
    // The page number passed to the text recognition counts from 0, so the second page is 1, while
    // the file stays the user's document.
    EXPECT_EQ(ocr->GetDocumentPage(), 1);

    // The history's source is the document, not its working copy.
    Viewer()->GetSidePanel()->ShowHistory();
    Lumivex::Control::CInfoEffect* history = Viewer()->GetSidePanel()->GetHistoryTab()->GetTree();
    ASSERT_NE(history, nullptr);
    std::vector<wxString> keys;
    for (auto it = history->GetTreeData().begin(); it != history->GetTreeData().end(); ++it)
        keys.push_back((*it)->GetKey());
    // Nothing has been applied to the page, so the history consists of its heading and the source
    // and has no further row.
    EXPECT_EQ(keys, (std::vector<wxString>{"Source", "mixed.pdf"}));

    // Export PDF... proposes the document's name; print to a file proposes
    // the document's folder.
    {
        DialogScript script;
        // The proposed name comes without the extension here, unlike the name proposed when a
        // document is saved on quitting.
        script.Expect("filedialog").ExpectDefaultFile("mixed").Return(wxID_CANCEL);
        wxCommandEvent exportCommand(wxEVT_MENU, Lumivex::Scanner::kMenuExport);
        frame->ProcessWindowEvent(exportCommand);
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    frame->PrintPreview(Central()->LoadPicture());
    RunFor(300);
    wxPreviewFrame* previewFrame = nullptr;
    wxPrintPreviewBase* preview = ShownPreview(previewFrame);
    ASSERT_NE(preview, nullptr);
    // The preview's file name joins the document's folder with a fixed name. The working copy's
    // folder would be of no use to the user, so it must not show up here.
    EXPECT_EQ(preview->GetPrintDialogData().GetPrintData().GetFilename(),
              wxFileName(Folder(), "output.pdf").GetFullPath());
    previewFrame->Close(true);
    RunFor(200);

    // A picture opened is a PDF of its name.
    OpenThroughChooser(ColourPicture("photo.png", kYellow));
    // A picture becomes a PDF when it is opened, so its name keeps the stem and changes the
    // extension: photo.png is shown as photo.pdf, also in the file information.
    EXPECT_EQ(Central()->GetDocumentName(), "photo.pdf");
    EXPECT_TRUE(RunUntil([&] { return infos->GetPendingWorkers() == 0 && rows()["Filename"] == "photo.pdf"; }, 10000))
        << rows()["Filename"];
}

TEST_F(ProgramWindows, ThePagesResolutionIsItsPixelsOverItsShownWidth)
{
    const wxString portrait = ColourPdf("a4.pdf", {kRed});
    const wxString turned = Fixture("a4-turned.pdf");
    wxArrayString output;
    wxArrayString errors;
    ASSERT_EQ(wxExecute("qpdf " + portrait + " --rotate=+90:1 " + turned, output, errors, wxEXEC_SYNC), 0);
    struct Case
    {
        wxString file;
        int page;
        int pixels;
        int resolution;
    };
    // A4 is 595 x 842 points; turned, 842 points wide.
    const Case cases[] = {{portrait, 0, 2480, 300}, {portrait, 0, 1240, 150}, {turned, 0, 3508, 300},
                          {turned, 0, 1754, 150},   {portrait, 3, 2480, 0},   {Fixture("missing.pdf"), 0, 2480, 0}};
    for (const Case& c : cases)
    {
        CPicture picture;
        // Ten rows are enough, since the width alone decides the result.
        picture.SetPicture(cv::Mat(10, c.pixels, CV_8UC4, cv::Scalar(0, 0, 0, 255)));
        EXPECT_EQ(Lumivex::Scanner::CViewerPDF::PageResolution(c.file, c.page, &picture), c.resolution)
            << c.file << " page " << c.page << ", " << c.pixels << " pixels";
    }
    // The shown page of a document tells the OCR tab.
    Central()->LoadFile(turned);
    RunFor(300);
    // The turned page is shown at 300 dpi and 842 points wide. If its unturned width of 595 points
    // were used, the result would be about 424.
    EXPECT_EQ(Viewer()->GetSidePanel()->GetOcrTab()->GetResolution(), 300);
}

TEST_F(ProgramWindows, EveryAcceleratorAMenuShowsWorksWhereverTheFocusIs)
{
    OpenThroughChooser(ColourPdf("three.pdf", {kRed, kGreen, kBlue}));
    RunFor(500);
    // The accelerators as the menus show them.
    std::vector<std::pair<int, wxAcceleratorEntry>> accelerators;
    wxMenuBar* bar = frame->GetMenuBar();
    // The list is built from the labels of the menus, so it tests what the user can read there.
    // Create returns null for a label without a shortcut, and such entries are passed over; the
    // unique_ptr frees the others.
    for (size_t m = 0; m < bar->GetMenuCount(); ++m)
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems())
            if (std::unique_ptr<wxAcceleratorEntry> entry{wxAcceleratorEntry::Create(item->GetItemLabel())})
                accelerators.emplace_back(item->GetId(), *entry);
    // The loops below check closing for one entry and the about window for any other. A third
    // shortcut would need a check of its own, so the number is fixed here.
    ASSERT_EQ(accelerators.size(), 2u) << "Alt+X and F1";

    auto* strip = Viewer()->GetPageStrip();
    auto* tree = Viewer()->GetSidePanel()->GetInfosTab()->GetTreeWindow();
    const std::vector<std::pair<const char*, wxWindow*>> targets = {
        {"page", Viewer()->GetShowElement()->GetCanvas()}, {"strip", strip}, {"file information", tree}};
    // Each shortcut is tried with the focus on the page, on the strip and on the file information,
    // because a window that handles keys itself might swallow it before the menu sees it.
    for (const auto& [name, target] : targets)
    {
        ASSERT_NE(target, nullptr) << name;
        for (const auto& [id, entry] : accelerators)
        {
            const int closes = application.closes;
            const int abouts = application.abouts;
            // A real click in the middle gives the window the focus as a user would; the short
            // wait lets the change of focus arrive before the key is sent.
            LumivexTest::ClickAt(target, target->GetSize().x / 2, target->GetSize().y / 2);
            RunFor(200);
            // The entry's flags and the simulator's modifiers are separate sets of constants, so
            // each one is translated. Alt+X gives wxMOD_ALT with the key X, F1 no modifier at all.
            int modifiers = wxMOD_NONE;
            if (entry.GetFlags() & wxACCEL_ALT)
                modifiers |= wxMOD_ALT;
            if (entry.GetFlags() & wxACCEL_CTRL)
                modifiers |= wxMOD_CONTROL;
            if (entry.GetFlags() & wxACCEL_SHIFT)
                modifiers |= wxMOD_SHIFT;
            // The key goes through the window system, not straight to a handler, so it takes the
            // same way as one that is typed.
            wxUIActionSimulator keys;
            keys.Char(entry.GetKeyCode(), modifiers);
            RunFor(300);
            if (id == wxID_EXIT)
                EXPECT_EQ(application.closes, closes + 1) << entry.ToString() << " with the focus on the " << name;
            else
                EXPECT_EQ(application.abouts, abouts + 1) << entry.ToString() << " with the focus on the " << name;
        }
    }

    // With the File menu open by a click on its title: GTK gives the open
    // menu every key.
    int opened = 0;
    int closed = 0;
    // The handler only counts and then skips the event, so that the menu's usual handling goes on.
    // The counts tell the loop when the menu really is open or closed.
    frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        ++opened;
        event.Skip();
    });
    frame->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
        ++closed;
        event.Skip();
    });
    for (const auto& [id, entry] : accelerators)
    {
        const int closes = application.closes;
        const int abouts = application.abouts;
        // Openings and closings add up over the rounds, so each round waits for a rise above its
        // own starting value. Otherwise the second one would take the first opening for its own.
        const int openedBefore = opened;
        const int closedBefore = closed;
        wxUIActionSimulator mouse;
        // The point lies 15 pixels from the left end of the menu bar and halfway down, which is on
        // the title of the first menu.
        mouse.MouseMove(bar->GetScreenPosition() + wxPoint(15, bar->GetSize().y / 2));
        mouse.MouseClick();
        ASSERT_TRUE(RunUntil([&] { return opened > openedBefore; }, 3000)) << "the File menu did not open";
        RunFor(300);
        int modifiers = (entry.GetFlags() & wxACCEL_ALT) ? wxMOD_ALT : wxMOD_NONE;
        wxUIActionSimulator keys;
        keys.Char(entry.GetKeyCode(), modifiers);
        // The shortcut has to do two things here: close the open menu and carry out its command.
        // The wait covers the first, the counters below the second.
        EXPECT_TRUE(RunUntil([&] { return closed > closedBefore; }, 3000)) << entry.ToString() << " left the menu open";
        RunFor(300);
        if (id == wxID_EXIT)
            EXPECT_EQ(application.closes, closes + 1) << entry.ToString() << " with the File menu open";
        else
            EXPECT_EQ(application.abouts, abouts + 1) << entry.ToString() << " with the File menu open";
    }
}

// ---- About window ----

TEST(AboutWindow, ListsTheLinkedLibrariesWithTheirOwnVersions)
{
    std::map<wxString, wxString> rows;
    // The rows come from the program and the reference from pkg-config, so the test needs no
    // version numbers of its own and keeps working when a library is updated.
    for (const auto& [name, version] : Lumivex::Introduction::LinkedLibraryVersions())
        rows[name] = version;
    // What the build linked, as pkg-config describes the installed library.
    const std::vector<std::pair<const char*, const char*>> packages = {
        {"SQLite", "sqlite3"},    {"QPDF", "libqpdf"},  {"libPoppler", "poppler-cpp"}, {"OpenCV", "opencv4"},
        {"libde265", "libde265"}, {"heif", "libheif"},  {"Avif", "libavif"},           {"Tesseract", "tesseract"},
        {"libpng", "libpng"},     {"Libraw", "libraw"}, {"librsvg", "librsvg-2.0"}};
    for (const auto& [row, package] : packages)
    {
        wxArrayString output;
        wxArrayString errors;
        ASSERT_EQ(wxExecute(wxString("pkg-config --modversion ") + package, output, errors, wxEXEC_SYNC), 0) << package;
        ASSERT_FALSE(output.IsEmpty());
        // Presence is checked before the value is read, because operator[] would silently add an
        // empty row for a missing name, and an empty text is the beginning of every version.
        ASSERT_TRUE(rows.count(row)) << row;
        // Either text may be the longer one: 3.45 and 3.45.1 agree in both directions, whereas
        // 3.44 and 3.45.1 do not.
        EXPECT_TRUE(rows[row].StartsWith(output[0]) || output[0].StartsWith(rows[row]))
            << row << ": " << rows[row] << " against " << output[0];
    }
    // For cairo the row has to begin with the version of the library loaded at run time, followed
    // by a dash and further text.
    EXPECT_TRUE(rows["LibCairo"].StartsWith(wxString(cairo_version_string()) + " - "));
}

TEST(AboutWindow, OneVersionWholeRowsAndItClosesFromInside)
{
    // This test does not use the ProgramWindows fixture, so it opens the resource database itself
    // and closes it at the end, after the window that uses it is gone.
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    RecordingApplication application;
    auto* about = new Lumivex::Introduction::MyFrameIntro("Welcome to Lumivex", Lumivex::Introduction::AboutTitle(),
                                                          wxPoint(50, 50), wxSize(450, 340), &application);
    about->Centre(wxBOTH);
    about->Show(true);
    RunFor(500);
    LumivexTest::SaveCapture(LumivexTest::CaptureWindow(about), "test_scanner_program_about");

    std::map<wxString, wxString> rows;
    auto& tree = about->GetBody()->GetInfoAbout()->GetTreeData();
    // The tree is copied into a map so that rows can be looked up by their key, whatever their
    // order in the window.
    for (auto it = tree.begin(); it != tree.end(); ++it)
        rows[(*it)->GetKey()] = (*it)->GetValue();
    // The title band and the "Version" row tell the same version.
    ASSERT_TRUE(rows.count("Version"));
    EXPECT_FALSE(rows["Version"].empty());
    const wxString title = about->GetTitleIntro()->GetTitle();
    EXPECT_TRUE(title.EndsWith(" " + rows["Version"])) << title << " against " << rows["Version"];
    // With the check before it, this fixes the whole title: the program's name, one space and the
    // same version as in the row, with nothing added.
    EXPECT_EQ(title, "LUMIVEX " + rows["Version"]);
    // The correct spellings have to be there and three misspelt ones must be absent, so a row that
    // appeared under both would be noticed.
    for (const char* key : {"Information", "Developer", "wxWidgets", "External Library"})
        EXPECT_TRUE(rows.count(key)) << key;
    for (const char* wrong : {"Informations", "Developper", "wxWidget"})
        EXPECT_FALSE(rows.count(wrong)) << wrong;

    // Every row whole: the tree's window is as wide as its widest row.
    Lumivex::Window::CTreeWindow* window = about->GetBody()->GetTreeWindow();
    // The window may be wider than its content but not narrower, or the longest row would be cut
    // off. The frame in turn has to fit into the usable part of the screen.
    EXPECT_GE(window->GetSize().GetWidth(), about->GetBody()->GetInfoAbout()->GetControlWidth());
    EXPECT_LE(about->GetSize().GetWidth(), wxGetClientDisplayRect().GetWidth());

    // Escape, then the Close button: hidden each time, never destroyed.
    LumivexTest::ClickAt(window, 10, 10);
    RunFor(200);
    wxUIActionSimulator keys;
    keys.Char(WXK_ESCAPE);
    // The about window asks the application to hide it, and the count records that request. The
    // window itself still exists, which is why it can be shown again for the button.
    EXPECT_TRUE(RunUntil([&] { return application.hides == 1; }, 3000)) << "Escape did not close the about window";
    about->Show(true);
    RunFor(300);
    wxButton* close = about->GetCloseButton();
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->IsShownOnScreen());
    const wxRect inside = about->GetClientRect();
    // The button's position is taken on the screen and converted to the frame's coordinates,
    // because its own position is relative to its parent, which need not be the frame.
    const wxRect button(about->ScreenToClient(close->GetScreenPosition()), close->GetSize());
    EXPECT_TRUE(inside.Contains(button)) << "the button lies within the window";
    LumivexTest::ClickAt(close, close->GetSize().x / 2, close->GetSize().y / 2);
    EXPECT_TRUE(RunUntil([&] { return application.hides == 2; }, 3000)) << "the Close button did not close it";
    // The window holds the address of application, a local object, so it is destroyed and the
    // event loop run before the test returns.
    about->Destroy();
    RunFor(100);
    CResourceLibrary::CloseResourceDatabase();
}

TEST_F(ProgramWindows, TheSourceChooserShowsEveryEntryWhole)
{
    // Both start at -1, so that a dialog without a list box fails the check on the number of
    // entries instead of comparing two equal defaults.
    int shown = -1;
    int entries = -1;
    DialogScript script;
    script.Expect("Source")
        .Do([&](wxDialog* dialog) {
            // The layout has to be settled before the list is measured, and the picture taken
            // shows the dialog in that same state.
            RunFor(300);
            LumivexTest::SaveCapture(LumivexTest::CaptureWindow(dialog), "test_scanner_program_source_chooser");
            for (wxWindow* child : dialog->GetChildren())
                if (auto* list = dynamic_cast<wxListBox*>(child))
                {
                    // GetCountPerPage tells how many entries fit into the visible height. It has
                    // to be at least the number of entries, so that none needs scrolling.
                    shown = list->GetCountPerPage();
                    entries = static_cast<int>(list->GetCount());
                }
            // The step ends the dialog itself with Cancel, which is what makes OpenDocument return
            // -1 below.
            dialog->EndModal(wxID_CANCEL);
        })
        .Done();
    EXPECT_EQ(Central()->OpenDocument(CCentralWindow::kOpenMode), -1);
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_EQ(entries, 3);
    EXPECT_GE(shown, entries) << "the list shows " << shown << " of its entries whole";
}

// ---- Side panel and print preview ----

TEST_F(ProgramWindows, EveryLoadRefreshesTheFileInformationTab)
{
    Lumivex::Scanner::CPanelInfosWnd* panel = Viewer()->GetSidePanel();
    auto* infos = panel->GetInfosTab();
    ASSERT_NE(infos, nullptr);
    const wxString workingCopy = CCentralWindow::GetWorkingCopyPath();
    // The tree counts as ready when no worker is pending and it belongs to the working copy. The
    // path is the same for every document, so this cannot tell a new tree from the old one; the
    // checks on the worker count and the tree's address do that.
    auto treeReady = [&] {
        return infos->GetPendingWorkers() == 0 && infos->GetTree() != nullptr &&
               infos->GetTree()->GetFilename() == workingCopy;
    };
    OpenThroughChooser(ColourPdf("three.pdf", {kRed, kGreen, kBlue}));
    ASSERT_TRUE(RunUntil(treeReady, 10000));
    // The address is kept as a plain pointer for comparison only. The tree behind it may be
    // deleted by the next load, so it must not be used through this variable.
    const void* firstTree = infos->GetTree();
    const int firstWorkers = infos->GetStartedWorkers();
    EXPECT_EQ(panel->GetActiveTabId(), Lumivex::Scanner::kTabInfos);

    // Another document, under the same working-copy name.
    OpenThroughChooser(ColourPdf("one.pdf", {kYellow}));
    ASSERT_TRUE(RunUntil(treeReady, 10000));
    EXPECT_GT(infos->GetStartedWorkers(), firstWorkers);
    EXPECT_NE(static_cast<const void*>(infos->GetTree()), firstTree);
    EXPECT_EQ(panel->GetActiveTabId(), Lumivex::Scanner::kTabInfos);
}

TEST_F(ProgramWindows, CancellingAFilterRestoresThePageAndReturnsToTheEffectList)
{
    OpenThroughChooser(ColourPdf("three.pdf", {kRed, kGreen, kBlue}));
    RunFor(500);
    Lumivex::Scanner::CPanelInfosWnd* panel = Viewer()->GetSidePanel();
    int filterId = 0;
    // Takes the first filter that has a parameter panel, as the checks below expect one, and that
    // does not need the mouse on the page. Searching for it keeps the test independent of a
    // particular filter number.
    for (int id = 1; id <= 45 && filterId == 0; ++id)
        if (CFilterRegistry::GetFilterMode(id) == 2 && !CFilterRegistry::UseMouseTool(id))
            filterId = id;
    ASSERT_NE(filterId, 0);
    CPicture* before = Viewer()->GetShowElement()->GetBitmap(true);
    ASSERT_NE(before, nullptr);
    // The pixels are cloned because the picture that owns them is deleted on the next line.
    const cv::Mat original = before->GetMatrix().clone();
    delete before;

    panel->ClickButton(Lumivex::Scanner::kTabEffect, 1);
    // The event carries the filter's number as the effect list would send it. Applying such a
    // filter does not change the page at once: it opens the parameter tab and asks for the filter
    // toolbar.
    wxCommandEvent apply(Lumivex::Scanner::wxEVENT_APPLYEFFECT);
    apply.SetInt(filterId);
    panel->GetEventHandler()->ProcessEvent(apply);
    RunFor(800);
    EXPECT_TRUE(Viewer()->IsFilterToolbarWanted()) << "filter " << filterId;
    EXPECT_TRUE(panel->GetFilterTab()->IsShown());
    EXPECT_TRUE(panel->GetTabToolbar()->GetButton(Lumivex::Scanner::kTabEffectParameter)->IsVisible());

    // The cancel goes to the viewer, which has to undo three things: the toolbar, the parameter
    // tab with its button and the preview on the page.
    wxCommandEvent cancel(Lumivex::Control::wxEVENT_FILTERCANCEL);
    cancel.SetInt(filterId);
    Viewer()->GetEventHandler()->ProcessEvent(cancel);
    RunFor(500);
    EXPECT_FALSE(Viewer()->IsFilterToolbarWanted());
    EXPECT_EQ(panel->GetActiveTabId(), Lumivex::Scanner::kTabEffect);
    EXPECT_FALSE(panel->GetTabToolbar()->GetButton(Lumivex::Scanner::kTabEffectParameter)->IsVisible());
    CPicture* after = Viewer()->GetShowElement()->GetBitmap(true);
    ASSERT_NE(after, nullptr);
    const cv::Mat restored = after->GetMatrix();
    delete after;
    ASSERT_EQ(restored.size(), original.size());
    // The infinity norm is the largest difference in any channel of any pixel, so 0 means that the
    // page came back exactly and not just to the eye.
    EXPECT_EQ(cv::norm(restored, original, cv::NORM_INF), 0.0);
}

TEST_F(ProgramWindows, AnEffectAppliedBecomesThePageAndTheHistoryPutsStatesBack)
{
    const wxString original = ColourPdf("three.pdf", {kRed, kGreen, kBlue});
    OpenThroughChooser(original);
    RunFor(500);
    const wxString working = CCentralWindow::GetWorkingCopyPath();
    Lumivex::Scanner::CPanelInfosWnd* panel = Viewer()->GetSidePanel();
    const Rgb kCyan{0, 255, 255};
    double width = 0;
    double height = 0;
    // The page's size is taken before any effect. The effect replaces the page's content by a
    // picture, and the size must not change with it.
    ASSERT_TRUE(Lumivex::Picture::CLibPicture::GetPdfPageSize(working, 0, width, height));
    // Opens the effect tab, sends the choice of the filter and waits until the page, the file and
    // the strip have been updated.
    auto apply = [&](int filterId) {
        panel->ClickButton(Lumivex::Scanner::kTabEffect, 1);
        wxCommandEvent event(Lumivex::Scanner::wxEVENT_APPLYEFFECT);
        event.SetInt(filterId);
        panel->GetEventHandler()->ProcessEvent(event);
        RunFor(800);
    };
    auto stripCentre = [&](int page) {
        CThumbnailMultiPage* strip = Viewer()->GetPageStrip();
        const wxImage picture = strip->FindElementByPhotoId(page)->GetData()->GetwxImage();
        return Rgb{picture.GetRed(picture.GetWidth() / 2, picture.GetHeight() / 2),
                   picture.GetGreen(picture.GetWidth() / 2, picture.GetHeight() / 2),
                   picture.GetBlue(picture.GetWidth() / 2, picture.GetHeight() / 2)};
    };
    auto pagesAre = [&](const std::vector<Rgb>& colours) {
        return SameColours(PdfFixture::PageColours(working.ToStdString()), colours);
    };

    // Negative: the page itself turns cyan, keeps its size, the strip shows
    // it; the other pages stay.
    apply(26);
    // The negative of red 255,0,0 is 0,255,255. The file itself is rendered here, so the check
    // shows that the effect was written to the working copy and not just drawn on the screen.
    EXPECT_TRUE(pagesAre({kCyan, kGreen, kBlue})) << ColoursOf(PdfFixture::PageColours(working.ToStdString()));
    double newWidth = 0;
    double newHeight = 0;
    ASSERT_TRUE(Lumivex::Picture::CLibPicture::GetPdfPageSize(working, 0, newWidth, newHeight));
    EXPECT_NEAR(newWidth, width, 0.01);
    EXPECT_NEAR(newHeight, height, 0.01);
    EXPECT_TRUE(PdfFixture::Near(stripCentre(0), kCyan)) << ColoursOf({stripCentre(0)});
    EXPECT_TRUE(PdfFixture::Near(stripCentre(1), kGreen));
    EXPECT_TRUE(Central()->IsModified());
    // Greyscale after it.
    apply(22);
    const std::vector<Rgb> grey = PdfFixture::PageColours(working.ToStdString());
    ASSERT_EQ(grey.size(), 3u);
    // Equal channels mean grey. With the usual weights the cyan page gives about 179, whereas the
    // original red would give about 76; a value above 100 therefore shows that greyscale was
    // applied to the negative and not to the source.
    EXPECT_TRUE(std::abs(grey[0].r - grey[0].g) < 8 && std::abs(grey[0].g - grey[0].b) < 8 && grey[0].r > 100)
        << ColoursOf(grey);

    // The history: Negative again, then the source, back into the page.
    panel->ClickButton(Lumivex::Scanner::kTabHistory, 1);
    RunFor(400);
    Lumivex::Control::CInfoEffect* history = panel->GetHistoryTab()->GetTree();
    ASSERT_NE(history, nullptr);
    auto clickRow = [&](const wxString& key) {
        // Just the text of a row is clicked, not another element of it with the same key. The
        // helper returns at once after the click, because the click may rebuild the list that the
        // loop walks through.
        for (Lumivex::Window::CPositionElement* cell : history->GetActiveElements())
            if (cell->GetTreeData() != nullptr && cell->GetTreeData()->GetKey() == key &&
                cell->GetType() == Lumivex::Window::CTreeControl::ELEMENT_TEXTE)
            {
                wxWindow* tree = panel->GetHistoryTab()->GetTreeWindow();
                LumivexTest::ClickAt(tree, cell->GetX() + cell->GetWidth() / 2, cell->GetY() + cell->GetHeight() / 2);
                RunFor(800);
                return true;
            }
        return false;
    };
    ASSERT_TRUE(clickRow(CFilterRegistry::GetFilterLabel(26)));
    EXPECT_TRUE(pagesAre({kCyan, kGreen, kBlue})) << ColoursOf(PdfFixture::PageColours(working.ToStdString()));
    EXPECT_TRUE(PdfFixture::Near(stripCentre(0), kCyan));
    // The source row bears the document's name. Clicking it has to undo both effects, in the file
    // as well as in the strip.
    ASSERT_TRUE(clickRow("three.pdf"));
    EXPECT_TRUE(pagesAre({kRed, kGreen, kBlue})) << ColoursOf(PdfFixture::PageColours(working.ToStdString()));
    EXPECT_TRUE(PdfFixture::Near(stripCentre(0), kRed));
    // The source comes back as the page it was, not as a picture of it.
    wxArrayString listed;
    wxArrayString errors;
    ASSERT_EQ(wxExecute("pdfimages -list " + working, listed, errors, wxEXEC_SYNC), 0);
    ASSERT_GE(listed.size(), 3u);
    // pdfimages prints two heading lines, so index 2 is the first picture. WriteColourPdf puts a
    // picture of 210 x 297 pixels on each page; finding that size shows that the original content
    // is back, since a picture of the rendered page would have other dimensions.
    EXPECT_NE(listed[2].Find(" 210   297 "), wxNOT_FOUND) << listed[2];

    // Negative for good once more: save, extract and print show it.
    ASSERT_TRUE(clickRow(CFilterRegistry::GetFilterLabel(26)));
    const wxString saved = Fixture("effect-saved.pdf");
    {
        DialogScript script;
        script.Expect("filedialog").ChooseFile(saved).ExpectMessage().Return(wxID_OK);
        Command(Lumivex::Scanner::wxEVENT_SAVE);
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    // Saving, extracting and printing each read the page in their own way, so each result is
    // checked for the cyan page.
    EXPECT_TRUE(SameColours(PdfFixture::PageColours(saved.ToStdString()), {kCyan, kGreen, kBlue}));
    const wxString extracted = Fixture("effect-extracted.pdf");
    {
        DialogScript script;
        script.Expect("Select Page To Extract").Do([](wxDialog* dialog) { TickPages(dialog, {0}); }).Done();
        script.Expect("filedialog").ChooseFile(extracted).ExpectMessage().Return(wxID_OK);
        Command(Lumivex::Scanner::wxEVENT_EXTRACTPAGE);
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    EXPECT_TRUE(SameColours(PdfFixture::PageColours(extracted.ToStdString()), {kCyan}));
    std::unique_ptr<CPicture> printed(Central()->LoadPicture());
    ASSERT_NE(printed, nullptr);
    // The matrix has four channels with blue first, hence the order 2, 1, 0 when the colour is
    // built.
    const cv::Vec4b centre = printed->GetMatrix().at<cv::Vec4b>(printed->GetHeight() / 2, printed->GetWidth() / 2);
    EXPECT_TRUE(PdfFixture::Near(Rgb{centre[2], centre[1], centre[0]}, kCyan));
}

TEST_F(ProgramWindows, ThePrintPreviewOffersEveryPageAndItsPrintoutPrintsThem)
{
    OpenThroughChooser(ColourPdf("three.pdf", {kRed, kGreen, kBlue}));
    frame->PrintPreview(Central()->LoadPicture());
    RunFor(500);
    wxPreviewFrame* previewFrame = nullptr;
    wxPrintPreviewBase* preview = ShownPreview(previewFrame);
    ASSERT_NE(preview, nullptr);
    // The preview is given one picture but has to offer all pages of the open document.
    EXPECT_EQ(preview->GetMaxPage(), 3);
    wxPrintout* printing = preview->GetPrintoutForPrinting();
    ASSERT_NE(printing, nullptr) << "the preview's Print button needs a printout of its own";

    const std::vector<Rgb> colours = {kRed, kGreen, kBlue};
    // A4 at 50 pixels per inch: 210 / 25.4 x 50 = 413 and 297 / 25.4 x 50 = 585. The same
    // resolution is set for screen and printer, so the printout needs no scaling between the two.
    const wxSize page(413, 585);
    printing->SetPPIScreen(50, 50);
    printing->SetPPIPrinter(50, 50);
    printing->SetPageSizePixels(page.x, page.y);
    printing->SetPaperRectPixels(wxRect(0, 0, page.x, page.y));
    printing->SetPageSizeMM(210, 297);
    // The test takes the part of the print framework: the sizes are set first, then the printout
    // prepares itself, and only after that is its page range asked for.
    printing->OnPreparePrinting();
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    printing->GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ(maxPage, 3);
    wxBitmap bitmap(page.x, page.y, 24);
    wxMemoryDC dc(bitmap);
    // The printout draws into a bitmap in memory, so each page can be examined without a printer.
    printing->SetDC(&dc);
    ASSERT_TRUE(printing->OnBeginDocument(1, 3));
    for (int number = 1; number <= 3; ++number)
    {
        // The bitmap is selected again for each page and wiped to white, so that a page that draws
        // nothing shows up as white and not as the page before it.
        dc.SelectObject(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        EXPECT_TRUE(printing->HasPage(number));
        EXPECT_TRUE(printing->OnPrintPage(number));
        // The bitmap is released from the device context before it is converted, since its content
        // is certain to be complete only then.
        dc.SelectObject(wxNullBitmap);
        const wxImage printed = bitmap.ConvertToImage();
        const Rgb centre{printed.GetRed(page.x / 2, page.y / 2), printed.GetGreen(page.x / 2, page.y / 2),
                         printed.GetBlue(page.x / 2, page.y / 2)};
        // Printed pages count from 1 and the list from 0, hence number - 1.
        EXPECT_TRUE(PdfFixture::Near(centre, colours[number - 1])) << "page " << number << ": " << ColoursOf({centre});
    }
    // The context needs a bitmap again, because ending the document still uses it. The printout
    // then has to forget the context, which is a local object and would not outlive the test,
    // while the printout belongs to the preview.
    dc.SelectObject(bitmap);
    printing->OnEndDocument();
    printing->SetDC(nullptr);
    dc.SelectObject(wxNullBitmap);
    previewFrame->Close(true);
    RunFor(300);
}
