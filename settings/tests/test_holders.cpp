// The holders publish one object for the whole process, so their tests run in
// one sequence in a program of their own.
#include <gtest/gtest.h>

#include <fstream>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/stdpaths.h>

#include "libUtility/utility.h"
#include "settings/LumivexConfigParam.h"
#include "settings/MainParam.h"
#include "settings/ScannerParam.h"

namespace
{
// Creates the Lumivex folder first, because opening a stream does not create folders. Only that
// one level is made, so the documents folder itself must exist.
void WriteFile(const wxString& path, const std::string& text)
{
    const wxString folder = wxStandardPaths::Get().GetDocumentsDir() + "/Lumivex";
    if (!wxDir::Exists(folder))
        wxDir::Make(folder);
    std::ofstream out(ConvertToStdString(path), std::ios::binary | std::ios::trunc);
    out << text;
}

TEST(Holders, ProgramSettingsPublishedOnce)
{
    const wxString path = wxStandardPaths::Get().GetDocumentsDir() + "/Lumivex/Lumivex.config";
    ASSERT_EQ(CConfigParamInit::GetConfigFilePath(), path);
    // A file left by an earlier run would make the checks for a missing file fail.
    wxRemoveFile(path);
    // Holds only while nothing in this process has called Initialize, so this test must come
    // before any other that does.
    ASSERT_EQ(CConfigParamInit::GetConfigParam(), nullptr);
    EXPECT_FALSE(CConfigParamInit::ConfigFileExists());

    CLumivexConfigParam first;
    CConfigParamInit::Initialize(&first);
    ASSERT_EQ(CConfigParamInit::GetConfigParam(), &first);
    EXPECT_EQ(first.GetLanguage(), 1);
    // Nothing was created on the way.
    EXPECT_FALSE(CConfigParamInit::ConfigFileExists());

    WriteFile(path, "<Parameter><Database><Language>5</Language></Database></Parameter>");
    EXPECT_TRUE(CConfigParamInit::ConfigFileExists());
    // The file now says 5, yet both objects must stay at 1: a later Initialize neither replaces
    // the published object nor reads the file into either one.
    CLumivexConfigParam second;
    CConfigParamInit::Initialize(&second);
    EXPECT_EQ(CConfigParamInit::GetConfigParam(), &first);
    EXPECT_EQ(second.GetLanguage(), 1);
    EXPECT_EQ(first.GetLanguage(), 1);
}

TEST(Holders, ViewerSettingsReadTheirFile)
{
    const wxString path = wxStandardPaths::Get().GetDocumentsDir() + "/Lumivex/Lumivex.viewer.config";
    ASSERT_EQ(Lumivex::Viewer::CMainParamInit::GetConfigFilePath(), path);
    ASSERT_EQ(Lumivex::Viewer::CMainParamInit::GetMainParam(), nullptr);
    // Written before Initialize, since the file is read inside that call and not again later.
    WriteFile(path, "<Parameter><Diaporama><Delai>8</Delai></Diaporama></Parameter>");

    Lumivex::Viewer::CMainParam viewer;
    Lumivex::Viewer::CMainParamInit::Initialize(&viewer);
    ASSERT_EQ(Lumivex::Viewer::CMainParamInit::GetMainParam(), &viewer);
    EXPECT_EQ(Lumivex::Viewer::CMainParamInit::GetMainParam()->GetDelai(), 8);

    Lumivex::Viewer::CMainParam other;
    Lumivex::Viewer::CMainParamInit::Initialize(&other);
    EXPECT_EQ(Lumivex::Viewer::CMainParamInit::GetMainParam(), &viewer);
    // The file holds 8, so the default of 3 shows that the second object was not read.
    EXPECT_EQ(other.GetDelai(), 3);
}

TEST(Holders, MalformedProgramSettingsDoNotEndTheProgram)
{
    // A fresh process would read this at start-up; the object published here
    // is already set, so read it the way start-up does into a new one.
    const wxString path = CConfigParamInit::GetConfigFilePath();
    // The closing root tag is missing. The 5 before the error must not be taken, and the failure
    // must come back as false with one line on stderr.
    WriteFile(path, "<Parameter><Database><Language>5</Language></Database>");
    CLumivexConfigParam fresh;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fresh.OpenConfigFile(path));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fresh.GetLanguage(), 1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

// The viewer object published earlier must not show up here: both classes are called CMainParam,
// but each holder is made from its own type and keeps its own pointer.
TEST(Holders, ScannerSettingsNeverPublished)
{
    EXPECT_EQ(Lumivex::Scanner::CMainParamInit::GetMainParam(), nullptr);
    // The path is the same as the viewer's.
    EXPECT_EQ(Lumivex::Scanner::CMainParamInit::GetConfigFilePath(),
              wxStandardPaths::Get().GetDocumentsDir() + "/Lumivex/Lumivex.viewer.config");
}
}
