// PDF page thumbnails: rendered at their size as pdftoppm renders them, in
// page order whatever worker renders which page, once per document as it is
// on disk, and kept for the documents that the page operations make of them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/filefn.h>
#include <wx/image.h>

#include "libPicture/FrameThumbnail.h"
#include "libPicture/LibPicture.h"
#include "libPicture/PageThumbnailCache.h"
#include "libPicture/PictureFormat.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libPicture/tests/DocumentFixture.h"
#include "libPicture/tests/PdfTestTools.h"

using Lumivex::Picture::CLibPicture;
using Lumivex::Picture::CPageThumbnailCache;
using Lumivex::Picture::PageThumbnails;

namespace
{
// The box most tests fit their pages into. It is wider than tall, so an upright page is limited by
// the height: a page of 200 x 300 points is scaled by 270 / 300 to 180 x 270 pixels.
constexpr int kBoxWidth = 480;
constexpr int kBoxHeight = 270;
constexpr int kPdf = Lumivex::Picture::Format::Pdf;

// One folder for the whole suite, made before its first test and removed after its last. The tests
// share it, so each gives its documents names that no other test uses.
std::unique_ptr<fixtures::TempDir> folder;

// The thumbnail cache is a single object for the whole process. Emptying it before each test keeps
// pages rendered by one test from answering another. The tests still count renderings from a
// number read at their start, not from zero.
class PageThumbnailTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { folder = std::make_unique<fixtures::TempDir>(); }
    static void TearDownTestSuite() { folder.reset(); }
    void SetUp() override { CPageThumbnailCache::Instance().Clear(); }
};

// Owns the records that LoadwxImageThumbnail puts into the vector as raw pointers. The destructor
// also runs when a failed ASSERT leaves the test early. A copy would hold the same pointers and
// delete them a second time, so a list must not be copied.
struct FrameList
{
    std::vector<CFrameThumbnail*> frames;
    ~FrameList()
    {
        for (CFrameThumbnail* frame : frames)
            delete frame;
    }
};

// Root mean square difference of two RGB pictures of one size, 0 to 255.
double Rmse(const wxImage& ours, const cv::Mat& theirsBgr)
{
    // Lays a matrix over the picture's own bytes without copying them: both keep packed rows of
    // three bytes per pixel. It is valid only while the picture lives, and it is only read here.
    const cv::Mat rgb(ours.GetHeight(), ours.GetWidth(), CV_8UC3, ours.GetData());
    cv::Mat theirs;
    cv::cvtColor(theirsBgr, theirs, cv::COLOR_BGR2RGB);
    cv::Mat difference;
    cv::absdiff(rgb, theirs, difference);
    // The squares do not fit into eight bits: a difference of 20 gives 400, which would be cut to
    // 255. The matrix is therefore turned into floats before it is multiplied by itself.
    difference.convertTo(difference, CV_32F);
    const cv::Scalar sum = cv::sum(difference.mul(difference));
    // Divides by the number of samples, three per pixel, so a picture that is off by 2 in every
    // channel gives exactly 2, whatever its size.
    return std::sqrt((sum[0] + sum[1] + sum[2]) / (3.0 * rgb.total()));
}

