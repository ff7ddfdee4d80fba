/*
 * Runs the queries and inserts of the resource tables. A query method sets kind, clears the member
 * that will hold the answer and executes its SQL; ProcessResult then uses kind to decide which
 * columns to read and which member to fill, and the method returns that member. Because kind and
 * the result members are shared, one object can serve only one query at a time. Texts come either
 * from files whose names are in the table or from LZ4 blocks stored in it, which InsertStoredFile
 * writes and AppendStoredText unpacks.
 */
#include "resources/SqlResource.h"
#include "resources/BitmapResource.h"
#include "libUtility/FileUtility.h"
#include "libUtility/utility.h"
#include <lz4.h>
#include <vector>
#include <wx/textfile.h>

namespace Lumivex::Sqlite
{
namespace
{
// Every line followed by a line feed, then one more: the text buffer
// reports its end only after handing out an empty line past the
// last one. A missing or empty file gives a lone line feed.
wxString ReadFileLines(const wxString& path)
{
    wxString text;
    wxTextFile file;
    if (!path.empty() && wxFileExists(path) && file.Open(path))
    {
        // Two lines "a" and "b" become "a", line feed, "b", line feed, and the return adds the
        // final line feed.
        for (size_t i = 0; i < file.GetLineCount(); ++i)
            text += file.GetLine(i) + "\n";
    }
    return text + "\n";
}

// UTF-8 text of bytes; bytes that are not UTF-8 are kept one by one.
wxString DecodeBytes(const char* bytes, size_t length)
{
    // Leaving early for no bytes means that an empty result below can only be a failed conversion.
    if (length == 0)
        return wxString();
    wxString text = wxString::FromUTF8(bytes, length);
    if (text.empty())
        text = wxString(bytes, wxConvISO8859_1, length);
    return text;
}
}

CSqlResource::CSqlResource(CSqlLib* lib, bool use) : CSqlExecuteRequest("ResourceDB")
{
    // Both members are set in the body because they are not passed to the base constructor, which
    // gets only the connection name.
    connection = lib;
    useConnection = use;
}

CSqlResource::~CSqlResource() = default;

wxString CSqlResource::GetTranslation(const wxString& key, int language)
{
    kind = Translation;
    // Cleared first because a query without rows never assigns it, and the answer of an earlier
    // call would be returned.
    singleText.clear();
    ExecuteRequest("SELECT idName, language, libelle FROM StringResource WHERE idName = ? AND language = ?",
                   {key, language});
    return singleText;
}

int CSqlResource::GetExtensionId(const wxString& extension)
{
    kind = Number;
    // This is the answer when no row matches.
    number = 0;
    ExecuteRequest("SELECT pictureId FROM FileExtension WHERE extension = ?", {extension});
    return number;
}

wxString CSqlResource::GetVectorPath(const wxString& key)
{
    kind = SingleText;
    singleText.clear();
    ExecuteRequest("SELECT FilePath FROM VectorResource WHERE idName = ?", {key});
    // The folder is added even when no row matched, so the result is never empty and cannot be
    // tested for a missing key.
    return GetResourcesFolder() + "/vector/" + singleText;
}

// The table supplies only a file name; the text itself is read from that file under subFolder of
// the resources folder. An empty name is passed on as an empty path, which ReadFileLines answers
// with a lone line feed.
wxString CSqlResource::QueryFileText(const wxString& sql, const wxString& key, const wxString& subFolder)
{
    kind = FileText;
    folder = GetResourcesFolder() + "/" + subFolder;
    singleText.clear();
    dataText.clear();
    ExecuteRequest(sql, {key});
    // The file is read after the rows, also when there was none.
    dataText = ReadFileLines(singleText.empty() ? wxString() : folder + "/" + singleText);
    return dataText;
}

wxString CSqlResource::GetVectorFile(const wxString& key)
{
    return QueryFileText("SELECT FilePath FROM VectorResource WHERE idName = ?", key, "vector");
}

wxString CSqlResource::GetOpenCLUcharFile(const wxString& key)
{
    return QueryFileText("SELECT FilePath FROM OpenclUcharResource WHERE idName = ?", key, "shader/opencl_uchar");
}

wxString CSqlResource::GetOpenCLFloatFile(const wxString& key)
{
    return QueryFileText("SELECT FilePath FROM OpenclFloatResource WHERE idName = ?", key, "shader/opencl_float");
}

wxString CSqlResource::GetOpenGLFile(const wxString& key)
{
    return QueryFileText("SELECT FilePath FROM OpenglResource WHERE idName = ?", key, "shader/opengl");
}

// The caller's storedKind must match the column order of its SQL, since ProcessResult reads the
// size and the block by position.
wxString CSqlResource::QueryStoredText(const wxString& sql, const wxString& key, int storedKind)
{
    kind = storedKind;
    // Stored text is appended row by row, so leftovers from an earlier query would end up in front
    // of this one.
    dataText.clear();
    ExecuteRequest(sql, {key});
    return dataText;
}

wxString CSqlResource::GetOpenCLUcharText(const wxString& key)
{
    return QueryStoredText("SELECT idName, mimeType, size, data FROM OpenclUcharResource WHERE idName = ?", key,
                           StoredText);
}

wxString CSqlResource::GetOpenCLFloatText(const wxString& key)
{
    return QueryStoredText("SELECT idName, mimeType, size, data FROM OpenclFloatResource WHERE idName = ?", key,
                           StoredText);
}

wxString CSqlResource::GetOpenGLText(const wxString& key)
{
    return QueryStoredText("SELECT idName, mimeType, size, data FROM OpenglResource WHERE idName = ?", key, StoredText);
}

wxString CSqlResource::GetTextResource(const wxString& key)
{
    return QueryStoredText("SELECT idName, mimeType, size, data FROM TextResource WHERE idName = ?", key, StoredText);
}

wxString CSqlResource::GetVectorText(const wxString& key)
{
    return QueryStoredText("SELECT idName, size, data FROM VectorResource WHERE idName = ?", key, StoredVectorText);
}

CBitmapResource* CSqlResource::GetBitmap(const wxString& key)
{
    kind = Bitmap;
    // The object exists before the query so that ProcessResult can fill it. The caller receives it
    // even when no row matched, then with a name but no pixels, and has to delete it.
    bitmap = new CBitmapResource();
    bitmap->SetName(key);
    ExecuteRequest("SELECT idName, mimeType, width, height, depth, data FROM BitmapResource WHERE idName = ?", {key});
    CBitmapResource* result = bitmap;
    // The member is dropped because the object now belongs to the caller.
    bitmap = nullptr;
    return result;
}

wxString CSqlResource::GetExifName(const wxString& id)
{
    kind = SingleText;
    singleText.clear();
    ExecuteRequest("SELECT Name FROM exif WHERE id = ?", {id});
    return singleText;
}

std::vector<wxString> CSqlResource::QueryTextList(const wxString& sql)
{
    kind = TextList;
    // Rows are added at the end of the list, so it has to start empty for each query.
    textList.clear();
    ExecuteRequest(sql);
    return textList;
}

std::vector<wxString> CSqlResource::GetSaveExtensions()
{
    return QueryTextList("SELECT Extension FROM SavePictureFormat");
}

std::vector<wxString> CSqlResource::GetFileExtensions()
{
    return QueryTextList("SELECT extension FROM FileExtension ORDER BY rowid");
}

std::vector<wxString> CSqlResource::GetSaveLabels()
{
    return QueryTextList("SELECT Label FROM SavePictureFormat");
}

wxString CSqlResource::GetBitmapPath(const wxString& key)
{
    return GetResourcesFolder() + "/bitmap/" + key + ".png";
}

bool CSqlResource::InsertTranslation(const wxString& key, int language, const wxString& libelle)
{
    return ExecuteRequestWithNoResult("INSERT INTO StringResource (idName, language, libelle) VALUES (?, ?, ?)",
                                      {key, language, libelle}) > 0;
}

// Packs a text file with LZ4 and inserts it as one row. The values must follow the order of the
// placeholders in sql: key, then the MIME type if the table has one, then the size, with the block
// as the last. A null mimeType leaves that value out, as the vector table needs.
bool CSqlResource::InsertStoredFile(const wxString& sql, const wxString& key, const wxString* mimeType,
                                    const wxString& path)
{
    // The size stored is the UTF-8 byte count, which the reader needs as
    // its decompression capacity.
    const std::string text = ConvertToUTF8(ReadTextFile(path));
    // A file that is missing, cannot be opened or has no text stores nothing.
    if (text.empty())
        return false;
    // Text that does not compress can grow, so the buffer takes LZ4's worst case: 510 bytes of
    // input need room for 510 + 510 / 255 + 16 = 528.
    std::vector<char> block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(text.size()))));
    const int packed =
        LZ4_compress_default(text.data(), block.data(), static_cast<int>(text.size()), static_cast<int>(block.size()));
    if (packed <= 0)
        return false;
    CSqlValues values{key};
    if (mimeType != nullptr)
        values.emplace_back(*mimeType);
    // This is the unpacked size; the packed length is given separately with the block.
    values.emplace_back(static_cast<int>(text.size()));
    return ExecuteRequestWithBlob(sql, values, block.data(), packed) == 1;
}

