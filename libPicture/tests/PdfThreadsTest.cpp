// Documents opened and rendered on several threads at once, as the page
// workers and the thumbnail loaders do. This must be the process's first
// use of poppler: its rendering state is made lazily, on first use.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libPicture/PdfRenderer.h"
#include "libPicture/tests/PdfTestTools.h"

namespace
{
constexpr int kThreads = 12;

// All threads leave Wait together, so that their first renders overlap.
class CStartLine
{
public:
    explicit CStartLine(int count) : waiting(count) {}
    void Wait()
    {
        std::unique_lock<std::mutex> guard(lock);
        if (--waiting == 0)
            released.notify_all();
        else
            released.wait(guard, [this] { return waiting == 0; });
    }

private:
    std::mutex lock;
    std::condition_variable released;
    int waiting;
};

TEST(PdfThreadsTest, FirstPagesRenderedOnManyThreadsAtOnce)
{
    const std::string folder = PdfTestTools::MakeFolder("pdfthreads");
    std::vector<std::string> files;
    for (int i = 0; i < kThreads; ++i)
    {
        files.push_back(folder + "/document" + std::to_string(i) + ".pdf");
        PdfTestTools::MakeNumberedPdf(files.back(), 2, 100 + i);
    }

    CStartLine start(kThreads);
    std::atomic<int> rendered{0};
    std::vector<int> widths(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            wxPoppler document;
            const bool opened = document.OpenFile(files[i]) && document.SelectPage(0);
            start.Wait();
            if (opened && document.RenderPageToSize(100 + i, 50))
            {
                widths[i] = document.GetImage().GetWidth();
                ++rendered;
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(rendered.load(), kThreads);
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(widths[i], 100 + i) << "document " << i;
}
}
