// Queries and inserts of CSqlResource on a temporary database with the
// schema of resource.db.
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
#include <lz4.h>
#include <sqlite3.h>
#include <wx/filename.h>
#include "database/SqlLib.h"
#include "libUtility/FileUtility.h"
#include "resources/BitmapResource.h"
#include "resources/SqlResource.h"

using namespace Lumivex::Sqlite;

namespace
{
// A file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class CFileConnection : public CSqlLib
{
public:
    // The path names a file that does not exist yet, so this connection must be able to create and
    // write it.
    bool Open(const wxString& path) override { return OpenDatabase(path, false, true); }
};

// The framework builds a new fixture for each test, so every test starts with its own folder and
// an empty schema, and rows never carry over.
class ResourceSqlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib.Open(folder + "/none.db"));
        ASSERT_EQ(lib.ExecuteNoResult(wxString::FromUTF8(ReadBytes(LUMIVEX_SOURCE_DIR "/resources/db/schema.sql"))), 0);
    }
    void TearDown() override { wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE); }

    wxString WriteFile(const wxString& name, const std::string& bytes)
    {
        const wxString path = folder + "/" + name;
        // The stream closes at the end of the statement, so the returned path can be read at once.
        std::ofstream(path.ToStdString(wxConvUTF8), std::ios::binary) << bytes;
        return path;
    }

    // A stored-text row made by hand: the block of the bytes and a size.
    void StoreText(const wxString& key, const std::string& bytes, int size)
    {
        // The block is made from the real bytes while the size column takes the separate argument,
        // which lets a test store a size that does not agree with its text.
        std::vector<char> block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(bytes.size()))));
        const int packed = LZ4_compress_default(bytes.data(), block.data(), static_cast<int>(bytes.size()),
                                                static_cast<int>(block.size()));
        // A fatal assertion leaves only this helper, not the test that called it; the test then
        // goes on without the row.
        ASSERT_TRUE(lib.ExecuteBlob("INSERT INTO TextResource (idName, mimeType, size, data) VALUES (?, ?, ?, ?)",
                                    {key, wxString("text/plain"), size}, block.data(), packed));
        lib.FinalizeRequest();
    }

    // Members are initialised in the order they are declared, and this order is needed: request
    // takes the address of lib, and folderMaker reads folder. Destruction runs backwards, so
    // request goes before the connection it uses.
    wxString folder = wxFileName::CreateTempFileName("lumivex-res");
    CFileConnection lib;
    CSqlResource request{&lib, true};

private:
    // CreateTempFileName makes a file; the tests want a folder there.
    struct CFolderMaker
    {
        explicit CFolderMaker(const wxString& path)
        {
            // The file has to go first because a folder cannot be made while a file holds its
            // name. This happens during construction, so the folder is there when SetUp opens the
            // database in it.
            wxRemoveFile(path);
            wxFileName::Mkdir(path);
        }
    } folderMaker{folder};
};
}

TEST_F(ResourceSqlTest, TranslationsKeepEveryByte)
{
    // The text mixes UTF-8 sequences of two, three and four bytes. The last one needs two units
    // where wchar_t has 16 bits, so a conversion that handles single units only would damage it.
    const wxString text =
        wxString::FromUTF8("Fen\xc3\xaatre \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x93\xb7");
    EXPECT_TRUE(request.InsertTranslation("LBLTEST", 1, text));
    EXPECT_TRUE(request.InsertTranslation("LBLTEST", 2, "second language"));
    EXPECT_EQ(request.GetTranslation("LBLTEST", 1), text);
    EXPECT_EQ(request.GetTranslation("LBLTEST", 2), "second language");
    EXPECT_TRUE(request.GetTranslation("LBLTEST", 3).empty());
    EXPECT_TRUE(request.GetTranslation("LBLNONE", 1).empty());
    // A key with an apostrophe is a bound value like any other.
    EXPECT_TRUE(request.InsertTranslation("it's", 1, "quoted"));
    EXPECT_EQ(request.GetTranslation("it's", 1), "quoted");
}

