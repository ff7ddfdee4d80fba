#include "libPicture/PageThumbnailCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "libPicture/PdfRenderer.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"

namespace Lumivex::Picture
{
namespace
{
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// About four documents of 200 A4 pages in a 480 x 270 box.
constexpr size_t kCacheBudget = 128u * 1024u * 1024u;
constexpr size_t kMostDocuments = 8;

int WorkerCount(int asked, int pages)
{
    int count = asked;
    if (count <= 0)
        count = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    return std::max(1, std::min(count, pages));
}

// Renders the pages that `next` hands out, with this worker's own document.
void RenderPages(std::unique_ptr<wxPoppler> document, const wxString& fileName, int boxWidth, int boxHeight,
                 std::atomic<int>& next, std::vector<wxImage>& pages, std::atomic<int>& done)
{
    try
    {
        if (!document)
        {
            document = std::make_unique<wxPoppler>();
            if (!document->OpenFile(fileName))
                document.reset();
        }
        const int count = static_cast<int>(pages.size());
        for (int index = next++; index < count; index = next++)
        {
            int width = 0;
            int height = 0;
            double pointsWide = 0.0;
            double pointsHigh = 0.0;
            if (document && document->SelectPage(index) && document->GetPageSize(pointsWide, pointsHigh))
            {
                FitPageIntoBox(pointsWide, pointsHigh, boxWidth, boxHeight, width, height);
                if (document->RenderPageToSize(width, height))
                    pages[index] = document->GetImage();
            }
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
    result.pages.assign(static_cast<size_t>(count), wxImage());
    total = count;
    if (count == 0)
        return;
    const int threads = WorkerCount(workers, count);
    LUMIVEX_TRACE("page thumbnails of %s: %d pages, %d workers, box %dx%d", static_cast<const char*>(fileName.utf8_str()),
                  count, threads, boxWidth, boxHeight);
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
            RenderPages(std::move(own), fileName, boxWidth, boxHeight, next, result.pages, done);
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
                guard.unlock();
                progress(done.load(), count);
                guard.lock();
            }
        }
    }
    for (std::thread& thread : pool)
        thread.join();
    if (progress)
        progress(count, count);
}

size_t BytesOf(const PageThumbnails& thumbnails)
{
    size_t bytes = 0;
    for (const wxImage& page : thumbnails.pages)
        if (page.IsOk())
            bytes += static_cast<size_t>(page.GetWidth()) * page.GetHeight() * 3;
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
    const float ratio = std::min(static_cast<float>(boxWidth) / static_cast<float>(wide),
                                 static_cast<float>(boxHeight) / static_cast<float>(high));
    width = std::max(1, static_cast<int>(static_cast<float>(wide) * ratio));
    height = std::max(1, static_cast<int>(static_cast<float>(high) * ratio));
}

PageThumbnails RenderPdfPageThumbnails(const wxString& fileName, int boxWidth, int boxHeight,
                                       const PageProgress& progress, int workers)
{
    PageThumbnails result;
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    RenderInto(fileName, boxWidth, boxHeight, progress, workers, result, done, total);
    return result;
}

bool CPageThumbnailCache::Key::operator==(const Key& other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds
        && boxWidth == other.boxWidth && boxHeight == other.boxHeight;
}

CPageThumbnailCache& CPageThumbnailCache::Instance()
{
    static CPageThumbnailCache cache;
    return cache;
}

std::shared_ptr<const PageThumbnails> CPageThumbnailCache::GetPdfPages(const wxString& fileName, int boxWidth,
                                                                      int boxHeight, const PageProgress& progress)
{
    struct stat status {};
    if (stat(ConvertToUTF8(fileName).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::make_shared<PageThumbnails>();
    Key key;
    key.device = static_cast<uint64_t>(status.st_dev);
    key.inode = static_cast<uint64_t>(status.st_ino);
    key.size = static_cast<int64_t>(status.st_size);
    key.modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
    key.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
    key.boxWidth = boxWidth;
    key.boxHeight = boxHeight;

    std::shared_ptr<Entry> entry;
    bool render = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const std::shared_ptr<Entry>& e) { return e->key == key; });
        if (found != entries.end())
        {
            entry = *found;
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
        RenderInto(fileName, boxWidth, boxHeight, progress, 0, *result, entry->pagesDone, entry->pageCount);
        ++renders;
        {
            std::lock_guard<std::mutex> guard(entry->lock);
            entry->bytes = BytesOf(*result);
            entry->result = result;
            entry->done = true;
        }
        entry->finished.notify_all();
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
            progress(entry->pagesDone.load(), entry->pageCount.load());
            guard.lock();
        }
    }
    return entry->result;
}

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
    entries.remove_if([](const std::shared_ptr<Entry>& entry) {
        std::lock_guard<std::mutex> entryGuard(entry->lock);
        return entry->done;
    });
    renders = 0;
}
}
