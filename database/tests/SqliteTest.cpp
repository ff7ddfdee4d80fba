// Connections, the registry, requests and the row reader, on temporary
// database files made by the tests.
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/filefn.h>
#include "TestDatabase.h"
#include "database/SqlEngine.h"
#include "database/SqlExecuteRequest.h"
#include "database/SqlLib.h"

using namespace Lumivex::Sqlite;

namespace
{
// The note of "first" is NULL for the test of NULL reads. The data column refuses NULL but
// defaults to an empty blob, so inserts may omit it while an explicit NULL makes the step fail.
const char* const Schema = "CREATE TABLE item (name TEXT, amount INTEGER, note TEXT, data BLOB NOT NULL DEFAULT x'');"
                           "INSERT INTO item (name, amount, note) VALUES ('first', 1, NULL), ('second', 2, 'two');";

// Reads column 0 as text and column 1 as int of every row; counts the
// calls and notices when two calls run at the same time.
class CItemRequest : public CSqlExecuteRequest
{
public:
    explicit CItemRequest(const wxString& name, CSqlLib* lib = nullptr, bool use = false) : CSqlExecuteRequest(name)
    {
        // With use set, the request runs on the given connection; otherwise it looks up the
        // registered name.
        connection = lib;
        useConnection = use;
    }
    int ProcessResult(CSqlRowReader& reader) override
    {
        ++calls;
        // The counter is shared by all objects of the class, so a second thread that enters before
        // the first has left sees 2.
        if (++inside > 1)
            overlapped = true;
        int rows = 0;
        while (reader.Next())
        {
            // Rows are added to what earlier calls left, so a test that checks whole lists uses a
            // new object or a first call.
            texts.push_back(reader.GetText(0));
            numbers.push_back(reader.GetIntValue(1));
            ++rows;
        }
        --inside;
        return rows;
    }
    std::vector<wxString> texts;
    std::vector<int> numbers;
    int calls = 0;
    static std::atomic<int> inside;
    static std::atomic<bool> overlapped;
};
std::atomic<int> CItemRequest::inside{0};
std::atomic<bool> CItemRequest::overlapped{false};

// Checks single cells through the row reader.
class CCellRequest : public CSqlExecuteRequest
{
public:
    explicit CCellRequest(CSqlLib* lib) : CSqlExecuteRequest("unused")
    {
        // The connection is given directly, so the name handed to the base class plays no part.
        connection = lib;
        useConnection = true;
    }
    int ProcessResult(CSqlRowReader& reader) override
    {
        check(reader);
        // Returns 1 whatever the check read, so a result of 1 from ExecuteRequest shows that the
        // check really ran.
        return 1;
    }
    // Must be set before the request is executed: calling an empty std::function throws.
    std::function<void(CSqlRowReader&)> check;
};

// Creates a fresh two-row database file for each test. No connection is opened here, because the
// tests differ in the modes they open it with.
class SqliteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = folder.File("test.db");
        MakeDatabaseFile(path, Schema);
    }
    // Frees the global name "TestDB" for the next test, whether or not this one registered it.
    void TearDown() override { CSqlEngine::RemoveConnection("TestDB"); }

    CTempFolder folder;
    wxString path;
};
}

TEST_F(SqliteTest, MissingFileRegistersNothing)
{
    CSqlEngine::RegisterConnection(folder.File("absent.db"), "TestDB", new CSqlLibResource(true, true));
    EXPECT_EQ(CSqlEngine::FindConnection("TestDB"), nullptr);
    CItemRequest request("TestDB");
    EXPECT_EQ(request.ExecuteRequest("SELECT name, amount FROM item"), 0);
    // Zero calls shows that the 0 above came from the missing connection and not from an empty
    // result.
    EXPECT_EQ(request.calls, 0);
}

TEST_F(SqliteTest, FileThatIsNoDatabaseRegistersNothing)
{
    const wxString garbage = folder.File("garbage.db");
    {
        std::ofstream out(garbage.ToStdString(wxConvUTF8), std::ios::binary);
        for (int i = 0; i < 512; ++i)
            out << "not a database ";
    }
    CSqlEngine::RegisterConnection(garbage, "TestDB", new CSqlLibResource(true, true));
    EXPECT_EQ(CSqlEngine::FindConnection("TestDB"), nullptr);
}

