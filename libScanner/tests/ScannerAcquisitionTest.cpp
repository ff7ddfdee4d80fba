// Scanning a page into "scanner.pdf" as the user meets it: the device
// choice, the settings dialog, the progress dialog, the messages, and the
// written PDF checked against scanimage on the same configuration.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "libScanner/ScanOptionsDialog.h"
#include "tests/guiharness/GuiTest.h"
#include "libScanner/ScannerAcquisition.h"
#include "libUtility/FileUtility.h"
#include "platform/sane/SaneSession.h"
#include "platform/sane/tests/SaneTestSupport.h"
#include "resources/ResourceLibrary.h"
#include "tests/guiharness/GuiHarness.h"

// Runs page acquisition from the first dialog to the written PDF and checks what the user sees,
// what the device is asked and what lands on disk. A DialogScript must hold its answers before
// AcquireScanToPdf is called, because that call runs the dialogs itself and returns when they are
// over. The device is either SANE's test backend, set up through a SaneConfig that has to stay in
// scope during the scan, or a FakeSession with hand-made frames and statuses. The tests share
// fixed names in the temp folder, such as scanner.pdf and scanner.part.pdf, so two of them cannot
// run at once on the same folder.
LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace Lumivex::Platform::Sane;
using namespace SaneTest;
using Lumivex::Test::DialogScript;

namespace
{
// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string rather than an error, so a caller comparing two reads has to know that one of them is not
// empty.
std::string ReadBytes(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Expected wording is looked up by key, so the checks follow the resource database instead of a
// fixed text. It needs the database that SetUpTestSuite opens.
wxString Text(const char* key)
{
    return CResourceLibrary::GetTranslation(key);
}

// The page picture inside a PDF, as pdfimages gives it back.
Picture8 PdfPicture(const wxString& pdf)
{
    const std::string folder = MakeTempFolder("pdfimages");
    Picture8 picture;
    // If the tool fails or the PNG does not load, the default picture is returned and the caller's
    // comparison has to catch it.
    if (Run({"pdfimages", "-png", pdf.utf8_string(), folder + "/page"}) == 0)
    {
        wxImage image;
        // pdfimages numbers its output from 000, so this is the first picture in the PDF; further
        // ones would be ignored here, which is why the tests check the page count separately.
        if (image.LoadFile(folder + "/page-000.png", wxBITMAP_TYPE_PNG))
        {
            picture.width = image.GetWidth();
            picture.height = image.GetHeight();
            // wxImage holds three bytes per pixel even for a grey PNG, so a grey page also comes
            // back as RGB and its reference must be widened before comparing.
            picture.channels = 3;
            // The cast comes first so that the whole product is computed as size_t and not as int.
            picture.pixels.assign(image.GetData(), image.GetData() + std::size_t(picture.width) * picture.height * 3);
        }
    }
    SaneTest::Run({"rm", "-rf", folder});
    return picture;
}

int PdfPages(const wxString& pdf)
{
    const std::string folder = MakeTempFolder("pdfinfo");
    // Stays -1 when pdfinfo fails or prints no "Pages:" line, a value that no expected page count
    // can match.
    int pages = -1;
    if (Run({"pdfinfo", pdf.utf8_string()}, folder + "/info.txt") == 0)
    {
        std::ifstream in(folder + "/info.txt");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("Pages:", 0) == 0)
                pages = std::stoi(line.substr(6));
    }
    SaneTest::Run({"rm", "-rf", folder});
    return pages;
}

bool QpdfCheckPasses(const wxString& pdf)
{
    // qpdf exits with a nonzero status for warnings as well as for errors, so a PDF it merely
    // warns about does not pass either.
    return Run({"qpdf", "--check", pdf.utf8_string()}, "/dev/null") == 0;
}

// The dialog is created inside the acquisition, so it is found by walking the open top-level
// windows. It exists only while a transfer runs: call this from a read hook and expect nullptr
// otherwise.
wxGenericProgressDialog* ProgressDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* progress = dynamic_cast<wxGenericProgressDialog*>(window))
            return progress;
    return nullptr;
}

// Samples darker than the background: text, frames, a bar.
int DarkPixels(const wxImage& image)
{
    // A pixel counts when its three channels add up to less than 300, an average below 100: (99,
    // 100, 100) is dark, (100, 100, 100) is not.
    int dark = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 100)
                ++dark;
    return dark;
}

wxString ChoiceText(wxDialog* dialog, const char* id)
{
    auto* choice = XRCCTRL(*dialog, id, wxChoice);
    return choice ? choice->GetStringSelection() : wxString("<none>");
}

// -1 stands for a missing control and, being wxNOT_FOUND, also for a text that is not among the
// choices.
int ChoiceIndex(wxDialog* dialog, const char* id, const wxString& text)
{
    auto* choice = XRCCTRL(*dialog, id, wxChoice);
    return choice ? choice->FindString(text) : -1;
}

