/*
 * Walks the value list and binds each entry to the next placeholder with the SQLite call that fits
 * its type. Text and blob bytes are copied by SQLite, so the list may go away before the statement
 * is stepped.
 */
#include "database/SqlValue.h"
#include <sqlite3.h>

namespace Lumivex::Sqlite
{
int BindSqlValues(sqlite3_stmt* statement, const CSqlValues& values)
{
    // SQLite numbers parameters from 1.
    int index = 1;
    for (const CSqlValue& value : values)
    {
        int rc = SQLITE_OK;
        if (const int* i = std::get_if<int>(&value))
            rc = sqlite3_bind_int(statement, index, *i);
        else if (const int64_t* l = std::get_if<int64_t>(&value))
            rc = sqlite3_bind_int64(statement, index, *l);
        else if (const wxString* s = std::get_if<wxString>(&value))
        {
            const wxScopedCharBuffer utf8 = s->utf8_str();
            // The length is in bytes, so one "é" counts as 2. SQLITE_TRANSIENT is required because
            // utf8 is destroyed at the end of this block.
            rc = sqlite3_bind_text(statement, index, utf8.data(), static_cast<int>(utf8.length()), SQLITE_TRANSIENT);
        }
        else if (const CSqlBytes* b = std::get_if<CSqlBytes>(&value))
        {
            if (b->data != nullptr && b->size > 0)
                rc = sqlite3_bind_blob(statement, index, b->data, b->size, SQLITE_TRANSIENT);
            else
                rc = sqlite3_bind_zeroblob(statement, index, 0);
        }
        // Having more values than placeholders ends here with a range error. Placeholders left
        // without a value stay NULL and are not reported.
        if (rc != SQLITE_OK)
            return rc;
        ++index;
    }
    return SQLITE_OK;
}
}