TEST_F(SqliteTest, SecondRegistrationKeepsTheFirstConnection)
{
    auto* first = new CTestConnection(false, false);
    CSqlEngine::RegisterConnection(path, "TestDB", first);
    // A local object, so the registry must not hold on to it once the name is taken; the checks
    // below confirm that it was not even opened.
    CTestConnection second(false, false);
    CSqlEngine::RegisterConnection(path, "TestDB", &second);
    EXPECT_EQ(CSqlEngine::FindConnection("TestDB"), first);
    EXPECT_EQ(first->afterOpenCalls, 1);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.afterOpenCalls, 0);
}

TEST_F(SqliteTest, NamesAreCaseSensitiveAndFreedByRemoval)
{
    CSqlEngine::RegisterConnection(path, "TestDB", new CTestConnection(true, false));
    EXPECT_NE(CSqlEngine::FindConnection("TestDB"), nullptr);
    // Differs from the registered name only in case and must not match.
    EXPECT_EQ(CSqlEngine::FindConnection("testdb"), nullptr);
    CSqlEngine::RemoveConnection("TestDB");
    EXPECT_EQ(CSqlEngine::FindConnection("TestDB"), nullptr);
    // Registering the name again succeeds only because the removal released it; otherwise the
    // earlier entry would be kept.
    CSqlEngine::RegisterConnection(path, "TestDB", new CTestConnection(true, false));
    EXPECT_NE(CSqlEngine::FindConnection("TestDB"), nullptr);
}

TEST_F(SqliteTest, ExecuteNoResultCounts)
{
    CTestConnection closed(false, false);
    // -1 reports a statement that could not run, here because the connection was never opened.
    EXPECT_EQ(closed.ExecuteNoResult("DELETE FROM item"), -1);

    CTestConnection lib(false, false);
    ASSERT_TRUE(lib.Open(path));
    // The statement is valid but matches no row, which gives 0 and must stay distinct from -1.
    EXPECT_EQ(lib.ExecuteNoResult("UPDATE item SET amount = 5 WHERE name = 'nobody'"), 0);
    // The amounts are 1 and 2, both above 0, so two rows change.
    EXPECT_EQ(lib.ExecuteNoResult("UPDATE item SET amount = ? WHERE amount > ?", {7, 0}), 2);
    EXPECT_EQ(lib.ExecuteNoResult("UPDATE nothing SET x = 1"), -1);
    EXPECT_NE(lib.GetLastError().Find("nothing"), wxNOT_FOUND);
}

TEST_F(SqliteTest, ReadOnlyMemoryCopyLeavesTheFileUnchanged)
{
    const std::string before = ReadWholeFile(path);
    {
        CTestConnection lib(true, true);
        ASSERT_TRUE(lib.Open(path));
        // The delete succeeds despite the read-only mode because it works on the copy in memory,
        // where both rows are removed.
        EXPECT_EQ(lib.ExecuteNoResult("DELETE FROM item"), 2);
        // Closed before the comparison, since closing is when a writable copy would be written
        // back.
        lib.CloseDatabase();
    }
    EXPECT_EQ(ReadWholeFile(path), before);
}

TEST_F(SqliteTest, WritableMemoryCopyIsWrittenBackAtClose)
{
    {
        CTestConnection lib(false, true);
        ASSERT_TRUE(lib.Open(path));
        EXPECT_EQ(lib.ExecuteNoResult("DELETE FROM item WHERE name = ?", {wxString("first")}), 1);
    }
    // Opened from the file again, so the single remaining row proves that the delete reached the
    // disk.
    CTestConnection check(true, false);
    ASSERT_TRUE(check.Open(path));
    CItemRequest request("unused", &check, true);
    EXPECT_EQ(request.ExecuteRequest("SELECT name, amount FROM item"), 1);
}

TEST_F(SqliteTest, MemoryModeForMissingFileOpensEmpty)
{
    CTestConnection lib(true, true);
    EXPECT_TRUE(lib.Open(folder.File("absent.db")));
    // The memory database is open but has no tables, so the query is rejected with -1.
    EXPECT_EQ(lib.ExecuteNoResult("SELECT * FROM item"), -1);
    // Opening in memory mode must not create the missing file as a side effect.
    EXPECT_FALSE(wxFileExists(folder.File("absent.db")));
}

