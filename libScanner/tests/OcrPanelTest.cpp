// The OCR tab beside a show-element control on a shown frame (Xvfb, Mesa):
// a page of three known lines drawn with cairo is recognised, its lines
// outlined on screen and listed in the tree, unticked lines lose their box,
// and the exports land at exactly the chosen path with the content the
// tesseract command gives.
#include "libScanner/OcrLabel.h"
#include "libScanner/OcrWnd.h"
#include "libScanner/TesseractFrontEnd.h"
#include "libScanner/tests/OcrTestSupport.h"

#include "libFiltre/FiltreEffet.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"
#include "libRender/BitmapDisplay.h"
#include "libOpenGL/RenderOpenGL.h"
#include "libRender/BitmapWnd3D.h"
#include "libWindow/TreeElementCheckBox.h"
#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"
#include "tests/guiharness/GuiHarness.h"
#include "theme/MainThemeInit.h"
#include "viewer/BitmapWndViewer.h"
#include "viewer/ShowElement.h"
#include "viewer/tests/ViewerTestSupport.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <wx/filedlg.h>

#include <functional>
#include <regex>
#include <wx/button.h>
#include <wx/choice.h>

LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace LumivexTest;
using namespace OcrTest;
using Lumivex::Control::CShowElement;
using Lumivex::Scanner::COcrLabel;
using Lumivex::Scanner::COcrLine;
using Lumivex::Scanner::COcrWnd;
using Lumivex::Window::CPositionElement;
using Lumivex::Window::CTreeControl;

namespace
{
// One command event from the panel as the fixture records it: the event type, GetInt as the line
// id, and GetExtraLong, which for a tick event is 1 when ticked and 0 when unticked.
struct TreeEvent
{
    int type;
    int id;
    long state;
};

// The thresholds leave room for blended edges: pure blue passes, while white fails on red and
// green even though its blue channel is 255.
bool IsBlue(const wxImage& image, int x, int y)
{
    // Points outside the image count as not blue, so callers may probe around a box edge that lies
    // at the border without checking bounds themselves.
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
        return false;
    return image.GetBlue(x, y) > 170 && image.GetRed(x, y) < 90 && image.GetGreen(x, y) < 90;
}

// A blue pixel within a few pixels of (x, y).
bool BlueNear(const wxImage& image, int x, int y, int reach = 4)
{
    // Scans a square of side 2 * reach + 1, so the default reach of 4 looks at 81 pixels. The
    // margin absorbs the truncation to whole pixels in OnScreen and the thickness of the outline.
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (IsBlue(image, x + dx, y + dy))
                return true;
    return false;
}

// Counts with the thresholds of IsBlue, but on an OpenCV matrix, whose channels run blue, green,
// red, alpha. The matrix must be 8-bit with four channels, since at<cv::Vec4b> reads four bytes
// per pixel whatever the real type is.
int CountBlue(const cv::Mat& bgra)
{
    int count = 0;
    for (int y = 0; y < bgra.rows; ++y)
        for (int x = 0; x < bgra.cols; ++x)
        {
            const cv::Vec4b p = bgra.at<cv::Vec4b>(y, x);
            if (p[0] > 170 && p[1] < 90 && p[2] < 90)
                ++count;
        }
    return count;
}

// Copies the texts in the order of the lines, so a comparison with KnownLines() checks the reading
// order as well as the words. The lines stay with their owner.
std::vector<std::string> Texts(const std::vector<COcrLine*>& lines)
{
    std::vector<std::string> texts;
    for (const COcrLine* line : lines)
        texts.push_back(ConvertToStdString(line->text));
    return texts;
}

std::vector<std::string> Strings(const std::vector<wxString>& texts)
{
    std::vector<std::string> out;
    for (const wxString& text : texts)
        out.push_back(ConvertToStdString(text));
    return out;
}

// Marks a folder immutable (root ignores permission bits), or read-only
// for anyone else; false when neither holds.
bool MakeReadOnly(const std::string& folder, bool& immutable)
{
    // Set before any return, so the caller can hand the flag to MakeWritable whichever way this
    // ends.
    immutable = false;
    if (geteuid() != 0)
        return chmod(folder.c_str(), 0555) == 0;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The present flags are read first and one bit is added, so the folder's other attributes
    // survive. If the read fails, the && below skips the write, which would otherwise store a flag
    // word built from zero.
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    immutable = done;
    return done;
}

// Undoes MakeReadOnly by the same route it took, told by the immutable flag. Until this has run,
// even root can't add, rename or delete entries in an immutable folder, so call it before any
// assertion that could leave the test.
void MakeWritable(const std::string& folder, bool immutable)
{
    if (!immutable)
    {
        chmod(folder.c_str(), 0755);
        return;
    }
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
    {
        // Clears the one bit and writes the others back as they were read.
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
}

// Fixture with a real frame: the page view fills x 0 to 900 and the OCR panel x 900 to 1300. A
// test usually calls ShowPage, then ClickOcr, then Repaint and a capture, comparing pixels at
// points worked out by OnScreen. Clicks in the tree go through ClickCell, and the panel's
// resulting events are gathered in the events vector. The frame is the parent of both windows, so
// destroying it takes them along.
class OcrPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ViewerTest::SetUpProcess();
        CConfigParamInit::GetConfigParam()->SetNumEffect(0);
        frame = MakeFrame(1300, 720, "ocr panel");
        show = new CShowElement(frame, Lumivex::Scanner::kShowElementId, Lumivex::Scanner::kCanvasId, 58, &owner,
                                Lumivex::Viewer::CMainThemeInit::GetInstance(), false);
        show->SetSize(0, 0, 900, 720);
        // The panel is made after the page view because MakePanel hands it the view to read from
        // and draw on.
        MakePanel(wxEmptyString);
        // Pointer clicks and screen captures need windows that are really on screen, so set-up
        // waits for both before the test body begins.
        RunUntil([&] { return show->GetCanvas()->IsShownOnScreen() && ocr->IsShownOnScreen(); }, 3000);
        RunFor(100);
    }
    void TearDown() override
    {
        // A top-level wxWidgets window is not deleted at once by Destroy but queued until the
        // event loop is idle, so the loop runs a little afterwards to let the frame and its
        // children go before the next test.
        frame->Destroy();
        RunFor(50);
    }

    // Makes the panel, replacing the one in place, so a test can start again with another language
    // folder. An empty string selects Tesseract's own data folder.
    void MakePanel(const wxString& tessdata)
    {
        // The pointer must be null or a live window here. A test that destroys the panel or the
        // frame itself has to reset it first.
        if (ocr != nullptr)
            ocr->Destroy();
        ocr = new COcrWnd(frame, 59, tessdata);
        ocr->SetPageView(show);
        ocr->SetSize(900, 0, 400, 720);
        // wxWidgets calls the handler bound last first, so this recorder runs ahead of handlers
        // the panel bound on itself when it was made. Without Skip the event would stop here and a
        // click on a checkbox would be recorded but leave the line's state unchanged.
        ocr->Bind(wxEventTypeTag<wxCommandEvent>(Lumivex::Scanner::wxEVENT_OCRSELECTLINE),
                  [this](wxCommandEvent& event) {
                      events.push_back({event.GetEventType(), event.GetInt(), event.GetExtraLong()});
                      event.Skip();
                  });
        ocr->Bind(wxEventTypeTag<wxCommandEvent>(Lumivex::Scanner::wxEVENT_OCRCLICKLINE),
                  [this](wxCommandEvent& event) {
                      events.push_back({event.GetEventType(), event.GetInt(), event.GetExtraLong()});
                      event.Skip();
                  });
        RunFor(50);
    }

    void ShowPage(const TextPage& page)
    {
        // Each call shows a new picture; page.bgra stays available to the test for later
        // comparison.
        auto* picture = new CPicture();
        picture->SetPicture(page.bgra);
        picture->SetFilename("page.png");
        // In a helper, a failed ASSERT_TRUE returns from the helper only; the calling test is
        // marked as failed but runs on.
        ASSERT_TRUE(show->SetBitmap(picture, false));
        RunFor(400);
    }

    // The OCR button pressed with the real pointer.
    bool ClickOcr()
    {
        wxButton* button = ocr->GetOcrButton();
        ClickAt(button, button->GetSize().x / 2, button->GetSize().y / 2);
        // The export button turning on is the sign that a reading has succeeded; after a failure
        // it stays off and this returns false when the time is up. Before a second reading,
        // ClearOcr has to switch it off again, or the wait would end at once on the old result.
        return RunUntil([&] { return ocr->GetExportButton()->IsEnabled(); }, 90000);
    }

