// The theme singleton in a program whose settings ask for the light theme,
// with the per-user folder in place; and the screen-ratio scaling.

#include "theme/MainThemeInit.h"
#include "settings/LumivexConfigParam.h"
#include "theme/tests/ThemeTestUtil.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/settings.h>

#include <climits>
#include <cmath>

using namespace ThemeTest;
using Lumivex::Viewer::CMainTheme;
using Lumivex::Viewer::CMainThemeInit;

namespace
{
std::string MainToolbar(const CMainTheme& theme)
{
    CThemeToolbar toolbar;
    theme.GetMainToolbarTheme(&toolbar);
    return Save(toolbar);
}
}

TEST(ThemeChoice, WindowModeSelectsLightOrDark)
{
    EXPECT_TRUE(CMainThemeInit::IsLightTheme(1));
    EXPECT_FALSE(CMainThemeInit::IsLightTheme(2));
    EXPECT_FALSE(CMainThemeInit::IsLightTheme(-1));
    EXPECT_FALSE(CMainThemeInit::IsLightTheme(7));
    // 0 follows the system appearance.
    EXPECT_EQ(CMainThemeInit::IsLightTheme(0), !wxSystemSettings::GetAppearance().IsDark());

    EXPECT_TRUE(CMainThemeInit::GetThemeFilePath(true).EndsWith("/Lumivex/Lumivex.light.theme"));
    EXPECT_TRUE(CMainThemeInit::GetThemeFilePath(false).EndsWith("/Lumivex/Lumivex.dark.theme"));
    EXPECT_TRUE(CMainThemeInit::GetThemeSourcePath(true).EndsWith("/Resources/theme/Lumivex.viewer.light.theme"));
    EXPECT_TRUE(CMainThemeInit::GetThemeSourcePath(false).EndsWith("/Resources/theme/Lumivex.viewer.dark.theme"));
}

// One process-wide singleton: the steps run in this order.
TEST(ThemeSingleton, LifeOfTheProcess)
{
    const wxString lightFile = CMainThemeInit::GetThemeFilePath(true);

    // Nothing published yet: nothing to save.
    EXPECT_FALSE(CMainThemeInit::SaveTheme());
    EXPECT_FALSE(wxFileExists(lightFile));

    // Without settings sizes come back unchanged.
    ASSERT_EQ(CConfigParamInit::GetConfigParam(), nullptr);
    for (int v : {15, -15, 0, 1, INT_MAX, INT_MIN})
        EXPECT_EQ(CTheme::ScaleValue(v), v);
    EXPECT_EQ(CTheme::GetScreenRatio(), 1.0f);

    auto* settings = new CLumivexConfigParam();
    CConfigParamInit::Initialize(settings);
    ASSERT_EQ(CConfigParamInit::GetConfigParam(), settings);

    settings->SetIconSizeRatio(1.5f);
    const std::vector<std::pair<int, int>> scaled = {
        {15, 22},           {10, 15},           {-15, -22},           {0, 0}, {1, 1}, {-1, -1}, {7, 10}, {-7, -10},
        {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {2000000000, INT_MAX}};
    for (const auto& [value, expected] : scaled)
        EXPECT_EQ(CTheme::ScaleValue(value), expected) << value;
    EXPECT_EQ(CTheme::GetScreenRatio(), 1.5f);
    // A ratio that is not a number leaves sizes as they are.
    settings->SetIconSizeRatio(std::nanf(""));
    EXPECT_EQ(CTheme::ScaleValue(15), 15);
    settings->SetIconSizeRatio(1.0f);
    EXPECT_EQ(CTheme::ScaleValue(-15), -15);

    // Light theme; the per-user folder exists, as start-up makes it.
    settings->SetWindowMode(1);
    ASSERT_TRUE(wxFileName::Mkdir(wxFileName(lightFile).GetPath(), 0777, wxPATH_MKDIR_FULL));

    CMainTheme fromSource;
    fromSource.OpenFile(CMainThemeInit::GetThemeSourcePath(true));

    auto* first = new CMainTheme();
    testing::internal::CaptureStderr();
    CMainThemeInit::Initialize(first);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(CMainThemeInit::GetInstance(), first);
    // Copied from the resources on first use, and loaded from the copy.
    EXPECT_TRUE(wxFileExists(lightFile));
    EXPECT_EQ(ReadFile(lightFile.utf8_string()), ReadFile(CMainThemeInit::GetThemeSourcePath(true).utf8_string()));
    EXPECT_EQ(MainToolbar(*first), MainToolbar(fromSource));
    EXPECT_NE(MainToolbar(*first), MainToolbar(CMainTheme()));

    // A second container is neither published nor loaded.
    CMainTheme second;
    CMainThemeInit::Initialize(&second);
    EXPECT_EQ(CMainThemeInit::GetInstance(), first);
    EXPECT_EQ(MainToolbar(second), MainToolbar(CMainTheme()));

    // Saving writes the published container back to its file, unchanged.
    const std::string before = ReadFile(lightFile.utf8_string());
    EXPECT_TRUE(CMainThemeInit::SaveTheme());
    EXPECT_EQ(FirstDifference(ReadFile(lightFile.utf8_string()), before), "");
}