bool SamePixels(const wxImage& a, const wxImage& b)
{
    // The sizes are compared first because memcmp reads the same number of bytes from both
    // pictures. Two invalid pictures do not count as the same, so a page that failed on both sides
    // cannot pass as a match.
    return a.IsOk() && b.IsOk() && a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

// A PDF of `good` pages 100 + 2i points wide, and between them a page-tree
// entry that is no page: poppler counts it but cannot make the page.
std::string MakeDamagedPdf(const std::string& path, int good)
{
    // The document is put together as a list of object bodies whose position gives the object
    // number: the catalog is 1 and the page tree is 2. With two good pages the tree lists objects
    // 3, 5 and 6: page 0 with its content in 4, the entry that is no page, and page 1 with its
    // content in 7.
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    const int damagedAt = good / 2;
    int next = 3;
    // The pages wait in their own list, since the page tree comes before them in the file but
    // needs all their numbers first.
    std::vector<std::string> rest;
    for (int i = 0; i <= good; ++i)
    {
        kids += std::to_string(next) + " 0 R ";
        if (i == damagedAt)
        {
            rest.push_back("(not a page)");
            ++next;
            continue;
        }
        // Good pages are numbered without a gap. With 40 of them the damaged entry is at 20, and
        // entry 21 becomes page 20, 140 points wide.
        const int page = i < damagedAt ? i : i - 1;
        rest.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(100 + 2 * page) +
                       " 200] /Contents " + std::to_string(next + 1) + " 0 R >>");
        // The blue bar grows by one point per page, so neighbouring pages differ in what they show
        // as well as in their width.
        const std::string content = "0 0 1 rg 0 0 " + std::to_string(10 + page) + " 20 re f";
        rest.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        // A page takes two object numbers, one for itself and one for its content stream, while
        // the damaged entry takes a single one.
        next += 2;
    }
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(good + 1) + " >>");
    objects.insert(objects.end(), rest.begin(), rest.end());
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        // The cross-reference table needs the byte position at which each object starts, so it is
        // noted before the object is appended.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets)
    {
        // Each line of the table must be exactly 20 bytes: ten digits, a space, five digits, a
        // space, the letter n, a space and a newline. The space before the newline is part of that
        // length.
        char line[32];
        snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
        out += line;
    }
    // Size is one more than the highest object number because entry 0 of the table counts too. The
    // number after startxref is the position where the table begins.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    PdfTestTools::WriteBytes(path, out);
    return path;
}
}

TEST_F(PageThumbnailTest, ThumbnailsAreWhatPdftoppmRendersAtTheSameSize)
{
    const std::string document = folder->file("document.pdf");
    ASSERT_TRUE(DocumentFixture::WriteTextAndPhotoPdf(document, 4));
    // Page 2 (a photo page) turned a quarter: shown landscape.
    const std::string turned = folder->file("turned.pdf");
    // qpdf counts pages from 1, so its page 2 is index 1 in the lists below.
    ASSERT_EQ(PdfTestTools::Run({"qpdf", document, "--rotate=+90:2", turned}), 0);
    CLibPicture library;
    for (const std::string& pdf : {document, turned})
    {
        FrameList list;
        // The library allocates one record per page and appends it to the vector; the list deletes
        // them when it goes out of scope.
        library.LoadwxImageThumbnail(pdf, list.frames, kPdf, kBoxWidth, kBoxHeight, false, true);
        ASSERT_EQ(list.frames.size(), 4u);
        for (size_t i = 0; i < list.frames.size(); ++i)
        {
            SCOPED_TRACE(pdf + " page " + std::to_string(i));
            const wxImage& ours = list.frames[i]->image;
            ASSERT_TRUE(ours.IsOk());
            // Fitted into the box, touching it on one side.
            EXPECT_TRUE(ours.GetWidth() == kBoxWidth || ours.GetHeight() == kBoxHeight)
                << ours.GetWidth() << " x " << ours.GetHeight();
            EXPECT_LE(ours.GetWidth(), kBoxWidth);
            EXPECT_LE(ours.GetHeight(), kBoxHeight);
            // The same size: pdftoppm at the resolutions that give it (its
            // -scale-to options name the sides of the page before its turn).
            double wide = 0.0;
            double high = 0.0;
            PdfTestTools::PageSize(pdf, static_cast<int>(i), wide, high);
            // The sides read from the file are those before the turn, so they are exchanged for
            // the one page that is shown turned.
            if (pdf == turned && i == 1)
                std::swap(wide, high);
            // A resolution is pixels times 72 divided by points: 270 pixels for a side of 720
            // points give 27 dpi. It is worked out for each axis, because rounding to whole pixels
            // changes the two slightly differently. The fixed crop window makes pdftoppm write
            // exactly our number of pixels.
            const std::vector<std::string> size = {"-rx", std::to_string(ours.GetWidth() * 72.0 / wide),
                                                   "-ry", std::to_string(ours.GetHeight() * 72.0 / high),
                                                   "-x",  "0",
                                                   "-y",  "0",
                                                   "-W",  std::to_string(ours.GetWidth()),
                                                   "-H",  std::to_string(ours.GetHeight())};
            // With -singlefile the output is always peer.png, without a page number, so each page
            // overwrites the one before and has to be read before the next run.
            const std::string prefix = folder->file("peer");
            const std::string page = std::to_string(i + 1);
            std::vector<std::string> command = {"pdftoppm", "-f", page, "-l", page, "-singlefile", "-png"};
            command.insert(command.end(), size.begin(), size.end());
            command.push_back(pdf);
            command.push_back(prefix);
            ASSERT_EQ(PdfTestTools::Run(command), 0);
            const cv::Mat theirs = cv::imread(prefix + ".png");
            // The two sizes are asserted before the comparison, as OpenCV throws when it subtracts
            // matrices of different sizes.
            ASSERT_EQ(theirs.cols, ours.GetWidth());
            ASSERT_EQ(theirs.rows, ours.GetHeight());
            const double difference = Rmse(ours, theirs);
            // Keeps the measured value in the test report even when it passes. The name holds 0 or
            // 1 for the turned document, then the page index.
            RecordProperty("rmse_" + std::to_string(pdf == turned) + "_" + std::to_string(i),
                           std::to_string(difference));
            EXPECT_LT(difference, 2.0);
        }
    }
    // The turned page is landscape.
    FrameList list;
    library.LoadwxImageThumbnail(turned, list.frames, kPdf, kBoxWidth, kBoxHeight, false, true);
    ASSERT_EQ(list.frames.size(), 4u);
    // A portrait page turned a quarter must come out wider than tall. Page 0 of the same document
    // was not turned and shows that only the chosen page changed.
    EXPECT_GT(list.frames[1]->image.GetWidth(), list.frames[1]->image.GetHeight());
    EXPECT_LT(list.frames[0]->image.GetWidth(), list.frames[0]->image.GetHeight());
}