TEST_F(SqliteTest, RequestsWithoutConnectionReturnZeroAndChangeNothing)
{
    CItemRequest request("LumivexDB");
    // A marker that must survive: requests without a connection may neither clear nor extend the
    // caller's results.
    request.texts.push_back("kept");
    // SQLite allocates for any prepare or open; nothing may be allocated here.
    const sqlite3_int64 memoryBefore = sqlite3_memory_used();
    EXPECT_EQ(request.ExecuteRequest("SELECT name, amount FROM item"), 0);
    EXPECT_EQ(request.ExecuteRequestWithNoResult("DELETE FROM item"), 0);
    const char bytes[] = "abc";
    EXPECT_EQ(request.ExecuteRequestWithBlob("INSERT INTO item (data) VALUES (?)", {}, bytes, 3), 0);
    EXPECT_EQ(sqlite3_memory_used(), memoryBefore);
    EXPECT_EQ(request.calls, 0);
    ASSERT_EQ(request.texts.size(), 1u);
    EXPECT_EQ(request.texts[0], "kept");
}

TEST_F(SqliteTest, RequestsOnRegisteredConnection)
{
    CSqlEngine::RegisterConnection(path, "TestDB", new CTestConnection(false, false));
    CItemRequest request("TestDB");
    // ORDER BY makes the row order certain, since the texts are compared as a sequence.
    EXPECT_EQ(request.ExecuteRequest("SELECT name, amount FROM item ORDER BY amount"), 2);
    EXPECT_EQ(request.texts, (std::vector<wxString>{"first", "second"}));

    // A syntax error gives 0, leaves the error text and the lock free.
    CItemRequest broken("TestDB");
    EXPECT_EQ(broken.ExecuteRequest("SELEC name FROM item"), 0);
    // ProcessResult must not be reached when the statement could not be prepared.
    EXPECT_EQ(broken.calls, 0);
    EXPECT_FALSE(CSqlEngine::FindConnection("TestDB")->GetLastError().empty());
    // Requests without rows report a rejected statement as -1, unlike ExecuteRequest, which gives
    // 0.
    EXPECT_EQ(broken.ExecuteRequestWithNoResult("INSERT INTO missing VALUES (1)"), -1);
    CItemRequest again("TestDB");
    EXPECT_EQ(again.ExecuteRequest("SELECT name, amount FROM item WHERE amount = ?", {2}), 1);

    // Values are bound, never spliced: an apostrophe is plain data.
    EXPECT_EQ(request.ExecuteRequestWithNoResult("INSERT INTO item (name, amount) VALUES (?, ?)",
                                                 {wxString("O'Brien"), int64_t{3}}),
              1);
    CItemRequest quoted("TestDB");
    EXPECT_EQ(quoted.ExecuteRequest("SELECT name, amount FROM item WHERE name = ?", {wxString("O'Brien")}), 1);
    // The number was bound as a 64-bit value and is read back as an int.
    EXPECT_EQ(quoted.numbers, std::vector<int>{3});
}

TEST_F(SqliteTest, BlobStatementsReportBindAndStepFailures)
{
    CSqlEngine::RegisterConnection(path, "TestDB", new CTestConnection(false, false));
    CItemRequest request("TestDB");
    // Contains a zero byte and values above 127, which would be cut or altered if the blob were
    // handled as text.
    const unsigned char bytes[] = {0, 1, 2, 200, 255};
    // The blob is bound after the listed values: the name is parameter 1 and the bytes are
    // parameter 2.
    EXPECT_EQ(
        request.ExecuteRequestWithBlob("INSERT INTO item (name, data) VALUES (?, ?)", {wxString("blob")}, bytes, 5), 1);

    // More values than placeholders: the blob cannot be bound.
    EXPECT_EQ(request.ExecuteRequestWithBlob("INSERT INTO item (data) VALUES (?)", {wxString("extra")}, bytes, 5), 0);
    // A NOT NULL column given NULL: the step fails.
    EXPECT_EQ(request.ExecuteRequestWithBlob("INSERT INTO item (data) VALUES (?)", {}, nullptr, 0), 0);

    CSqlLib* lib = CSqlEngine::FindConnection("TestDB");
    CCellRequest cells(lib);
    cells.check = [&](CSqlRowReader& reader) {
        // ASSERT leaves only this lambda; the request then still returns 1, but the test is marked
        // as failed.
        ASSERT_TRUE(reader.Next());
        ASSERT_EQ(reader.GetBytes(0), 5);
        unsigned char copy[5] = {};
        EXPECT_EQ(reader.CopyBlob(0, copy, 5), 0);
        EXPECT_EQ(std::vector<unsigned char>(copy, copy + 5), std::vector<unsigned char>(bytes, bytes + 5));
        // Only the first insert succeeded, and the two original rows have empty blobs that the
        // length filter drops, so a second row would be an error.
        EXPECT_FALSE(reader.Next());
    };
    EXPECT_EQ(cells.ExecuteRequest("SELECT data FROM item WHERE length(data) > 0"), 1);

    // Same through the connection itself: a failed step leaves no statement behind.
    EXPECT_FALSE(lib->ExecuteBlob("INSERT INTO item (data) VALUES (?)", {}, nullptr, 0));
    EXPECT_TRUE(lib->ExecuteBlob("INSERT INTO item (data) VALUES (?)", {}, bytes, 2));
    // After a successful ExecuteBlob the statement is still there and is finalized by the caller.
    lib->FinalizeRequest();
}

