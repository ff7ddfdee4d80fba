// Printing: the page range of a document, which page a printed page shows,
// how a picture is fitted inside the margins and centred on a memory page,
// and one real run through GTK's print path into a PDF checked by pdfinfo.
#include "viewer/BitmapPrintout.h"

#include "libUtility/Picture.h"
#include "tests/guiharness/GuiTest.h"
#include "tests/guiharness/GuiHarness.h"
#include "viewer/tests/ViewerTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <wx/cmndata.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/print.h>
#include <wx/utils.h>

#include <dlfcn.h>
#include <wx/dir.h>
#include <wx/gtk/print.h>

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>

// Feeds a three-page PDF or a block of pixels to a CBitmapPrintout, has it draw on a memory page
// and reads the colours back; the last test sends the document through GTK instead. Each PDF page
// has its own colour, so a wrong page shows in one pixel. The print data is shared by the whole
// suite: it is made before the first test, and a test that deletes it has to make it again. The
// GTK settings file must exist before GTK starts, so a namespace constant writes it.
LUMIVEX_GUI_TEST_ENVIRONMENT();

namespace
{
// GTK's file print backend alone: without a print server the CUPS
// backend never finishes listing printers and a print waits on it. GTK
// reads the list once, when it starts, from the settings file of the
// test's own fresh HOME (never a real user's).
const bool fileBackendOnly = [] {
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Writes nothing unless HOME carries the test folder's name. The result is then false, which
    // stops only the GTK test, as the others do not ask for it.
    if (home == nullptr || config == nullptr || std::strstr(home, "lumivex-test-home") == nullptr)
        return false;
    const std::string folder = std::string(config) + "/gtk-3.0";
    // mkdir makes one level at a time, so the parent comes first. A folder that is already there
    // makes the call fail without harm, and whether fopen succeeds decides the result.
    mkdir(config, 0700);
    mkdir(folder.c_str(), 0700);
    FILE* file = std::fopen((folder + "/settings.ini").c_str(), "w");
    if (file == nullptr)
        return false;
    std::fputs("[Settings]\ngtk-print-backends=file\n", file);
    std::fclose(file);
    return true;
}();
}

using Lumivex::Control::CBitmapPrintout;
using namespace LumivexTest;

namespace
{
// Parts from 0 to 1, as a PDF colour operator takes them. The tests multiply by 255 to compare
// with pixels, so 0.8 becomes 204.
struct Rgb
{
    double r, g, b;
};
const std::array<Rgb, 3> kPageColours = {{{1, 0, 0}, {0, 0.8, 0}, {0, 0, 1}}};

// One page per colour, each filled with it.
std::string MakeColouredPdf(const wxString& folder)
{
    const std::string path = (folder + "/pages.pdf").ToStdString();
    QPDF pdf;
    pdf.emptyPDF();
    for (const Rgb& c : kPageColours)
    {
        QPDFObjectHandle page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 300] /Resources << >> >>"));
        char content[128];
        // In the page's content rg sets the fill colour, re outlines the full 200 x 300 of the
        // MediaBox and f fills it.
        std::snprintf(content, sizeof content, "%.2f %.2f %.2f rg 0 0 200 300 re f\n", c.r, c.g, c.b);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        pdf.addPage(page, false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
    return path;
}

// A4 portrait at 50 pixels per inch, screen and printer alike.
constexpr int kPpi = 50;
// 210 mm * 50 / 25.4 = 413 and 297 mm * 50 / 25.4 = 585, rounded. These must agree with the
// millimetres given in AttachPage.
const wxSize kPage(413, 585);

// Sets by hand what the print framework sets before it asks for a page. Equal screen and printer
// resolutions leave no scale between the two. The printout keeps a pointer to dc, so dc has to
// outlive the drawing.
void AttachPage(CBitmapPrintout& printout, wxMemoryDC& dc)
{
    printout.SetDC(&dc);
    printout.SetPPIScreen(kPpi, kPpi);
    printout.SetPPIPrinter(kPpi, kPpi);
    printout.SetPageSizePixels(kPage.x, kPage.y);
    printout.SetPaperRectPixels(wxRect(0, 0, kPage.x, kPage.y));
    printout.SetPageSizeMM(210, 297);
}

// Prints one page onto a white memory page; the page as an image.
wxImage PrintOnMemoryPage(CBitmapPrintout& printout, int page, bool& printed)
{
    wxBitmap bitmap(kPage.x, kPage.y, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    AttachPage(printout, dc);
    printed = printout.OnPrintPage(page);
    // The bitmap is released from the context before it is converted, so that the drawing is
    // complete in it. The context ends with this function but the printout does not, so its
    // pointer is cleared too.
    dc.SelectObject(wxNullBitmap);
    printout.SetDC(nullptr);
    return bitmap.ConvertToImage();
}

bool IsWhite(const wxImage& image, int x, int y)
{
    return Near(PixelAt(image, x, y), *wxWHITE, 10);
}

// Collects the command's standard output and returns the status from pclose, which is 0 when the
// command ended with code 0. It returns -1 if the pipe could not be opened.
int RunCommand(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    return pclose(pipe);
}

class PrintoutTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ViewerTest::SetUpProcess();
        InitPrintData();
    }
};
}