// Shared ground for the tests: resources are loaded once per suite, and the parameterized classes
// derived from it are suites of their own that load them again. Each test starts with a fresh
// scanner.pdf path and ends with a check that no partial PDF is left.
class Scanner : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
        ASSERT_TRUE(Lumivex::Test::LoadXrcFolder(GetResourcesFolder() + "/1/msw"));
    }
    static void TearDownTestSuite() { CResourceLibrary::CloseResourceDatabase(); }

    // Several tests expect no scanner.pdf after a failed or cancelled scan, so one left by an
    // earlier test would break them.
    void SetUp() override { GetTempFilePath("scanner.pdf", true); }
    // Runs after every test, failing scans included. wxFileExists is false for a folder, so a
    // folder of that name does not show up here and has to be removed by the test that made it.
    void TearDown() override { EXPECT_FALSE(wxFileExists(GetTempFilePath("scanner.part.pdf", false))); }

    static wxString ScannerPdf() { return GetTempFilePath("scanner.pdf", false); }

    // A scan whose settings dialog is confirmed as it comes; any further
    // dialog is expected by `more`.
    static wxString ScanAsItComes(IScanSession* session = nullptr,
                                  const std::function<void(DialogScript&)>& more = nullptr,
                                  std::vector<wxString>* seen = nullptr)
    {
        // The settings dialog is queued before anything `more` adds, so the script's order is the
        // order in which the user would meet the dialogs. Finished() then catches an expected
        // dialog that never came.
        DialogScript script;
        script.Expect("ScanOptions").Click("ID_OK");
        if (more)
            more(script);
        const wxString result = session ? AcquireScanToPdf(nullptr, *session) : AcquireScanToPdf(nullptr);
        EXPECT_TRUE(script.Finished()) << script.Report();
        // Copied out because the script is gone once this returns. Entry 0 is the settings dialog,
        // and a message after the scan is entry 1.
        if (seen)
            *seen = script.Seen();
        return result;
    }

    // An earlier scan's "scanner.pdf", to be left alone by a failing one.
    static std::string EarlierScan()
    {
        // This configuration ends with the function. Callers run it before building their own
        // SaneConfig, so the two do not overlap.
        SaneConfig config(TestConf("test-picture \"Grid\"\n"));
        EXPECT_EQ(ScanAsItComes(), ScannerPdf());
        const std::string bytes = ReadBytes(ScannerPdf());
        // Without a size check, a missing PDF would read as empty both before and after the
        // failing scan, and the "left alone" comparison would pass for nothing.
        EXPECT_GT(bytes.size(), 100u);
        return bytes;
    }
};

// One configuration to compare with scanimage. The name becomes part of the test's name, so it
// must be unique and made of letters, digits and underscores.
struct ReferenceCase
{
    const char* name;
    const char* settings;
};

class AgainstScanimage : public Scanner, public ::testing::WithParamInterface<ReferenceCase>
{
};

TEST_P(AgainstScanimage, ThePdfHoldsThePageScanimageReads)
{
    SaneConfig config(TestConf(GetParam().settings));
    const wxString pdf = ScanAsItComes();
    ASSERT_EQ(pdf, ScannerPdf());
    // Read while `config` is still in scope, so scanimage works from the same configuration as the
    // scan above.
    const Picture8 reference = ScanimageReference();
    // Stops here when there is no reference, since comparing against an empty picture would say
    // nothing about the PDF.
    ASSERT_GT(reference.width, 0) << "scanimage gave no picture";
    // Difference gives an empty text for equal pictures. The reference is widened to RGB because
    // PdfPicture returns three channels even for the grey cases.
    EXPECT_EQ(Difference(AsRgb(reference), PdfPicture(pdf)), "");
    EXPECT_EQ(PdfPages(pdf), 1);
    EXPECT_TRUE(QpdfCheckPasses(pdf));
}

