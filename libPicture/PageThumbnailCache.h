#pragma once
// The page thumbnails of PDF documents, rendered once per document and box
// size and kept for every window that shows them (the page dialog, the
// viewer's strip, the page commands' dialogs). Pages are rendered directly
// at the size they are shown, by a few workers that each open the document
// themselves (a poppler document is not shared between threads); results
// come back by page index whatever order the workers finish in.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/image.h>
#include <wx/string.h>

#include "libPicture/CompactPicture.h"
#include "libPicture/PageProgress.h"

namespace Lumivex::Picture
{
struct PageThumbnails
{
    // 0 for a file that cannot be read (missing, damaged, locked by a
    // password).
    int pageCount = 0;
    // One per page, by page index, kept compressed (a document's pages
    // may be many); invalid for a page that could not be rendered.
    std::vector<CCompactPicture> pages;
};

// The size of a page of width x height points fitted into the box: the
// page's size at 300 dpi shrunk by min(box width / width, box height /
// height), each side at least 1 pixel.
void FitPageIntoBox(double pointsWide, double pointsHigh, int boxWidth, int boxHeight, int& width, int& height);

// Every page of the PDF fitted into the box, by `workers` threads (0: one
// per core, as many as the available memory holds at 64 MB each). A scanned
// page (one JPEG covering it) comes from its JPEG decoded at reduced size,
// any other page from poppler. No caching.
PageThumbnails RenderPdfPageThumbnails(const wxString& fileName, int boxWidth, int boxHeight,
                                       const PageProgress& progress = {}, int workers = 0);

class CPageThumbnailCache
{
public:
    static CPageThumbnailCache& Instance();

    // The thumbnails of the file's pages in the box: rendered now when the
    // cache holds none for this file as it is now (same file, same
    // modification time and size) and this box, else the kept ones. A second
    // caller asking while a render runs waits for that render. Never null.
    std::shared_ptr<const PageThumbnails> GetPdfPages(const wxString& fileName, int boxWidth, int boxHeight,
                                                      const PageProgress& progress = {});

    // What the cache holds for a file as it is now, every box: taken before
    // a page operation replaces the file or copies its pages elsewhere.
    struct Snapshot
    {
        struct Kept
        {
            int boxWidth = 0;
            int boxHeight = 0;
            std::shared_ptr<const PageThumbnails> thumbnails;
        };
        std::vector<Kept> kept;
    };
    Snapshot Take(const wxString& fileName);

    // After a page operation wrote `fileName`: its pages are, in order, the
    // pages `origin` names (a snapshot taken before and a page index of it),
    // so their thumbnails are kept for the file as it is now, in every box
    // that all of them have, without rendering. Checked against the file:
    // its page count and each page's size must be what the origin says.
    void Compose(const wxString& fileName, const std::vector<std::pair<const Snapshot*, int>>& origin);
    // The same for the usual operations: a copy of a whole file; pages of
    // a source inserted after page `after` of a target (-1: before the
    // first), each chosen page once in the source's order; a file with some
    // of its pages removed.
    void ComposeCopy(const wxString& target, const Snapshot& source);
    void ComposeInsert(const wxString& target, const Snapshot& targetBefore, const Snapshot& source,
                       const std::vector<int>& pages, int after);
    void ComposeRemoval(const wxString& fileName, const Snapshot& before, const std::vector<int>& removed);

    // Documents rendered since the start (or the last Clear).
    int GetRenderCount() const { return renders.load(); }
    void Clear();

    CPageThumbnailCache(const CPageThumbnailCache&) = delete;
    CPageThumbnailCache& operator=(const CPageThumbnailCache&) = delete;

private:
    CPageThumbnailCache() = default;

    struct Key
    {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        int boxWidth = 0;
        int boxHeight = 0;
        bool operator==(const Key& other) const;
        bool SameFile(const Key& other) const;
    };
    struct Entry
    {
        Key key;
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        std::atomic<int> pagesDone{0};
        std::atomic<int> pageCount{0};
        std::shared_ptr<const PageThumbnails> result;
        size_t bytes = 0;
    };

    // Keeps the most recently used documents within the memory budget.
    void Trim();
    // The file's identity now, with the box; false when it cannot be read.
    static bool KeyOf(const wxString& fileName, int boxWidth, int boxHeight, Key& key);
    // A finished entry stored under the key, the older one of that key out.
    void Store(const Key& key, std::shared_ptr<const PageThumbnails> thumbnails);

    std::mutex lock;
    // Most recently used first.
    std::list<std::shared_ptr<Entry>> entries;
    std::atomic<int> renders{0};
};
}