TEST_F(PrintoutTest, PrintDataHasFifteenMillimetreMargins)
{
    ASSERT_NE(GetPrintData(), nullptr);
    ASSERT_NE(GetPageSetupData(), nullptr);
    EXPECT_EQ(GetPageSetupData()->GetMarginTopLeft(), wxPoint(15, 15));
    EXPECT_EQ(GetPageSetupData()->GetMarginBottomRight(), wxPoint(15, 15));
    // Deleting must leave both pointers null. The data is made again right after, because the GTK
    // test copies from GetPrintData.
    DeletePrintData();
    EXPECT_EQ(GetPrintData(), nullptr);
    EXPECT_EQ(GetPageSetupData(), nullptr);
    InitPrintData();
    EXPECT_NE(GetPageSetupData(), nullptr);
}

TEST_F(PrintoutTest, PageRangesByMode)
{
    const wxString folder = ViewerTest::MakeTempFolder("range");
    const std::string pdf = MakeColouredPdf(folder);

    struct Case
    {
        const char* name;
        int mode;
        int expectedLast;
    };
    // The mode is 0 with nothing set, 1 after SetSource and 2 after SetPixels. The last page is
    // then 0, the three pages of the document, or 1 for a single picture.
    const Case cases[] = {{"nothing", 0, 0}, {"document", 1, 3}, {"pixels", 2, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBitmapPrintout printout("My picture");
        if (c.mode == 1)
        {
            auto* source = new CPicture();
            source->SetFilename(wxString::FromUTF8(pdf.c_str()));
            printout.SetSource(source);
        }
        else if (c.mode == 2)
            printout.SetPixels(cv::Mat(20, 30, CV_8UC4, cv::Scalar(0, 0, 255, 255)));
        EXPECT_EQ(printout.GetMode(), c.mode);
        // No expected value is -7, so an output that GetPageInfo leaves untouched fails the
        // checks.
        int minPage = -7, maxPage = -7, from = -7, to = -7;
        printout.GetPageInfo(&minPage, &maxPage, &from, &to);
        EXPECT_EQ(maxPage, c.expectedLast);
        EXPECT_EQ(to, c.expectedLast);
        EXPECT_EQ(minPage, c.expectedLast > 0 ? 1 : 0);
        EXPECT_EQ(from, c.expectedLast > 0 ? 1 : 0);
        // Pages 0 and 4 lie just outside the longest range, so both ends are tested.
        for (int page = 0; page <= 4; ++page)
            EXPECT_EQ(printout.HasPage(page), page >= 1 && page <= c.expectedLast) << "page " << page;
        // Starts as the opposite of what the empty printout must answer, so the false has to come
        // from the call.
        bool printed = true;
        PrintOnMemoryPage(printout, 1, printed);
        EXPECT_EQ(printed, c.expectedLast > 0);
    }
}

TEST_F(PrintoutTest, SecondPagePrintsSecondPageOfTheDocument)
{
    const wxString folder = ViewerTest::MakeTempFolder("second");
    const std::string pdf = MakeColouredPdf(folder);
    CBitmapPrintout printout("My picture");
    auto* source = new CPicture();
    source->SetFilename(wxString::FromUTF8(pdf.c_str()));
    printout.SetSource(source);

    for (int page = 1; page <= 3; ++page)
    {
        bool printed = false;
        const wxImage image = PrintOnMemoryPage(printout, page, printed);
        ASSERT_TRUE(printed) << "page " << page;
        // Printed pages count from 1 and the colours from 0.
        const Rgb& c = kPageColours[static_cast<size_t>(page - 1)];
        const wxColour expected(static_cast<unsigned char>(c.r * 255), static_cast<unsigned char>(c.g * 255),
                                static_cast<unsigned char>(c.b * 255));
        // The centre lies inside the picture whatever the margins are. The tolerance of 40 leaves
        // room for rendering, yet is far less than the distance between two of the page colours.
        EXPECT_TRUE(Near(PixelAt(image, kPage.x / 2, kPage.y / 2), expected, 40))
            << "page " << page << " centre " << PixelAt(image, kPage.x / 2, kPage.y / 2).GetAsString().ToStdString();
    }
}

TEST_F(PrintoutTest, LandscapePictureFillsWidthInsideMarginsAndIsCentred)
{
    CBitmapPrintout printout;
    printout.SetPixels(cv::Mat(200, 400, CV_8UC4, cv::Scalar(255, 0, 0, 255)));  // blue, BGRA
    bool printed = false;
    const wxImage page = PrintOnMemoryPage(printout, 1, printed);
    ASSERT_TRUE(printed);
    SaveCapture(page, "printout_landscape");

    const int margin = static_cast<int>(15.0 * kPpi / 25.4 + 0.5);  // 30 px
    // The points tested across this row lie 3 pixels to either side of each margin, at x = 27, 33,
    // 380 and 386, so a rounding error of a pixel does no harm.
    const int midY = kPage.y / 2;
    // Across: blue from one margin to the other, white outside.
    EXPECT_TRUE(IsWhite(page, margin - 3, midY));
    EXPECT_FALSE(IsWhite(page, margin + 3, midY));
    EXPECT_FALSE(IsWhite(page, kPage.x - margin - 3, midY));
    EXPECT_TRUE(IsWhite(page, kPage.x - margin + 3, midY));
    // Down: the picture's half height above and below the middle.
    int top = -1, bottom = -1;
    // Walks down the middle column and keeps the first and the last row that is not white, which
    // are the edges of the picture.
    for (int y = 0; y < kPage.y; ++y)
    {
        if (!IsWhite(page, kPage.x / 2, y))
        {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    ASSERT_GE(top, 0);
    const int drawnHeight = bottom - top + 1;
    // The picture is twice as wide as it is high, so filling the width of 413 - 60 = 353 gives a
    // height of 176.
    const int expectedHeight = (kPage.x - 2 * margin) / 2;
    EXPECT_NEAR(drawnHeight, expectedHeight, 4);
    // Centred means as many white rows above as below: top on one side, 585 - 1 - bottom on the
    // other.
    EXPECT_NEAR(top, kPage.y - 1 - bottom, 3);
}

TEST_F(PrintoutTest, EmptyPictureIsNotPrinted)
{
    CBitmapPrintout printout;
    printout.SetPixels(cv::Mat());
    bool printed = true;
    // An empty picture must be refused without a mark on the page, so the centre is still white.
    const wxImage page = PrintOnMemoryPage(printout, 1, printed);
    EXPECT_FALSE(printed);
    EXPECT_TRUE(IsWhite(page, kPage.x / 2, kPage.y / 2));
}

TEST_F(PrintoutTest, NoDeviceContextIsNotPrinted)
{
    CBitmapPrintout printout;
    printout.SetPixels(cv::Mat(20, 20, CV_8UC4, cv::Scalar(0, 0, 0, 255)));
    // SetDC has not been called, so OnPrintPage has to notice the missing context itself and
    // answer false.
    EXPECT_FALSE(printout.OnPrintPage(1));
}

TEST_F(PrintoutTest, GtkPrintToFileWritesEveryPage)
{
    ASSERT_TRUE(fileBackendOnly) << "run through cmake/run-test.sh";
    const wxString folder = ViewerTest::MakeTempFolder("gtkprint");
    const std::string pdf = MakeColouredPdf(folder);
    const wxString output = folder + "/printed.pdf";

    wxPrintData data(*GetPrintData());
    data.SetPrinterName("Print to File");
    // Creates the native settings from the wx ones. The two keys below are written straight into
    // that native object, so the conversion has to come first.
    data.ConvertToNative();
    // GTK takes the output file from its own settings only.
    auto* native = static_cast<wxGtkPrintNativeData*>(data.GetNativeData());
    using SetKey = void (*)(void*, const char*, const char*);
    // Looks the function up among the libraries already loaded, so no GTK header is needed here.
    // The result is null if none of them has it.
    auto setKey = reinterpret_cast<SetKey>(dlsym(RTLD_DEFAULT, "gtk_print_settings_set"));
    ASSERT_NE(setKey, nullptr);
    const std::string uri = "file://" + output.ToStdString();
    setKey(native->GetPrintConfig(), "output-uri", uri.c_str());
    setKey(native->GetPrintConfig(), "output-file-format", "pdf");
    // Built only now, so that it takes over the data with the output file already set.
    wxPrintDialogData dialogData(data);
    dialogData.SetAllPages(true);
    wxPrinter printer(&dialogData);

    // GTK prints to a file only from its dialog (its finder passes over
    // virtual printers): a user presses Return in it.
    const char* const answer[] = {"xdotool",     "search", "--sync", "--name", "^Print$", "sleep", "0.5",
                                  "windowfocus", "--sync", "%1",     "key",    "Return",  nullptr};
    // Started before Print and without waiting, because Print blocks in its dialog until someone
    // answers. The tool waits for a window named Print, pauses half a second, gives it the focus
    // and presses Return. A positive result is the process id.
    ASSERT_GT(wxExecute(answer, wxEXEC_ASYNC), 0);

    auto* printout = new CBitmapPrintout("My picture");
    auto* source = new CPicture();
    source->SetFilename(wxString::FromUTF8(pdf.c_str()));
    printout->SetSource(source);
    // The last argument asks for the dialog. The printer does not take over the printout, so it is
    // deleted here.
    const bool ok = printer.Print(nullptr, printout, true);
    delete printout;
    ASSERT_TRUE(ok) << "last error " << static_cast<int>(wxPrinter::GetLastError());
    // The file can appear after Print has returned, so this waits up to five seconds for it to
    // have content. The result is not kept, as the next line checks for the file.
    RunUntil([&] { return wxFileExists(output) && wxFileName::GetSize(output) > 0; }, 5000);
    ASSERT_TRUE(wxFileExists(output));

    std::string info;
    ASSERT_EQ(RunCommand("pdfinfo '" + output.ToStdString() + "'", info), 0) << info;
    const size_t pagesAt = info.find("Pages:");
    ASSERT_NE(pagesAt, std::string::npos) << info;
    // "Pages:" is 6 characters long, and atoi skips the spaces in front of the number.
    EXPECT_EQ(std::atoi(info.c_str() + pagesAt + 6), 3) << info;
    // Page 2 of the print shows page 2 of the document (green).
    std::string ppm;
    const wxString prefix = folder + "/page";
    // Renders page 2 alone, at a low resolution that is enough for one colour. The tool adds the
    // page number to the prefix, so the file is found by pattern and there must be exactly one.
    ASSERT_EQ(
        RunCommand("pdftoppm -f 2 -l 2 -r 20 -png '" + output.ToStdString() + "' '" + prefix.ToStdString() + "'", ppm),
        0);
    wxArrayString pages;
    wxDir::GetAllFiles(folder, &pages, "page*.png");
    ASSERT_EQ(pages.size(), 1u);
    wxImage second(pages[0]);
    ASSERT_TRUE(second.IsOk());
    const wxColour centre = PixelAt(second, second.GetWidth() / 2, second.GetHeight() / 2);
    // The green of the second page, 0.8 * 255 = 204.
    EXPECT_TRUE(Near(centre, wxColour(0, 204, 0), 40)) << centre.GetAsString().ToStdString();
}
