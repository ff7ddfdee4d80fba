/*
 * Gives a test a private folder on disk, fills databases there through the plain SQLite C
 * interface and reads files back as raw bytes. Trouble while making the folder or a database is
 * thrown as std::runtime_error.
 */
#include "TestDatabase.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sqlite3.h>

CTempFolder::CTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-db-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so the real folder name is in pattern only after this
    // call.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

CTempFolder::~CTempFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

wxString CTempFolder::File(const wxString& name) const
{
    return wxString::FromUTF8(path) + "/" + name;
}

void MakeDatabaseFile(const wxString& path, const std::string& sql)
{
    std::filesystem::remove(path.ToStdString(wxConvUTF8));
    sqlite3* db = nullptr;
    if (sqlite3_open(path.utf8_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create test database");
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // Copied first, because sqlite3_free releases the text that the exception below still quotes.
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("test schema: " + message);
}

std::string ReadWholeFile(const wxString& path)
{
    std::ifstream in(path.ToStdString(wxConvUTF8), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
