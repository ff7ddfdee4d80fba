/*
 * Looks up, creates, renames and deletes rows of CRITERIA. The lookups share one path: Query
 * resets numberResult, ExecuteRequest runs the SQL and calls back ProcessResult, which stores
 * column 0 in that field for Query to return. The inserting, updating and deleting requests go
 * through ExecuteRequestWithNoResult and leave the field alone. Because a lookup passes its answer
 * through a member, one object should serve one thread at a time.
 */
#include "database/SqlCriteria.h"

namespace Lumivex::Sqlite
{
CSqlCriteria::CSqlCriteria(CSqlLib* lib, bool use) : CSqlExecuteRequest("LumivexDB")
{
    // The pointer counts only when use is true; otherwise the base class finds the connection by
    // name and locks it for each request.
    connection = lib;
    useConnection = use;
}

int64_t CSqlCriteria::Query(const wxString& sql, const CSqlValues& values)
{
    // ProcessResult replaces this 0 as soon as it is called, which happens only after a successful
    // prepare.
    numberResult = 0;
    ExecuteRequest(sql, values);
    return numberResult;
}

int64_t CSqlCriteria::GetCriteriaId(int64_t catalog, int64_t category, const wxString& label)
{
    return Query("SELECT NumCriteria FROM CRITERIA WHERE NumCatalog = ? AND NumCategorie = ? AND Libelle = ?",
                 {catalog, category, label});
}

int64_t CSqlCriteria::GetPhotoCriteriaId(int photo, int category)
{
    return Query("SELECT pc.NumCriteria FROM PHOTOSCRITERIA pc JOIN CRITERIA c ON c.NumCriteria = pc.NumCriteria "
                 "WHERE pc.NumPhoto = ? AND c.NumCategorie = ?",
                 {photo, category});
}

int64_t CSqlCriteria::GetFolderCriteriaId(int criterion, int folder)
{
    // A match gives back the criterion passed in, so the caller compares the answer with its own
    // argument.
    return Query("SELECT DISTINCT pc.NumCriteria FROM PHOTOSCRITERIA pc JOIN PHOTOS p ON p.NumPhoto = pc.NumPhoto "
                 "WHERE p.NumFolderCatalog = ? AND pc.NumCriteria = ?",
                 {folder, criterion});
}

int64_t CSqlCriteria::GetCategoryOfLabel(int64_t catalog, const wxString& label)
{
    return Query("SELECT NumCategorie FROM CRITERIA WHERE NumCatalog = ? AND Libelle = ?", {catalog, label});
}

int64_t CSqlCriteria::GetLastCriteriaId()
{
    return Query("SELECT NumCriteria FROM CRITERIA ORDER BY NumCriteria DESC LIMIT 1", {});
}

int64_t CSqlCriteria::GetOrInsertCriteriaId(int64_t catalog, int64_t category, const wxString& label, bool& inserted)
{
    inserted = false;
    int64_t number = GetCriteriaId(catalog, category, label);
    // Only -1 means that the row is missing; a 0 from a query that did not run leads to no insert.
    // After an insert the second lookup fetches the new number, for instance -1 first, then 42.
    if (number == -1)
    {
        inserted = true;
        InsertCriteria(catalog, category, label);
        number = GetCriteriaId(catalog, category, label);
    }
    return number;
}

bool CSqlCriteria::InsertCriteria(int64_t catalog, int64_t category, const wxString& label)
{
    return ExecuteRequestWithNoResult("INSERT INTO CRITERIA (NumCatalog, NumCategorie, Libelle) VALUES (?, ?, ?)",
                                      {catalog, category, label}) != -1;
}

bool CSqlCriteria::UpdateCriteriaLabel(int64_t catalog, int64_t criterion, const wxString& label)
{
    // The values follow the placeholders, not the parameters: the label comes first because SET
    // precedes WHERE.
    return ExecuteRequestWithNoResult("UPDATE CRITERIA SET Libelle = ? WHERE NumCatalog = ? AND NumCriteria = ?",
                                      {label, catalog, criterion}) != -1;
}

bool CSqlCriteria::DeleteCriteria(int criterion, int category)
{
    return ExecuteRequestWithNoResult("DELETE FROM CRITERIA WHERE NumCriteria = ? AND NumCategorie = ?",
                                      {criterion, category}) != -1;
}

bool CSqlCriteria::DeleteCatalogCriteria(int64_t catalog)
{
    return ExecuteRequestWithNoResult("DELETE FROM CRITERIA WHERE NumCatalog = ?", {catalog}) != -1;
}

bool CSqlCriteria::DeleteUnusedCriteria()
{
    return ExecuteRequestWithNoResult(
               "DELETE FROM CRITERIA WHERE NumCriteria NOT IN (SELECT NumCriteria FROM PHOTOSCRITERIA) "
               "AND NumCategorie NOT IN (?, ?, ?)",
               {5, 6, 7}) != -1;
}

void CSqlCriteria::DeleteCriteriaWithoutPhoto()
{
    ExecuteRequestWithNoResult("DELETE FROM CRITERIA WHERE NumCriteria NOT IN (SELECT NumCriteria FROM PHOTOSCRITERIA) "
                               "AND NumCategorie <> ?",
                               {5});
}

bool CSqlCriteria::DeleteFolderCriteria(int64_t folder)
{
    // Run this while the folder's links and photos still exist, since both subqueries find
    // criteria through them. A criterion of category 3 carried only in folder 2 goes when folder 2
    // is passed, but stays if a photo of folder 4 carries it too.
    return ExecuteRequestWithNoResult(
               "DELETE FROM CRITERIA WHERE NumCategorie < ? "
               "AND NumCriteria IN (SELECT DISTINCT pc.NumCriteria FROM PHOTOSCRITERIA pc JOIN PHOTOS p "
               "ON p.NumPhoto = pc.NumPhoto WHERE p.NumFolderCatalog = ?) "
               "AND NumCriteria NOT IN (SELECT DISTINCT pc.NumCriteria FROM PHOTOSCRITERIA pc JOIN PHOTOS p "
               "ON p.NumPhoto = pc.NumPhoto WHERE p.NumFolderCatalog <> ?)",
               {5, folder, folder}) != -1;
}

int CSqlCriteria::ProcessResult(CSqlRowReader& reader)
{
    // Set before the loop so that an empty result ends as -1; with several rows the last one wins.
    numberResult = -1;
    int rows = 0;
    while (reader.Next())
    {
        numberResult = reader.GetInt64Value(0);
        ++rows;
    }
    return rows;
}
}