    void Repaint()
    {
        // Refresh only marks the canvas as needing paint, and Update paints it immediately. The
        // wait afterwards lets the new frame reach the screen before a capture.
        show->GetCanvas()->Refresh(false);
        show->GetCanvas()->Update();
        RunFor(400);
    }

    // Takes what the screen shows of the canvas, while GlFrame reads what OpenGL drew. Tests that
    // use both check the drawing and its way to the screen separately.
    wxImage Canvas() { return CaptureWindow(show->GetCanvas()); }

    // The frame the canvas showed last, read with glReadPixels from the
    // back buffer, which Mesa's software path keeps after the swap.
    wxImage GlFrame()
    {
        Lumivex::Window::CBitmapWnd3D* canvas = show->GetCanvas();
        // Without a context that can be made current, glReadPixels has nothing to read from. The
        // invalid image returned then is what the tests catch with IsOk.
        if (canvas->GetRenderOpenGL() == nullptr || !canvas->GetRenderOpenGL()->SetCurrent(*canvas))
            return wxImage();
        const wxSize size = canvas->GetClientSize();
        // The pixels are left uninitialised because the loop below overwrites every row.
        wxImage image(size.x, size.y, false);
        // Waits until the pending drawing commands are done, so the read sees a finished frame.
        glFinish();
        glReadBuffer(GL_BACK);
        // By default OpenGL pads each row to a multiple of 4 bytes. A row of 899 pixels takes 2697
        // bytes and would be written as 2700, running past the buffer sized below and slanting the
        // image.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<unsigned char> rows(static_cast<size_t>(size.x) * size.y * 3);
        glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        // OpenGL's rows run from the bottom.
        for (int y = 0; y < size.y; ++y)
            memcpy(image.GetData() + static_cast<size_t>(y) * size.x * 3,
                   rows.data() + static_cast<size_t>(size.y - 1 - y) * size.x * 3, static_cast<size_t>(size.x) * 3);
        return image;
    }

    // Where a page point lies in a capture of the canvas.
    wxPoint OnScreen(const TextPage& page, double x, double y)
    {
        // The page is scaled by the viewer's ratio and centred. For example, on a canvas 900 wide,
        // a page 1600 wide at ratio 0.5 covers 800, so it starts at 50, and page x 100 lands at 50
        // + 50 = 100. This holds only while the page is not scrolled.
        const float ratio = show->GetViewer()->GetRatio();
        const wxSize size = show->GetCanvas()->GetClientSize();
        const int left = (size.x - static_cast<int>(page.bgra.cols * ratio)) / 2;
        const int top = (size.y - static_cast<int>(page.bgra.rows * ratio)) / 2;
        return wxPoint(left + static_cast<int>(x * ratio), top + static_cast<int>(y * ratio));
    }

    // The middle of the top edge of a line's box, on screen.
    wxPoint TopEdge(const TextPage& page, const COcrLine& line)
    {
        // Line boxes are kept in page pixels, so the point is worked out there and converted once.
        // Dividing by 2.0 keeps the half pixel of an odd width until OnScreen truncates.
        return OnScreen(page, line.box.x + line.box.width / 2.0, line.box.y);
    }

    // Finds one cell among the tree's active elements. A row has several cells sharing a key, so
    // the type picks the triangle, checkbox or text. The root's key is "Ocr" and a line's key is
    // its id as text, such as "1". Returns null when there is no match.
    CPositionElement* Cell(const wxString& key, int type)
    {
        COcrLabel* model = ocr->GetLabelWnd()->GetModel();
        for (CPositionElement* record : model->GetActiveElements())
            if (record->GetTreeData() != nullptr && record->GetTreeData()->GetKey() == key && record->GetType() == type)
                return record;
        return nullptr;
    }

    // A click with the real pointer in the middle of a tree cell.
    bool ClickCell(const wxString& key, int type)
    {
        // The cell is looked up anew for each click, so its position is the one the tree has now.
        CPositionElement* record = Cell(key, type);
        // A missing or hidden cell gives false, before the pointer is moved to a place where
        // something else might take the click.
        if (record == nullptr || !record->GetTreeElement()->IsVisible())
            return false;
        wxWindow* tree = ocr->GetLabelWnd()->GetTreeWindow();
        // Counted before the click because the event may already be recorded by the time ClickAt
        // returns.
        const size_t before = events.size();
        ClickAt(tree, record->GetX() + record->GetWidth() / 2, record->GetY() + record->GetHeight() / 2);
        // Opening or closing a branch sends neither of the two events the fixture records, so
        // there is nothing to wait for but time.
        if (type == CTreeControl::ELEMENT_TRIANGLE)
        {
            RunFor(200);
            return true;
        }
        return RunUntil([&] { return events.size() > before; }, 3000);
    }

    // A failure: one message holding every needle, the panel ready.
    void ExpectToldAndReady(const std::function<bool()>& action, const std::vector<wxString>& needles)
    {
        // The script has to exist before the action runs: a message box is modal and would block
        // the test until something answers it.
        Lumivex::Test::DialogScript script;
        script.ExpectMessage().Return(wxID_OK);
        EXPECT_FALSE(action());
        EXPECT_TRUE(script.Finished()) << script.Report();
        // Stops here unless there was exactly one dialog, which also keeps the Seen()[0] below
        // within range.
        ASSERT_EQ(script.Seen().size(), 1u);
        for (const wxString& needle : needles)
            EXPECT_NE(script.Seen()[0].Find(needle), wxNOT_FOUND) << script.Seen()[0];
        // After a failure the panel must allow another attempt and offer nothing to export.
        EXPECT_TRUE(ocr->GetOcrButton()->IsEnabled());
        EXPECT_FALSE(ocr->GetExportButton()->IsEnabled());
    }

    // The page view gets this object's address. As a fixture member it lives until after TearDown
    // has destroyed the frame.
    ViewerTest::RecordingOwner owner;
    wxFrame* frame = nullptr;
    CShowElement* show = nullptr;
    // Null means that no panel exists, which is what MakePanel tests before it destroys the old
    // one.
    COcrWnd* ocr = nullptr;
    // Grows over the whole test and is not cleared by MakePanel, so tests look at back() right
    // after a click.
    std::vector<TreeEvent> events;
};
}

// Checks the panel before any reading, first with the installed languages and then with a folder
// of known content.
TEST_F(OcrPanelTest, StartsReadyWithSortedLanguagesWithoutOsd)
{
    EXPECT_TRUE(ocr->GetOcrButton()->IsEnabled());
    EXPECT_FALSE(ocr->GetExportButton()->IsEnabled());
    ASSERT_GE(ocr->GetLanguageChoice()->GetCount(), 1u);
    // English is preselected when present, so this test needs Tesseract's English data installed.
    EXPECT_EQ(ocr->GetLanguage(), "eng");
    // The "osd" data serves orientation and script detection and can't be used to read text, so it
    // must not be offered.
    for (unsigned i = 0; i < ocr->GetLanguageChoice()->GetCount(); ++i)
        EXPECT_NE(ocr->GetLanguageChoice()->GetString(i), "osd");
    EXPECT_EQ(Strings(ocr->GetLabelWnd()->GetModel()->ShownTexts()), std::vector<std::string>{"Ocr"});

    const std::string folder = MakeFolder("languages");
    // The names are written out of order, and their content is no real language data: the list is
    // built from file names alone. Of the five files, "osd" and the text file must drop out,
    // leaving three sorted entries.
    for (const char* name : {"zz", "osd", "ab", "mm"})
        PdfTestTools::WriteBytes(folder + "/" + name + ".traineddata", "x");
    PdfTestTools::WriteBytes(folder + "/notes.txt", "x");
    MakePanel(wxString::FromUTF8(folder));
    wxChoice* choice = ocr->GetLanguageChoice();
    ASSERT_EQ(choice->GetCount(), 3u);
    EXPECT_EQ(choice->GetString(0), "ab");
    EXPECT_EQ(choice->GetString(1), "mm");
    EXPECT_EQ(choice->GetString(2), "zz");
    // With no "eng" in the folder, the first entry is selected.
    EXPECT_EQ(choice->GetSelection(), 0);
}

