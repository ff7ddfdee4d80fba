// Translations follow the settings' language once the settings object
// exists; before that, the caller's language.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/filename.h>
#include "database/SqlEngine.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"

// The order of the two halves matters: the settings object is global to the process, so the
// caller's language must be tested before it is created.
TEST(Language, SettingsLanguageWinsOverTheCallers)
{
    const wxString folder = wxFileName::GetTempDir() + wxString::Format("/lumivex-lang-%d", getpid());
    ASSERT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/resource.db").utf8_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE StringResource (idName TEXT, language INTEGER, libelle TEXT);"
                           "INSERT INTO StringResource VALUES ('LBLSAVE', 1, 'Save'), ('LBLSAVE', 2, 'Enregistrer');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    CResourceLibrary::OpenResourceDatabase(folder);

    // If other code in this process had already created the settings, the next two expectations
    // would test the wrong rule.
    ASSERT_EQ(CConfigParamInit::GetConfigParam(), nullptr);
    EXPECT_EQ(CResourceLibrary::GetTranslation("LBLSAVE", 1), "Save");
    EXPECT_EQ(CResourceLibrary::GetTranslation("LBLSAVE", 2), "Enregistrer");

    auto* settings = new CLumivexConfigParam();
    CConfigParamInit::Initialize(settings);
    settings->SetLanguage(2);
    // The call asks for language 1 and gets 2; the reverse follows, so a result stuck on one
    // language cannot pass both.
    EXPECT_EQ(CResourceLibrary::GetTranslation("LBLSAVE", 1), "Enregistrer");
    settings->SetLanguage(1);
    EXPECT_EQ(CResourceLibrary::GetTranslation("LBLSAVE", 2), "Save");

    // The database is closed first because some platforms will not delete an open file.
    CResourceLibrary::CloseResourceDatabase();
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}
