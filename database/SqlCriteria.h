#pragma once
// Criteria requests of the catalogue ("LumivexDB"): labelled values grouped in
// numbered categories, such as the star rating (catalogue 1, category 6).
#include <cstdint>
#include <wx/string.h>
#include "database/SqlExecuteRequest.h"

namespace Lumivex::Sqlite
{
class CSqlCriteria : public CSqlExecuteRequest
{
public:
    explicit CSqlCriteria(CSqlLib* connection = nullptr, bool useConnection = false);
    ~CSqlCriteria() override = default;

    // Queries: the last row's value, -1 when no row matches, 0 when the
    // query did not run (no connection, statement rejected).
    int64_t GetCriteriaId(int64_t catalog, int64_t category, const wxString& label);
    int64_t GetPhotoCriteriaId(int photo, int category);
    int64_t GetFolderCriteriaId(int criterion, int folder);
    int64_t GetCategoryOfLabel(int64_t catalog, const wxString& label);
    int64_t GetLastCriteriaId();
    int64_t GetOrInsertCriteriaId(int64_t catalog, int64_t category, const wxString& label, bool& inserted);

    // Statements: true unless SQLite rejected them.
    bool InsertCriteria(int64_t catalog, int64_t category, const wxString& label);
    bool UpdateCriteriaLabel(int64_t catalog, int64_t criterion, const wxString& label);
    bool DeleteCriteria(int criterion, int category);
    bool DeleteCatalogCriteria(int64_t catalog);
    // Unlinked criteria, keeping categories 5, 6 and 7.
    bool DeleteUnusedCriteria();
    // Unlinked criteria, keeping category 5.
    void DeleteCriteriaWithoutPhoto();
    // Criteria of categories below 5 carried only by photos of the folder.
    bool DeleteFolderCriteria(int64_t folder);

    int ProcessResult(CSqlRowReader& reader) override;

private:
    int64_t Query(const wxString& sql, const CSqlValues& values);

    int64_t numberResult = -1;
};
}