// The panel reads Tesseract's own data folder when it is made: a language
// installed after the program was built is offered, and TESSDATA_PREFIX
// moves the folder as it does for Tesseract.
TEST_F(OcrPanelTest, OffersTheLanguagesOfTesseractsOwnFolder)
{
    EXPECT_EQ(ocr->GetTessdataFolder(), Lumivex::Scanner::TesseractDataFolder());
    EXPECT_TRUE(wxFileExists(ocr->GetTessdataFolder() + "/eng.traineddata")) << ocr->GetTessdataFolder();
    const std::string folder = MakeFolder("installed");
    for (const char* name : {"deu", "eng", "osd"})
        PdfTestTools::WriteBytes(folder + "/" + name + ".traineddata", "x");
    // The variable is needed only while the panel is being made. It is removed again before the
    // assertions, so a failing one can't leave it set for the tests that follow.
    setenv("TESSDATA_PREFIX", folder.c_str(), 1);
    MakePanel(wxEmptyString);
    unsetenv("TESSDATA_PREFIX");
    EXPECT_EQ(ocr->GetTessdataFolder(), wxString::FromUTF8(folder));
    wxChoice* choice = ocr->GetLanguageChoice();
    ASSERT_EQ(choice->GetCount(), 2u);
    EXPECT_EQ(choice->GetString(0), "deu");
    EXPECT_EQ(choice->GetString(1), "eng");
}

// Follows one reading through its visible results: the tree's pixels, the line data, the tree's
// texts and the outlines on the page.
TEST_F(OcrPanelTest, RecognisesTheShownPageAndOutlinesItsLines)
{
    const TextPage page = RenderTextPage(KnownLines(), false);
    ShowPage(page);
    wxWindow* treeWindow = ocr->GetLabelWnd()->GetTreeWindow();
    // Taken before the reading as the reference for the pixel comparison further down.
    const wxImage emptyTree = CaptureWindow(treeWindow);
    ASSERT_TRUE(ClickOcr());
    // A page that has been read can't be read again until ClearOcr runs.
    EXPECT_FALSE(ocr->GetOcrButton()->IsEnabled());
    RunFor(300);
    // The tree drew its new rows: the band of the line rows changed.
    const wxImage filledTree = CaptureWindow(treeWindow);
    SaveCapture(CaptureWindow(ocr), "ocr_panel");
    ASSERT_EQ(emptyTree.GetWidth(), filledTree.GetWidth());
    // Row 0 is the root, which was there before, so only rows 1 to 3 are compared. With a row
    // height of 20 that is y 20 to 79. The colour tolerance of 8 keeps slight rendering
    // differences out of the count.
    const int rowHeight = ocr->GetLabelWnd()->GetModel()->GetRowHeight();
    int changed = 0;
    for (int y = rowHeight; y < std::min(4 * rowHeight, filledTree.GetHeight()); ++y)
        for (int x = 0; x < filledTree.GetWidth(); ++x)
            if (!Near(PixelAt(emptyTree, x, y), PixelAt(filledTree, x, y), 8))
                ++changed;
    EXPECT_GT(changed, 200);

    const std::vector<COcrLine*>& lines = ocr->GetLines();
    // Must be an ASSERT, because the loop below uses the index of each line read to look up
    // page.lines.
    ASSERT_EQ(Texts(lines), KnownLines());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // The box holds the drawn ink, a few pixels around it at most.
        const cv::Rect ink = page.lines[i];
        const COcrLine& line = *lines[i];
        EXPECT_EQ(line.id, static_cast<int>(i));
        EXPECT_TRUE(line.selected);
        // All four edges are compared on their own, so a box of the right size in the wrong place
        // fails too.
        EXPECT_NEAR(line.box.x, ink.x, 6) << i;
        EXPECT_NEAR(line.box.y, ink.y, 6) << i;
        EXPECT_NEAR(line.box.x + line.box.width, ink.x + ink.width, 6) << i;
        EXPECT_NEAR(line.box.y + line.box.height, ink.y + ink.height, 6) << i;
    }
    std::vector<std::string> tree = {"Ocr"};
    tree.insert(tree.end(), KnownLines().begin(), KnownLines().end());
    EXPECT_EQ(Strings(ocr->GetLabelWnd()->GetModel()->ShownTexts()), tree);

    Repaint();
    const wxImage screen = Canvas();
    SaveCapture(screen, "ocr_outlined");
    for (const COcrLine* line : lines)
    {
        const wxPoint top = TopEdge(page, *line);
        EXPECT_TRUE(BlueNear(screen, top.x, top.y)) << line->text << " at " << top.x << "," << top.y;
        // The left edge is probed as well as the top one, so a single line drawn over or under the
        // text would not pass for a box.
        const wxPoint left = OnScreen(page, line->box.x, line->box.y + line->box.height / 2.0);
        EXPECT_TRUE(BlueNear(screen, left.x, left.y)) << line->text;
    }
    // Nothing blue away from the boxes: the middle of the gap between lines.
    const wxPoint gap = OnScreen(page, 700, (lines[0]->box.y + lines[0]->box.height + lines[1]->box.y) / 2.0);
    // A reach of 1 keeps this probe well inside the gap; the default of 4 could touch the outlines
    // above or below it.
    EXPECT_FALSE(BlueNear(screen, gap.x, gap.y, 1));
}

// Unticks, repaints and ticks again one line, checking after each step the event, the line's state
// and the pixels, both on screen and in the OpenGL frame.
TEST_F(OcrPanelTest, UntickedLinesLoseTheirBoxAndNoBoxReachesThePicture)
{
    const TextPage page = RenderTextPage(KnownLines(), false);
    ShowPage(page);
    ASSERT_TRUE(ClickOcr());
    Repaint();
    const std::vector<COcrLine*>& lines = ocr->GetLines();
    ASSERT_EQ(lines.size(), 3u);

    // Unticking line 1 with the pointer.
    ASSERT_TRUE(ClickCell("1", CTreeControl::ELEMENT_CHECKBOX));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, Lumivex::Scanner::wxEVENT_OCRSELECTLINE);
    EXPECT_EQ(events.back().id, 1);
    EXPECT_EQ(events.back().state, 0);
    RunFor(100);
    EXPECT_FALSE(lines[1]->selected);
    EXPECT_TRUE(lines[0]->selected);
    EXPECT_TRUE(lines[2]->selected);
    EXPECT_NE(ocr->GetLabelWnd()->GetModel()->GetCheckStates().Find("Ocr:1:0;"), wxNOT_FOUND);

    Repaint();
    const wxImage first = Canvas();
    SaveCapture(first, "ocr_unticked");
    // The two neighbours must keep their boxes, which shows that the id in the event reached the
    // right line.
    EXPECT_TRUE(BlueNear(first, TopEdge(page, *lines[0]).x, TopEdge(page, *lines[0]).y));
    EXPECT_FALSE(BlueNear(first, TopEdge(page, *lines[1]).x, TopEdge(page, *lines[1]).y));
    EXPECT_TRUE(BlueNear(first, TopEdge(page, *lines[2]).x, TopEdge(page, *lines[2]).y));
    // The same in the frame OpenGL drew.
    const wxImage glFirst = GlFrame();
    ASSERT_TRUE(glFirst.IsOk());
    SaveCapture(glFirst, "ocr_unticked_gl");
    EXPECT_TRUE(BlueNear(glFirst, TopEdge(page, *lines[0]).x, TopEdge(page, *lines[0]).y));
    EXPECT_FALSE(BlueNear(glFirst, TopEdge(page, *lines[1]).x, TopEdge(page, *lines[1]).y));
    EXPECT_TRUE(BlueNear(glFirst, TopEdge(page, *lines[2]).x, TopEdge(page, *lines[2]).y));

    // Another paint draws the same: outlines do not pile up.
    Repaint();
    const wxImage second = Canvas();
    // The sizes are asserted first because memcmp reads as many bytes from the second image as the
    // first one holds.
    ASSERT_EQ(first.GetWidth(), second.GetWidth());
    ASSERT_EQ(first.GetHeight(), second.GetHeight());
    EXPECT_EQ(0,
              memcmp(first.GetData(), second.GetData(), static_cast<size_t>(first.GetWidth()) * first.GetHeight() * 3));
    const wxImage glSecond = GlFrame();
    ASSERT_TRUE(glSecond.IsOk());
    ASSERT_EQ(glFirst.GetWidth(), glSecond.GetWidth());
    EXPECT_EQ(0, memcmp(glFirst.GetData(), glSecond.GetData(),
                        static_cast<size_t>(glFirst.GetWidth()) * glFirst.GetHeight() * 3));

    // The picture other commands take holds no outline.
    std::unique_ptr<CPicture> taken(show->GetBitmap(true));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(CountBlue(taken->GetMatrix()), 0);
    cv::Mat difference;
    // absdiff gives the absolute difference per channel. countNonZero accepts one channel only, so
    // reshape(1) lays the four side by side. A count of 0 means that every pixel equals the page
    // as drawn, alpha included.
    cv::absdiff(taken->GetMatrix(), page.bgra, difference);
    EXPECT_EQ(cv::countNonZero(difference.reshape(1)), 0);

    // Ticked again, the box is back.
    ASSERT_TRUE(ClickCell("1", CTreeControl::ELEMENT_CHECKBOX));
    EXPECT_EQ(events.back().id, 1);
    EXPECT_EQ(events.back().state, 1);
    Repaint();
    const wxImage again = Canvas();
    EXPECT_TRUE(BlueNear(again, TopEdge(page, *lines[1]).x, TopEdge(page, *lines[1]).y));

    // The root's text tells 199 with 0; a line's text tells its id.
    ASSERT_TRUE(ClickCell("Ocr", CTreeControl::ELEMENT_TEXTE));
    EXPECT_EQ(events.back().type, Lumivex::Scanner::wxEVENT_OCRCLICKLINE);
    EXPECT_EQ(events.back().id, 0);
    ASSERT_TRUE(ClickCell("2", CTreeControl::ELEMENT_TEXTE));
    EXPECT_EQ(events.back().type, Lumivex::Scanner::wxEVENT_OCRCLICKLINE);
    EXPECT_EQ(events.back().id, 2);
    RunFor(100);
    // The panel keeps the text of the line clicked last, found through the id in the event.
    EXPECT_EQ(ocr->GetClickedText(), wxString(KnownLines()[2]));
}

