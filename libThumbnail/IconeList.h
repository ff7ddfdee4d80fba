#pragma once

// The cells of one thumbnail grid in display order. The list owns its cells;
// only EraseThumbnailList frees them. The UI thread adds, erases and sorts;
// the grid's worker only reads, under the grid's mutex.

#include <tbb/cache_aligned_allocator.h>
#include <tbb/concurrent_vector.h>
#include <wx/string.h>

namespace Lumivex::Window
{
class CIcone;

class CIconeList
{
public:
    using PointPredicate = bool (*)(const int& x, const int& y, CIcone* cell, void* context);
    using NamePredicate = bool (*)(const wxString& name, CIcone* cell);

    CIconeList() = default;
    CIconeList(const CIconeList&) = delete;
    CIconeList& operator=(const CIconeList&) = delete;
    virtual ~CIconeList();

    void AddElement(CIcone* cell);
    int GetNbElement() const;
    // Null outside 0 .. count - 1.
    CIcone* GetElement(const int& index) const;
    // "" without such a cell or record.
    wxString GetFilename(const int& index) const;
    // -1 without such a cell or record.
    int GetPhotoId(const int& index) const;
    CIcone* FindElement(const int& x, const int& y, PointPredicate predicate, void* context) const;
    CIcone* FindElementByName(const wxString& name, NamePredicate predicate) const;
    // A cell without record counts as photo id 0.
    CIcone* FindElementById(const int& photoId) const;
    void SortByNumElement();
    // Waits for every cell's mutex, then frees all cells.
    void EraseThumbnailList();

private:
    tbb::concurrent_vector<CIcone*, tbb::cache_aligned_allocator<CIcone*>> cells;
};
}
