#pragma once
// One SQLite connection: its handle, its single statement slot, its last
// error text and the mutex that a request holds from prepare to finalize.
#include <cstdint>
#include <mutex>
#include <wx/string.h>
#include "database/SqlValue.h"

struct sqlite3;
struct sqlite3_stmt;
class CSqlRowReader;

namespace Lumivex::Sqlite
{
class CSqlLib
{
public:
    CSqlLib() = default;
    virtual ~CSqlLib();
    CSqlLib(const CSqlLib&) = delete;
    CSqlLib& operator=(const CSqlLib&) = delete;

    virtual bool Open(const wxString& path) = 0;
    // Called by the registry after a successful open.
    virtual bool AfterOpen(const wxString& path);

    bool OpenDatabase(const wxString& path, bool readOnly, bool inMemory);
    void CloseDatabase();

    // Prepares the statement into the connection's slot and binds the
    // values; on success the reader is bound to the statement.
    bool PrepareRequest(const wxString& sql, const CSqlValues& values, CSqlRowReader& reader);
    bool PrepareRequest(const wxString& sql, CSqlRowReader& reader) { return PrepareRequest(sql, {}, reader); }
    void FinalizeRequest();

    // Changed rows, or -1 on an SQL error (last error set) or when closed.
    // Without values the text may hold several statements.
    int ExecuteNoResult(const wxString& sql, const CSqlValues& values = {});
    // Binds the values, then the bytes to the placeholder after them, and
    // steps once. True only when the statement was prepared, bound and
    // ran to its end; the statement then stays prepared until
    // FinalizeRequest. On any failure the statement is finalized here.
    bool ExecuteBlob(const wxString& sql, const CSqlValues& values, const void* data, int size);

    int BeginTransaction();
    int CommitTransaction();
    int64_t GetLastInsertRowId();
    int CopyDatabase(sqlite3* memory, const char* fileName, bool toFile);

    bool IsOpen() const { return open; }
    wxString GetLastError() const { return lastError; }
    wxString GetFileName() const { return fileName; }

    void Lock() { mutex.lock(); }
    void Unlock() { mutex.unlock(); }

protected:
    void RecordError();

    std::mutex mutex;
    wxString fileName;
    sqlite3* database = nullptr;
    sqlite3_stmt* statement = nullptr;
    bool open = false;
    bool readOnly = false;
    bool inMemory = false;
    wxString lastError;
};

// A connection to a database file that must exist before it is opened.
class CSqlLibResource : public CSqlLib
{
public:
    CSqlLibResource(bool readOnly, bool loadInMemory);
    bool Open(const wxString& path) override;

private:
    bool wantReadOnly;
    bool wantInMemory;
};
}
