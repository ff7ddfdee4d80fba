/*
 * Maintains the photo-to-criterion links in PHOTOSCRITERIA. The small methods each run one insert
 * or delete, while SavePhotoCriteria brings a photo's links in line with a list. For that it uses
 * CSqlCriteria to find the current criterion and to find or create the wanted one, then swaps the
 * link if they differ. It runs as separate requests and opens no transaction itself.
 */
#include "database/SqlPhotoCriteria.h"
#include "database/SqlCriteria.h"
#include "database/SqlPhotos.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"
#include <cstdio>

namespace Lumivex::Sqlite
{
CSqlPhotoCriteria::CSqlPhotoCriteria() : CSqlExecuteRequest("LumivexDB")
{
}

bool CSqlPhotoCriteria::InsertPhotoCriteria(int64_t photo, int64_t criterion)
{
    return ExecuteRequestWithNoResult("INSERT INTO PHOTOSCRITERIA (NumCriteria, NumPhoto) VALUES (?, ?)",
                                      {criterion, photo}) != -1;
}

bool CSqlPhotoCriteria::DeletePhotoCriteria(int64_t photo, int64_t criterion)
{
    return ExecuteRequestWithNoResult("DELETE FROM PHOTOSCRITERIA WHERE NumCriteria = ? AND NumPhoto = ?",
                                      {criterion, photo}) != -1;
}

bool CSqlPhotoCriteria::DeleteCriteriaLinks(int64_t criterion)
{
    return ExecuteRequestWithNoResult("DELETE FROM PHOTOSCRITERIA WHERE NumCriteria = ?", {criterion}) != -1;
}

bool CSqlPhotoCriteria::DeletePhotoLinks(int64_t photo)
{
    return ExecuteRequestWithNoResult("DELETE FROM PHOTOSCRITERIA WHERE NumPhoto = ?", {photo}) != -1;
}

bool CSqlPhotoCriteria::DeleteFolderLinks(int64_t folder)
{
    // The photos are found through PHOTOS, so this must run before the folder's rows there are
    // deleted.
    return ExecuteRequestWithNoResult("DELETE FROM PHOTOSCRITERIA WHERE NumPhoto IN "
                                      "(SELECT NumPhoto FROM PHOTOS WHERE NumFolderCatalog = ?)",
                                      {folder}) != -1;
}

bool CSqlPhotoCriteria::DeleteCatalogLinks(int64_t catalog)
{
    // Needs the rows of both PHOTOS and FOLDERCATALOG, since a photo reaches its catalogue only
    // through its folder here.
    return ExecuteRequestWithNoResult("DELETE FROM PHOTOSCRITERIA WHERE NumPhoto IN "
                                      "(SELECT p.NumPhoto FROM PHOTOS p JOIN FOLDERCATALOG f "
                                      "ON f.NumFolderCatalog = p.NumFolderCatalog WHERE f.NumCatalog = ?)",
                                      {catalog}) != -1;
}

void CSqlPhotoCriteria::DeleteAllLinks()
{
    ExecuteRequestWithNoResult("DELETE FROM PHOTOSCRITERIA");
}

bool CSqlPhotoCriteria::SavePhotoCriteria(CPhotoCriteriaList& list, bool& changed, bool markInserted)
{
    return SavePhotoCriteria(list, changed, markInserted, nullptr);
}

bool CSqlPhotoCriteria::SavePhotoCriteria(CPhotoCriteriaList& list, bool& changed, bool markInserted, const int* folder)
{
    // A null folder and folder 0 both switch off the folder test below.
    const int folderNumber = folder != nullptr ? *folder : 0;
    CSqlPhotos photos(connection, useConnection);
    CSqlCriteria criteria(connection, useConnection);
    for (CCriteriaItem* item : list.criteriaList)
    {
        if (item == nullptr)
            continue;
        const int64_t old = criteria.GetPhotoCriteriaId(list.numPhoto, item->numCategorie);
        LUMIVEX_TRACE("insertCriteria value : %s\n", ConvertToUTF8(item->libelle).c_str());
        item->numCriteria =
            criteria.GetOrInsertCriteriaId(list.numCatalog, item->numCategorie, item->libelle, item->inserted);
        // The link is already right. With no connection both numbers are 0, so the item is skipped
        // here too.
        if (item->numCriteria == old)
            continue;
        // The folder is checked before the new link is inserted; afterwards this photo's own link
        // could make the criterion look already present. Once changed is true, the query is
        // spared.
        if (item->inserted)
            changed = true;
        else if (!changed && folderNumber != 0 &&
                 criteria.GetFolderCriteriaId(static_cast<int>(item->numCriteria), folderNumber) != item->numCriteria)
            changed = true;
        // With old 12 and new 15, link 12 is removed and 15 added; with old -1 there is nothing to
        // remove.
        if (old != -1)
            DeletePhotoCriteria(list.numPhoto, old);
        InsertPhotoCriteria(list.numPhoto, item->numCriteria);
    }
    // Reached for an empty list as well, so a photo without criteria is also marked.
    if (markInserted)
        photos.SetCriteriaInserted(list.numPhoto);
    return true;
}

int CSqlPhotoCriteria::ProcessResult(CSqlRowReader&)
{
    // The requests of this class return no rows; the lookups are read by CSqlCriteria.
    return 0;
}
}
