#pragma once
// Links between photos and criteria in the catalogue ("LumivexDB").
#include <cstdint>
#include <vector>
#include <wx/string.h>
#include "database/SqlExecuteRequest.h"

namespace Lumivex::Sqlite
{
// One criterion of a photo; the number and the inserted flag are written
// by CSqlPhotoCriteria::SavePhotoCriteria.
struct CCriteriaItem
{
    wxString libelle;
    int numCategorie = 0;
    int64_t numCriteria = 0;
    bool inserted = false;
};

// The criteria of one photo; the items stay the caller's.
struct CPhotoCriteriaList
{
    int numPhoto = 0;
    int numCatalog = 0;
    std::vector<CCriteriaItem*> criteriaList;
};

class CSqlPhotoCriteria : public CSqlExecuteRequest
{
public:
    CSqlPhotoCriteria();
    ~CSqlPhotoCriteria() override = default;

    bool InsertPhotoCriteria(int64_t photo, int64_t criterion);
    bool DeletePhotoCriteria(int64_t photo, int64_t criterion);
    bool DeleteCriteriaLinks(int64_t criterion);
    bool DeletePhotoLinks(int64_t photo);
    bool DeleteFolderLinks(int64_t folder);
    bool DeleteCatalogLinks(int64_t catalog);
    void DeleteAllLinks();

    // Stores the list's criteria for its photo, one category at a time.
    // changed becomes true (never false again) when a criterion was
    // created, or, with a folder, when no photo of the folder carried it.
    bool SavePhotoCriteria(CPhotoCriteriaList& list, bool& changed, bool markInserted);
    bool SavePhotoCriteria(CPhotoCriteriaList& list, bool& changed, bool markInserted, const int* folder);

    int ProcessResult(CSqlRowReader& reader) override;
};
}