// Shows that the tick states live longer than the rows on display, and that ClearOcr is what drops
// them.
TEST_F(OcrPanelTest, ClosingTheRootHidesTheLinesAndKeepsTheirStates)
{
    ShowPage(RenderTextPage(KnownLines(), false));
    ASSERT_TRUE(ClickOcr());
    ASSERT_TRUE(ClickCell("0", CTreeControl::ELEMENT_CHECKBOX));
    COcrLabel* model = ocr->GetLabelWnd()->GetModel();

    ASSERT_TRUE(ClickCell("Ocr", CTreeControl::ELEMENT_TRIANGLE));
    EXPECT_FALSE(model->IsRootOpen());
    EXPECT_EQ(Strings(model->ShownTexts()), std::vector<std::string>{"Ocr"});

    ASSERT_TRUE(ClickCell("Ocr", CTreeControl::ELEMENT_TRIANGLE));
    EXPECT_TRUE(model->IsRootOpen());
    // The root and the three lines.
    EXPECT_EQ(model->ShownTexts().size(), 4u);
    // The cells are fetched again after reopening, so the check is on the boxes now shown.
    auto* box0 = dynamic_cast<Lumivex::Window::CTreeElementCheckBox*>(
        Cell("0", CTreeControl::ELEMENT_CHECKBOX)->GetTreeElement());
    auto* box1 = dynamic_cast<Lumivex::Window::CTreeElementCheckBox*>(
        Cell("1", CTreeControl::ELEMENT_CHECKBOX)->GetTreeElement());
    ASSERT_NE(box0, nullptr);
    ASSERT_NE(box1, nullptr);
    EXPECT_FALSE(box0->GetCheckState());
    EXPECT_TRUE(box1->GetCheckState());

    // Cleared for a new page: ready again, every state forgotten.
    ocr->ClearOcr();
    EXPECT_TRUE(ocr->GetOcrButton()->IsEnabled());
    EXPECT_FALSE(ocr->GetExportButton()->IsEnabled());
    EXPECT_TRUE(ocr->GetLines().empty());
    EXPECT_EQ(Strings(ocr->GetLabelWnd()->GetModel()->ShownTexts()), std::vector<std::string>{"Ocr"});
    EXPECT_TRUE(ocr->GetLabelWnd()->GetModel()->GetCheckStates().empty());
}