TEST_F(PageThumbnailTest, PagesKeepTheirOrderAroundADamagedPage)
{
    const int good = 40;
    const std::string pdf = MakeDamagedPdf(folder->file("damaged.pdf"), good);
    // One worker, the order by construction; four, the order by index.
    const PageThumbnails alone = Lumivex::Picture::RenderPdfPageThumbnails(pdf, kBoxWidth, kBoxHeight, {}, 1);
    const PageThumbnails together = Lumivex::Picture::RenderPdfPageThumbnails(pdf, kBoxWidth, kBoxHeight, {}, 4);
    // The page count includes the entry that cannot be made into a page, so it is 41 for 40 good
    // ones.
    ASSERT_EQ(alone.pageCount, good + 1);
    ASSERT_EQ(together.pageCount, good + 1);
    for (int i = 0; i <= good; ++i)
    {
        SCOPED_TRACE(i);
        // The damaged page leaves an empty place instead of moving the later pages forward, and it
        // must be the same place for one worker and for four.
        EXPECT_EQ(alone.pages[i].IsOk(), together.pages[i].IsOk());
        if (alone.pages[i].IsOk())
        {
            EXPECT_TRUE(SamePixels(alone.pages[i].Unpack(), together.pages[i].Unpack()));
        }
    }
    // The page list: a record per page that could be made, each with its
    // page index, wider page after wider page; the damaged one has none.
    FrameList list;
    CLibPicture library;
    library.LoadwxImageThumbnail(pdf, list.frames, kPdf, kBoxWidth, kBoxHeight, false, true);
    // Here the damaged entry is left out, unlike in the rendered pages above, where it keeps an
    // empty place.
    ASSERT_EQ(list.frames.size(), static_cast<size_t>(good));
    for (int i = 0; i < good; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.frames[i]->index, i);
        // The divisor is the count of all 41 entries, not of the 40 records, and the result is cut
        // to a whole number: record 20 gives 48.78, so 48, and the last record stops at 95.
        EXPECT_EQ(list.frames[i]->percent, static_cast<int>(i * 100.0 / (good + 1)));
        EXPECT_EQ(list.frames[i]->image.GetHeight(), kBoxHeight);
        if (i > 0)
        {
            // The pages are 200 points high and each is 2 points wider than the one before. Scaled
            // to a height of 270 that is 2.7 pixels more per page, so the widths still rise after
            // rounding and two exchanged pages would show.
            EXPECT_GT(list.frames[i]->image.GetWidth(), list.frames[i - 1]->image.GetWidth());
        }
    }
}