// The cases cover the ways samples can arrive: one, eight or sixteen bits, colour in one frame or
// in three passes in either order, a hand scanner, and lines with pixels lost at the end. The
// 16-bit cases are compared at 8 bits per channel, which is what wxImage holds.
INSTANTIATE_TEST_SUITE_P(
    Settings, AgainstScanimage,
    ::testing::Values(
        ReferenceCase{"gray8", "mode Gray\ndepth 8\ntest-picture \"Color pattern\"\n"},
        ReferenceCase{"gray1", "mode Gray\ndepth 1\ntest-picture \"Color pattern\"\n"},
        ReferenceCase{"color8", "mode Color\ndepth 8\ntest-picture \"Color pattern\"\n"},
        ReferenceCase{"color16", "mode Color\ndepth 16\ntest-picture \"Color pattern\"\n"},
        ReferenceCase{"three_pass_rgb",
                      "mode Color\nthree-pass true\nthree-pass-order RGB\ntest-picture \"Color pattern\"\n"},
        ReferenceCase{"three_pass_bgr",
                      "mode Color\nthree-pass true\nthree-pass-order BGR\ntest-picture \"Color pattern\"\n"},
        ReferenceCase{"hand_scanner", "mode Color\nhand-scanner true\ntest-picture \"Color pattern\"\n"},
        ReferenceCase{"ppl_loss", "mode Color\nppl-loss 7\ntest-picture \"Color pattern\"\n"},
        ReferenceCase{"gray16_ppl_loss", "mode Gray\ndepth 16\nppl-loss 5\ntest-picture \"Color pattern\"\n"},
        ReferenceCase{"grid_gray", "mode Gray\ntest-picture \"Grid\"\n"},
        ReferenceCase{"grid_color16", "mode Color\ndepth 16\ntest-picture \"Grid\"\n"}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

TEST_F(Scanner, A300DpiScanSaysSoInItsPicture)
{
    SaneConfig config(TestConf("mode Color\nresolution 300\nbr_x 20.0\nbr_y 30.0\ntest-picture \"Color pattern\"\n"));
    const wxString pdf = ScanAsItComes();
    ASSERT_EQ(pdf, ScannerPdf());
    // The TIFF working picture the PDF was made from.
    wxImage tiff;
    // The TIFF is still in the temp folder after the scan, which lets the resolution be read from
    // the picture itself.
    ASSERT_TRUE(tiff.LoadFile(GetTempFilePath("scanner.tif", false), wxBITMAP_TYPE_TIFF));
    EXPECT_EQ(tiff.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX), 300);
    EXPECT_EQ(tiff.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONY), 300);
    EXPECT_EQ(tiff.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONUNIT), wxIMAGE_RESOLUTION_INCHES);
    // 20 mm at 300 dpi is 20 / 25.4 * 300 = 236.2 pixels, and 30 mm is 354.3 lines; both lose
    // their fraction.
    EXPECT_EQ(tiff.GetWidth(), 236);
    EXPECT_EQ(tiff.GetHeight(), 354);
    EXPECT_EQ(PdfPages(pdf), 1);
    EXPECT_TRUE(QpdfCheckPasses(pdf));
}

TEST_F(Scanner, PagePictureKeepsTheResolutionOr72Dpi)
{
    ScanPage page;
    page.width = 3;
    page.height = 2;
    page.channels = 1;
    // One byte per pixel, row by row: pixel (2, 1) is at 1 * 3 + 2 = 5, the value 250, and (1, 0)
    // is at 1, the value 10. The grey value must turn up in each colour channel.
    page.pixels = {0, 10, 20, 30, 40, 250};
    page.resolution = 600;
    wxImage image = SaneFrameToImage(page);
    ASSERT_TRUE(image.IsOk());
    EXPECT_FALSE(image.HasAlpha());
    EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONUNIT), wxIMAGE_RESOLUTION_INCHES);
    EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX), 600);
    EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONY), 600);
    EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_RESOLUTION), 600);
    EXPECT_EQ(image.GetRed(2, 1), 250);
    EXPECT_EQ(image.GetGreen(2, 1), 250);
    EXPECT_EQ(image.GetBlue(1, 0), 10);

    // A resolution of 0 means the device gave none, and the image then falls back to 72 dpi.
    page.resolution = 0;
    page.channels = 3;
    page.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    image = SaneFrameToImage(page);
    EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_RESOLUTION), 72);
    EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX), 72);
    // With three bytes per pixel, (1, 1) starts at (1 * 3 + 1) * 3 = 12, so red is 13 and blue,
    // two bytes on, is 15.
    EXPECT_EQ(image.GetRed(1, 1), 13);
    EXPECT_EQ(image.GetBlue(1, 1), 15);

    // 3 x 2 RGB needs 18 bytes. With 10 the conversion must return an invalid image rather than
    // read past the end of the buffer.
    page.pixels.resize(10);  // shorter than its size says
    EXPECT_FALSE(SaneFrameToImage(page).IsOk());
}

TEST_F(Scanner, WithoutADeviceOneErrorBoxAndNothingWritten)
{
    SaneConfig config(TestConf(), "");
    DialogScript script;
    script.ExpectMessage().Return(wxID_OK);
    EXPECT_EQ(AcquireScanToPdf(nullptr), "");
    EXPECT_TRUE(script.Finished()) << script.Report();
    ASSERT_EQ(script.Seen().size(), 1u);
    // Contains() is true for an empty text, so a missing translation would make the next check
    // pass for any message.
    EXPECT_FALSE(Text("LBLNOSCANNERDETECTED").empty());
    EXPECT_TRUE(script.Seen()[0].Contains(Text("LBLNOSCANNERDETECTED")));
    EXPECT_TRUE(script.Seen()[0].Contains(Text("informationserror") + ": "));
    EXPECT_FALSE(wxFileExists(ScannerPdf()));
}

