// Every save-option dialog shows its title and every label, button and
// box in full, inside the window and the screen, as the program shows it
// (titles fitted, dialogs centred): run once as it comes and once at
// GDK_SCALE=2, where the screen holds half as many window units.
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/utils.h>

#include "libPicture/SaveDialogs.h"
#include "libUtility/FileUtility.h"
#include "platform/dialogs/DialogPlacement.h"
#include "tests/guiharness/GuiHarness.h"

LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace Lumivex::Test;
using namespace Lumivex::Picture;

namespace
{
struct Shown
{
    const char* name;  // the XRC resource
    std::function<std::unique_ptr<wxDialog>()> make;
};

template <class D>
std::function<std::unique_ptr<wxDialog>()> Make()
{
    return [] { return std::unique_ptr<wxDialog>(new D(nullptr)); };
}
}

TEST(DialogTexts, EverySaveOptionDialogShowsItsTextsInFull)
{
    ASSERT_TRUE(LoadXrcFolder(GetResourcesFolder() + "/1/msw"));
    Lumivex::Platform::CentreDialogsOnOwners();
    const std::vector<Shown> dialogs = {
        {"GifOption", Make<GifOption>()},
        {"TiffOption", Make<TiffOption>()},
        {"PngOption", Make<PngOption>()},
        {"WebpOption", Make<WebpOption>()},
        {"bpgoption", Make<CBpgOption>()},
        {"BmpOption", Make<BmpOption>()},
        {"ExrOption", Make<ExrOption>()},
        {"J2kOption", Make<J2kOption>()},
        {"JxrOption", Make<JxrOption>()},
        {"PDFOption", Make<PDFOption>()},
        {"CompressionOption", Make<CompressionOption>()},
    };
    const char* scale = wxGetenv("GDK_SCALE");
    for (const Shown& d : dialogs)
    {
        std::vector<std::string> cut;
        bool seen = false;
        double factor = 0.0;
        DialogScript script;
        script.Expect(d.name)
            .Do([&](wxDialog* dialog) {
                // Laid out and mapped, as the user meets it.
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
        std::unique_ptr<wxDialog> dialog = d.make();
        dialog->ShowModal();
        EXPECT_TRUE(script.Finished()) << d.name << ": " << script.Report();
        EXPECT_TRUE(seen) << d.name;
        EXPECT_EQ(factor, scale != nullptr ? std::atof(scale) : 1.0) << d.name << ": GTK did not take GDK_SCALE";
        std::ostringstream lines;
        for (const std::string& line : cut)
            lines << "\n  " << line;
        EXPECT_TRUE(cut.empty()) << d.name << " at GDK_SCALE=" << (scale != nullptr ? scale : "unset") << ":"
                                 << lines.str();
    }
}
