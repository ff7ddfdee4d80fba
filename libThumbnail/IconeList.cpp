#include "libThumbnail/IconeList.h"

#include "libThumbnail/Icone.h"
#include "libThumbnail/ThumbnailData.h"

#include <tbb/parallel_sort.h>

using namespace Lumivex::Window;

CIconeList::~CIconeList()
{
    EraseThumbnailList();
}

void CIconeList::AddElement(CIcone* cell)
{
    if (cell != nullptr)
        cells.push_back(cell);
}

int CIconeList::GetNbElement() const
{
    return static_cast<int>(cells.size());
}

CIcone* CIconeList::GetElement(const int& index) const
{
    if (index < 0 || index >= GetNbElement())
        return nullptr;
    return cells[static_cast<size_t>(index)];
}

wxString CIconeList::GetFilename(const int& index) const
{
    CIcone* cell = GetElement(index);
    if (cell == nullptr || cell->GetData() == nullptr)
        return wxString();
    return cell->GetData()->GetFilename();
}

int CIconeList::GetPhotoId(const int& index) const
{
    CIcone* cell = GetElement(index);
    if (cell == nullptr || cell->GetData() == nullptr)
        return -1;
    return cell->GetData()->GetNumPhotoId();
}

CIcone* CIconeList::FindElement(const int& x, const int& y, PointPredicate predicate, void* context) const
{
    if (predicate == nullptr)
        return nullptr;
    for (CIcone* cell : cells)
    {
        if (cell != nullptr && predicate(x, y, cell, context))
            return cell;
    }
    return nullptr;
}

CIcone* CIconeList::FindElementByName(const wxString& name, NamePredicate predicate) const
{
    if (predicate == nullptr)
        return nullptr;
    for (CIcone* cell : cells)
    {
        if (cell != nullptr && predicate(wxString(name), cell))
            return cell;
    }
    return nullptr;
}

CIcone* CIconeList::FindElementById(const int& photoId) const
{
    for (CIcone* cell : cells)
    {
        if (cell == nullptr)
            continue;
        const int id = cell->GetData() != nullptr ? cell->GetData()->GetNumPhotoId() : 0;
        if (id == photoId)
            return cell;
    }
    return nullptr;
}

void CIconeList::SortByNumElement()
{
    if (cells.empty())
        return;
    tbb::parallel_sort(cells.begin(), cells.end(),
                       [](const CIcone* a, const CIcone* b) { return a->numElement < b->numElement; });
}

void CIconeList::EraseThumbnailList()
{
    // The list is no longer the grid's: only a user that took a cell
    // before may still hold it. Each cell goes once its user let it go,
    // one lock held at a time (a thread may hold only so many at once
    // under the race detector, and a grid has thousands of cells).
    for (CIcone* cell : cells)
    {
        if (cell == nullptr)
            continue;
        cell->Lock();
        cell->Unlock();
        delete cell;
    }
    cells.clear();
}