TEST_F(Scanner, OfTwoDevicesTheChosenOneScans)
{
    SaneConfig config(TestConf("number_of_devices 2\n"));
    DialogScript script;
    // Index 1 is the second device of the list, the one whose label later has to show "(test:1)".
    script.Expect(Text("LBLSCANNERCHOICETITLE")).ChooseIndex(1);
    wxString label;
    script.Expect("ScanOptions")
        .Do([&](wxDialog* dialog) { label = XRCCTRL(*dialog, "ID_STDEVICE", wxStaticText)->GetLabel(); })
        .Click("ID_OK");
    EXPECT_EQ(AcquireScanToPdf(nullptr), ScannerPdf());
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_TRUE(label.Contains("(test:1)")) << label;
}

// Three ways out: cancel at the device choice, cancel in the settings, and the settings window's
// close box. Each block has its own script, and the counts of dialogs seen show that no message
// follows a cancel.
TEST_F(Scanner, CancelInTheChoiceOrTheSettingsEndsSilently)
{
    SaneConfig config(TestConf("number_of_devices 2\n"));
    {
        DialogScript script;
        script.Expect(Text("LBLSCANNERCHOICETITLE")).Return(wxID_CANCEL);
        EXPECT_EQ(AcquireScanToPdf(nullptr), "");
        EXPECT_TRUE(script.Finished()) << script.Report();
        EXPECT_EQ(script.Seen().size(), 1u);
    }
    {
        DialogScript script;
        script.Expect(Text("LBLSCANNERCHOICETITLE")).ChooseIndex(0);
        script.Expect("ScanOptions").Click("ID_CANCEL");
        EXPECT_EQ(AcquireScanToPdf(nullptr), "");
        EXPECT_TRUE(script.Finished()) << script.Report();
        EXPECT_EQ(script.Seen().size(), 2u);
    }
    {
        DialogScript script;
        script.Expect(Text("LBLSCANNERCHOICETITLE")).ChooseIndex(0);
        script.Expect("ScanOptions").CloseBox();
        EXPECT_EQ(AcquireScanToPdf(nullptr), "");
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    EXPECT_FALSE(wxFileExists(ScannerPdf()));
}

TEST_F(Scanner, TheSettingsDialogShowsTheCurrentValuesAndItsChoicesAreScanned)
{
    SaneConfig config(TestConf("mode Gray\nresolution 50\ntest-picture \"Color pattern\"\n"));
    wxString mode, resolution, source;
    DialogScript script;
    script.Expect("ScanOptions")
        .Do([&](wxDialog* dialog) {
            mode = ChoiceText(dialog, "ID_CHMODE");
            resolution = ChoiceText(dialog, "ID_CHRESOLUTION");
            source = ChoiceText(dialog, "ID_CHSOURCE");
            // SetSelection sends no event, so the new values reach the device only if the dialog
            // reads its controls when OK is pressed.
            XRCCTRL(*dialog, "ID_CHMODE", wxChoice)->SetSelection(ChoiceIndex(dialog, "ID_CHMODE", "Color"));
            XRCCTRL(*dialog, "ID_CHRESOLUTION", wxChoice)->SetSelection(ChoiceIndex(dialog, "ID_CHRESOLUTION", "100"));
        })
        .Click("ID_OK");
    const wxString pdf = AcquireScanToPdf(nullptr);
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_EQ(mode, "Gray");
    EXPECT_EQ(resolution, "50");
    EXPECT_EQ(source, "Flatbed");
    ASSERT_EQ(pdf, ScannerPdf());

    // scanimage with the same choices made on its command line.
    const Picture8 reference = ScanimageReference({"--mode", "Color", "--resolution", "100"});
    EXPECT_EQ(reference.width, 314);  // 80 mm at 100 dpi
    EXPECT_EQ(Difference(reference, PdfPicture(pdf)), "");
}

TEST_F(Scanner, ResolutionsOfferedFromARangeOrAList)
{
    Setting range;
    range.range = true;
    range.min = 60;
    range.max = 700;
    range.step = 10;
    range.number = 110;
    // Customary resolutions within the limits and on the step grid are offered, with the current
    // 110 merged in order. Each value shown is 60 plus a multiple of 10, for instance 240 = 60 +
    // 18 * 10.
    EXPECT_EQ(CScanOptionsDialog::ResolutionChoices(range),
              (std::vector<double>{100, 110, 150, 200, 240, 300, 400, 600}));
    range.step = 0;
    range.min = 1;
    range.max = 20;
    range.number = 5;
    // No customary value lies between 1 and 20, so the ends of the range and the current value are
    // offered.
    EXPECT_EQ(CScanOptionsDialog::ResolutionChoices(range), (std::vector<double>{1, 5, 20}));
    Setting list;
    list.values = {600, 150, 300, 150};
    list.number = 300;
    // A device that lists its values gets exactly those, sorted and with the repeated 150 dropped;
    // the current 300 is already among them.
    EXPECT_EQ(CScanOptionsDialog::ResolutionChoices(list), (std::vector<double>{150, 300, 600}));
}

TEST_F(Scanner, ADeviceWithoutSourceHidesTheRowAndTheSourceChosenIsSet)
{
    FakeSession session;
    auto device = std::make_shared<FakeScanDevice>();
    // The last argument leaves out the source setting, so the dialog has nothing to put in that
    // row.
    device->settings = TypicalSettings("Gray", 150, false);
    device->frames.push_back(MakeFrame(SANE_FRAME_GRAY, 8, 40, 30, [](int x, int y, int) { return x * y; }));
    session.devices.push_back(device);
    bool sourceShown = true;
    {
        DialogScript script;
        script.Expect("ScanOptions")
            .Do([&](wxDialog* dialog) { sourceShown = XRCCTRL(*dialog, "ID_CHSOURCE", wxChoice)->IsShown(); })
            .Click("ID_OK");
        EXPECT_EQ(AcquireScanToPdf(nullptr, session), ScannerPdf());
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    EXPECT_FALSE(sourceShown);
    // Nothing was changed, so nothing was set.
    EXPECT_EQ(device->calls, (std::vector<std::string>{"start", "parameters", "read", "cancel"}));

    auto feeder = std::make_shared<FakeScanDevice>();
    feeder->settings = TypicalSettings("Gray", 150, true);
    feeder->frames = device->frames;
    // Replaces the first device, so there is again a single one and no device choice appears
    // before the settings.
    session.devices = {feeder};
    DialogScript choose;
    choose.Expect("ScanOptions").Select("ID_CHSOURCE", 1).Click("ID_OK");
    EXPECT_EQ(AcquireScanToPdf(nullptr, session), ScannerPdf());
    EXPECT_TRUE(choose.Finished()) << choose.Report();
    // The changed setting must reach the device before "start", and it is the only one sent
    // because the others were left as they were.
    EXPECT_EQ(feeder->calls,
              (std::vector<std::string>{"source=Automatic Document Feeder", "start", "parameters", "read", "cancel"}));
}

TEST_F(Scanner, ADeviceThatWillNotOpenOrTakeASettingIsReported)
{
    FakeSession session;
    auto device = std::make_shared<FakeScanDevice>();
    device->settings = TypicalSettings("Gray", 150);
    device->frames.push_back(MakeFrame(SANE_FRAME_GRAY, 8, 40, 30, [](int x, int, int) { return x; }));
    session.devices.push_back(device);
    // The open fails before there are settings to show, so the script expects a message and no
    // settings dialog.
    session.openStatus = SANE_STATUS_ACCESS_DENIED;
    {
        DialogScript script;
        script.ExpectMessage().Return(wxID_OK);
        EXPECT_EQ(AcquireScanToPdf(nullptr, session), "");
        EXPECT_TRUE(script.Finished()) << script.Report();
        ASSERT_EQ(script.Seen().size(), 1u);
        EXPECT_TRUE(script.Seen()[0].Contains(wxString::FromUTF8(StatusText(SANE_STATUS_ACCESS_DENIED).c_str())))
            << script.Seen()[0];
    }
    session.openStatus = SANE_STATUS_GOOD;
    // Now the device opens but refuses a value. Choosing another mode is what forces a set call;
    // with nothing changed the refusal would never be met.
    device->setStatus = SANE_STATUS_INVAL;
    DialogScript script;
    script.Expect("ScanOptions").Select("ID_CHMODE", 1).Click("ID_OK");
    script.ExpectMessage().Return(wxID_OK);
    EXPECT_EQ(AcquireScanToPdf(nullptr, session), "");
    EXPECT_TRUE(script.Finished()) << script.Report();
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_TRUE(script.Seen()[1].Contains(wxString::FromUTF8(StatusText(SANE_STATUS_INVAL).c_str())))
        << script.Seen()[1];
    // After the refused setting nothing is started, and the earlier failed open left no call on
    // the device either.
    EXPECT_EQ(device->calls, (std::vector<std::string>{"mode=Color"}));
    EXPECT_FALSE(wxFileExists(ScannerPdf()));
}

TEST_F(Scanner, FromTheFeederOnePageAndNoSheetPulledForNothing)
{
    {
        SaneConfig config(TestConf("source \"Automatic Document Feeder\"\ntest-picture \"Grid\"\n"));
        // Declared before the session built on it, so it is destroyed after the session.
        DataClasses sane;
        RecordingSession session(sane);
        DialogScript script;
        script.Expect("ScanOptions").Click("ID_OK");
        EXPECT_EQ(AcquireScanToPdf(nullptr, session), ScannerPdf());
        EXPECT_TRUE(script.Finished()) << script.Report();
        // A single "start": asking the feeder for another page would pull in a sheet that nobody
        // wanted, and it would show here as a second "start".
        EXPECT_EQ(session.calls, (std::vector<std::string>{"open test:0", "start", "parameters", "read", "cancel"}));
        EXPECT_EQ(PdfPages(ScannerPdf()), 1);
    }
    GetTempFilePath("scanner.pdf", true);
    FakeSession session;
    auto feeder = std::make_shared<FakeScanDevice>();
    feeder->settings = TypicalSettings("Gray", 200, true);
    // The feeder is already the current source, so no "source=" call is expected, unlike when it
    // is picked in the dialog.
    feeder->settings.source->text = "Automatic Document Feeder";
    feeder->frames.push_back(MakeFrame(SANE_FRAME_GRAY, 8, 64, 80, [](int x, int, int) { return x; }));
    session.devices.push_back(feeder);
    EXPECT_EQ(ScanAsItComes(&session), ScannerPdf());
    EXPECT_EQ(feeder->Count("start"), 1);
    EXPECT_EQ(feeder->calls, (std::vector<std::string>{"start", "parameters", "read", "cancel"}));
}

// A small page, for scans that fail at their first read.
const char* kFailingFirstRead = "br_x 10.0\nbr_y 10.0\n";

// Pairs the status name written into the backend's configuration with the SANE code whose text the
// message must contain; both must name the same status.
struct DeviceErrorCase
{
    const char* name;
    const char* status;
    SANE_Status code;
};

class DeviceErrors : public Scanner, public ::testing::WithParamInterface<DeviceErrorCase>
{
};

TEST_P(DeviceErrors, GiveOneMessageAndLeaveTheEarlierScan)
{
    // Made before the failing configuration is set up and before stdout is captured, so neither
    // touches the earlier scan.
    const std::string earlier = EarlierScan();
    SaneConfig config(TestConf(kFailingFirstRead + std::string("read-status-code \"") + GetParam().status + "\"\n"));
    DataClasses sane;
    RecordingSession session(sane);
    std::vector<wxString> seen;
    ::testing::internal::CaptureStdout();
    const wxString result = ScanAsItComes(
        &session, [](DialogScript& script) { script.ExpectMessage().Return(wxID_OK); }, &seen);
    // The capture is ended before the first ASSERT, which could otherwise leave the test early
    // with stdout still redirected.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, "");
    // The settings dialog and one message: a second message for the same failure would make it
    // three.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].Contains(wxString::FromUTF8(StatusText(GetParam().code).c_str()))) << seen[1];
    EXPECT_TRUE(seen[1].Contains(Text("LBLSCANNERERROR"))) << seen[1];
    EXPECT_TRUE(seen[1].Contains(Text("informationserror") + ": ")) << seen[1];
    EXPECT_EQ(printed.find("failed"), std::string::npos) << "a trace only when LUMIVEX_TRACE asks: " << printed;
    EXPECT_EQ(ReadBytes(ScannerPdf()), earlier);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, DeviceErrors,
    ::testing::Values(DeviceErrorCase{"jammed", "SANE_STATUS_JAMMED", SANE_STATUS_JAMMED},
                      DeviceErrorCase{"io_error", "SANE_STATUS_IO_ERROR", SANE_STATUS_IO_ERROR},
                      DeviceErrorCase{"no_docs", "SANE_STATUS_NO_DOCS", SANE_STATUS_NO_DOCS},
                      DeviceErrorCase{"cover_open", "SANE_STATUS_COVER_OPEN", SANE_STATUS_COVER_OPEN}),
    [](const ::testing::TestParamInfo<DeviceErrorCase>& info) { return std::string(info.param.name); });

// The start succeeds here and it is the first read that reports busy, so a busy answer at either
// point has to lead to another attempt.
TEST_F(Scanner, ABusyDeviceIsAskedFiveTimesThenGivenUp)
{
    SaneConfig config(TestConf(kFailingFirstRead + std::string("read-status-code \"SANE_STATUS_DEVICE_BUSY\"\n")));
    DataClasses sane;
    RecordingSession session(sane);
    std::vector<wxString> seen;
    ::testing::internal::CaptureStdout();
    const wxString result = ScanAsItComes(
        &session, [](DialogScript& script) { script.ExpectMessage().Return(wxID_OK); }, &seen);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, "");
    EXPECT_EQ(session.Count("start"), kScanAttempts);
    // Each attempt, the last included, must end with a cancel, since a SANE device has to be
    // released from one scan before the next is started.
    EXPECT_EQ(session.Count("cancel"), kScanAttempts);
    EXPECT_EQ(printed, "") << "a trace only when LUMIVEX_TRACE asks; the user gets the message";
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].Contains(wxString::FromUTF8(StatusText(SANE_STATUS_DEVICE_BUSY).c_str()))) << seen[1];
    EXPECT_FALSE(wxFileExists(ScannerPdf()));
}

