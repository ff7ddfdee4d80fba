/*
 * Opens, runs and closes one SQLite connection, on a file or on a memory copy of it. A memory
 * connection loads the file when it opens and, if writable, writes itself back when it closes.
 * Requests that prepare a statement share a single slot, so each one finalizes whatever the slot
 * still holds. Failures in opening and running requests leave their text in lastError. Nothing
 * here takes the mutex; callers do that through Lock and Unlock.
 */
#include "database/SqlLib.h"
#include "database/SqlRowReader.h"
#include "libUtility/utility.h"
#include <sqlite3.h>
#include <wx/filefn.h>

namespace Lumivex::Sqlite
{
namespace
{
// Copies "main" of source into "main" of destination in one step;
// answers the destination's error code.
int BackupMain(sqlite3* destination, sqlite3* source)
{
    // A null backup means that it could not start; SQLite then leaves the reason in the
    // destination, which is why the error code is read there. The step count -1 copies all
    // remaining pages at once.
    sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
    if (backup != nullptr)
    {
        sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
    }
    return sqlite3_errcode(destination);
}
}

CSqlLib::~CSqlLib()
{
    CloseDatabase();
}

bool CSqlLib::AfterOpen(const wxString&)
{
    return false;
}

void CSqlLib::RecordError()
{
    lastError = database != nullptr ? wxString::FromUTF8(sqlite3_errmsg(database)) : wxString();
}

bool CSqlLib::OpenDatabase(const wxString& path, bool wantReadOnly, bool wantInMemory)
{
    // Must come before the fields change: closing a writable memory connection saves it under the
    // old fileName.
    CloseDatabase();
    fileName = path;
    readOnly = wantReadOnly;
    inMemory = wantInMemory;
    open = true;
    const std::string utf8Path = ConvertToUTF8(path);
    int rc = SQLITE_OK;
    if (inMemory)
    {
        rc = sqlite3_open(":memory:", &database);
        // A missing file is no error here; the memory database simply starts empty.
        if (rc == SQLITE_OK && wxFileExists(path))
        {
            sqlite3* file = nullptr;
            // Read-only when the connection is, so that opening never
            // creates or touches the file.
            const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            rc = sqlite3_open_v2(utf8Path.c_str(), &file, flags, nullptr);
            if (rc == SQLITE_OK)
                rc = BackupMain(database, file);
            // SQLite usually hands out a handle even when the open fails, so it is closed in both
            // cases; closing null does nothing.
            sqlite3_close(file);
        }
    }
    else
    {
        const int flags = readOnly ? (SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX)
                                   : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
        rc = sqlite3_open_v2(utf8Path.c_str(), &database, flags, nullptr);
    }
    RecordError();
    // SQLite's message for success is "not an error", so lastError holds that text, not an empty
    // one, after a good open.
    if (rc != SQLITE_OK || database == nullptr || lastError != "not an error")
    {
        open = false;
        if (database != nullptr)
        {
            // Closed directly, not through CloseDatabase, which would copy a partly loaded memory
            // database over the file.
            sqlite3_close(database);
            database = nullptr;
        }
    }
    return open;
}

void CSqlLib::CloseDatabase()
{
    if (database == nullptr)
        return;
    // sqlite3_close refuses to close a connection that still has an unfinalized statement.
    if (statement != nullptr)
        FinalizeRequest();
    if (inMemory && !readOnly)
    {
        sqlite3* file = nullptr;
        if (sqlite3_open(ConvertToUTF8(fileName).c_str(), &file) == SQLITE_OK)
            BackupMain(file, database);
        sqlite3_close(file);
    }
    sqlite3_close(database);
    database = nullptr;
    open = false;
}

bool CSqlLib::PrepareRequest(const wxString& sql, const CSqlValues& values, CSqlRowReader& reader)
{
    if (!open)
        return false;
    // One statement slot: a statement left behind is finalized first.
    FinalizeRequest();
    const std::string text = ConvertToUTF8(sql);
    if (sqlite3_prepare_v2(database, text.c_str(), -1, &statement, nullptr) != SQLITE_OK ||
        BindSqlValues(statement, values) != SQLITE_OK)
    {
        // Recorded before finalizing, because a later call on the handle can replace the message.
        RecordError();
        FinalizeRequest();
        return false;
    }
    reader.Bind(statement);
    return true;
}

void CSqlLib::FinalizeRequest()
{
    // Finalizing null is a no-op, so this may be called with an empty slot.
    sqlite3_finalize(statement);
    statement = nullptr;
}

int CSqlLib::ExecuteNoResult(const wxString& sql, const CSqlValues& values)
{
    if (!open)
        return -1;
    lastError.clear();
    const std::string text = ConvertToUTF8(sql);
    // sqlite3_exec runs every statement in the text, whereas the prepare below compiles only the
    // first, so text with values must hold one statement.
    if (values.empty())
    {
        if (sqlite3_exec(database, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        {
            RecordError();
            return -1;
        }
        return sqlite3_changes(database);
    }
    int result = -1;
    FinalizeRequest();
    if (sqlite3_prepare_v2(database, text.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        BindSqlValues(statement, values) == SQLITE_OK)
    {
        int rc;
        // Any rows are discarded; stepping goes on until the statement has finished or failed.
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        {
        }
        if (rc == SQLITE_DONE)
            result = sqlite3_changes(database);
    }
    if (result == -1)
        RecordError();
    FinalizeRequest();
    return result;
}

bool CSqlLib::ExecuteBlob(const wxString& sql, const CSqlValues& values, const void* data, int size)
{
    if (!open)
        return false;
    FinalizeRequest();
    const std::string text = ConvertToUTF8(sql);
    if (sqlite3_prepare_v2(database, text.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    {
        RecordError();
        FinalizeRequest();
        return false;
    }
    int rc = BindSqlValues(statement, values);
    // Placeholders count from 1, so after two values the bytes go to number 3. SQLITE_STATIC makes
    // no copy: the data must stay valid until the statement is finalized.
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_blob(statement, static_cast<int>(values.size()) + 1, data, size, SQLITE_STATIC);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(statement) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    if (rc != SQLITE_OK)
    {
        // A failed bind or step is a failed statement, not a success.
        RecordError();
        FinalizeRequest();
        return false;
    }
    return true;
}

int CSqlLib::BeginTransaction()
{
    return database != nullptr ? sqlite3_exec(database, "BEGIN TRANSACTION", nullptr, nullptr, nullptr) : 0;
}

int CSqlLib::CommitTransaction()
{
    return database != nullptr ? sqlite3_exec(database, "COMMIT TRANSACTION", nullptr, nullptr, nullptr) : 0;
}

int64_t CSqlLib::GetLastInsertRowId()
{
    return database != nullptr ? sqlite3_last_insert_rowid(database) : 0;
}

// Works on the handle passed in, not on this connection's own database. The name goes to SQLite as
// it is and so must be UTF-8.
int CSqlLib::CopyDatabase(sqlite3* memory, const char* name, bool toFile)
{
    sqlite3* file = nullptr;
    int rc = sqlite3_open(name, &file);
    if (rc == SQLITE_OK)
        rc = toFile ? BackupMain(file, memory) : BackupMain(memory, file);
    sqlite3_close(file);
    return rc;
}

CSqlLibResource::CSqlLibResource(bool readOnlyFlag, bool loadInMemory)
    : wantReadOnly(readOnlyFlag), wantInMemory(loadInMemory)
{
}

bool CSqlLibResource::Open(const wxString& path)
{
    // Without this test a writable open on a file would create an empty database at a wrong path.
    if (!wxFileExists(path))
        return false;
    return OpenDatabase(path, wantReadOnly, wantInMemory);
}
}