// A page drawn light on dark must give the same lines, because it is inverted before Tesseract
// reads it.
TEST_F(OcrPanelTest, WhiteOnBlackIsInvertedAndReadsTheSame)
{
    const TextPage page = RenderTextPage(KnownLines(), true);
    ShowPage(page);
    ASSERT_TRUE(ClickOcr());
    EXPECT_EQ(Texts(ocr->GetLines()), KnownLines());
    // The cleaned page is black on white.
    const cv::Mat cleaned =
        cv::imread(ConvertToStdString(GetTempFilePath("preprocess.bmp", false)), cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(cleaned.empty());
    // The top row is bare margin: near 255 once inverted, near 0 if the page had been left black.
    // The mean over the whole page is allowed to be lower because of the ink; with a tenth of the
    // pixels black it would still be about 229.
    EXPECT_GT(cv::mean(cleaned.row(0))[0], 250.0);
    EXPECT_GT(cv::mean(cleaned)[0], 200.0);
}

// Exports one reading in all four kinds, then compares the files with the command-line tool's
// output or checks them with independent readers.
TEST_F(OcrPanelTest, ExportsLandAtTheChosenPathWithTesseractsContent)
{
    ShowPage(RenderTextPage(KnownLines(), false));
    ASSERT_TRUE(ClickOcr());
    const std::string folder = MakeFolder("exports");
    // Tesseract adds its own extension to the name it is given, so handing it "out.pdf" directly
    // would write "out.pdf.pdf". This file sits at that name and must come through untouched.
    PdfTestTools::WriteBytes(folder + "/out.pdf.pdf", "unrelated");
    const std::string cleaned = ConvertToStdString(GetTempFilePath("preprocess.bmp", false));
    auto at = [&](const std::string& name) { return wxString::FromUTF8(folder + "/" + name); };

    // The second argument is the position of the kind in the save dialog's filter list: 0 for PDF,
    // 1 for text, 2 for box file, 3 for hOCR.
    ASSERT_TRUE(ocr->ExportToFile(at("out.pdf"), 0));
    ASSERT_TRUE(ocr->ExportToFile(at("out.txt"), 1));
    ASSERT_TRUE(ocr->ExportToFile(at("out.boxfile"), 2));
    ASSERT_TRUE(ocr->ExportToFile(at("out.hocr"), 3));
    // The full listing also proves that no extra file was left beside the exports.
    EXPECT_EQ(ListFolder(folder),
              (std::vector<std::string>{"out.boxfile", "out.hocr", "out.pdf", "out.pdf.pdf", "out.txt"}));
    EXPECT_EQ(PdfTestTools::ReadBytes(folder + "/out.pdf.pdf"), "unrelated");

    // The tesseract command on the same cleaned page.
    const std::string reference = MakeFolder("reference");
    std::string log;
    // Same image, same language and same data folder as the panel's run, so the outputs can be
    // compared byte for byte.
    ASSERT_EQ(PdfTestTools::Run({"tesseract", cleaned, reference + "/page", "-l", "eng", "--tessdata-dir",
                                 SystemTessdataFolder(), "txt"},
                                &log),
              0)
        << log;
    // The command names this output "page.box", while the panel's default extension is ".boxfile";
    // only the content has to agree.
    ASSERT_EQ(PdfTestTools::Run({"tesseract", cleaned, reference + "/page", "-l", "eng", "--tessdata-dir",
                                 SystemTessdataFolder(), "makebox"},
                                &log),
              0)
        << log;
    EXPECT_EQ(PdfTestTools::ReadBytes(folder + "/out.txt"), PdfTestTools::ReadBytes(reference + "/page.txt"));
    EXPECT_EQ(TextLines(PdfTestTools::ReadBytes(folder + "/out.txt")), KnownLines());
    const std::string box = PdfTestTools::ReadBytes(folder + "/out.boxfile");
    EXPECT_FALSE(box.empty());
    EXPECT_EQ(box, PdfTestTools::ReadBytes(reference + "/page.box"));

    // ReadHocrFile returns lines allocated on the heap that belong to the caller, which is why
    // they are deleted below.
    std::vector<COcrLine*> hocr = COcrWnd::ReadHocrFile(at("out.hocr"));
    EXPECT_EQ(Texts(hocr), KnownLines());
    for (COcrLine* line : hocr)
        delete line;

    const std::string pdf = folder + "/out.pdf";
    EXPECT_EQ(PdfTestTools::Run({"qpdf", "--check", pdf}, &log), 0) << log;
    ASSERT_EQ(PdfTestTools::Run({"pdfinfo", pdf}, &log), 0) << log;
    // The line break in the pattern makes the number end after the 1, so a count such as 10 or 12
    // doesn't match.
    EXPECT_TRUE(std::regex_search(log, std::regex("Pages:\\s+1\\n"))) << log;
    // The final "-" sends the text to standard output, so it arrives in log.
    ASSERT_EQ(PdfTestTools::Run({"pdftotext", "-layout", pdf, "-"}, &log), 0);
    for (const std::string& line : KnownLines())
        EXPECT_NE(log.find(line), std::string::npos) << line << " not in\n" << log;

    // No working file stays behind in the temp folder.
    for (const std::string& name : ListFolder(ConvertToStdString(GetFolderOfFile(GetTempFilePath("x", false)))))
        EXPECT_EQ(name.find("ocrwork"), std::string::npos) << name;
}

// Covers how the final file name is made, the way through the button and its dialog, and the
// question asked before a file is overwritten.
TEST_F(OcrPanelTest, NamesWithoutAKindGetTheFiltersAndTheDialogIsUsed)
{
    ShowPage(RenderTextPage(KnownLines(), false));
    ASSERT_TRUE(ClickOcr());
    const std::string folder = MakeFolder("names");

    ASSERT_TRUE(ocr->ExportToFile(wxString::FromUTF8(folder + "/report"), 1));
    // ".v2" is not an extension of the chosen kind, so it counts as part of the name and ".hocr"
    // is added after it.
    ASSERT_TRUE(ocr->ExportToFile(wxString::FromUTF8(folder + "/scan.v2"), 3));
    EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"report.txt", "scan.v2.hocr"}));

    // Through the export button and its save dialog, box file chosen.
    {
        Lumivex::Test::DialogScript script;
        wxString title;
        wxString wildcard;
        // The title and filters are copied while the dialog is open, because it is gone by the
        // time they are checked. The script then picks "boxes" with filter 2, the box file.
        script.ExpectAny()
            .Do([&](wxDialog* dialog) {
                if (auto* files = dynamic_cast<wxFileDialog*>(dialog))
                {
                    title = files->GetMessage();
                    wildcard = files->GetWildcard();
                }
            })
            .ChooseFile(wxString::FromUTF8(folder + "/boxes"), 2);
        wxButton* button = ocr->GetExportButton();
        ClickAt(button, button->GetSize().x / 2, button->GetSize().y / 2);
        ASSERT_TRUE(RunUntil([&] { return script.Finished(); }, 60000)) << script.Report();
        // The script is finished once the dialog is answered, but the export only runs after that,
        // so the file needs a wait of its own.
        EXPECT_TRUE(RunUntil([&] { return wxFileExists(wxString::FromUTF8(folder + "/boxes.boxfile")); }, 60000));
        EXPECT_EQ(title, "Export the recognised text");
        // Clean patterns: no blank inside a pattern, one per kind.
        EXPECT_EQ(wildcard, COcrWnd::GetExportWildcard());
        EXPECT_NE(wildcard.Find("|*.pdf|"), wxNOT_FOUND);
        EXPECT_NE(wildcard.Find("|*.boxfile|"), wxNOT_FOUND);
        EXPECT_TRUE(wildcard.EndsWith("|*.hocr"));
    }
    const std::vector<std::string> box = TextLines(PdfTestTools::ReadBytes(folder + "/boxes.boxfile"));
    ASSERT_FALSE(box.empty());
    // Each line of a box file begins with the character found, then its coordinates. The first
    // known line starts with an L.
    EXPECT_EQ(box[0].substr(0, 2), "L ");

    // An existing file: kept when the user says no, replaced on yes.
    PdfTestTools::WriteBytes(folder + "/report.txt", "old text");
    {
        Lumivex::Test::DialogScript script;
        script.ExpectMessage().Return(wxID_NO);
        // Declining the question makes ExportToFile return false, just as a failure does, but
        // without a second message.
        EXPECT_FALSE(ocr->ExportToFile(wxString::FromUTF8(folder + "/report.txt"), 1));
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    EXPECT_EQ(PdfTestTools::ReadBytes(folder + "/report.txt"), "old text");
    {
        Lumivex::Test::DialogScript script;
        script.ExpectMessage().Return(wxID_YES);
        EXPECT_TRUE(ocr->ExportToFile(wxString::FromUTF8(folder + "/report.txt"), 1));
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    EXPECT_EQ(TextLines(PdfTestTools::ReadBytes(folder + "/report.txt")), KnownLines());
}

// One reading is exported at three resolutions, which shows that the resolution is applied at
// export time and needs no new reading.
TEST_F(OcrPanelTest, APdfExportHasThePagesSizeAtItsResolution)
{
    const TextPage page = RenderTextPage(KnownLines(), false);
    ShowPage(page);
    ASSERT_TRUE(ClickOcr());
    const std::string folder = MakeFolder("sizes");
    // No resolution known: 300 dpi; a page's own resolution when told.
    struct Case
    {
        int told;
        int used;
    };
    // Told 0, the panel uses 300.
    for (const Case c : {Case{0, 300}, Case{150, 150}, Case{600, 600}})
    {
        SCOPED_TRACE(c.told);
        ocr->SetResolution(c.told);
        const std::string pdf = folder + "/" + std::to_string(c.told) + ".pdf";
        const std::string hocr = folder + "/" + std::to_string(c.told) + ".hocr";
        ASSERT_TRUE(ocr->ExportToFile(wxString::FromUTF8(pdf), 0));
        ASSERT_TRUE(ocr->ExportToFile(wxString::FromUTF8(hocr), 3));
        std::string log;
        ASSERT_EQ(PdfTestTools::Run({"pdfinfo", pdf}, &log), 0) << log;
        std::smatch size;
        ASSERT_TRUE(std::regex_search(log, size, std::regex("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))) << log;
        // A PDF point is 1/72 inch, so a width in points is pixels * 72 / resolution. A page 1240
        // pixels wide gives 297.6 points at 300 dpi, 595.2 at 150 and 148.8 at 600.
        EXPECT_NEAR(std::stod(size[1]), page.bgra.cols * 72.0 / c.used, 1.0) << log;
        EXPECT_NEAR(std::stod(size[2]), page.bgra.rows * 72.0 / c.used, 1.0) << log;
        // The hOCR must state the same resolution as the PDF, once for each direction.
        const std::string resolution = "scan_res " + std::to_string(c.used) + " " + std::to_string(c.used);
        EXPECT_NE(PdfTestTools::ReadBytes(hocr).find(resolution), std::string::npos) << resolution;
    }
}

// The colour pdftoppm gives the exported page at a point (fractions of the
// page's width and height).
cv::Vec3b ExportedColour(const std::string& pdf, double x, double y, const std::string& folder)
{
    // With -singlefile, pdftoppm writes exactly "rendered.png" with no page number added, so the
    // name is known beforehand. Rendering at 30 dpi is enough to sample an area of even colour.
    const std::string base = folder + "/rendered";
    // A failed run gives black, which can't be mistaken for the paper colours the caller expects,
    // all of them 150 or more.
    if (PdfTestTools::Run({"pdftoppm", "-r", "30", "-singlefile", "-png", pdf, base}) != 0)
        return cv::Vec3b();
    const cv::Mat page = cv::imread(base + ".png", cv::IMREAD_COLOR);
    if (page.empty())
        return cv::Vec3b();
    // Both fractions must stay below 1, since 1.0 would address one row or column past the end.
    return page.at<cv::Vec3b>(static_cast<int>(page.rows * y), static_cast<int>(page.cols * x));
}

TEST_F(OcrPanelTest, APdfExportKeepsThePageAsShownWithTheTextOverIt)
{
    struct Case
    {
        const char* name;
        cv::Vec3b paper;  // blue, green, red
    };
    // A light-blue page and a grey scan: the clean-up (black on white) is
    // only what Tesseract reads.
    for (const Case& c : {Case{"light blue", cv::Vec3b(250, 225, 200)}, Case{"grey scan", cv::Vec3b(150, 150, 150)}})
    {
        SCOPED_TRACE(c.name);
        TextPage page = RenderTextPage(KnownLines(), false);
        // The page's paper in that colour, the ink as dark as it was.
        for (int y = 0; y < page.bgra.rows; ++y)
            for (int x = 0; x < page.bgra.cols; ++x)
            {
                cv::Vec4b& p = page.bgra.at<cv::Vec4b>(y, x);
                // Scales each colour channel by the paper's: white 255 becomes 255 * 250 / 255 =
                // 250 in blue, black stays 0, and blended edge pixels fall in between. Alpha is
                // left alone.
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<uchar>(p[k] * c.paper[k] / 255);
            }
        // The second round needs this: after the first reading the OCR button is off and the
        // export button on, so ClickOcr could not start a new one.
        ocr->ClearOcr();
        ShowPage(page);
        ASSERT_TRUE(ClickOcr());
        // The blue channel tells the cases apart, 150 for the grey page and 250 for the blue one.
        const std::string folder = MakeFolder(std::string("colour-") + (c.paper[0] == 150 ? "grey" : "blue"));
        const std::string pdf = folder + "/page.pdf";
        ASSERT_TRUE(ocr->ExportToFile(wxString::FromUTF8(pdf), 0));
        std::string log;
        EXPECT_EQ(PdfTestTools::Run({"qpdf", "--check", pdf}, &log), 0) << log;
        // The paper keeps its colour (a corner, away from the text).
        const cv::Vec3b corner = ExportedColour(pdf, 0.03, 0.03, folder);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(corner[k], c.paper[k], 8) << "channel " << k << ": " << corner;
        // The text is there, and nothing draws it over the picture.
        ASSERT_EQ(PdfTestTools::Run({"pdftotext", "-layout", pdf, "-"}, &log), 0);
        for (const std::string& line : KnownLines())
            EXPECT_NE(log.find(line), std::string::npos) << line << " not in\n" << log;
        ASSERT_EQ(PdfTestTools::Run({"pdfimages", "-list", pdf}, &log), 0);
        // pdfimages -list prints two heading lines and then one line per picture, so three line
        // breaks mean a single picture.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << "one picture on the page:\n" << log;
        // A picture stored in colour is the page as shown; the cleaned black and white page would
        // not be listed as rgb.
        EXPECT_NE(log.find("rgb"), std::string::npos) << log;
    }
}

// Exports once without and once with a document name, and checks how that name is written into the
// page's title.
TEST_F(OcrPanelTest, AnHocrExportNamesTheDocumentsPage)
{
    ShowPage(RenderTextPage(KnownLines(), false));
    ASSERT_TRUE(ClickOcr());
    const std::string folder = MakeFolder("named");
    // Without a document, Tesseract's own name stays.
    ocr->SetDocumentPage(wxEmptyString, 0);
    ASSERT_TRUE(ocr->ExportToFile(wxString::FromUTF8(folder + "/unnamed.hocr"), 3));
    EXPECT_NE(PdfTestTools::ReadBytes(folder + "/unnamed.hocr").find("preprocess.bmp"), std::string::npos);

    const std::string hocr = folder + "/page.hocr";
    // The name contains an ampersand, double quotes and an apostrophe. It is written inside double
    // quotes within a single-quoted attribute, so each of them has to appear as an entity.
    ocr->SetDocumentPage(wxString::FromUTF8("/home/user/Letters & \"Bills\"/O'Neil.pdf"), 2);
    ASSERT_TRUE(ocr->ExportToFile(wxString::FromUTF8(hocr), 3));
    const std::string text = PdfTestTools::ReadBytes(hocr);
    EXPECT_EQ(text.find("preprocess.bmp"), std::string::npos) << text;
    std::smatch title;
    // The capture ends at the first apostrophe. Had the one in the file name been written raw, the
    // title would be cut there and the checks below would fail.
    ASSERT_TRUE(std::regex_search(text, title, std::regex("class='ocr_page'[^>]*title='([^']*)'"))) << text;
    EXPECT_NE(title[1].str().find("image \"/home/user/Letters &amp; &quot;Bills&quot;/O&#39;Neil.pdf\""),
              std::string::npos)
        << title[1];
    EXPECT_NE(title[1].str().find("; ppageno 2"), std::string::npos) << title[1];
    // Replacing the image name must leave the other properties of the title in place.
    EXPECT_NE(title[1].str().find("bbox 0 0 "), std::string::npos) << title[1];
    // Still read as before.
    std::vector<COcrLine*> lines = COcrWnd::ReadHocrFile(wxString::FromUTF8(hocr));
    EXPECT_EQ(Texts(lines), KnownLines());
    for (COcrLine* line : lines)
        delete line;
}

// An extension that fits the chosen kind is kept as typed; any other is treated as part of the
// name.
TEST_F(OcrPanelTest, ATypedExtensionOfTheChosenKindIsKept)
{
    ShowPage(RenderTextPage(KnownLines(), false));
    ASSERT_TRUE(ClickOcr());
    const std::string folder = MakeFolder("typed");
    struct Case
    {
        const char* typed;
        int filter;
        const char* written;
        const char* kind;  // a line the content starts with, or holds
    };
    // Matching ignores case, yet the typed spelling stays: "ocr.BOX" is written as such, beside
    // "ocr.box". The last row is the opposite case, where ".text" doesn't belong to the text kind
    // and ".txt" is added.
    const Case cases[] = {{"ocr.box", 2, "ocr.box", "L "},         {"ocr.BOX", 2, "ocr.BOX", "L "},
                          {"ocr.boxfile", 2, "ocr.boxfile", "L "}, {"page.html", 3, "page.html", "ocr_page"},
                          {"page.htm", 3, "page.htm", "ocr_page"}, {"notes.text", 1, "notes.text.txt", "first"}};
    std::vector<std::string> expected;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(ocr->ExportToFile(wxString::FromUTF8(folder + "/" + c.typed), c.filter));
        const std::string content = PdfTestTools::ReadBytes(folder + "/" + c.written);
        EXPECT_FALSE(content.empty());
        // "first" is a marker, not content to search for: a text export is compared line by line
        // with the known lines.
        if (std::string(c.kind) == "first")
            EXPECT_EQ(TextLines(content), KnownLines());
        else
            EXPECT_NE(content.find(c.kind), std::string::npos) << content.substr(0, 200);
        expected.push_back(c.written);
    }
    // Sorted to match the folder listing; capitals come before small letters, so "ocr.BOX"
    // precedes "ocr.box".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(folder), expected);
}

// When the export can't write, the old file must keep its content and nothing may be added beside
// it.
TEST_F(OcrPanelTest, ReadOnlyFolderLeavesTheTargetAsItWas)
{
    ShowPage(RenderTextPage(KnownLines(), false));
    ASSERT_TRUE(ClickOcr());
    const std::string folder = MakeFolder("readonly");
    PdfTestTools::WriteBytes(folder + "/out.txt", "old text");
    bool immutable = false;
    if (!MakeReadOnly(folder, immutable))
        GTEST_SKIP() << "the folder cannot be made read-only here";
    Lumivex::Test::DialogScript script;
    // Two dialogs in this order: the question about overwriting, answered yes, and then the
    // message about the failure.
    script.ExpectMessage().Return(wxID_YES);
    script.ExpectMessage().Return(wxID_OK);
    const bool exported = ocr->ExportToFile(wxString::FromUTF8(folder + "/out.txt"), 1);
    // Restored before the first assertion, so that a failing check can't leave behind a folder
    // that resists deletion.
    MakeWritable(folder, immutable);
    EXPECT_FALSE(exported);
    EXPECT_TRUE(script.Finished()) << script.Report();
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_NE(script.Seen()[1].Find("could not be exported"), wxNOT_FOUND) << script.Seen()[1];
    EXPECT_EQ(PdfTestTools::ReadBytes(folder + "/out.txt"), "old text");
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"out.txt"});
}

// Failures of a run: a message with the reason, the panel stays ready.
TEST_F(OcrPanelTest, NoLanguageDataIsToldAndNothingRuns)
{
    MakePanel(wxString::FromUTF8(MakeFolder("notessdata")));
    ShowPage(RenderTextPage(KnownLines(), false));
    // Removes what earlier tests may have left in the shared temp folder; otherwise the checks
    // below couldn't tell whether this run wrote the files.
    wxRemoveFile(GetTempFilePath("ocrfile.hocr", false));
    wxRemoveFile(GetTempFilePath("temp.bmp", false));
    ExpectToldAndReady([&] { return ocr->RunOcr(); }, {"No language data"});
    EXPECT_FALSE(wxFileExists(GetTempFilePath("ocrfile.hocr", false)));
    EXPECT_FALSE(wxFileExists(GetTempFilePath("temp.bmp", false)));
}

// The language is offered because only its file name is examined, and the bad content shows when
// Tesseract tries to load it. The message must name the language.
TEST_F(OcrPanelTest, UnknownLanguageIsTold)
{
    const std::string folder = MakeFolder("badlanguage");
    PdfTestTools::WriteBytes(folder + "/xyz.traineddata", "not language data");
    MakePanel(wxString::FromUTF8(folder));
    ShowPage(RenderTextPage(KnownLines(), false));
    ExpectToldAndReady([&] { return ocr->RunOcr(); }, {"not initialize tesseract", "xyz"});
    EXPECT_TRUE(ocr->GetLines().empty());
}

// Feeds result files straight to ShowRecognition, so neither a page nor a run of Tesseract is
// needed.
TEST_F(OcrPanelTest, MalformedResultIsTold)
{
    const wxString malformed = wxString::FromUTF8(std::string(OCR_TEST_DATA) + "/malformed.hocr");
    ExpectToldAndReady([&] { return ocr->ShowRecognition(malformed); }, {"malformed hOCR file"});
    EXPECT_EQ(Strings(ocr->GetLabelWnd()->GetModel()->ShownTexts()), std::vector<std::string>{"Ocr"});

    // A good result afterwards is shown.
    EXPECT_TRUE(ocr->ShowRecognition(wxString::FromUTF8(std::string(OCR_TEST_DATA) + "/gaps.hocr")));
    // The panel must recover without ClearOcr or any other step between the failure and the good
    // file.
    EXPECT_EQ(Texts(ocr->GetLines()), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(ocr->GetExportButton()->IsEnabled());
}

namespace
{
// The display of a viewer zoomed and scrolled, for the outline geometry.
class ZoomedDisplay : public IBitmapDisplay
{
public:
    // The scroll offsets and the ratio of 2.0 are the numbers behind the expected positions in
    // OutlinesFollowZoomAndScroll. Changing one of them means working out those positions again.
    int GetHPos() override { return 100; }
    int GetVPos() override { return 50; }
    int GetWidth() override { return 800; }
    int GetHeight() override { return 600; }
    // Differs from GetRatio on purpose of the check below: outlines placed with 1.0 instead of 2.0
    // would miss the probed points.
    float CalculRatio(const int&, const int&) override { return 1.0f; }
    Lumivex::FiltreEffet::CDraw* GetDrawTool() override { return nullptr; }
    float GetRatio() override { return 2.0f; }
    wxString GetFilename() override { return "page.png"; }
    void UpdateBitmap(CPicture*, const bool&) override {}
    CRgbaColor GetBackgroundColour() override { return CRgbaColor(); }
    CFiltreEffet* GetFiltreEffet() override { return nullptr; }
    int GetOrientation() override { return 0; }
    CPicture* GetBitmap(const bool&) override { return nullptr; }
    void SetTransitionBitmap(CPicture*, const bool&) override {}
    void EndTransition(CPicture*) override {}
    void UpdateCenterPicture() override {}
};

// The matrix counterpart of BlueNear, with tighter thresholds and a reach of one pixel, since this
// image comes directly from the drawing engine and not from a screen capture.
bool BlueAt(const cv::Mat& bgra, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int px = x + dx;
            const int py = y + dy;
            // Neighbours outside the image are skipped, so points at the border can be probed.
            if (px < 0 || py < 0 || px >= bgra.cols || py >= bgra.rows)
                continue;
            const cv::Vec4b p = bgra.at<cv::Vec4b>(py, px);
            if (p[0] > 200 && p[1] < 60 && p[2] < 60)
                return true;
        }
    return false;
}
}

// Calls the panel's drawing step directly with a made-up display, so the outline can be checked
// against exact numbers without a window.
TEST_F(OcrPanelTest, OutlinesFollowZoomAndScroll)
{
    const std::string folder = MakeFolder("geometry");
    // A bbox in hOCR gives left, top, right and bottom, so 10 20 310 60 is a box 300 wide and 40
    // high.
    PdfTestTools::WriteBytes(
        folder + "/one.hocr",
        "<html><body><div class='ocr_page'><div class='ocr_carea'><p class='ocr_par'>"
        "<span class='ocr_line' title='bbox 10 20 310 60'><span class='ocrx_word'>one</span></span>"
        "</p></div></div></body></html>");
    ASSERT_TRUE(ocr->ShowRecognition(wxString::FromUTF8(folder + "/one.hocr")));
    CPicture white;
    white.SetPicture(cv::Mat(600, 800, CV_8UC4, cv::Scalar(255, 255, 255, 255)));
    CFiltreEffet engine(CRgbaColor(), false, &white);
    ZoomedDisplay display;
    ocr->ApplyPreviewEffectSource(nullptr, &display, &engine, nullptr);
    cv::Mat drawn;
    engine.GetBitmap(drawn, false);
    ASSERT_EQ(drawn.cols, 800);
    // The box (10, 20, 300, 40) at ratio 2 scrolled by (100, 50): x -80,
    // y -10, 600 by 80, so its right edge at 520 and bottom edge at 70.
    EXPECT_TRUE(BlueAt(drawn, 519, 30));
    EXPECT_TRUE(BlueAt(drawn, 300, 69));
    // The first probe lies inside the box and shows that it is not filled; the next two lie just
    // beyond the right and bottom edges.
    EXPECT_FALSE(BlueAt(drawn, 300, 30));
    EXPECT_FALSE(BlueAt(drawn, 530, 30));
    EXPECT_FALSE(BlueAt(drawn, 300, 80));
    EXPECT_EQ(CountBlue(drawn.colRange(525, 800)), 0);
    EXPECT_EQ(CountBlue(drawn.rowRange(75, 600)), 0);

    // Unticked, nothing is drawn.
    wxCommandEvent untick(Lumivex::Scanner::wxEVENT_OCRSELECTLINE);
    untick.SetInt(0);
    untick.SetExtraLong(0);
    ocr->GetEventHandler()->ProcessEvent(untick);
    EXPECT_FALSE(ocr->GetLines()[0]->selected);
    // The first pass drew into the engine's picture, so it is set back to plain white; otherwise
    // the old outline would still be counted.
    engine.SetBitmap(&white);
    ocr->ApplyPreviewEffectSource(nullptr, &display, &engine, nullptr);
    engine.GetBitmap(drawn, false);
    EXPECT_EQ(CountBlue(drawn), 0);
}

// Tick states belong to one reading: loading even the same file again must start with all lines
// ticked, in the line data, the checkbox and the model's state string alike.
TEST_F(OcrPanelTest, ANewReadingTicksEveryLineAgain)
{
    const wxString gaps = wxString::FromUTF8(std::string(OCR_TEST_DATA) + "/gaps.hocr");
    ASSERT_TRUE(ocr->ShowRecognition(gaps));
    // Gives the tree time to lay out its new rows, since ClickCell aims at the positions stored in
    // them.
    RunFor(200);
    ASSERT_TRUE(ClickCell("2", CTreeControl::ELEMENT_CHECKBOX));
    EXPECT_EQ(events.back().id, 2);
    EXPECT_EQ(events.back().state, 0);
    RunFor(100);
    EXPECT_FALSE(ocr->GetLines()[2]->selected);

    ASSERT_TRUE(ocr->ShowRecognition(gaps));
    RunFor(200);
    for (const COcrLine* line : ocr->GetLines())
        EXPECT_TRUE(line->selected);
    auto* box = dynamic_cast<Lumivex::Window::CTreeElementCheckBox*>(
        Cell("2", CTreeControl::ELEMENT_CHECKBOX)->GetTreeElement());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->GetCheckState());
    EXPECT_EQ(ocr->GetLabelWnd()->GetModel()->GetCheckStates(), "Ocr:0:1;Ocr:1:1;Ocr:2:1;");
}