TEST_F(Scanner, ADeviceBusyTwiceGivesItsPageAtTheThirdAttempt)
{
    FakeSession session;
    auto device = std::make_shared<FakeScanDevice>();
    device->settings = TypicalSettings("Gray", 100);
    // Two busy answers are queued, so the third start is the first to succeed and delivers the
    // frame below.
    device->startStatuses = {SANE_STATUS_DEVICE_BUSY, SANE_STATUS_DEVICE_BUSY};
    device->frames.push_back(MakeFrame(SANE_FRAME_GRAY, 8, 50, 60, [](int x, int y, int) { return (x + y) * 2; }));
    session.devices.push_back(device);
    ::testing::internal::CaptureStdout();
    const wxString pdf = ScanAsItComes(&session);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(pdf, ScannerPdf());
    EXPECT_EQ(device->Count("start"), 3);
    ASSERT_EQ(device->startTimes.size(), 3u);
    // A wait of a second after each busy answer.
    EXPECT_GE(device->startTimes[1] - device->startTimes[0], 0.95);
    EXPECT_GE(device->startTimes[2] - device->startTimes[1], 0.95);
    EXPECT_EQ(PdfPages(pdf), 1);
    Picture8 expected;
    expected.width = 50;
    expected.height = 60;
    expected.channels = 3;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 50; ++x)
            expected.pixels.insert(expected.pixels.end(), 3, static_cast<std::uint8_t>((x + y) * 2));
    EXPECT_EQ(Difference(expected, PdfPicture(pdf)), "");
}