bool CSqlResource::InsertOpenCLUcharFile(const wxString& key, const wxString& mimeType, const wxString& path)
{
    return InsertStoredFile(
        "INSERT INTO OpenclUcharResource (idName, mimeType, size, data, FilePath) VALUES (?, ?, ?, ?, '')", key,
        &mimeType, path);
}

bool CSqlResource::InsertOpenCLFloatFile(const wxString& key, const wxString& mimeType, const wxString& path)
{
    return InsertStoredFile(
        "INSERT INTO OpenclFloatResource (idName, mimeType, size, data, FilePath) VALUES (?, ?, ?, ?, '')", key,
        &mimeType, path);
}

bool CSqlResource::InsertOpenGLFile(const wxString& key, const wxString& mimeType, const wxString& path)
{
    return InsertStoredFile(
        "INSERT INTO OpenglResource (idName, mimeType, size, data, FilePath) VALUES (?, ?, ?, ?, '')", key, &mimeType,
        path);
}

bool CSqlResource::InsertVectorFile(const wxString& key, const wxString& path)
{
    return InsertStoredFile("INSERT INTO VectorResource (idName, size, data, FilePath) VALUES (?, ?, ?, '')", key,
                            nullptr, path);
}

wxString CSqlResource::ReadTextFile(const wxString& path)
{
    wxString text;
    wxTextFile file;
    if (!wxFileExists(path) || !file.Open(path))
        return text;
    for (size_t i = 0; i < file.GetLineCount(); ++i)
    {
        // Line feeds go between lines only, so the stored text has none at its end, and other line
        // endings become a plain line feed.
        if (i > 0)
            text += "\n";
        text += file.GetLine(i);
    }
    return text;
}

