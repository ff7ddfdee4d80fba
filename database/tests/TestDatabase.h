#pragma once
// Helpers of the database tests: temporary database files made with plain
// SQLite, and a connection that opens a file as the tests ask.
#include <string>
#include <wx/string.h>
#include "database/SqlLib.h"

// A fresh folder under the system's temporary folder, removed at exit of
// the test that made it.
class CTempFolder
{
public:
    CTempFolder();
    ~CTempFolder();
    wxString File(const wxString& name) const;

private:
    std::string path;
};

// Creates (or replaces) a database file holding what the SQL text makes.
void MakeDatabaseFile(const wxString& path, const std::string& sql);
std::string ReadWholeFile(const wxString& path);

class CTestConnection : public Lumivex::Sqlite::CSqlLib
{
public:
    CTestConnection(bool readOnly, bool inMemory) : readOnlyMode(readOnly), inMemoryMode(inMemory) {}
    bool Open(const wxString& path) override { return OpenDatabase(path, readOnlyMode, inMemoryMode); }
    bool AfterOpen(const wxString&) override
    {
        ++afterOpenCalls;
        return true;
    }
    int afterOpenCalls = 0;

private:
    bool readOnlyMode;
    bool inMemoryMode;
};