// Page sizes as a device might report them, in SANE's order: format, last frame, bytes per line,
// pixels per line, lines, depth.
struct BadParametersCase
{
    const char* name;
    SANE_Parameters parameters;
};

class BadParameters : public Scanner, public ::testing::WithParamInterface<BadParametersCase>
{
};

TEST_P(BadParameters, AreRefusedBeforeAnyReadWithAMessage)
{
    const std::string earlier = EarlierScan();
    FakeSession session;
    auto device = std::make_shared<FakeScanDevice>();
    device->settings = TypicalSettings();
    FakeFrame frame;
    frame.parameters = GetParam().parameters;
    // There is data to deliver, so a read count of zero shows that the refusal comes from the
    // sizes alone.
    frame.data.assign(1024, 0);
    device->frames.push_back(frame);
    session.devices.push_back(device);
    std::vector<wxString> seen;
    EXPECT_EQ(ScanAsItComes(
                  &session, [](DialogScript& script) { script.ExpectMessage().Return(wxID_OK); }, &seen),
              "");
    EXPECT_EQ(device->Count("read"), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].Contains(Text("LBLSCANNERBADPAGE"))) << seen[1];
    EXPECT_EQ(ReadBytes(ScannerPdf()), earlier);
}

// The oversized page is consistent in itself, 100000 pixels * 3 = 300000 bytes per line, but would
// take 30 GB. The largest sizes overflow 32-bit arithmetic when multiplied. The short line gives
// 100 bytes where 100 RGB pixels need 300. SANE uses -1 lines for an unknown height, so -7 has no
// such meaning.
INSTANTIATE_TEST_SUITE_P(
    Parameters, BadParameters,
    ::testing::Values(
        BadParametersCase{"oversized", SANE_Parameters{SANE_FRAME_RGB, SANE_TRUE, 300000, 100000, 100000, 8}},
        BadParametersCase{"largest_sizes",
                          SANE_Parameters{SANE_FRAME_RGB, SANE_TRUE, 0x7fffffff, 0x7fffffff, 0x7fffffff, 8}},
        BadParametersCase{"line_too_short", SANE_Parameters{SANE_FRAME_RGB, SANE_TRUE, 100, 100, 100, 8}},
        BadParametersCase{"negative_height", SANE_Parameters{SANE_FRAME_GRAY, SANE_TRUE, 100, 100, -7, 8}}),
    [](const ::testing::TestParamInfo<BadParametersCase>& info) { return std::string(info.param.name); });

