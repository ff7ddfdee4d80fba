/*
 * Renders the pages of a PDF into small pictures on several threads and keeps finished sets in a
 * list, keyed by the file's identity on disk and the box size. A caller that finds its key already
 * listed waits for that entry instead of rendering again. When a document is edited, snapshots
 * taken before the edit let the Compose functions assemble the new file's set from old pictures.
 * Where the list lock and an entry's lock are both held, the list lock is taken first; rendering
 * and progress calls run with neither held.
 */
#include "libPicture/PageThumbnailCache.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "libPicture/PdfRenderer.h"
#include "libPicture/ScannedPages.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"

namespace Lumivex::Picture
{
namespace
{
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// The compressed page thumbnails of some thousands of scanned A4 pages in a
// 480 x 270 box.
constexpr size_t kCacheBudget = 64u * 1024u * 1024u;
// Counts list entries, not files: one file kept for two box sizes uses two of the eight places.
constexpr size_t kMostDocuments = 8;

// What one worker may hold at once: its own poppler document (opened only
// for a page that is not a scan) and qpdf objects, and one page decoded or
// rendered at the box's size.
constexpr long long kWorkerBytes = 64ll * 1024 * 1024;

// Memory the system can still give without swapping, from /proc/meminfo; 0
// when unknown.
long long AvailableBytes()
{
    FILE* info = std::fopen("/proc/meminfo", "r");
    if (info == nullptr)
        return 0;
    char line[256];
    long long kilobytes = 0;
    while (std::fgets(line, sizeof(line), info) != nullptr)
        if (std::sscanf(line, "MemAvailable: %lld kB", &kilobytes) == 1)
            break;
    std::fclose(info);
    // The kernel gives the figure in units of 1024 bytes, so 2097152 kB becomes 2147483648 bytes.
    return kilobytes * 1024;
}

// Every core, as long as the memory a worker holds is there for each.
int WorkerCount(int asked, int pages)
{
    // A positive request skips the memory check and is capped only by the page count. Otherwise 16
    // cores with 512 MiB available give 512 / 64 = 8 workers, and a document of 3 pages brings
    // that down to 3.
    int count = asked;
    if (count <= 0)
    {
        // hardware_concurrency may return 0 when the number is unknown; the clamp below needs an
        // upper bound of at least 1.
        count = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
        const long long available = AvailableBytes();
        if (available > 0)
            count = static_cast<int>(std::clamp<long long>(available / kWorkerBytes, 1, count));
    }
    return std::max(1, std::min(count, pages));
}

// Renders the pages that `next` hands out: a scanned page from its JPEG,
// any other with this worker's own poppler document, opened at its first
// such page. `sizes` are the pages' sizes in points, 0 for a page poppler
// cannot select.
void RenderPages(std::unique_ptr<wxPoppler> document, const wxString& fileName, int boxWidth, int boxHeight,
                 const std::vector<std::pair<double, double>>& sizes,
                 std::shared_ptr<const CScannedPages::PageList> pageList, std::atomic<int>& next,
                 std::vector<CCompactPicture>& pages, std::atomic<int>& done)
{
    // An exception that left a thread's function would end the program. Caught here, it ends only
    // this worker: the page in hand stays empty and the other workers go on taking pages.
    try
    {
        // Means that opening was tried, not that it worked. After a failed OpenFile the document
        // is reset and not tried again, so this worker's later pages without a scan stay empty.
        bool opened = document != nullptr;
        CScannedPages scanned(fileName, std::move(pageList));
        const int count = static_cast<int>(pages.size());
        // The atomic counter gives each index to one worker only, so the workers write to
        // different elements of pages and need no lock. The vector must keep its size while they
        // run.
        for (int index = next++; index < count; index = next++)
        {
            const auto [pointsWide, pointsHigh] = sizes[static_cast<size_t>(index)];
            if (pointsWide > 0.0 && pointsHigh > 0.0)
            {
                int width = 0;
                int height = 0;
                FitPageIntoBox(pointsWide, pointsHigh, boxWidth, boxHeight, width, height);
                wxImage picture;
                if (scanned.Thumbnail(index, width, height, picture))
                    pages[index] = CCompactPicture(picture, CCompactPicture::Kind::Photograph);
                else
                {
                    if (!opened)
                    {
                        opened = true;
                        document = std::make_unique<wxPoppler>();
                        if (!document->OpenFile(fileName))
                            document.reset();
                    }
                    if (document && document->SelectPage(index) && document->RenderPageToSize(width, height))
                        pages[index] = CCompactPicture(document->GetImage());
                }
            }
            // Pages that gave no picture count too, so that progress does not stall on them.
            ++done;
        }
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "%s: page thumbnails: %s\n", static_cast<const char*>(fileName.utf8_str()), e.what());
    }
    catch (...)
    {
        fprintf(stderr, "%s: page thumbnails: unreadable document\n", static_cast<const char*>(fileName.utf8_str()));
    }
}

// The pages of the file into `result`, `done` and `total` counting for
// whoever watches; progress is reported on this thread while it waits.
void RenderInto(const wxString& fileName, int boxWidth, int boxHeight, const PageProgress& progress, int workers,
                PageThumbnails& result, std::atomic<int>& done, std::atomic<int>& total)
{
    auto first = std::make_unique<wxPoppler>();
    if (!first->OpenFile(fileName))
        return;
    const int count = std::max(0, first->GetPageCount());
    result.pageCount = count;
    result.pages.assign(static_cast<size_t>(count), CCompactPicture());
    // Set before any rendering, since callers waiting in GetPdfPages read this counter through the
    // entry.
    total = count;
    if (count == 0)
        return;
    // Read once for every worker: each page's size, and the page list that
    // lets a worker's qpdf reader parse only its own pages.
    std::vector<std::pair<double, double>> sizes(static_cast<size_t>(count), {0.0, 0.0});
    // A page that cannot be selected or measured gets size 0, which RenderPages skips, leaving its
    // picture empty.
    for (int i = 0; i < count; ++i)
        if (!first->SelectPage(i) ||
            !first->GetPageSize(sizes[static_cast<size_t>(i)].first, sizes[static_cast<size_t>(i)].second))
            sizes[static_cast<size_t>(i)] = {0.0, 0.0};
    const std::shared_ptr<const CScannedPages::PageList> pageList = CScannedPages::ReadPageList(fileName);
    const int threads = WorkerCount(workers, count);
    LUMIVEX_TRACE("page thumbnails of %s: %d pages, %d workers, box %dx%d",
                  static_cast<const char*>(fileName.utf8_str()), count, threads, boxWidth, boxHeight);
    std::atomic<int> next{0};
    std::atomic<int> finishedWorkers{0};
    std::mutex lock;
    std::condition_variable finished;
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t)
    {
        // The first worker takes over the document opened for the count.
        std::unique_ptr<wxPoppler> own = t == 0 ? std::move(first) : nullptr;
        pool.emplace_back([&, own = std::move(own)]() mutable {
            RenderPages(std::move(own), fileName, boxWidth, boxHeight, sizes, pageList, next, result.pages, done);
            // Counting under the lock keeps the notification from falling between the waiter's
            // check and its sleep, which would cost it a full interval.
            std::lock_guard<std::mutex> guard(lock);
            ++finishedWorkers;
            finished.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> guard(lock);
        while (finishedWorkers < threads)
        {
            finished.wait_for(guard, kProgressInterval);
            if (progress && finishedWorkers < threads)
            {
                // The callback runs without the lock, so a slow one does not hold up workers that
                // are finishing.
                guard.unlock();
                progress(done.load(), count);
                guard.lock();
            }
        }
    }
    // The threads use this function's locals by reference, so all must have ended before it
    // returns; the finished count alone does not show that.
    for (std::thread& thread : pool)
        thread.join();
    // What the workers freed stays in their allocator pools otherwise, for
    // the rest of the run.
    malloc_trim(0);
    // The loop may end before it reports the last pages, so completion is reported here, even if
    // some pages have no picture.
    if (progress)
        progress(count, count);
}

size_t BytesOf(const PageThumbnails& thumbnails)
{
    size_t bytes = 0;
    for (const CCompactPicture& page : thumbnails.pages)
        bytes += page.GetBytes();
    return bytes;
}
}

void FitPageIntoBox(double pointsWide, double pointsHigh, int boxWidth, int boxHeight, int& width, int& height)
{
    // The size the page has at 300 dpi, rounded as poppler rounds it, then
    // the box's ratio in single precision: what shrinking the 300-dpi page
    // gave.
    const double wide = std::max(1.0, std::floor(pointsWide * 300.0 / 72.0 + 0.5));
    const double high = std::max(1.0, std::floor(pointsHigh * 300.0 / 72.0 + 0.5));
    // The smaller ratio wins, so both sides fit. A4 at 595 x 842 points becomes 2479 x 3508
    // pixels; in a 480 x 270 box the height's ratio, about 0.077, decides, and the width of 190.8
    // is cut to 190. A small page is enlarged. RenderPages and Compose must both use this
    // function, because Compose compares the sizes exactly.
    const float ratio = std::min(static_cast<float>(boxWidth) / static_cast<float>(wide),
                                 static_cast<float>(boxHeight) / static_cast<float>(high));
    // The lower bound keeps a very narrow page at least one pixel wide.
    width = std::max(1, static_cast<int>(static_cast<float>(wide) * ratio));
    height = std::max(1, static_cast<int>(static_cast<float>(high) * ratio));
}

PageThumbnails RenderPdfPageThumbnails(const wxString& fileName, int boxWidth, int boxHeight,
                                       const PageProgress& progress, int workers)
{
    // This path neither reads nor fills the cache, so the counters are local and only the progress
    // callback sees them.
    PageThumbnails result;
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    RenderInto(fileName, boxWidth, boxHeight, progress, workers, result, done, total);
    return result;
}

// The path is no part of the identity: two names of one file share entries, while a file rewritten
// in place gets a new key through its size or modification time.
bool CPageThumbnailCache::Key::SameFile(const Key& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
}

bool CPageThumbnailCache::Key::operator==(const Key& other) const
{
    return SameFile(other) && boxWidth == other.boxWidth && boxHeight == other.boxHeight;
}

bool CPageThumbnailCache::KeyOf(const wxString& fileName, int boxWidth, int boxHeight, Key& key)
{
    struct stat status
    {
    };
    // stat follows symbolic links, so a link shares the entries of its target. On failure the key
    // is left untouched.
    if (stat(ConvertToUTF8(fileName).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    key.device = static_cast<uint64_t>(status.st_dev);
    key.inode = static_cast<uint64_t>(status.st_ino);
    key.size = static_cast<int64_t>(status.st_size);
    key.modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
    key.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
    key.boxWidth = boxWidth;
    key.boxHeight = boxHeight;
    return true;
}

CPageThumbnailCache& CPageThumbnailCache::Instance()
{
    // Built on first use; the language makes this initialisation safe when several threads arrive
    // at once.
    static CPageThumbnailCache cache;
    return cache;
}

std::shared_ptr<const PageThumbnails> CPageThumbnailCache::GetPdfPages(const wxString& fileName, int boxWidth,
                                                                       int boxHeight, const PageProgress& progress)
{
    Key key;
    // A path that is no regular file gives an empty set, not a null pointer, and nothing is
    // cached.
    if (!KeyOf(fileName, boxWidth, boxHeight, key))
        return std::make_shared<PageThumbnails>();

    std::shared_ptr<Entry> entry;
    bool render = false;
    {
        // Looking up and inserting under one lock ensures that of two callers with the same new
        // key only one renders and the other finds the entry.
        std::lock_guard<std::mutex> guard(lock);
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const std::shared_ptr<Entry>& e) { return e->key == key; });
        if (found != entries.end())
        {
            entry = *found;
            // Moves the entry to the front without copying it. The list thus runs from most to
            // least recently used, the order Trim relies on.
            entries.splice(entries.begin(), entries, found);
        }
        else
        {
            entry = std::make_shared<Entry>();
            entry->key = key;
            entries.push_front(entry);
            render = true;
        }
    }

    if (render)
    {
        auto result = std::make_shared<PageThumbnails>();
        // The entry's own counters are passed in, so that callers waiting on it can report
        // progress. The 0 leaves the number of workers to WorkerCount.
        RenderInto(fileName, boxWidth, boxHeight, progress, 0, *result, entry->pagesDone, entry->pageCount);
        ++renders;
        {
            // Result, size and done flag change together under the entry's lock, so whoever sees
            // done also sees the result.
            std::lock_guard<std::mutex> guard(entry->lock);
            entry->bytes = BytesOf(*result);
            entry->result = result;
            entry->done = true;
        }
        entry->finished.notify_all();
        // Runs after the entry's lock is released, because Trim takes the list lock first and then
        // each entry's. If it drops this entry, the caller's pointer still keeps the pictures
        // alive.
        Trim();
        return result;
    }

    std::unique_lock<std::mutex> guard(entry->lock);
    while (!entry->done)
    {
        entry->finished.wait_for(guard, kProgressInterval);
        if (progress && !entry->done)
        {
            guard.unlock();
            // The page count is stored only once the document is open, so the callback must cope
            // with a total of 0.
            progress(entry->pagesDone.load(), entry->pageCount.load());
            guard.lock();
        }
    }
    return entry->result;
}

CPageThumbnailCache::Snapshot CPageThumbnailCache::Take(const wxString& fileName)
{
    Snapshot snapshot;
    Key now;
    // The box is left at 0 x 0 because SameFile ignores it. The file is identified as it is now,
    // so a snapshot for the Compose functions must be taken before the file is changed.
    if (!KeyOf(fileName, 0, 0, now))
        return snapshot;
    std::lock_guard<std::mutex> guard(lock);
    for (const std::shared_ptr<Entry>& entry : entries)
    {
        std::lock_guard<std::mutex> entryGuard(entry->lock);
        // Sets still being rendered are left out; this does not wait for them.
        if (entry->done && entry->key.SameFile(now))
            snapshot.kept.push_back({entry->key.boxWidth, entry->key.boxHeight, entry->result});
    }
    return snapshot;
}

void CPageThumbnailCache::Store(const Key& key, std::shared_ptr<const PageThumbnails> thumbnails)
{
    // The entry is filled before it joins the list, where no other thread can reach it, so its own
    // lock is not needed.
    auto entry = std::make_shared<Entry>();
    entry->key = key;
    entry->bytes = BytesOf(*thumbnails);
    entry->result = std::move(thumbnails);
    entry->done = true;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Only a finished entry with the same key is replaced. One still rendering stays for its
        // waiters, but the new entry goes in front of it and is found first.
        entries.remove_if([&](const std::shared_ptr<Entry>& e) {
            std::lock_guard<std::mutex> entryGuard(e->lock);
            return e->done && e->key == key;
        });
        entries.push_front(entry);
    }
    Trim();
}

