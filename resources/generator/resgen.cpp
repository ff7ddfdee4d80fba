// Builds resource.db from the SQL texts and the file list kept in the
// repository. Used at build time only; a failure exits non-zero so that the
// build fails, and the database is written to a temporary name first so that
// a broken run never leaves a half-made file behind.
//
//   lvresgen <output.db> <Resources folder> <file list> <sql file>...
//
// File list lines: <table> <idName> <file> [mimeType]; '#' starts a comment.
// The file lives in the table's sub-folder of Resources; its bytes are stored
// as one LZ4 block with their byte count, and its name in FilePath.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <lz4.h>
#include <sqlite3.h>

namespace fs = std::filesystem;

namespace
{
// False means only that the file could not be opened. An empty file gives true and an empty
// string, so a caller that needs content must test for it, as InsertFile does.
bool ReadFile(const fs::path& path, std::string& bytes)
{
    // Binary mode keeps line ends untranslated, so the byte count stored later is that of the file
    // on disk.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    bytes = buffer.str();
    return true;
}

// The result is false in every case, which lets callers write "return Fail(...)" or "condition ||
// Fail(...)". Pass the connection only for a failure of its latest call, since sqlite3_errmsg
// describes the most recent one; null leaves that part of the message blank.
bool Fail(sqlite3* db, const std::string& what)
{
    std::fprintf(stderr, "lvresgen: %s: %s\n", what.c_str(), db != nullptr ? sqlite3_errmsg(db) : "");
    return false;
}

// The whole file goes to one sqlite3_exec, which runs its statements in order and stops at the
// first error. It runs inside main's transaction, so the SQL files must hold no BEGIN or COMMIT of
// their own.
bool RunSqlFile(sqlite3* db, const fs::path& path)
{
    std::string sql;
    if (!ReadFile(path, sql))
        return Fail(nullptr, "cannot read " + path.string());
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
    {
        std::fprintf(stderr, "lvresgen: %s: %s\n", path.string().c_str(), error != nullptr ? error : "");
        // SQLite allocated the message, so it must be released with sqlite3_free; null is
        // accepted.
        sqlite3_free(error);
        return false;
    }
    return true;
}

// These keys are also the list of permitted tables. A table added here must have the five columns
// of InsertFile's general INSERT, as only VectorResource gets the form without mimeType.
const std::map<std::string, std::string>& SubFolders()
{
    static const std::map<std::string, std::string> folders = {
        {"VectorResource", "vector"},
        {"OpenclUcharResource", "shader/opencl_uchar"},
        {"OpenclFloatResource", "shader/opencl_float"},
        {"OpenglResource", "shader/opengl"},
    };
    return folders;
}

bool InsertFile(sqlite3* db, const fs::path& resources, const std::string& table, const std::string& key,
                const std::string& file, const std::string& mimeType, const std::string& where)
{
    const auto folder = SubFolders().find(table);
    if (folder == SubFolders().end())
        return Fail(nullptr, where + ": unknown table " + table);
    std::string text;
    const fs::path path = resources / folder->second / file;
    // ReadFile accepts an empty file, so the emptiness test is what keeps a row without text out
    // of the database.
    if (!ReadFile(path, text) || text.empty())
        return Fail(nullptr, where + ": cannot read " + path.string());
    // The bound is LZ4's worst case, so even text that does not shrink fits. The block is usually
    // longer than the result, which is why the blob is bound with packed and not with
    // block.size().
    std::vector<char> block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(text.size()))));
    const int packed =
        LZ4_compress_default(text.data(), block.data(), static_cast<int>(text.size()), static_cast<int>(block.size()));
    if (packed <= 0)
        return Fail(nullptr, where + ": cannot compress " + path.string());

    // The table name comes from the fixed list above, never from outside.
    const std::string sql =
        table == "VectorResource"
            ? "INSERT INTO VectorResource (idName, size, data, FilePath) VALUES (?1, ?2, ?3, ?4)"
            : "INSERT INTO " + folder->first + " (idName, size, data, FilePath, mimeType) VALUES (?1, ?2, ?3, ?4, ?5)";
    // The chain stops at the first step that fails, so the message printed by Fail belongs to that
    // step. The fifth bind is skipped for VectorResource because its statement has four parameters
    // and SQLite rejects an index out of range.
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
              sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
              sqlite3_bind_int(statement, 2, static_cast<int>(text.size())) == SQLITE_OK &&
              sqlite3_bind_blob(statement, 3, block.data(), packed, SQLITE_TRANSIENT) == SQLITE_OK &&
              sqlite3_bind_text(statement, 4, file.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
              (table == "VectorResource" ||
               sqlite3_bind_text(statement, 5, mimeType.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK) &&
              sqlite3_step(statement) == SQLITE_DONE;
    if (!ok)
        Fail(db, where + ": cannot insert " + key);
    // This runs on success and failure alike, and null after a failed prepare is harmless. A
    // statement left open would make sqlite3_close refuse to close the connection.
    sqlite3_finalize(statement);
    return ok;
}

// Stops at the first bad line. Rows already inserted are not undone here; main then skips the
// COMMIT, so they are lost with the transaction.
bool InsertFiles(sqlite3* db, const fs::path& resources, const fs::path& list)
{
    std::ifstream in(list);
    if (!in)
        return Fail(nullptr, "cannot read " + list.string());
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        // The cut is made at the first '#' wherever it stands, and fields are split at white
        // space, so neither may occur in a key or file name. "VectorResource IDB_X ok.svg # tick"
        // leaves three fields.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream fields(line);
        std::string table, key, file, mimeType;
        // Blank and comment-only lines end here. They were counted already, so the line numbers in
        // messages stay right.
        if (!(fields >> table))
            continue;
        const std::string where = list.string() + ":" + std::to_string(number);
        if (!(fields >> key >> file))
            return Fail(nullptr, where + ": expected <table> <idName> <file> [mimeType]");
        fields >> mimeType;
        if (mimeType.empty())
            mimeType = "text/plain";
        if (!InsertFile(db, resources, table, key, file, mimeType, where))
            return false;
    }
    return true;
}
}