// Accented and Chinese characters in both the folder and the file name must reach the disk as the
// same UTF-8 bytes.
TEST_F(OcrPanelTest, Utf8PathsAndTheOdtKind)
{
    ShowPage(RenderTextPage(KnownLines(), false));
    ASSERT_TRUE(ClickOcr());
    // The literal is split because a hex escape takes in every hex digit that follows. Written in
    // one piece, the "e" of "es" would be read as part of \xA9.
    const std::string folder = MakeFolder("utf8") + "/Donn\xC3\xA9"
                                                    "es \xE6\x96\x87";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const wxString target = wxString::FromUTF8(folder + "/r\xC3\xA9sum\xC3\xA9.txt");
    ASSERT_TRUE(ocr->ExportToFile(target, 1));
    EXPECT_EQ(TextLines(PdfTestTools::ReadBytes(folder + "/r\xC3\xA9sum\xC3\xA9.txt")), KnownLines());

    // "odt" is no kind of Tesseract's: nothing is written, nothing told.
    wxString error;
    EXPECT_FALSE(ocr->RunTesseract(GetTempFilePath("preprocess.bmp", false), wxString::FromUTF8(folder + "/x.odt"),
                                   "eng", error));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"r\xC3\xA9sum\xC3\xA9.txt"});
}

