// LumivexPDF's own dialogs show their title and every label, button and
// choice in full, inside the window and the screen, as the program shows
// them (titles fitted, dialogs centred): the source chooser, the scan
// options and the page dialog, run once as it comes and once at
// GDK_SCALE=2, where the screen holds half as many window units.
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/utils.h>

#include "libScanner/ScanOptionsDialog.h"
#include "libScanner/tests/PdfFixtures.h"
#include "libUtility/FileUtility.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/DialogPlacement.h"
#include "tests/guiharness/GuiHarness.h"
#include "viewer/SelectFileDlg.h"
#include "viewer/tests/ViewerTestSupport.h"

LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace Lumivex::Test;

namespace
{
// Shows what run opens, the dialog matched by name or title, and returns
// what of it does not show in full.
std::string CutOf(const wxString& dialogName, const std::function<void()>& run)
{
    std::vector<std::string> cut;
    bool seen = false;
    double factor = 0.0;
    DialogScript script;
    script.Expect(dialogName)
        .Do([&](wxDialog* dialog) {
            for (int i = 0; i < 30; ++i)
            {
                wxTheApp->Yield(true);
                wxMilliSleep(10);
            }
            seen = dialog->IsShownOnScreen();
            factor = dialog->GetContentScaleFactor();
            cut = CutTexts(dialog);
        })
        .CloseBox();
    run();
    std::ostringstream report;
    if (!script.Finished())
        report << "\n  not as scripted: " << script.Report();
    if (!seen)
        report << "\n  never on the screen";
    const char* scale = wxGetenv("GDK_SCALE");
    if (factor != (scale != nullptr ? std::atof(scale) : 1.0))
        report << "\n  drawn at " << factor << " pixels a unit, GDK_SCALE=" << (scale != nullptr ? scale : "unset");
    for (const std::string& line : cut)
        report << "\n  " << line;
    return report.str();
}
}

TEST(DialogTexts, ThePdfProgramsDialogsShowTheirTextsInFull)
{
    ViewerTest::SetUpProcess();
    ASSERT_TRUE(LoadXrcFolder(GetResourcesFolder() + "/1/msw"));
    Lumivex::Platform::CentreDialogsOnOwners();

    EXPECT_EQ(CutOf("Source",
                    [] {
                        const wxArrayString choices = wxSplit("Scan,File,Multifile", ',');
                        Lumivex::Platform::AskChoice(nullptr, "Select Source : ", "Source", choices, 0);
                    }),
              "");

    Lumivex::Platform::Sane::DeviceSettings settings;
    settings.mode =
        Lumivex::Platform::Sane::Setting{true, {"Color", "Gray", "Lineart"}, "Color", {}, false, 0, 0, 0, 0};
    settings.resolution = Lumivex::Platform::Sane::Setting{true, {}, "", {}, true, 50, 1200, 1, 300};
    settings.source = Lumivex::Platform::Sane::Setting{
        true, {"Flatbed", "Automatic Document Feeder"}, "Flatbed", {}, false, 0, 0, 0, 0};
    EXPECT_EQ(CutOf("ScanOptions",
                    [&] {
                        CScanOptionsDialog dialog(nullptr, "test:0 Frank's flatbed scanner", settings);
                        dialog.ShowModal();
                    }),
              "");

    const wxString pdf = ViewerTest::MakeTempFolder("dialog-texts") + "/pages.pdf";
    ASSERT_TRUE(PdfFixture::WriteColourPdf(pdf.ToStdString(), {{255, 0, 0}, {0, 255, 0}}));
    for (const wxString title : {"Select Page To Add", "Select Page To Delete", "Select Page To Extract"})
        EXPECT_EQ(CutOf(title,
                        [&] {
                            CSelectFileDlg dialog(nullptr, wxID_ANY, pdf, title, wxDefaultPosition, wxSize(500, 400),
                                                  wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
                            dialog.ShowModal();
                        }),
                  "")
            << title;
}