// Each element of origin tells where the page at that position in the present file came from: a
// snapshot and a zero-based page index in it. A box is stored only if every page passes; otherwise
// nothing is stored for it, and a later GetPdfPages renders as usual.
void CPageThumbnailCache::Compose(const wxString& fileName, const std::vector<std::pair<const Snapshot*, int>>& origin)
{
    // Every box of the first origin's snapshot that all the others hold.
    if (origin.empty() || origin.front().first == nullptr)
        return;
    // The file's pages as poppler sees them: their count and sizes are what
    // the thumbnails must fit.
    wxPoppler document;
    // A page count other than the expected one means that origin does not describe this file, so
    // no old picture can be matched to a page.
    if (!document.OpenFile(fileName) || document.GetPageCount() != static_cast<int>(origin.size()))
        return;
    std::vector<std::pair<double, double>> sizes(origin.size(), {0.0, 0.0});
    for (size_t i = 0; i < origin.size(); ++i)
        if (document.SelectPage(static_cast<int>(i)))
            document.GetPageSize(sizes[i].first, sizes[i].second);
    for (const Snapshot::Kept& box : origin.front().first->kept)
    {
        auto composed = std::make_shared<PageThumbnails>();
        composed->pageCount = static_cast<int>(origin.size());
        bool complete = true;
        for (size_t i = 0; i < origin.size() && complete; ++i)
        {
            const Snapshot* from = origin[i].first;
            const int index = origin[i].second;
            const Snapshot::Kept* same = nullptr;
            if (from != nullptr)
                for (const Snapshot::Kept& kept : from->kept)
                    if (kept.boxWidth == box.boxWidth && kept.boxHeight == box.boxHeight)
                        same = &kept;
            if (same == nullptr || index < 0 || index >= static_cast<int>(same->thumbnails->pages.size()))
            {
                complete = false;
                break;
            }
            const CCompactPicture& page = same->thumbnails->pages[static_cast<size_t>(index)];
            // An empty picture has no size to compare and is taken over as it is.
            if (page.IsOk())
            {
                int width = 0;
                int height = 0;
                FitPageIntoBox(sizes[i].first, sizes[i].second, box.boxWidth, box.boxHeight, width, height);
                // Catches pages whose shape has changed: an A4 thumbnail 190 wide in a 480 x 270
                // box does not fit the same page turned to landscape, which needs a width of 382.
                // A page that could not be measured fails too.
                complete = sizes[i].first > 0.0 && width == page.GetWidth() && height == page.GetHeight();
            }
            composed->pages.push_back(page);
        }
        Key key;
        // The key comes from the file's present state, so the edit must be fully written before
        // this runs; a later write would change the key and leave the set unfound.
        if (complete && KeyOf(fileName, box.boxWidth, box.boxHeight, key))
            Store(key, composed);
    }
}

