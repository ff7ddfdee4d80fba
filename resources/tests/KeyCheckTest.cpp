// Every translation key and icon key written in the C++ sources of the
// repository must have its text or its icon in the generated resource.db.
// A new key without data fails here, naming the key and the file.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <gtest/gtest.h>
#include <wx/filefn.h>
#include "database/SqlLib.h"
#include "libUtility/FileUtility.h"
#include "resources/SqlResource.h"

namespace fs = std::filesystem;

namespace
{
// Both maps are sorted by key, which gives the list of missing keys a stable order however the
// folders are walked.
struct CKeys
{
    std::map<std::string, std::string> texts;  // key -> first file using it
    std::map<std::string, std::string> icons;
};

// The rfind call is a prefix test: "build-release" is skipped, "rebuild" is not. Names are
// compared with their case, so "Resources" is skipped while "resources" is scanned.
bool SkippedFolder(const fs::path& path)
{
    const std::string name = path.filename().string();
    return name == "tests" || name == ".git" || name.rfind("build", 0) == 0 || name == "Resources";
}

bool SourceFile(const fs::path& path)
{
    static const std::set<std::string> extensions = {".cpp", ".h", ".hpp", ".cc", ".cxx", ".inl"};
    return extensions.count(path.extension().string()) > 0;
}

// Keys are quoted literals: LBL..., IDS_..., IDB_..., and any literal
// handed straight to GetTranslation ("informationserror" and the like).
// wxGetTranslation takes wxWidgets' own catalogue texts, not keys.
CKeys ScanSources(const fs::path& root)
{
    // Group 1 is the key without its quotes. The literal must consist of the prefix and at least
    // one more letter, digit or underscore, so "LBL" alone or a sentence starting with it does not
    // count.
    static const std::regex prefixed("\"((?:LBL|IDS_)[A-Za-z0-9_]+)\"");
    static const std::regex icon("\"(IDB_[A-Za-z0-9_]+)\"");
    // The character before the name must not belong to an identifier, which is what shuts out
    // wxGetTranslation. White space may include line breaks, so a call split over two lines is
    // found. A key passed in a variable, or a literal containing a backslash, is not seen.
    static const std::regex translated(
        R"re((?:^|[^A-Za-z0-9_])GetTranslation\s*\(\s*(?:wxT\s*\(\s*|wxS\s*\(\s*|L)?"([^"\\]+)")re");
    CKeys keys;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    {
        if (it->is_directory() && SkippedFolder(it->path()))
        {
            // Without this call, continue would only pass over the folder's own entry and the
            // iterator would still descend into it.
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !SourceFile(it->path()))
            continue;
        std::ifstream in(it->path());
        std::ostringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        const std::string where = fs::relative(it->path(), root).string();
        // A call such as GetTranslation("LBLSAVE") matches both patterns; emplace leaves an
        // existing entry alone, so the key is listed once with the file first met.
        for (const std::regex* pattern : {&prefixed, &translated})
            for (std::sregex_iterator m(source.begin(), source.end(), *pattern), end; m != end; ++m)
                keys.texts.emplace((*m)[1].str(), where);
        for (std::sregex_iterator m(source.begin(), source.end(), icon), end; m != end; ++m)
            keys.icons.emplace((*m)[1].str(), where);
    }
    return keys;
}

class CReadOnly : public Lumivex::Sqlite::CSqlLib
{
public:
    bool Open(const wxString& path) override { return OpenDatabase(path, true, false); }
};

// "key (file)" of every key that has no data.
std::vector<std::string> MissingKeys(const CKeys& keys, Lumivex::Sqlite::CSqlLib& db)
{
    // The request gets the connection directly, so no database has to be registered under a name.
    Lumivex::Sqlite::CSqlResource request(&db, true);
    std::vector<std::string> missing;
    // Only language 1 is checked: a key translated solely into another language counts as missing.
    for (const auto& [key, file] : keys.texts)
        if (request.GetTranslation(wxString::FromUTF8(key.c_str()), 1).empty())
            missing.push_back(key + " (" + file + ")");
    for (const auto& [key, file] : keys.icons)
    {
        const wxString name = wxString::FromUTF8(key.c_str());
        const wxString svg = request.GetVectorPath(name);
        // A key without a row yields just the folder, ending in a slash. A row whose file is
        // absent fails the second test, so a row alone is not enough.
        const bool hasIcon = !svg.EndsWith("/") && wxFileExists(svg);
        // Either an SVG or a bitmap will do. The bitmap path can be built for a key that has no
        // picture, so it is the file's existence that decides.
        if (!hasIcon && !wxFileExists(request.GetBitmapPath(name)))
            missing.push_back(key + " (" + file + ")");
    }
    return missing;
}

class KeyCheckTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp skips the test body, so no key is looked up in a database that did
    // not open.
    void SetUp() override { ASSERT_TRUE(db.Open(GetResourcesFolder() + "/resource.db")); }
    CReadOnly db;
};
}

TEST_F(KeyCheckTest, EveryKeyInTheSourcesHasData)
{
    const CKeys keys = ScanSources(LUMIVEX_SOURCE_DIR);
    const std::vector<std::string> missing = MissingKeys(keys, db);
    std::string list;
    // Collecting the keys first lets one run report all of them instead of stopping at the first.
    for (const std::string& key : missing)
        list += "\n  " + key;
    EXPECT_TRUE(missing.empty()) << "keys without text or icon in resource.db (add them to resources/db):" << list;
}

// Guards the check itself: if the patterns stopped matching, the test above would find no keys and
// pass. Seven keys are planted, four with data and three without, covering plain calls, wxT, a
// bare literal and both kinds of picture.
TEST_F(KeyCheckTest, CheckerFindsAKeyWithoutText)
{
    // The process id keeps runs going on at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("lumivex-keys-" + std::to_string(getpid()));
    fs::create_directories(root / "viewer" / "tests");
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the scan reads it.
    std::ofstream(root / "viewer" / "Window.cpp")
        << "wxString a = CResourceLibrary::GetTranslation(\"LBLINFORMATIONS\", 1);\n"
           "wxString b = CResourceLibrary::GetTranslation(\"informationserror\");\n"
           "wxString c = CResourceLibrary::GetTranslation(wxT(\"NoSuchMessageKey\"));\n"
           "const char* label = \"LBLNOSUCHLABEL\";\n"
           "wxImage i = CResourceLibrary::LoadSvgIcon(\"IDB_OK\", 16, 16);\n"
           "wxImage j = CResourceLibrary::LoadSvgIcon(\"IDB_NOSUCHICON\", 16, 16);\n"
           "wxString k = CResourceLibrary::GetBitmapPath(\"IDB_CADRE_VIDEO\");\n";
    // Tests may name missing keys on purpose; they are not scanned.
    std::ofstream(root / "viewer" / "tests" / "T.cpp") << "GetTranslation(\"LBLONLYINATEST\");\n";

    const std::vector<std::string> missing = MissingKeys(ScanSources(root), db);
    fs::remove_all(root);
    // Texts come before icons, and within the texts 'L' sorts before 'N', whatever order the keys
    // have in the file.
    EXPECT_EQ(missing,
              (std::vector<std::string>{"LBLNOSUCHLABEL (viewer/Window.cpp)", "NoSuchMessageKey (viewer/Window.cpp)",
                                        "IDB_NOSUCHICON (viewer/Window.cpp)"}));
}
