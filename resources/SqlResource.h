#pragma once
// Queries of the read-only resource database ("ResourceDB"): translated
// texts, picture-format ids, save formats, and the icon, shader and kernel
// files named by key.
#include <vector>
#include <wx/string.h>
#include "database/SqlExecuteRequest.h"

class CBitmapResource;

namespace Lumivex::Sqlite
{
class CSqlResource : public CSqlExecuteRequest
{
public:
    explicit CSqlResource(CSqlLib* connection = nullptr, bool useConnection = false);
    ~CSqlResource() override;

    // Empty when the key has no text in that language.
    wxString GetTranslation(const wxString& key, int language);
    // 0 when the extension is not in the table.
    int GetExtensionId(const wxString& extension);
    // Resources folder + "/vector/" + the file named for the key.
    wxString GetVectorPath(const wxString& key);

    // Text of the file named for the key: each line followed by a line
    // feed, then one more; a lone line feed for a missing row or file.
    wxString GetVectorFile(const wxString& key);
    wxString GetOpenCLUcharFile(const wxString& key);
    wxString GetOpenCLFloatFile(const wxString& key);
    wxString GetOpenGLFile(const wxString& key);

    // Texts stored in the database itself (LZ4 block, UTF-8).
    wxString GetOpenCLUcharText(const wxString& key);
    wxString GetOpenCLFloatText(const wxString& key);
    wxString GetOpenGLText(const wxString& key);
    wxString GetTextResource(const wxString& key);
    wxString GetVectorText(const wxString& key);

    // A new record, owned by the caller; empty when the row is missing or
    // its pixels do not match its size.
    CBitmapResource* GetBitmap(const wxString& key);
    wxString GetExifName(const wxString& id);
    std::vector<wxString> GetSaveExtensions();
    // Every extension of the picture-format table, in table order.
    std::vector<wxString> GetFileExtensions();
    std::vector<wxString> GetSaveLabels();
    wxString GetBitmapPath(const wxString& key);

    // Building the file (nothing in the programs calls these). True when
    // the row was written.
    bool InsertTranslation(const wxString& key, int language, const wxString& libelle);
    bool InsertOpenCLUcharFile(const wxString& key, const wxString& mimeType, const wxString& path);
    bool InsertOpenCLFloatFile(const wxString& key, const wxString& mimeType, const wxString& path);
    bool InsertOpenGLFile(const wxString& key, const wxString& mimeType, const wxString& path);
    bool InsertVectorFile(const wxString& key, const wxString& path);
    // The file's lines (encoding detected) joined by line feeds.
    static wxString ReadTextFile(const wxString& path);
    // One BitmapResource row from a picture file; nothing when the file
    // gives no picture. Defined by the picture library (libPicture),
    // which can load every format.
    void InsertBitmap(const wxString& idName, const wxString& mimeType, const wxString& path);

    int ProcessResult(CSqlRowReader& reader) override;

private:
    enum Kind
    {
        Bitmap = 1,
        StoredText = 2,
        Translation = 3,
        StoredVectorText = 4,
        SingleText = 5,
        Number = 6,
        FileText = 7,
        TextList = 8
    };

    wxString QueryFileText(const wxString& sql, const wxString& key, const wxString& subFolder);
    wxString QueryStoredText(const wxString& sql, const wxString& key, int kind);
    std::vector<wxString> QueryTextList(const wxString& sql);
    bool InsertStoredFile(const wxString& sql, const wxString& key, const wxString* mimeType, const wxString& path);
    void AppendStoredText(int size, const CSqlRowReader& reader, int column);

    int kind = 0;
    CBitmapResource* bitmap = nullptr;
    wxString dataText;
    wxString singleText;
    wxString folder;
    std::vector<wxString> textList;
    int number = 0;
};
}
