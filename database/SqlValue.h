#pragma once
// The values that travel beside a statement text and are bound to its '?'
// placeholders by position (first value = parameter 1). Nothing is ever
// spliced into a statement text.
#include <cstdint>
#include <variant>
#include <vector>
#include <wx/string.h>

struct sqlite3_stmt;

namespace Lumivex::Sqlite
{
// Bytes bound as a blob; SQLite copies them when the statement is bound.
struct CSqlBytes
{
    const void* data = nullptr;
    int size = 0;
};

using CSqlValue = std::variant<int, int64_t, wxString, CSqlBytes>;
using CSqlValues = std::vector<CSqlValue>;

// Binds values to parameters 1..n; returns the first SQLite error code, or
// SQLITE_OK (0) when all were bound.
int BindSqlValues(sqlite3_stmt* statement, const CSqlValues& values);
}