TEST_F(SqliteTest, RowReaderColumns)
{
    CTestConnection lib(false, false);
    ASSERT_TRUE(lib.Open(path));
    const wxString longText(wxUniChar(0x00e9), 5000);  // 10000 UTF-8 bytes
    // Mixes characters of one, two, three and four UTF-8 bytes, so a mix-up of byte and character
    // counts would show.
    const wxString mixed = wxString::FromUTF8("h\xc3\xa9llo \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb7");
    ASSERT_EQ(lib.ExecuteNoResult("INSERT INTO item (name, amount, note) VALUES (?, ?, ?)", {mixed, 9, longText}), 1);

    CCellRequest cells(&lib);
    cells.check = [&](CSqlRowReader& reader) {
        ASSERT_TRUE(reader.Next());
        EXPECT_EQ(reader.GetColumnCount(), 3);
        EXPECT_EQ(reader.GetText(0), mixed);
        EXPECT_EQ(reader.GetIntValue(1), 9);
        EXPECT_EQ(reader.GetText(2), longText);
        EXPECT_EQ(reader.GetColumnName(1), "amount");
        // With three columns the valid indexes are 0 to 2, so these are the nearest values outside
        // on either side.
        for (int outside : {-1, 3})
        {
            EXPECT_EQ(reader.GetIntValue(outside), -1);
            EXPECT_EQ(reader.GetBytes(outside), -1);
            EXPECT_EQ(reader.GetBlob(outside), nullptr);
            EXPECT_EQ(reader.CopyBlob(outside, nullptr, 0), -1);
            EXPECT_TRUE(reader.GetText(outside).empty());
            EXPECT_TRUE(reader.GetColumnName(outside).empty());
        }
    };
    EXPECT_EQ(cells.ExecuteRequest("SELECT name, amount, note FROM item WHERE amount = ?", {9}), 1);

    // Replaces the previous check; the same request object now reads a NULL column.
    cells.check = [&](CSqlRowReader& reader) {
        ASSERT_TRUE(reader.Next());
        EXPECT_TRUE(reader.GetText(0).empty());
        // NULL gives 0, while -1 is kept for a column index outside the row.
        EXPECT_EQ(reader.GetIntValue(0), 0);
    };
    EXPECT_EQ(cells.ExecuteRequest("SELECT note FROM item WHERE name = 'first'"), 1);
}

TEST_F(SqliteTest, TwoThreadsGetWholeResults)
{
    {
        CTestConnection lib(false, false);
        ASSERT_TRUE(lib.Open(path));
        // One transaction around the 2000 inserts avoids a separate commit to disk for each of
        // them.
        lib.BeginTransaction();
        for (int i = 0; i < 2000; ++i)
            lib.ExecuteNoResult("INSERT INTO item (name, amount) VALUES (?, ?)", {wxString::Format("row %d", i), i});
        lib.CommitTransaction();
    }
    CSqlEngine::RegisterConnection(path, "TestDB", new CSqlLibResource(true, true));
    // The flag is static and may carry a value from earlier use of the class.
    CItemRequest::overlapped = false;
    // Each thread writes only its own element, so the vector needs no lock. The elements start at
    // 0.
    std::vector<size_t> counts(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
    {
        // t is captured by value because the loop changes it while the thread may already be
        // running.
        threads.emplace_back([&, t] {
            size_t total = 0;
            for (int k = 0; k < 20; ++k)
            {
                CItemRequest request("TestDB");
                total += static_cast<size_t>(request.ExecuteRequest("SELECT name, amount FROM item"));
                // The table holds 2 + 2000 = 2002 rows, and the last one inserted is "row 1999".
                // An incomplete result leaves this thread's count at 0, which fails the comparison
                // below.
                if (request.texts.size() != 2002 || request.texts.back() != "row 1999")
                    return;
            }
            counts[t] = total;
        });
    }
    // The counts may be read only after both threads have ended.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counts[0], 20u * 2002u);
    EXPECT_EQ(counts[1], 20u * 2002u);
    // Two requests on the one shared connection must read their rows one after the other, never at
    // the same time.
    EXPECT_FALSE(CItemRequest::overlapped);
}