// 200 x 200 mm in colour at 300 dpi, delivered a buffer every 0.2 s: most of
// a minute unless cancelled.
const char* kSlowTransfer = "mode Color\nresolution 300\nbr_x 200.0\nbr_y 200.0\nread-limit true\n"
                            "read-limit-size 4096\nread-delay true\nread-delay-duration 200000\n";

TEST_F(Scanner, CancelDuringASlowTransferEndsItAtOnceAndSilently)
{
    const std::string earlier = EarlierScan();
    SaneConfig config(TestConf(kSlowTransfer));
    DataClasses sane;
    RecordingSession session(sane);
    std::chrono::steady_clock::time_point pressed;
    int readsAtPress = 0;
    int reads = 0;
    bool found = false;
    // Runs after each read, in the middle of the transfer, which is the moment when the progress
    // dialog is open.
    session.afterRead = [&](int count) {
        // Keeps the count of the latest read. If it still equals readsAtPress at the end, not one
        // more buffer was fetched after the cancel.
        reads = count;
        if (count == 20)
        {
            readsAtPress = count;
            pressed = std::chrono::steady_clock::now();
            found = Lumivex::Test::PressProgressCancel();
        }
    };
    std::vector<wxString> seen;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ScanAsItComes(&session, nullptr, &seen), "");
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(found) << "no progress dialog during the transfer";
    EXPECT_EQ(reads, readsAtPress);
    EXPECT_LT(std::chrono::duration<double>(ended - pressed).count(), 1.0);
    ASSERT_GE(session.calls.size(), 2u);
    // The device must be told to stop as the last thing, even though the page was given up
    // halfway.
    EXPECT_EQ(session.calls.back(), "cancel");
    EXPECT_EQ(seen.size(), 1u);  // the settings dialog, no message
    EXPECT_EQ(ReadBytes(ScannerPdf()), earlier);
}