// Unpacks one stored block and adds its text to dataText. Here size is the stored UTF-8 byte count
// and serves as the output limit; a row without a positive size or without data adds nothing.
void CSqlResource::AppendStoredText(int size, const CSqlRowReader& reader, int column)
{
    const int bytes = reader.GetBytes(column);
    if (size <= 0 || bytes <= 0)
        return;
    std::vector<char> buffer(static_cast<size_t>(size) + 1, 0);
    // The limit passed is size, not the buffer's extra byte. LZ4 returns a negative number for a
    // malformed block or one that unpacks to more than size bytes, and such a row is skipped.
    const int produced =
        LZ4_decompress_safe(static_cast<const char*>(reader.GetBlob(column)), buffer.data(), bytes, size);
    if (produced > 0)
        dataText += DecodeBytes(buffer.data(), static_cast<size_t>(produced));
}

// Reads all rows of the running query and returns how many there were. Single values are
// overwritten, so the last row wins, while stored texts and lists collect every row.
int CSqlResource::ProcessResult(CSqlRowReader& reader)
{
    int rows = 0;
    while (reader.Next())
    {
        ++rows;
        switch (kind)
        {
        case Bitmap:
            // Columns 2, 3 and 5 are width, height and data in GetBitmap's SELECT. SetData ignores
            // a row whose byte count is not width x height x 4.
            if (bitmap != nullptr)
                bitmap->SetData(reader.GetIntValue(2), reader.GetIntValue(3), reader.GetBlob(5), reader.GetBytes(5));
            break;
        case StoredText:
            // These SELECTs return idName, mimeType, size, data, so the size is column 2 and the
            // block column 3.
            AppendStoredText(reader.GetIntValue(2), reader, 3);
            break;
        case StoredVectorText:
            // The vector table's SELECT has no mimeType, which moves both columns down by one.
            AppendStoredText(reader.GetIntValue(1), reader, 2);
            break;
        case Translation:
            singleText = reader.GetText(2);
            break;
        case SingleText:
        case FileText:
            // Both kinds select one column. For FileText it is the file name that QueryFileText
            // opens after the query.
            singleText = reader.GetText(0);
            break;
        case Number:
            number = reader.GetIntValue(0);
            break;
        case TextList:
            textList.push_back(reader.GetText(0));
            break;
        default:
            break;
        }
    }
    return rows;
}
}
