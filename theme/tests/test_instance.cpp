// The theme singleton made on first request, in a program whose settings ask
// for the dark theme and whose user already has a theme file.

#include "theme/MainThemeInit.h"
#include "settings/LumivexConfigParam.h"
#include "theme/tests/ThemeTestUtil.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

using namespace ThemeTest;
using Lumivex::Viewer::CMainThemeInit;

TEST(ThemeInstance, MadeOnFirstRequestFromTheUsersDarkFile)
{
    auto* settings = new CLumivexConfigParam();
    CConfigParamInit::Initialize(settings);
    settings->SetWindowMode(2);

    // The user's own dark file is used as it stands, not replaced.
    const wxString darkFile = CMainThemeInit::GetThemeFilePath(false);
    ASSERT_TRUE(wxFileName::Mkdir(wxFileName(darkFile).GetPath(), 0777, wxPATH_MKDIR_FULL));
    const std::string own = "<Theme><Main><MainToolbar><ThemeToolbar><height>99</height></ThemeToolbar>"
                            "</MainToolbar></Main></Theme>";
    WriteFile(darkFile.utf8_string(), own);

    Lumivex::Viewer::CMainTheme* theme = CMainThemeInit::GetInstance();
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(CMainThemeInit::GetInstance(), theme);
    EXPECT_EQ(ReadFile(darkFile.utf8_string()), own);
    EXPECT_FALSE(wxFileExists(CMainThemeInit::GetThemeFilePath(true)));

    CThemeToolbar main;
    theme->GetMainToolbarTheme(&main);
    EXPECT_EQ(main.height, 99);
    EXPECT_EQ(main.position, 0);
    // Sections the file lacks get the built-in values.
    CThemeScrollBar scroll;
    theme->GetScrollTheme(&scroll);
    EXPECT_EQ(scroll.rectangleSize, 10);
}
