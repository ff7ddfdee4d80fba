#pragma once
// Photo requests of the catalogue ("LumivexDB"): photos, their folders, their
// criteria and one orientation code per file path.
#include <cstdint>
#include <vector>
#include <wx/string.h>
#include "database/Criteria.h"
#include "database/SqlExecuteRequest.h"

namespace Lumivex::Sqlite
{
class CSqlPhotos : public CSqlExecuteRequest
{
public:
    explicit CSqlPhotos(CSqlLib* connection = nullptr, bool useConnection = false);
    ~CSqlPhotos() override = default;

    // Orientation code = (angle / 90) * 4 + mirror + 2 * upside-down.
    // Codes outside 0..15 leave the outputs as they were.
    static void GetAngleAndFlip(int64_t code, int& angle, int& mirror, int& upsideDown);
    // 0 for an angle other than 0, 90, 180, 270 or a flag other than 0, 1.
    static int GetOrientationCode(int angle, int mirror, int upsideDown);

    // -1 when the file has no stored code.
    int GetExifOrientation(const wxString& path);
    bool InsertExifOrientation(const wxString& path, int64_t code);
    bool UpdateExifOrientation(const wxString& path, int64_t code);

    int64_t GetPhotoId(const wxString& path);
    int64_t GetPhotoIdInFolder(const wxString& path, int64_t folder);
    bool InsertPhoto(const wxString& path, int64_t folder);
    int64_t GetOrInsertPhotoId(const wxString& path, int64_t folder);
    wxString GetPhotoPath(int64_t photo);
    std::vector<wxString> GetFolderPhotoPaths(int64_t folder);
    int GetCriteriaInsert(const wxString& path);
    bool SetCriteriaInserted(int64_t photo);
    bool DeletePhoto(int64_t photo);
    bool DeleteFolderPhotos(int64_t folder);
    bool DeleteCatalogPhotos(int64_t catalog);
    void DeletePhotoByPath(const wxString& path);

    // Rows are appended; the list is not emptied first.
    void GetPhotoCriteria(std::vector<CCriteria>& list, const wxString& path);
    void GetPhotoCriteriaOfCategory(std::vector<CCriteria>& list, const wxString& path, int category);

    int ProcessResult(CSqlRowReader& reader) override;

private:
    enum ResultKind : uint32_t
    {
        Number = 0,
        CriteriaRows = 1,
        PathList = 2,
        SinglePath = 3,
        Code = 4
    };

    bool Run(const wxString& sql, const CSqlValues& values);

    int64_t numberResult = -1;
    int64_t codeResult = 0;
    uint32_t resultKind = Number;
    std::vector<CCriteria>* criteriaTarget = nullptr;
    std::vector<wxString> pathList;
    wxString pathResult;
};
}