// The value written last must win. If both rows are present, a lookup that stopped at the first
// would return "older".
TEST_F(ResourceSqlTest, DuplicateTranslationGivesTheLastRow)
{
    request.InsertTranslation("LBLDUP", 1, "older");
    request.InsertTranslation("LBLDUP", 1, "newer");
    EXPECT_EQ(request.GetTranslation("LBLDUP", 1), "newer");
}

TEST_F(ResourceSqlTest, StoredTextsAreUtf8ByteForByte)
{
    // Six bytes of "héllo" with size 6 come back whole.
    StoreText("TXT_HELLO", "h\xc3\xa9llo", 6);
    // The size counts bytes, not characters: the word has five characters but six bytes, so a size
    // taken from the string length would be one short.
    EXPECT_EQ(request.GetTextResource("TXT_HELLO"), wxString::FromUTF8("h\xc3\xa9llo"));

    // A file inserted through the building operation reads back unchanged.
    const std::string svg = "<svg><!-- caf\xc3\xa9 \xe2\x9c\x93 --></svg>\nsecond line";
    EXPECT_TRUE(request.InsertVectorFile("IDB_UTF8", WriteFile("icon.svg", svg)));
    EXPECT_EQ(request.GetVectorText("IDB_UTF8"), wxString::FromUTF8(svg.c_str()));
    EXPECT_TRUE(
        request.InsertOpenGLFile("IDR_GLSL_TEST", "text/plain", WriteFile("a.glsl", "void main() {}\n// \xc2\xb5s")));
    EXPECT_EQ(request.GetOpenGLText("IDR_GLSL_TEST"), wxString::FromUTF8("void main() {}\n// \xc2\xb5s"));

    // A size smaller than the block keeps only what fits; missing keys are empty.
    StoreText("TXT_SHORT", "abcdef", 3);
    // The block unpacks to six bytes and the row promises three. The result is empty text, not
    // "abc".
    EXPECT_EQ(request.GetTextResource("TXT_SHORT"), "");
    EXPECT_TRUE(request.GetTextResource("TXT_NONE").empty());
    // A file that cannot be read is reported through the return value, so a caller building the
    // database has to check it.
    EXPECT_FALSE(request.InsertVectorFile("IDB_MISSING", folder + "/absent.svg"));
}

TEST_F(ResourceSqlTest, FileTextsEndWithAnExtraLineFeed)
{
    // A real icon of Resources/vector read through its row.
    ASSERT_GT(lib.ExecuteNoResult("INSERT INTO VectorResource (idName, size, FilePath) VALUES (?, ?, ?)",
                                  {wxString("IDB_X"), 0, wxString("ok.svg")}),
              0);
    std::ifstream in((GetResourcesFolder() + "/vector/ok.svg").ToStdString(wxConvUTF8));
    std::string expected, line;
    // getline removes each line feed and the loop puts it back, then one more follows. A file
    // "a\\nb\\n" is thus expected as "a\\nb\\n\\n".
    while (std::getline(in, line))
        expected += line + "\n";
    expected += "\n";
    // Without this guard an unreadable icon would leave expected as a lone line feed, which is
    // also what a missing file gives, and the comparison would pass for the wrong reason.
    ASSERT_GT(expected.size(), 10u);
    EXPECT_EQ(request.GetVectorFile("IDB_X"), wxString::FromUTF8(expected.c_str()));
    EXPECT_EQ(request.GetVectorPath("IDB_X"), GetResourcesFolder() + "/vector/ok.svg");

    ASSERT_GT(lib.ExecuteNoResult("INSERT INTO OpenglResource (idName, size, FilePath) VALUES (?, ?, ?)",
                                  {wxString("IDR_GLSL_NOFILE"), 0, wxString("absent.glsl")}),
              0);
    // A row whose file is absent and a key without a row give the same text, so the caller cannot
    // tell the two apart.
    EXPECT_EQ(request.GetOpenGLFile("IDR_GLSL_NOFILE"), "\n");
    EXPECT_EQ(request.GetOpenGLFile("IDR_GLSL_NOROW"), "\n");
    EXPECT_EQ(request.GetOpenCLUcharFile("IDR_OPENCL_NOROW"), "\n");
    EXPECT_TRUE(request.GetVectorPath("IDB_NOROW").EndsWith("/vector/"));
}