void CPageThumbnailCache::ComposeCopy(const wxString& target, const Snapshot& source)
{
    if (source.kept.empty())
        return;
    std::vector<std::pair<const Snapshot*, int>> origin;
    for (int i = 0; i < source.kept.front().thumbnails->pageCount; ++i)
        origin.emplace_back(&source, i);
    Compose(target, origin);
}

// The inserted pages follow zero-based page `after`; -1 puts them first. With 3 target pages,
// source pages {1, 3} and after 0, the order is target 0, source 1, source 3, target 1, target 2.
void CPageThumbnailCache::ComposeInsert(const wxString& target, const Snapshot& targetBefore, const Snapshot& source,
                                        const std::vector<int>& pages, int after)
{
    if (source.kept.empty())
        return;
    const int sourceCount = source.kept.front().thumbnails->pageCount;
    // With no snapshot of the target, only the source pages are listed, which Compose accepts only
    // if they make up the whole file.
    const int targetCount = targetBefore.kept.empty() ? 0 : targetBefore.kept.front().thumbnails->pageCount;
    std::vector<std::pair<const Snapshot*, int>> origin;
    for (int i = 0; i <= after && i < targetCount; ++i)
        origin.emplace_back(&targetBefore, i);
    // Walking the source, not `pages`, takes the pages in source order and once each, however the
    // list is sorted or repeated.
    for (int i = 0; i < sourceCount; ++i)
        if (std::find(pages.begin(), pages.end(), i) != pages.end())
            origin.emplace_back(&source, i);
    for (int i = std::max(after + 1, 0); i < targetCount; ++i)
        origin.emplace_back(&targetBefore, i);
    Compose(target, origin);
}