TEST_F(PageThumbnailTest, ADocumentIsRenderedOnceAndAgainWhenItChanges)
{
    CPageThumbnailCache& cache = CPageThumbnailCache::Instance();
    const std::string pdf = folder->file("changing.pdf");
    PdfTestTools::MakeNumberedPdf(pdf, 3, 200);
    // Counts are compared with this starting value, so renderings done by earlier tests do not
    // matter.
    const int before = cache.GetRenderCount();
    const auto first = cache.GetPdfPages(pdf, kBoxWidth, kBoxHeight);
    const auto second = cache.GetPdfPages(pdf, kBoxWidth, kBoxHeight);
    EXPECT_EQ(cache.GetRenderCount(), before + 1);
    // Compares the two shared pointers, not the pictures: the second call must hand out the very
    // same object.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->pageCount, 3);
    // Another box is another rendering.
    cache.GetPdfPages(pdf, 200, 200);
    EXPECT_EQ(cache.GetRenderCount(), before + 2);

    // The same name, new content: rendered afresh.
    PdfTestTools::MakeNumberedPdf(pdf, 5, 240);
    const auto changed = cache.GetPdfPages(pdf, kBoxWidth, kBoxHeight);
    EXPECT_EQ(cache.GetRenderCount(), before + 3);
    EXPECT_EQ(changed->pageCount, 5);
    // The first answer is still held here and can be read although the document has changed since.
    // Pages 200 and 240 points wide at the same height give 180 and 216 pixels.
    EXPECT_GT(changed->pages[0].GetWidth(), first->pages[0].GetWidth());

    // Several windows asking at once: one rendering, one answer.
    const std::string shared = folder->file("shared.pdf");
    PdfTestTools::MakeNumberedPdf(shared, 30, 200);
    // Sized before the threads start and never resized, and each thread writes only its own
    // element, so the answers need no lock.
    std::vector<std::shared_ptr<const PageThumbnails>> answers(4);
    std::atomic<int> reports{0};
    std::vector<std::thread> askers;
    for (size_t i = 0; i < answers.size(); ++i)
        askers.emplace_back([&, i] {
            // The index is captured by value because the loop changes it while the threads run.
            // Everything else is captured by reference, which holds because all threads are joined
            // before those variables go. The progress reports can come from several threads, hence
            // the atomic counter.
            answers[i] = cache.GetPdfPages(shared, kBoxWidth, kBoxHeight, [&](int done, int total) {
                if (done >= 0 && done <= total && total == 30)
                    ++reports;
            });
        });
    for (std::thread& asker : askers)
        asker.join();
    // Four callers add one rendering between them: those that come while it runs or after it has
    // ended receive its result.
    EXPECT_EQ(cache.GetRenderCount(), before + 4);
    for (const auto& answer : answers)
        EXPECT_EQ(answer, answers[0]);
    // How many callers get to see progress depends on timing, so only one report is required.
    EXPECT_GE(reports.load(), 1);

    // A file that cannot be read is no document, and is not kept.
    const std::string missing = folder->file("missing.pdf");
    // The answer for an unreadable file is an object with no pages, not a null pointer, so it can
    // be read without a check.
    EXPECT_EQ(cache.GetPdfPages(missing, kBoxWidth, kBoxHeight)->pageCount, 0);
}