TEST_F(Scanner, TheProgressDialogDrawsAndTakesARealClickOnCancel)
{
    const std::string earlier = EarlierScan();
    SaneConfig config(TestConf(kSlowTransfer));
    DataClasses sane;
    RecordingSession session(sane);
    std::chrono::steady_clock::time_point clicked;
    wxString title;
    wxImage shot;
    bool clickLost = false;
    session.afterRead = [&](int count) {
        // A way out far beyond the 30th read, where the click is made. Without it a lost click
        // would keep the test running for the whole page.
        if (count == 500 && !clickLost)
        {
            // The click never arrived: end the transfer rather than wait
            // for the whole page, and say so.
            clickLost = true;
            Lumivex::Test::PressProgressCancel();
        }
        if (count != 30)
            return;
        // If the dialog or its button is missing, the hook returns early and leaves `shot` or
        // `clicked` unset, which the assertions after the scan report.
        wxGenericProgressDialog* progress = ProgressDialog();
        if (!progress)
            return;
        title = progress->GetTitle();
        // Captured before the click, because the dialog goes away once the cancel is taken.
        shot = LumivexTest::CaptureWindow(progress);
        wxWindow* cancel = progress->FindWindow(wxID_CANCEL);
        if (!cancel)
            return;
        // The pointer's press and release reach the dialog as a user's do,
        // at the progress dialog's next update.
        wxUIActionSimulator pointer;
        // The simulator works in screen coordinates, so the middle of the button is converted from
        // the button's own.
        pointer.MouseMove(cancel->ClientToScreen(wxPoint(cancel->GetSize().x / 2, cancel->GetSize().y / 2)));
        pointer.MouseClick();
        clicked = std::chrono::steady_clock::now();
    };
    std::vector<wxString> seen;
    EXPECT_EQ(ScanAsItComes(&session, nullptr, &seen), "");
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_FALSE(clickLost);
    EXPECT_EQ(title, "Progress");
    ASSERT_TRUE(shot.IsOk());
    LumivexTest::SaveCapture(shot, "scanner_progress");
    EXPECT_GT(DarkPixels(shot), 200) << "the progress dialog shows no text";
    // The time point is still zero if the click was never made, and the duration below would then
    // mean nothing.
    ASSERT_NE(clicked.time_since_epoch().count(), 0);
    EXPECT_LT(std::chrono::duration<double>(ended - clicked).count(), 1.0);
    EXPECT_EQ(session.calls.back(), "cancel");
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(ReadBytes(ScannerPdf()), earlier);
}

TEST_F(Scanner, TheSettingsDialogDraws)
{
    SaneConfig config(TestConf());
    wxImage shot;
    DialogScript script;
    // The picture is taken while the dialog is open and before Cancel is pressed. Cancelling ends
    // the run without a scan, as only the drawing matters here.
    script.Expect("ScanOptions")
        .Do([&](wxDialog* dialog) { shot = LumivexTest::CaptureWindow(dialog); })
        .Click("ID_CANCEL");
    EXPECT_EQ(AcquireScanToPdf(nullptr), "");
    EXPECT_TRUE(script.Finished()) << script.Report();
    ASSERT_TRUE(shot.IsOk());
    LumivexTest::SaveCapture(shot, "scanner_settings");
    EXPECT_GT(shot.GetWidth(), 100);
    EXPECT_GT(DarkPixels(shot), 200) << "the settings dialog shows no text";
}

TEST_F(Scanner, AFailedWriteTellsTheUserAndLeavesTheEarlierScan)
{
    // This scan has to succeed, so it runs before the folder is put in the way.
    const std::string earlier = EarlierScan();
    // A folder where the new PDF would be written: the write must fail.
    const wxString blocker = GetTempFilePath("scanner.part.pdf", true);
    ASSERT_TRUE(wxMkdir(blocker));
    SaneConfig config(TestConf("test-picture \"Color pattern\"\n"));
    std::vector<wxString> seen;
    EXPECT_EQ(ScanAsItComes(
                  nullptr, [](DialogScript& script) { script.ExpectMessage().Return(wxID_OK); }, &seen),
              "");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].Contains(Text("LBLUNABLETOSAVEFILE"))) << seen[1];
    // The failure happens at the partial file, so the finished PDF of the earlier scan must still
    // be there byte for byte.
    EXPECT_EQ(ReadBytes(ScannerPdf()), earlier);
    // wxRmdir removes only an empty folder, so this also shows that nothing was written into it.
    // Left in place, it would block the PDF of later scans.
    EXPECT_TRUE(wxRmdir(blocker));
}
}
