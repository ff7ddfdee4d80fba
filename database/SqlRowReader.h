#pragma once
// Cursor over the rows of the statement prepared on a connection. It never
// finalizes: the statement belongs to the connection and the request
// finalizes it.
#include <wx/string.h>

struct sqlite3_stmt;

class CSqlRowReader
{
public:
    CSqlRowReader() = default;

    void Bind(sqlite3_stmt* statement);
    // Steps the statement; true while a row is available.
    bool Next();
    int GetColumnCount() const { return columnCount; }

    // Each getter answers its "outside" value (-1, null, empty text) for a
    // column index that is negative or not below the column count.
    int GetIntValue(int column) const;
    int64_t GetInt64Value(int column) const;
    int GetBytes(int column) const;
    const void* GetBlob(int column) const;
    int CopyBlob(int column, void* destination, int length) const;
    // The whole UTF-8 text of the column, however long; empty for NULL.
    wxString GetText(int column) const;
    wxString GetColumnName(int column) const;

private:
    bool IsInside(int column) const { return column >= 0 && column < columnCount; }

    sqlite3_stmt* statement = nullptr;
    int columnCount = 0;
};
