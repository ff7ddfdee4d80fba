/*
 * Gives typed access to the current row of a prepared SQLite statement. Bind attaches the
 * statement and notes its column count, Next moves to a row, and the getters then read that row's
 * columns. Getters check the index against the noted count before calling SQLite.
 */
#include "database/SqlRowReader.h"
#include <cstring>
#include <sqlite3.h>

void CSqlRowReader::Bind(sqlite3_stmt* stmt)
{
    statement = stmt;
    // A null statement gets a count of 0, which puts every column index outside and keeps the
    // getters from passing null to SQLite.
    columnCount = stmt != nullptr ? sqlite3_column_count(stmt) : 0;
}

bool CSqlRowReader::Next()
{
    // False means the end of the rows or a step that failed; the two are not told apart here.
    return statement != nullptr && sqlite3_step(statement) == SQLITE_ROW;
}

int CSqlRowReader::GetIntValue(int column) const
{
    // A NULL column reads as 0 in SQLite, so -1 for a bad index differs from a missing value.
    return IsInside(column) ? sqlite3_column_int(statement, column) : -1;
}

int64_t CSqlRowReader::GetInt64Value(int column) const
{
    return IsInside(column) ? sqlite3_column_int64(statement, column) : -1;
}

int CSqlRowReader::GetBytes(int column) const
{
    return IsInside(column) ? sqlite3_column_bytes(statement, column) : -1;
}

const void* CSqlRowReader::GetBlob(int column) const
{
    // The memory belongs to SQLite and is valid only until the next step, a type conversion of the
    // column or the end of the statement. Use CopyBlob to keep the bytes.
    return IsInside(column) ? sqlite3_column_blob(statement, column) : nullptr;
}

int CSqlRowReader::CopyBlob(int column, void* destination, int length) const
{
    if (!IsInside(column))
        return -1;
    const void* blob = sqlite3_column_blob(statement, column);
    const int available = sqlite3_column_bytes(statement, column);
    // Copies the smaller of the two sizes: a length of 8 for a 5-byte blob writes 5 bytes and
    // leaves the other 3 as they were. An empty blob has a null pointer and copies nothing, yet
    // the answer is still 0.
    if (blob != nullptr && length > 0 && destination != nullptr)
        std::memcpy(destination, blob, static_cast<size_t>(std::min(length, available)));
    return 0;
}

wxString CSqlRowReader::GetText(int column) const
{
    if (!IsInside(column))
        return wxString();
    // Text first, then its byte count, as SQLite documents for a text read.
    const unsigned char* text = sqlite3_column_text(statement, column);
    const int bytes = sqlite3_column_bytes(statement, column);
    if (text == nullptr || bytes <= 0)
        return wxString();
    // Passing the byte count keeps text after an embedded zero byte.
    return wxString::FromUTF8(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
}

wxString CSqlRowReader::GetColumnName(int column) const
{
    if (!IsInside(column))
        return wxString();
    const char* name = sqlite3_column_name(statement, column);
    return name != nullptr ? wxString::FromUTF8(name) : wxString();
}