// The viewer holds a pointer to the panel for its drawing, so the panel has to withdraw it when it
// is destroyed. Otherwise the next paint would call into a deleted object.
TEST_F(OcrPanelTest, GoingAwayTakesTheOutlinesOffTheViewer)
{
    ShowPage(RenderTextPage(KnownLines(), false));
    ASSERT_TRUE(ClickOcr());
    Lumivex::Control::CBitmapWndViewer* viewer = show->GetViewer();
    EXPECT_EQ(viewer->GetMouseUpdate(), static_cast<IMouseUpdate*>(ocr));
    EXPECT_EQ(viewer->GetToolId(), Lumivex::Scanner::kOcrToolId);
    ocr->Destroy();
    // Keeps the fixture from using the deleted window.
    ocr = nullptr;
    RunFor(100);
    EXPECT_EQ(viewer->GetMouseUpdate(), nullptr);
    // The viewer paints on without it, and the page shows no outline.
    Repaint();
    const wxImage screen = Canvas();
    // The whole canvas is counted, not just the places where boxes were, so an outline left
    // anywhere fails the test.
    int blue = 0;
    for (int y = 0; y < screen.GetHeight(); ++y)
        for (int x = 0; x < screen.GetWidth(); ++x)
            blue += IsBlue(screen, x, y) ? 1 : 0;
    EXPECT_EQ(blue, 0);
}