TEST_F(ResourceSqlTest, BitmapRowsMatchTheirSize)
{
    // Two pixels of 32 bits make 2 x 1 x 4 = 8 bytes, which fits the first row. The second row
    // claims a width of 3 and would need 12, so the same 8 bytes do not match it.
    const unsigned char pixels[8] = {1, 2, 3, 255, 10, 20, 30, 128};
    ASSERT_TRUE(lib.ExecuteBlob(
        "INSERT INTO BitmapResource (idName, mimeType, width, height, depth, data) VALUES (?, ?, ?, ?, ?, ?)",
        {wxString("IDB_TWO"), wxString("image/raw"), 2, 1, 32}, pixels, 8));
    lib.FinalizeRequest();
    ASSERT_TRUE(lib.ExecuteBlob(
        "INSERT INTO BitmapResource (idName, mimeType, width, height, depth, data) VALUES (?, ?, ?, ?, ?, ?)",
        {wxString("IDB_BAD"), wxString("image/raw"), 3, 1, 32}, pixels, 8));
    lib.FinalizeRequest();

    // The caller owns the returned record, so it goes straight into a unique_ptr.
    std::unique_ptr<CBitmapResource> good(request.GetBitmap("IDB_TWO"));
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->GetWidth(), 2);
    EXPECT_EQ(good->GetHeight(), 1);
    EXPECT_EQ(good->GetSize(), 8);
    EXPECT_EQ(std::vector<unsigned char>(good->GetData(), good->GetData() + 8),
              std::vector<unsigned char>(pixels, pixels + 8));

    std::unique_ptr<CBitmapResource> bad(request.GetBitmap("IDB_BAD"));
    // A mismatch gives a record without pixels, not null, and so does a missing row below. Callers
    // have to test the size or the matrix, since the pointer tells them nothing.
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->GetSize(), 0);
    EXPECT_TRUE(bad->GetMatrix().empty());
    std::unique_ptr<CBitmapResource> none(request.GetBitmap("IDB_NONE"));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->GetMatrix().empty());
}

TEST_F(ResourceSqlTest, TablesOfFormats)
{
    // Several statements run in one call. The save formats are inserted out of alphabetical order,
    // so a query that sorted them would fail the comparisons below.
    lib.ExecuteNoResult("INSERT INTO FileExtension VALUES ('jpg', 1), ('mp4', 101);"
                        "INSERT INTO SavePictureFormat VALUES ('.pdf', 'PDF'), ('.bmp', 'BMP'), ('.jpg', 'JPEG');"
                        "INSERT INTO exif VALUES ('0x010f', 'Camera make');");
    EXPECT_EQ(request.GetExtensionId("jpg"), 1);
    EXPECT_EQ(request.GetExtensionId("mp4"), 101);
    EXPECT_EQ(request.GetExtensionId("xyz"), 0);
    EXPECT_EQ(request.GetSaveExtensions(), (std::vector<wxString>{".pdf", ".bmp", ".jpg"}));
    EXPECT_EQ(request.GetSaveLabels(), (std::vector<wxString>{"PDF", "BMP", "JPEG"}));
    EXPECT_EQ(request.GetExifName("0x010f"), "Camera make");
    EXPECT_TRUE(request.GetExifName("0xffff").empty());
    // No bitmap row was inserted for this key: the path is formed from the key and does not show
    // that a picture exists.
    EXPECT_EQ(request.GetBitmapPath("IDB_CROP"), GetResourcesFolder() + "/bitmap/IDB_CROP.png");
}