TEST_F(PageThumbnailTest, DocumentsMadeByThePageOperationsNeedNoRendering)
{
    CPageThumbnailCache& cache = CPageThumbnailCache::Instance();
    const std::string a = folder->file("a.pdf");
    const std::string b = folder->file("b.pdf");
    PdfTestTools::MakeNumberedPdf(a, 3, 200);
    PdfTestTools::MakeNumberedPdf(b, 2, 300);
    const auto pagesOfA = cache.GetPdfPages(a, kBoxWidth, kBoxHeight);
    const auto pagesOfB = cache.GetPdfPages(b, kBoxWidth, kBoxHeight);
    // From here on the count must stay at this value until the deliberate mismatch at the end:
    // every document in between is put together from pictures of these two.
    const int rendered = cache.GetRenderCount();

    // A copy: the same pictures.
    const std::string copy = folder->file("copy.pdf");
    // The snapshot is taken before the file operation and handed over after it. The same order is
    // used for every change below, since afterwards the old file may no longer exist.
    const auto snapshotOfA = cache.Take(a);
    ASSERT_TRUE(wxCopyFile(a, copy));
    cache.ComposeCopy(copy, snapshotOfA);
    const auto pagesOfCopy = cache.GetPdfPages(copy, kBoxWidth, kBoxHeight);
    EXPECT_EQ(cache.GetRenderCount(), rendered);
    ASSERT_EQ(pagesOfCopy->pageCount, 3);
    EXPECT_TRUE(SamePixels(pagesOfCopy->pages[2].Unpack(), pagesOfA->pages[2].Unpack()));

    // One change told twice: the operation alters the file and the second function tells the cache
    // which change that was. The widths prove that the file really holds what the cache was told.
    struct Step
    {
        const char* what;
        std::function<bool()> operation;
        std::function<void(const CPageThumbnailCache::Snapshot&, const CPageThumbnailCache::Snapshot&)> compose;
        std::vector<int> widths;
    };
    const auto snapshotOfB = cache.Take(b);
    // The steps build on each other. Pages 0 and 1 of b go in after 200 and in the order of their
    // document, although they are asked for as 1, 0. Removing pages 1 and 4 of the five then takes
    // out 300 and 202.
    const std::vector<Step> steps = {
        {"insert both pages of b after page 0",
         [&] {
             return CLibPicture::AddPdfPages(b, copy, {1, 0}, 0);
         },
         [&](const auto& before, const auto& source) {
             cache.ComposeInsert(copy, before, source, {1, 0}, 0);
         },
         {200, 300, 301, 201, 202}},
        {"remove pages 1 and 4",
         [&] {
             return CLibPicture::DeletePdfPages(copy, {1, 4});
         },
         [&](const auto& before, const auto&) {
             cache.ComposeRemoval(copy, before, {1, 4});
         },
         {200, 301, 201}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        // Taken again in every round, because the step before has rewritten the file and the
        // pictures that belong to it.
        const auto before = cache.Take(copy);
        ASSERT_TRUE(step.operation());
        step.compose(before, snapshotOfB);
        ASSERT_EQ(PdfTestTools::PageWidths(copy), step.widths);
        const auto kept = cache.GetPdfPages(copy, kBoxWidth, kBoxHeight);
        EXPECT_EQ(cache.GetRenderCount(), rendered);
        // What a new rendering of the written file gives.
        const PageThumbnails fresh = Lumivex::Picture::RenderPdfPageThumbnails(copy, kBoxWidth, kBoxHeight);
        // Rendering directly does not go through the cache and leaves its count alone, so the
        // fresh pages can be compared without disturbing the next round.
        ASSERT_EQ(kept->pageCount, fresh.pageCount);
        for (int i = 0; i < fresh.pageCount; ++i)
            EXPECT_TRUE(SamePixels(kept->pages[i].Unpack(), fresh.pages[i].Unpack())) << "page " << i;
    }

    // An operation that does not match what the file holds keeps nothing:
    // page 2 is removed, page 0 is claimed.
    const auto before = cache.Take(copy);
    ASSERT_TRUE(CLibPicture::DeletePdfPages(copy, {2}));
    // Removing either page leaves two pages, so the page count alone does not expose the false
    // claim: the file holds 200 and 301, while the claim would give 301 and 201.
    cache.ComposeRemoval(copy, before, {0});
    cache.GetPdfPages(copy, kBoxWidth, kBoxHeight);
    EXPECT_EQ(cache.GetRenderCount(), rendered + 1);
}