// Another page view carrying the same window ids, made before the tab's
// own (a search by id would find it first), shows a blank page: the tab
// reads, outlines and lets go of the view it was given, and leaves the
// other alone.
TEST_F(OcrPanelTest, TheTabWorksOnItsOwnPageViewNotOneWithTheSameIds)
{
    // The frame built by SetUp has to go first, so that the decoy can be created ahead of the view
    // under test.
    frame->Destroy();
    RunFor(50);
    // The panel was deleted with its frame. SetUp calls MakePanel again, which would call Destroy
    // on the old pointer if it were not null.
    ocr = nullptr;
    // Local to the test, so the decoy frame that refers to it is destroyed and the event loop run
    // before the test returns.
    ViewerTest::RecordingOwner decoyOwner;
    wxFrame* decoyFrame = MakeFrame(600, 400, "decoy view");
    auto* decoy = new CShowElement(decoyFrame, Lumivex::Scanner::kShowElementId, Lumivex::Scanner::kCanvasId, 58,
                                   &decoyOwner, Lumivex::Viewer::CMainThemeInit::GetInstance(), false);
    decoy->SetSize(0, 0, 600, 400);
    auto* blank = new CPicture();
    blank->SetPicture(cv::Mat(400, 600, CV_8UC4, cv::Scalar(255, 255, 255, 255)));
    blank->SetFilename("blank.png");
    ASSERT_TRUE(decoy->SetBitmap(blank, false));
    // Builds a fresh frame, page view and panel by hand; TearDown then disposes of this second
    // set.
    SetUp();
    // Confirms the premise: a search by id does find the decoy, so a panel that looked up its view
    // that way would fail the checks below.
    ASSERT_EQ(wxWindow::FindWindowById(Lumivex::Scanner::kShowElementId), decoy);

    ShowPage(RenderTextPage(KnownLines(), false));
    ASSERT_TRUE(ClickOcr());
    EXPECT_EQ(Texts(ocr->GetLines()), KnownLines());
    EXPECT_EQ(show->GetViewer()->GetMouseUpdate(), static_cast<IMouseUpdate*>(ocr));
    EXPECT_EQ(show->GetViewer()->GetToolId(), Lumivex::Scanner::kOcrToolId);
    EXPECT_EQ(decoy->GetViewer()->GetMouseUpdate(), nullptr);
    EXPECT_NE(decoy->GetViewer()->GetToolId(), Lumivex::Scanner::kOcrToolId);
    // Given another view, the tab takes its outlines off the first.
    ocr->SetPageView(decoy);
    EXPECT_EQ(show->GetViewer()->GetMouseUpdate(), nullptr);
    // Detaches the panel from the decoy before that view is destroyed, so it isn't left with a
    // pointer to a deleted window.
    ocr->SetPageView(nullptr);
    decoyFrame->Destroy();
    RunFor(50);
}

// A rename can't move a file from one file system to another, so an export built in the temp
// folder needs another way to reach this target. The result and the clean-up must be the same as
// usual.
TEST_F(OcrPanelTest, ExportToAnotherFileSystemLeavesNoPartBehind)
{
    struct stat temp
    {
    };
    struct stat memory
    {
    };
    const std::string tempFolder = ConvertToStdString(GetFolderOfFile(GetTempFilePath("x", false)));
    // Equal device numbers mean that both folders are on one file system, where the case can't be
    // tested.
    if (stat(tempFolder.c_str(), &temp) != 0 || stat("/dev/shm", &memory) != 0 || temp.st_dev == memory.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    ShowPage(RenderTextPage(KnownLines(), false));
    ASSERT_TRUE(ClickOcr());
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/dev/shm/lumivex-ocr.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    PdfTestTools::WriteBytes(folder + "/out.txt", "old text");
    Lumivex::Test::DialogScript script;
    script.ExpectMessage().Return(wxID_YES);
    EXPECT_TRUE(ocr->ExportToFile(wxString::FromUTF8(folder + "/out.txt"), 1));
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_EQ(TextLines(PdfTestTools::ReadBytes(folder + "/out.txt")), KnownLines());
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"out.txt"});
    struct stat written
    {
    };
    ASSERT_EQ(stat((folder + "/out.txt").c_str(), &written), 0);
    // The mask picks the read bits of group and others. Mode 0644 gives 0044, while 0600, the mode
    // mkstemp gives its files, would give 0.
    EXPECT_EQ(written.st_mode & 0044, 0044u) << "not readable as a new file is";
    for (const std::string& name : ListFolder(tempFolder))
        EXPECT_EQ(name.find("ocrwork"), std::string::npos) << name;
    // The file goes first because rmdir removes only an empty folder.
    std::remove((folder + "/out.txt").c_str());
    rmdir(folder.c_str());
}

// Walks through the order a host has to keep for a further page: show it, clear the panel, then
// read.
TEST_F(OcrPanelTest, ASecondPageIsReadAfterTheHostClearsThePanel)
{
    ShowPage(RenderTextPage(KnownLines(), false));
    ASSERT_TRUE(ClickOcr());
    EXPECT_FALSE(ocr->GetOcrButton()->IsEnabled());

    const std::vector<std::string> second = {"A second page", "with two lines"};
    const TextPage page = RenderTextPage(second, false);
    ShowPage(page);
    // Drops the first page's lines and turns the OCR button back on; without it the click below
    // would land on a disabled button.
    ocr->ClearOcr();
    ASSERT_TRUE(ClickOcr());
    ASSERT_EQ(Texts(ocr->GetLines()), second);
    // Ids count from 0 again for each reading, so an id is only meaningful together with the
    // current lines.
    EXPECT_EQ(ocr->GetLines()[0]->id, 0);
    Repaint();
    const wxImage screen = GlFrame();
    ASSERT_TRUE(screen.IsOk());
    for (const COcrLine* line : ocr->GetLines())
        EXPECT_TRUE(BlueNear(screen, TopEdge(page, *line).x, TopEdge(page, *line).y)) << line->text;
}