int main(int argc, char** argv)
{
    // Five counts the program name, the three fixed arguments and at least one SQL file.
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: lvresgen <output.db> <Resources folder> <file list> <sql file>...\n");
        return 2;
    }
    const fs::path output = argv[1];
    const fs::path resources = argv[2];
    const fs::path temporary = output.string() + ".tmp";
    std::error_code ignored;
    fs::create_directories(output.parent_path(), ignored);
    // A temporary file left by an interrupted run would be opened with its old tables and rows
    // still in it.
    fs::remove(temporary, ignored);

    sqlite3* db = nullptr;
    bool ok =
        sqlite3_open(temporary.string().c_str(), &db) == SQLITE_OK || Fail(db, "cannot create " + temporary.string());
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The SQL files run in command-line order and before the file list, because InsertFiles needs
    // its tables to exist.
    for (int i = 4; ok && i < argc; ++i)
        ok = RunSqlFile(db, argv[i]);
    ok = ok && InsertFiles(db, resources, argv[3]);
    ok = ok && (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK || Fail(db, "commit"));
    // Closing rolls back a transaction that was not committed, and it has to come before the
    // rename because some platforms refuse to move an open file.
    sqlite3_close(db);
    if (ok)
    {
        // The temporary file lies in the output's folder, so the move stays on one file system and
        // replaces an older database. Here the error code does count: rename clears it on success,
        // so earlier errors have no effect.
        fs::rename(temporary, output, ignored);
        ok = !ignored || Fail(nullptr, "cannot move " + temporary.string() + ": " + ignored.message());
    }
    if (!ok)
        fs::remove(temporary, ignored);
    return ok ? 0 : 1;
}
