// The theme singleton when its file cannot be copied to the per-user folder.

#include "theme/MainThemeInit.h"
#include "theme/tests/ThemeTestUtil.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

using namespace ThemeTest;
using Lumivex::Viewer::CMainThemeInit;

TEST(ThemeInstance, FailedCopyIsReportedAndTheBuiltInThemeUsed)
{
    // Without settings the window mode counts as 0; the per-user folder is
    // missing, and loading the theme does not make it.
    const wxString folder = wxFileName(CMainThemeInit::GetThemeFilePath(true)).GetPath();
    ASSERT_FALSE(wxDirExists(folder));

    testing::internal::CaptureStderr();
    Lumivex::Viewer::CMainTheme* theme = CMainThemeInit::GetInstance();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(theme, nullptr);
    EXPECT_NE(err.find("Could not copy theme file"), std::string::npos) << err;
    EXPECT_NE(err.find("/Lumivex/Lumivex."), std::string::npos) << err;
    EXPECT_FALSE(wxDirExists(folder));

    CThemeToolbar main;
    theme->GetMainToolbarTheme(&main);
    EXPECT_EQ(main.position, 1);
    EXPECT_EQ(main.themeButton.tailleX, 80);
    CThemeTree tree;
    theme->GetTreeTheme(&tree);
    EXPECT_EQ(tree.margeX, 5);
}