// The removed indexes are numbered as before the removal: of 4 pages without {1}, the new pages 0,
// 1, 2 come from 0, 2, 3. If no page is left, Compose stores nothing.
void CPageThumbnailCache::ComposeRemoval(const wxString& fileName, const Snapshot& before,
                                         const std::vector<int>& removed)
{
    if (before.kept.empty())
        return;
    std::vector<std::pair<const Snapshot*, int>> origin;
    for (int i = 0; i < before.kept.front().thumbnails->pageCount; ++i)
        if (std::find(removed.begin(), removed.end(), i) == removed.end())
            origin.emplace_back(&before, i);
    Compose(fileName, origin);
}

// Walks from newest to oldest and drops each finished entry that no longer fits, without stopping
// there: with 40, 30 and 20 MiB the second goes (70 is over 64) and the third stays (60).
void CPageThumbnailCache::Trim()
{
    std::lock_guard<std::mutex> guard(lock);
    size_t bytes = 0;
    size_t kept = 0;
    for (auto it = entries.begin(); it != entries.end();)
    {
        size_t size = 0;
        bool done = false;
        {
            // The inner block releases the entry's lock before the erase below, which may destroy
            // the entry together with its mutex.
            std::lock_guard<std::mutex> entryGuard((*it)->lock);
            size = (*it)->bytes;
            done = (*it)->done;
        }
        // Renders still running stay; the newest document always stays.
        if (done && kept > 0 && (bytes + size > kCacheBudget || kept >= kMostDocuments))
        {
            it = entries.erase(it);
            continue;
        }
        bytes += size;
        ++kept;
        ++it;
    }
}

void CPageThumbnailCache::Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    // Entries still rendering stay, so later callers with the same key can go on sharing that
    // work.
    entries.remove_if([](const std::shared_ptr<Entry>& entry) {
        std::lock_guard<std::mutex> entryGuard(entry->lock);
        return entry->done;
    });
    renders = 0;
}
}
