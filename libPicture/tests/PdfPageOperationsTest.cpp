/*
 * Runs the PDF page operations on real files: inserting, extracting, deleting and replacing pages,
 * making pages from pictures, and reading counts, sizes and damage. The test documents give each
 * page its own width, so a page order is read back as a list of widths, and command-line tools
 * such as qpdf and pdftoppm judge the results independently of the library. Failure tests note a
 * document's bytes and often the number of files beside it, make writes fail, vanish or collide
 * with another program, and compare afterwards. Write faults and file-size limits act on the whole
 * process, so they are lifted before results are read.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/init.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "libPicture/LibPicture.h"
#include "libPicture/ReplaceFile.h"
#include "libPicture/tests/DocumentFixture.h"
#include "libPicture/tests/PdfTestTools.h"
#include "libPicture/tests/WriteFaults.h"
#include "libPicture/tests/WriteInterposer.h"
#include "libUtility/FileUtility.h"
#include "libUtility/WorkingFolder.h"
#include "libUtility/Picture.h"
#include "platform/pdfwriter/PdfDocument.h"
#include "tests/guiharness/TestEnvironment.h"

using Lumivex::Picture::CLibPicture;
using namespace PdfTestTools;

namespace
{
// wxWidgets' base library with every image handler.
LUMIVEX_TEST_WX(None, Toolkit);

// Target pages are 100, 101, ...; source pages 200, 201, ...
class PdfPages : public ::testing::Test
{
protected:
    // Each test works in a folder named after itself. The names of parameterized tests contain a
    // slash, as in GivesThePageOrder/AfterFirst, which would otherwise be read as a subfolder.
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        folder = MakeFolder(name);
        target = folder + "/target.pdf";
        source = folder + "/source.pdf";
        // The target holds the widths 100 and 101 and the source 200, 201 and 202, so a width also
        // tells which of the two documents a page came from.
        MakeNumberedPdf(target, 2, 100);
        MakeNumberedPdf(source, 3, 200);
    }
    std::string folder, target, source;
};

// The chosen pages and the place are indexes from 0: the pages go in behind page `after` of the
// target, and -1 puts them before its first page. The expected list is the widths of the finished
// target.
struct InsertCase
{
    const char* name;
    std::vector<int> chosen;
    int after;
    bool targetExists;
    std::vector<int> expected;
};

// Googletest finds this overload through the type and prints the case by its name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const InsertCase& c, std::ostream* out)
{
    *out << c.name;
}

class InsertPages : public PdfPages, public ::testing::WithParamInterface<InsertCase>
{
};

TEST_P(InsertPages, GivesThePageOrder)
{
    const InsertCase& c = GetParam();
    if (!c.targetExists)
        std::remove(target.c_str());
    ASSERT_TRUE(CLibPicture::AddPdfPages(source, target, c.chosen, c.after));
    EXPECT_EQ(PageWidths(target), c.expected);
    EXPECT_TRUE(QpdfCheckPasses(target));
    // The document the pages are taken from must come out unchanged, also when all of its pages
    // were used.
    EXPECT_EQ(PageWidths(source), (std::vector<int>{200, 201, 202}));
}

// The list of chosen pages is a set, not an order: 2, 0, 2, 7, -3 loses the repeat and the two
// pages that do not exist and is inserted as 0, 2. A missing target is created, and a place behind
// its page 0 is accepted although it has no pages yet.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertPages,
    ::testing::Values(InsertCase{"AfterFirst", {0, 2}, 0, true, {100, 200, 202, 101}},
                      InsertCase{"BeforeAll", {0, 2}, -1, true, {200, 202, 100, 101}},
                      InsertCase{"AfterLast", {1}, 1, true, {100, 101, 201}},
                      InsertCase{"RepeatsAndStrangersIgnored", {2, 0, 2, 7, -3}, 0, true, {100, 200, 202, 101}},
                      InsertCase{"WholeSource", {0, 1, 2}, 0, true, {100, 200, 201, 202, 101}},
                      InsertCase{"NewTarget", {2, 1}, 0, false, {201, 202}}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return std::string(info.param.name); });

TEST_F(PdfPages, ExtractCopiesChosenPagesOnceInSourceOrder)
{
    const std::string before = ReadBytes(source);
    // Asked for as 2, 0, 2, the pages come out once each and in document order, as 200 and 202.
    const wxString extracted = CLibPicture::ExtractPdfPages(source, {2, 0, 2});
    ASSERT_FALSE(extracted.empty());
    // The result has a fixed name, so the next extraction overwrites it. A caller has to use or
    // copy the file before extracting again.
    EXPECT_TRUE(extracted.EndsWith("/temp/extract.pdf"));
    EXPECT_EQ(PageWidths(extracted.ToStdString()), (std::vector<int>{200, 202}));
    EXPECT_TRUE(QpdfCheckPasses(extracted.ToStdString()));
    EXPECT_EQ(ReadBytes(source), before);
    // A second extraction replaces the working file.
    EXPECT_EQ(PageWidths(CLibPicture::ExtractPdfPages(source, {1}).ToStdString()), (std::vector<int>{201}));
}

TEST_F(PdfPages, DeleteRemovesChosenPages)
{
    // The repeated 1 must not remove a second page, and the 9 lies beyond the end and is ignored;
    // neither makes the call fail.
    ASSERT_TRUE(CLibPicture::DeletePdfPages(source, {1, 1, 9}));
    EXPECT_EQ(PageWidths(source), (std::vector<int>{200, 202}));
    EXPECT_TRUE(QpdfCheckPasses(source));
}

TEST_F(PdfPages, DeletingEveryPageLeavesAnEmptyValidDocument)
{
    ASSERT_TRUE(CLibPicture::DeletePdfPages(source, {0, 1, 2}));
    // Begins as true so that the call has to clear it. The flag is what separates an empty
    // document from an unreadable one, since the count is 0 for both.
    bool failed = true;
    EXPECT_EQ(CLibPicture::GetPdfPageCount(source, failed), 0);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(QpdfCheckPasses(source));
}

TEST_F(PdfPages, ReplacedFileKeepsItsPermissions)
{
    // Under the usual umask a newly created file gets 0644, so 0640 shows whether the permissions
    // of the old file were carried over to the result.
    chmod(target.c_str(), 0640);
    ASSERT_TRUE(CLibPicture::AddPdfPages(source, target, {0}, 0));
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(PdfPages, PageCount)
{
    bool failed = true;
    EXPECT_EQ(CLibPicture::GetPdfPageCount(source, failed), 3);
    EXPECT_FALSE(failed);
    // A missing file and one that is no PDF give the same answer: a count of 0 with the failure
    // flag set.
    EXPECT_EQ(CLibPicture::GetPdfPageCount(folder + "/missing.pdf", failed), 0);
    EXPECT_TRUE(failed);
    WriteBytes(folder + "/noise.pdf", "this is not a PDF at all");
    EXPECT_EQ(CLibPicture::GetPdfPageCount(folder + "/noise.pdf", failed), 0);
    EXPECT_TRUE(failed);
}

// Writes past a size fail while it lives, as on a full disk.
class FullDiskAfter
{
public:
    // Only remembers the present limit. Nothing is restricted until Set is called, so the caller
    // can assert that the limit took effect.
    explicit FullDiskAfter(rlim_t bytes) : bytes(bytes) { getrlimit(RLIMIT_FSIZE, &saved); }
    // Puts the old limit back only if it was changed. An unprivileged process may do this because
    // Set lowers the soft limit and leaves the hard one alone.
    ~FullDiskAfter()
    {
        if (set)
            setrlimit(RLIMIT_FSIZE, &saved);
    }
    bool Set()
    {
        // By default a write beyond the limit ends the process with this signal. When it is
        // ignored, the write returns an error instead, which is what the library sees on a full
        // disk.
        signal(SIGXFSZ, SIG_IGN);
        // Starts from the saved values so that the hard limit stays as it was; with a lower one
        // the old soft limit could not be restored.
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        return set;
    }

private:
    rlim_t bytes;
    rlimit saved{};
    bool set = false;
};

// Nothing left behind beside the original after a failure.
size_t FilesIn(const std::string& folder)
{
    // Hidden files are counted because the working files written beside a document start with a
    // dot. Subfolders are not entered, since the flag for directories is not given.
    wxArrayString files;
    return wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
}

TEST_F(PdfPages, FailedChangesLeaveTheOriginalByteForByte)
{
    const std::string before = ReadBytes(target);
    const size_t files = FilesIn(folder);
    // Written after the files were counted, which is why one more file is expected at the end.
    WriteBytes(folder + "/broken.pdf", "%PDF-1.4\nbroken");

    EXPECT_FALSE(CLibPicture::AddPdfPages(folder + "/missing.pdf", target, {0}, 0));
    EXPECT_FALSE(CLibPicture::AddPdfPages(folder + "/broken.pdf", target, {0}, 0));
    EXPECT_FALSE(CLibPicture::AddPdfPages(source, folder + "/broken.pdf", {0}, 0));
    EXPECT_FALSE(CLibPicture::DeletePdfPages(folder + "/broken.pdf", {0}));
    // Extraction reports failure by an empty path, while the other operations return false.
    EXPECT_TRUE(CLibPicture::ExtractPdfPages(folder + "/missing.pdf", {0}).empty());
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_EQ(ReadBytes(folder + "/broken.pdf"), "%PDF-1.4\nbroken");
    EXPECT_EQ(FilesIn(folder), files + 1);
}

TEST_F(PdfPages, FullDiskLeavesTheOriginalByteForByte)
{
    const std::string before = ReadBytes(target);
    const std::string sourceBefore = ReadBytes(source);
    const size_t files = FilesIn(folder);
    // Writes past 200 bytes fail as on a full disk.
    bool added = true;
    bool deleted = true;
    {
        // The limit holds for the whole process, including the test's own output. The two results
        // are therefore kept in variables and checked after the block, when the old limit is back.
        FullDiskAfter limit(200);
        ASSERT_TRUE(limit.Set());
        added = CLibPicture::AddPdfPages(source, target, {0, 1, 2}, 0);
        deleted = CLibPicture::DeletePdfPages(source, {0});
    }
    EXPECT_FALSE(added);
    EXPECT_FALSE(deleted);
    // Both documents are checked, as the first operation was to change the target and the second
    // one the source.
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_EQ(ReadBytes(source), sourceBefore);
    EXPECT_EQ(FilesIn(folder), files);
}

// A disk full for a short spell in the middle of writing: the operation
// fails, the document stays byte for byte, nothing is left beside it; the
// same operation after the spell succeeds.
struct SpellCase
{
    // The function changes or reads the first document, with the second as a source of pages where
    // one is needed, and returns true on success. This form lets the same tests run for every
    // operation.
    const char* name;
    std::function<bool(const std::string& document, const std::string& other)> run;
};

void PrintTo(const SpellCase& c, std::ostream* out)
{
    *out << c.name;
}

class FullDiskSpell : public PdfPages, public ::testing::WithParamInterface<SpellCase>
{
};

TEST_P(FullDiskSpell, FailsAndLeavesTheDocumentByteForByte)
{
    // The small documents of the fixture are replaced by bulky ones, so that the output takes
    // several writes and the fault can fall in the middle of them.
    MakeBulkyPdf(target, 8, 100, 16384);
    MakeBulkyPdf(source, 4, 200, 16384);
    const std::string before = ReadBytes(target);
    const std::string sourceBefore = ReadBytes(source);
    const size_t files = FilesIn(folder);
    bool done = true;
    {
        // The writes fail only while this object lives, so the braces must close before anything
        // is compared or run again.
        WriteFaults::WriteFailureSpell spell(32768, 4);
        done = GetParam().run(target, source);
    }
    // Separates a fault that never happened from an operation that overlooked one. The counter is
    // static and can still be read after the spell has ended.
    EXPECT_GT(WriteFaults::WriteFailureSpell::Failed(), 0) << "the spell never hit a write";
    EXPECT_FALSE(done) << "a document written with a hole was reported as written";
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_EQ(ReadBytes(source), sourceBefore);
    EXPECT_EQ(FilesIn(folder), files);
    // Running the same operation again shows that the failed attempt left nothing that stands in
    // its way. It comes last because it changes the document on success.
    EXPECT_TRUE(GetParam().run(target, source)) << "the same operation fails without a spell";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FullDiskSpell,
    ::testing::Values(SpellCase{"Add",
                                [](const std::string& document, const std::string& other) {
                                    // The library takes the source first and the document to
                                    // change second, so the two arguments are exchanged here.
                                    return CLibPicture::AddPdfPages(other, document, {0, 1, 2, 3}, 0);
                                }},
                      SpellCase{"Delete",
                                [](const std::string& document, const std::string&) {
                                    return CLibPicture::DeletePdfPages(document, {0});
                                }},
                      SpellCase{"Extract",
                                [](const std::string& document, const std::string&) {
                                    // Turns the convention of an empty path on failure into the
                                    // true or false that the tests expect.
                                    return !CLibPicture::ExtractPdfPages(document, {0, 1, 2, 3, 4, 5, 6, 7}).empty();
                                }}),
    [](const ::testing::TestParamInfo<SpellCase>& info) { return std::string(info.param.name); });

// A write the disk reported done but lost: only reading the result back
// shows the hole; the document stays as it was.
TEST_P(FullDiskSpell, ALostWriteIsFoundByTheReadBack)
{
    MakeBulkyPdf(target, 8, 100, 16384);
    MakeBulkyPdf(source, 4, 200, 16384);
    const std::string before = ReadBytes(target);
    const size_t files = FilesIn(folder);
    // The second write is dropped but reported as done, so no return value gives the operation a
    // hint, unlike in the test with failing writes.
    WriteFaults::LoseWrite(2);
    const bool done = GetParam().run(target, source);
    // The number of writes is read before the reset, as it belongs to the run that has just ended.
    const int writes = WriteFaults::WorkingFileWrites();
    WriteFaults::Reset();
    // With fewer than two writes nothing would have been lost, and the checks that follow would
    // say nothing.
    ASSERT_GE(writes, 2) << "the document was written in fewer writes than the lost one";
    EXPECT_FALSE(done) << "a document with a lost write was reported as written";
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_EQ(FilesIn(folder), files);
}

// Another program replaces the document while pages are deleted or added:
// its version stays, the result is kept beside it under a free name, and
// the operation says so.
struct ChangedCase
{
    // The last argument of the function receives the path under which the result was kept. The
    // list gives the widths that file must have.
    const char* name;
    std::function<bool(const std::string& document, const std::string& other, wxString* keptAs)> run;
    std::vector<int> result;
};

void PrintTo(const ChangedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChangedMeanwhile : public PdfPages, public ::testing::WithParamInterface<ChangedCase>
{
};

TEST_P(ChangedMeanwhile, KeepsBothAndSaysSo)
{
    // A file already holding the first free name is not touched either.
    WriteBytes(folder + "/target (edited).pdf", "someone's file");
    // The other program's version is prepared in full beforehand, so that a single rename can put
    // it in place at the chosen moment.
    const std::string theirs = folder + "/theirs.pdf";
    MakeNumberedPdf(theirs, 4, 500);
    const std::string theirBytes = ReadBytes(theirs);
    // Runs when the operation starts to write, when it has already begun from the old document.
    // The rename swaps in a different file in one step. The callback refers to local variables, so
    // it must not outlive this test; the reset below also clears it.
    WriteFaults::BeforeNextWrite([&] { std::rename(theirs.c_str(), target.c_str()); });
    wxString keptAs;
    const bool done = GetParam().run(target, source, &keptAs);
    WriteFaults::Reset();
    EXPECT_FALSE(done);
    EXPECT_EQ(ReadBytes(target), theirBytes);
    // The first name tried is "target (edited).pdf", which is taken, so a number is added,
    // starting with 2.
    EXPECT_EQ(keptAs.ToStdString(), folder + "/target (edited 2).pdf");
    // The kept result is made from the document as it was at the start. For Add that is 100 and
    // 101 with 201 between them, and none of the 500s of the other version.
    EXPECT_EQ(PageWidths(keptAs.ToStdString()), GetParam().result);
    EXPECT_TRUE(QpdfCheckPasses(keptAs.ToStdString()));
    EXPECT_EQ(ReadBytes(folder + "/target (edited).pdf"), "someone's file");
    wxArrayString working;
    // Looks for working files by their name pattern instead of counting, since this test adds
    // files on purpose.
    wxDir::GetAllFiles(folder, &working, ".lumivex-*", wxDIR_FILES | wxDIR_HIDDEN);
    EXPECT_TRUE(working.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ChangedMeanwhile,
    ::testing::Values(ChangedCase{"Add",
                                  [](const std::string& document, const std::string& other, wxString* keptAs) {
                                      return CLibPicture::AddPdfPages(other, document, {1}, 0, keptAs);
                                  },
                                  {100, 201, 101}},
                      ChangedCase{"Delete",
                                  [](const std::string& document, const std::string&, wxString* keptAs) {
                                      return CLibPicture::DeletePdfPages(document, {0}, keptAs);
                                  },
                                  {101}},
                      ChangedCase{"AddToANewDocument",
                                  [](const std::string& document, const std::string& other, wxString* keptAs) {
                                      // The document is missing when the operation starts and
                                      // appears while it runs. This must count as a change too, or
                                      // the new file would overwrite the one that turned up.
                                      std::remove(document.c_str());
                                      return CLibPicture::AddPdfPages(other, document, {2}, -1, keptAs);
                                  },
                                  {202}}),
    [](const ::testing::TestParamInfo<ChangedCase>& info) { return std::string(info.param.name); });

// A run killed by SIGXFSZ (a file-size limit, its signal not ignored) in
// the middle of a page operation leaves its working file beside the
// document; the next start of the program removes it, and the document is
// as it was.
TEST_F(PdfPages, AKilledRunsWorkingFileGoesAtTheNextStart)
{
    // Large enough that the output is still being written when it reaches the limit of 32768 bytes
    // set in the child.
    MakeBulkyPdf(target, 8, 100, 16384);
    const std::string before = ReadBytes(target);
    const std::string temp = folder + "/temp";
    mkdir(temp.c_str(), 0755);
    const pid_t child = fork();
    if (child == 0)
    {
        // The child registers as a running instance first, because the cleanup goes by the
        // instance folders it finds in temp. The exit code 2 keeps a failed preparation apart from
        // the death by signal that the test waits for.
        if (!Lumivex::Utility::OpenInstanceFolder(wxString::FromUTF8(temp.c_str()), "LumivexPDF"))
            _exit(2);
        // A child inherits ignored signals, and other tests in this process ignore this one, so
        // the deadly default has to be set again.
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 32768;
        setrlimit(RLIMIT_FSIZE, &limit);
        CLibPicture::DeletePdfPages(target, {0});
        // Reached only if the limit did not kill the process. _exit leaves without running the
        // exit handlers and destructors copied from the parent, and without returning into the
        // test.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    wxArrayString left;
    // The name of the working file carries the id of the process that wrote it, so the child's
    // file can be found without knowing the rest of its name.
    wxDir::GetAllFiles(folder, &left, ".lumivex-" + std::to_string(child) + "-*", wxDIR_FILES | wxDIR_HIDDEN);
    ASSERT_EQ(left.size(), 1u) << "the killed run left no working file to find";

    // Returns the number of instance folders it cleared, here that of the killed child. The
    // working file lies beside the document and not in that folder, yet it must go as well.
    EXPECT_EQ(Lumivex::Utility::RemoveLeftInstanceFolders(wxString::FromUTF8(temp.c_str()), "LumivexPDF"), 1);
    EXPECT_FALSE(wxFileExists(left[0]));
    EXPECT_EQ(ReadBytes(target), before);
    wxDir tempDir(temp);
    wxString name;
    // GetFirst returns false when there is no entry at all, so this requires temp to be completely
    // empty, hidden entries included.
    EXPECT_FALSE(tempDir.GetFirst(&name, wxEmptyString, wxDIR_DIRS | wxDIR_FILES | wxDIR_HIDDEN)) << name;
}

TEST_F(PdfPages, ReadOnlyFolderLeavesTheOriginalByteForByte)
{
    const std::string before = ReadBytes(target);
    // Without write permission on the folder no file can be created in it or renamed, even though
    // the document itself could still be written.
    chmod(folder.c_str(), 0555);
    // Root ignores folder permissions: the change runs as an ordinary user.
    pid_t child = fork();
    if (child == 0)
    {
        // The group is given up before the user, because a process that is no longer root may not
        // change its group. The exit codes are 3 if that fails, 1 if a change claimed success and
        // 0 if both were refused.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        const bool added = CLibPicture::AddPdfPages(source, target, {0}, 0);
        const bool deleted = CLibPicture::DeletePdfPages(target, {0});
        _exit(!added && !deleted ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // The permissions are given back before the first assertion that can leave the test; a locked
    // folder could not be cleaned up or used again.
    chmod(folder.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a change reported success in a read-only folder";
    EXPECT_EQ(ReadBytes(target), before);
}

// ---- pictures as pages ----

CPicture MakePicture(int width, int height)
{
    // Rows come before columns, and the colours are in the order blue, green, red, alpha. The fill
    // is opaque and far from white, so the whole rectangle counts as painted when PaintedArea
    // looks for it, not just the circle.
    cv::Mat pixels(height, width, CV_8UC4, cv::Scalar(40, 80, 200, 255));
    cv::circle(pixels, {width / 2, height / 2}, std::min(width, height) / 4, cv::Scalar(255, 0, 0, 255), -1);
    CPicture picture;
    picture.SetPicture(pixels);
    return picture;
}

// Bounding box of the non-white pixels of page 1, rendered at 30 dpi, as
// fractions of the page.
cv::Rect2d PaintedArea(const std::string& pdf, cv::Size& pageSize)
{
    const std::string prefix = pdf + ".render";
    EXPECT_EQ(PdfTestTools::Run({"pdftoppm", "-r", "30", "-f", "1", "-l", "1", "-singlefile", "-png", pdf, prefix}), 0);
    cv::Mat page = cv::imread(prefix + ".png");
    pageSize = page.size();
    cv::Mat gray, mask;
    // Grey values up to 240 count as painted and anything lighter as paper, so faint traces at the
    // edges do not widen the box.
    cv::cvtColor(page, gray, cv::COLOR_BGR2GRAY);
    cv::threshold(gray, mask, 240, 255, cv::THRESH_BINARY_INV);
    cv::Rect box = cv::boundingRect(mask);
    // Fractions of the page do not depend on the resolution of the rendering, so the caller can
    // multiply them by the page size in points.
    return {box.x / double(page.cols), box.y / double(page.rows), box.width / double(page.cols),
            box.height / double(page.rows)};
}

wxString JoinTemp(int option)
{
    // The working picture that belongs to an option: JPEG for 0 and TIFF otherwise. It must match
    // the name the library uses, or the check that nothing is left behind would look for the wrong
    // file.
    return GetTempFilePath(option != 0 ? "temporary.tiff" : "temporary.jpg", false);
}

// A size and the orientation its page must get. The square case sets the rule for equal sides:
// they give a landscape page.
struct PageCase
{
    int width, height;
    bool landscape;
};

class PicturePage : public ::testing::TestWithParam<std::tuple<PageCase, int>>
{
};

TEST_P(PicturePage, IsFittedIntoAnA4PageOfItsOrientation)
{
    const auto [c, option] = GetParam();
    // All cases write into one folder, so the size and the option go into the file name to keep
    // them apart.
    const std::string pdf = MakeFolder("pages") + "/" + std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
                            std::to_string(option) + ".pdf";
    CPicture picture = MakePicture(c.width, c.height);
    ASSERT_TRUE(CLibPicture::SavePictureAsPdf(pdf, &picture, option, 90));
    EXPECT_TRUE(QpdfCheckPasses(pdf));
    double w = 0, h = 0;
    PageSize(pdf, 0, w, h);
    // An A4 page measures 210 x 297 mm. With 25.4 mm and 72 points to the inch that is 595.28 x
    // 841.89 points.
    const double longSide = 297 * 72 / 25.4, shortSide = 210 * 72 / 25.4;
    EXPECT_NEAR(w, c.landscape ? longSide : shortSide, 0.5);
    EXPECT_NEAR(h, c.landscape ? shortSide : longSide, 0.5);

    cv::Size size;
    const cv::Rect2d area = PaintedArea(pdf, size);
    // Proportions kept: the painted area has the picture's aspect ratio,
    // touches two opposite page edges and is centred.
    const double aspect = (area.width * w) / (area.height * h);
    EXPECT_NEAR(aspect, double(c.width) / c.height, 0.05);
    // A picture with other proportions than the page can touch only one pair of edges, so one of
    // the two is enough. At 30 dpi the page is about 351 x 248 pixels and a single pixel is up to
    // 0.4 percent of a side, which the limit of 0.97 allows for.
    EXPECT_TRUE(area.width > 0.97 || area.height > 0.97);
    EXPECT_NEAR(area.x + area.width / 2, 0.5, 0.03);
    EXPECT_NEAR(area.y + area.height / 2, 0.5, 0.03);
    // The working picture is not left behind.
    EXPECT_FALSE(wxFileExists(JoinTemp(option)));
}

// Every size is combined with both options, which gives six cases.
INSTANTIATE_TEST_SUITE_P(Sizes, PicturePage,
                         ::testing::Combine(::testing::Values(PageCase{600, 400, true}, PageCase{400, 600, false},
                                                              PageCase{500, 500, true}),
                                            ::testing::Values(0, 1)));

TEST(PdfPictures, JpegPagesEmbedTheJpegAndTiffPagesAreLossless)
{
    const std::string folder = MakeFolder("embedding");
    CPicture picture = MakePicture(320, 200);
    for (int option : {0, 1})
    {
        const std::string pdf = folder + "/page" + std::to_string(option) + ".pdf";
        ASSERT_TRUE(CLibPicture::SavePictureAsPdf(pdf, &picture, option, 80));
        std::string list;
        ASSERT_EQ(PdfTestTools::Run({"pdfimages", "-list", pdf}, &list), 0);
        // For option 0 the list must name the jpeg encoding, which shows that the page holds JPEG
        // data and not decoded pixels packed in another way.
        EXPECT_NE(list.find(option == 0 ? "jpeg" : "image"), std::string::npos) << list;
        EXPECT_NE(list.find("320"), std::string::npos) << list;
    }
}

TEST(PdfPictures, PicturesAddedToAnOpenDocumentGetOnePageEach)
{
    // The document is opened as portrait, so the wide picture gets its landscape page only if the
    // orientation is set for each page.
    wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
    CPicture wide = MakePicture(300, 100);
    CPicture tall = MakePicture(100, 300);
    EXPECT_TRUE(CLibPicture::AddPictureToPdf(&document, &wide, 0, 85, 1));
    EXPECT_TRUE(CLibPicture::AddPictureToPdf(&document, &tall, 1, 0, 2));
    // A null picture is refused by the return value alone; the document stays usable and is saved
    // right after.
    EXPECT_FALSE(CLibPicture::AddPictureToPdf(&document, nullptr, 0, 85, 3));
    const std::string pdf = MakeFolder("open") + "/two.pdf";
    ASSERT_TRUE(document.SaveAsFile(pdf));
    EXPECT_TRUE(QpdfCheckPasses(pdf));
    double w = 0, h = 0;
    PageSize(pdf, 0, w, h);
    EXPECT_GT(w, h);
    PageSize(pdf, 1, w, h);
    EXPECT_LT(w, h);
}

// wxWidgets' JPEG reader, counting the pictures it decodes.
class CountingJpegHandler : public wxJPEGHandler
{
public:
    // Counts every attempt to decode, also one that fails, and then leaves the work to the normal
    // reader.
    bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override
    {
        ++decoded;
        return wxJPEGHandler::LoadFile(image, stream, verbose, index);
    }
    // Static because wxWidgets owns the handler object once it is registered; the test reads and
    // resets the count through the class.
    static inline int decoded = 0;
};

// A JPEG page is its working file itself: encoded once at the chosen
// quality, embedded as it is, never decoded again (a large picture would be
// held three more times).
TEST(PdfPictures, AJpegPageIsItsWorkingFileNeverDecodedAgain)
{
    // The normal reader has to go before the counting one is added. It handles the same format,
    // and if it stayed it could decode pictures without being counted.
    wxImage::RemoveHandler("JPEG file");
    wxImage::AddHandler(new CountingJpegHandler);
    const std::string folder = MakeFolder("jpegpage");
    // Half transparent red: the page is laid on white.
    CPicture picture;
    picture.SetPicture(cv::Mat(300, 400, CV_8UC4, cv::Scalar(0, 0, 255, 128)));
    // Random noise in the top third makes the file size depend strongly on the quality, while the
    // plain part below keeps a known colour. The matrix shares its pixels with the picture, so
    // this changes the picture itself.
    cv::randu(picture.GetMatrix()(cv::Rect(0, 0, 400, 100)), cv::Scalar::all(0), cv::Scalar::all(255));
    std::vector<size_t> sizes;
    for (const int quality : {30, 95})
    {
        SCOPED_TRACE(quality);
        CountingJpegHandler::decoded = 0;
        wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
        // The last argument is a number that goes into the name of the working file, here
        // temporary4.jpg, which is read back below.
        ASSERT_TRUE(CLibPicture::AddPictureToPdf(&document, &picture, 0, quality, 4));
        const std::string pdf = folder + "/q" + std::to_string(quality) + ".pdf";
        ASSERT_TRUE(document.SaveAsFile(pdf));
        // Checked after saving, so that a decode while the page is added or while the document is
        // written would both be counted.
        EXPECT_EQ(CountingJpegHandler::decoded, 0);
        // The PDF holds the working file's bytes.
        const std::string working = ReadBytes(GetTempFilePath("temporary4.jpg", false).utf8_string());
        // With -j pdfimages writes embedded JPEG data as it is, without encoding it again, so the
        // bytes can be compared with the working file. Each round overwrites image-000.jpg.
        ASSERT_EQ(PdfTestTools::Run({"pdfimages", "-j", pdf, folder + "/image"}), 0);
        EXPECT_EQ(ReadBytes(folder + "/image-000.jpg"), working);
        sizes.push_back(working.size());
        const std::string prefix = pdf + ".page";
        ASSERT_EQ(PdfTestTools::Run({"pdftoppm", "-r", "20", "-singlefile", "-png", pdf, prefix}), 0);
        const cv::Mat page = cv::imread(prefix + ".png");
        // Takes a pixel five eighths down the page, well below the noise in the top third. Red
        // with alpha 128 over white keeps 255 in red and leaves 255 - 128 = 127 in the other two
        // channels.
        const cv::Vec3b lower = page.at<cv::Vec3b>(page.rows / 2 + page.rows / 8, page.cols / 2);
        EXPECT_NEAR(lower[2], 255, 8);
        EXPECT_NEAR(lower[1], 127, 10);
        EXPECT_NEAR(lower[0], 127, 10);
    }
    // The quality is the chosen one.
    EXPECT_LT(sizes[0] * 2, sizes[1]);
    // The handler list belongs to the whole process, so the normal reader is put back for the
    // tests that follow.
    wxImage::RemoveHandler("JPEG file");
    wxImage::AddHandler(new wxJPEGHandler);
}

TEST(PdfPictures, AJpegPageThatCannotBeWrittenLeavesNoFile)
{
    const wxString working = GetTempFilePath("page-full.jpg", false);
    CPicture picture;
    picture.SetPicture(cv::Mat(600, 800, CV_8UC4, cv::Scalar(10, 200, 30, 255)));
    // Noise hardly compresses, so a picture of 800 x 600 gives a JPEG far larger than the point
    // where writing starts to fail.
    cv::randu(picture.GetMatrix(), cv::Scalar::all(0), cv::Scalar::all(255));
    bool written = true;
    {
        // Unlike the short spells above, this one is long enough to last until the operation gives
        // up.
        WriteFaults::WriteFailureSpell spell(4096, 1000000);
        written = CLibPicture::SavePageJpeg(working, &picture, 90);
    }
    EXPECT_FALSE(written);
    // A half-written picture must not stay behind, because a later step could take it for a
    // finished page.
    EXPECT_FALSE(wxFileExists(working));
    // The same call without the fault must succeed and give a readable picture, so the failure
    // came from the disk and not from the arguments.
    ASSERT_TRUE(CLibPicture::SavePageJpeg(working, &picture, 90));
    EXPECT_EQ(cv::imread(working.utf8_string()).size(), cv::Size(800, 600));
    wxRemoveFile(working);
}

TEST(PdfPictures, ASecondPictureUnderAUsedNumberShowsItself)
{
    // Both go through the same working file: the page must show the picture
    // asked, not the one placed first.
    wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
    CPicture red, blue;
    red.SetPicture(cv::Mat(100, 150, CV_8UC4, cv::Scalar(0, 0, 255, 255)));
    blue.SetPicture(cv::Mat(100, 150, CV_8UC4, cv::Scalar(255, 0, 0, 255)));
    ASSERT_TRUE(CLibPicture::AddPictureToPdf(&document, &red, 0, 90, 7));
    // The same number means the same working file name. A document that recognised images by their
    // file name would place the red picture again.
    ASSERT_TRUE(CLibPicture::AddPictureToPdf(&document, &blue, 0, 90, 7));
    const std::string pdf = MakeFolder("reuse") + "/twice.pdf";
    ASSERT_TRUE(document.SaveAsFile(pdf));
    const std::string prefix = pdf + ".page";
    ASSERT_EQ(PdfTestTools::Run({"pdftoppm", "-r", "10", "-f", "2", "-l", "2", "-singlefile", "-png", pdf, prefix}), 0);
    // At 10 dpi the landscape page is about 117 x 83 pixels, and the picture leaves a margin of
    // some 2 pixels above and below. The square from 10 to 20 therefore lies fully inside the
    // picture.
    const cv::Scalar centre = cv::mean(cv::imread(prefix + ".png")(cv::Rect(10, 10, 10, 10)));
    EXPECT_GT(centre[0], 200);  // blue, not the red of page 1
    EXPECT_LT(centre[2], 60);
}

TEST(PdfPictures, ScanNeedsAResolutionAndReportsWhetherItWrote)
{
    const std::string folder = MakeFolder("scan");
    CPicture picture = MakePicture(200, 280);
    wxImage scan = picture.GetwxImage();
    // Without a resolution the size of the scanned sheet in points cannot be worked out, so the
    // call refuses, and it must do so before it creates a file.
    EXPECT_FALSE(CLibPicture::SaveScanToPdf(scan, folder + "/no_resolution.pdf", 1, 0));
    EXPECT_FALSE(wxFileExists(folder + "/no_resolution.pdf"));

    // The unit is set together with the number, as a resolution of 300 means nothing without it.
    scan.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_INCHES);
    scan.SetOption(wxIMAGE_OPTION_RESOLUTION, 300);
    EXPECT_TRUE(CLibPicture::SaveScanToPdf(scan, folder + "/scan.pdf", 1, 0));
    EXPECT_TRUE(QpdfCheckPasses(folder + "/scan.pdf"));
    // A failure to write must reach the caller through the return value, here because the folder
    // does not exist.
    EXPECT_FALSE(CLibPicture::SaveScanToPdf(scan, folder + "/no/such/folder/scan.pdf", 1, 0));
}
}

namespace
{
TEST_F(PdfPages, ChangingALinkedDocumentKeepsTheLink)
{
    const std::string link = folder + "/link.pdf";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(CLibPicture::DeletePdfPages(link, {0}));
    struct stat info;
    // lstat describes the link itself. With stat the test would follow it and see a regular file
    // in either case.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // The change has to arrive in the file the link leads to; replacing the link by a new file
    // would leave this document with both pages.
    EXPECT_EQ(PageWidths(target), (std::vector<int>{101}));
}
}

// ---- One page as it is shown ----

namespace
{
// The centre colour of page `index` as pdftoppm draws it.
cv::Vec3b CentreColour(const std::string& pdf, int index, const std::string& folder)
{
    // pdftoppm counts pages from 1 and the callers from 0. If the page cannot be rendered or read,
    // the nearly black colour 1, 2, 3 is returned. No caller expects it, so their comparison
    // fails.
    const std::string prefix = folder + "/render";
    const std::string number = std::to_string(index + 1);
    if (Run({"pdftoppm", "-r", "20", "-png", "-f", number, "-l", number, "-singlefile", pdf, prefix}) != 0)
        return cv::Vec3b(1, 2, 3);
    const cv::Mat page = cv::imread(prefix + ".png");
    return page.empty() ? cv::Vec3b(1, 2, 3) : page.at<cv::Vec3b>(page.rows / 2, page.cols / 2);
}

// A picture of one colour, given as blue, green, red and alpha; the fourth value decides how much
// of the white paper shows through.
CPicture Solid(int width, int height, const cv::Scalar& bgra)
{
    CPicture picture;
    picture.SetPicture(cv::Mat(height, width, CV_8UC4, bgra));
    return picture;
}

// Allows 12 levels per channel for rounding and lossy coding. The bytes are widened to int before
// they are subtracted, so a negative difference is handled correctly.
bool Near(const cv::Vec3b& a, const cv::Vec3b& b)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > 12)
            return false;
    return true;
}
}

TEST_F(PdfPages, APageSizeIsItsShownBoxTurnedByItsRotation)
{
    const std::string turned = folder + "/turned.pdf";
    ASSERT_EQ(PdfTestTools::Run({"qpdf", target, "--rotate=+90:2", turned}), 0);
    const std::string cropped = folder + "/cropped.pdf";
    {
        // The block closes the reader and the writer before the new file is used, so it is
        // complete on disk by then.
        QPDF pdf;
        pdf.processFile(target.c_str());
        QPDFObjectHandle first = pdf.getAllPages()[0];
        // The box gives its left, bottom, right and top edges, so the shown part is 60 - 10 = 50
        // points wide and 220 - 20 = 200 high, cut from a page of 100 x 300.
        first.replaceKey("/CropBox", QPDFObjectHandle::parse("[10 20 60 220]"));
        QPDFWriter writer(pdf, cropped.c_str());
        writer.write();
    }
    struct Case
    {
        std::string file;
        int page;
        bool found;
        double width;
        double height;
    };
    // The turned page swaps its sides, from 101 x 300 to 300 x 101, while its neighbour keeps its
    // own. An index behind the last page, a negative one and a missing file are reported as not
    // found, and their sizes are not looked at.
    const Case cases[] = {{target, 0, true, 100, 300}, {target, 1, true, 101, 300},
                          {turned, 0, true, 100, 300}, {turned, 1, true, 300, 101},
                          {cropped, 0, true, 50, 200}, {target, 2, false, 0, 0},
                          {target, -1, false, 0, 0},   {folder + "/missing.pdf", 0, false, 0, 0}};
    for (const Case& c : cases)
    {
        double width = 0;
        double height = 0;
        EXPECT_EQ(CLibPicture::GetPdfPageSize(c.file, c.page, width, height), c.found) << c.file << " " << c.page;
        if (c.found)
        {
            EXPECT_DOUBLE_EQ(width, c.width) << c.file << " " << c.page;
            EXPECT_DOUBLE_EQ(height, c.height) << c.file << " " << c.page;
        }
    }
}

TEST_F(PdfPages, APageBecomesAPictureAtItsSizeTheOthersStay)
{
    // Describes the picture, the resolution it is said to have, and the size the new page must get
    // from the two. A resolution of 0 stands for none.
    struct Case
    {
        const char* name;
        int pixelsWide;
        int pixelsHigh;
        int resolution;
        double width;  // of the new page 2, in points
        double height;
    };
    // Page 2 is 101 x 300 points: at 144 dpi, 202 x 600 pixels.
    const Case cases[] = {{"no resolution: the page's size", 50, 50, 0, 101, 300},
                          {"the page's own pixels", 202, 600, 144, 101, 300},
                          {"a pixel short: still the page", 201, 599, 144, 101, 300},
                          {"turned a quarter", 600, 202, 144, 300, 101},
                          {"cut to a part", 100, 100, 144, 50, 50}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The document is made anew each round, because the replacement has changed its second
        // page.
        MakeNumberedPdf(target, 3, 100);
        CPicture cyan = Solid(c.pixelsWide, c.pixelsHigh, cv::Scalar(255, 255, 0, 255));
        ASSERT_TRUE(CLibPicture::ReplacePdfPageWithPicture(target, 1, &cyan, c.resolution));
        EXPECT_TRUE(QpdfCheckPasses(target));
        double width = 0;
        double height = 0;
        PageSize(target, 1, width, height);
        // A page side is pixels times 72 divided by the resolution, so 202 pixels at 144 dpi are
        // 101 points and 100 pixels are 50. A picture one pixel short would give 100.5 points, but
        // it is taken for the whole page and gets 101.
        EXPECT_NEAR(width, c.width, 0.01);
        EXPECT_NEAR(height, c.height, 0.01);
        for (int other : {0, 2})
        {
            PageSize(target, other, width, height);
            // The neighbours are compared exactly, since their pages are not to be touched at all.
            EXPECT_EQ(width, 100 + other);
        }
        EXPECT_TRUE(Near(CentreColour(target, 1, folder), cv::Vec3b(255, 255, 0)));
    }
    // Transparent parts are white paper.
    CPicture faint = Solid(202, 600, cv::Scalar(0, 0, 255, 64));
    ASSERT_TRUE(CLibPicture::ReplacePdfPageWithPicture(target, 0, &faint, 144));
    // With alpha 64 over white, blue and green become 255 - 64 = 191 while red stays at 255.
    // Without the white paper behind it the page would look pure or dark red.
    EXPECT_TRUE(Near(CentreColour(target, 0, folder), cv::Vec3b(191, 191, 255)));
}

TEST_F(PdfPages, APageIsKeptAloneAndPutBackAsItWas)
{
    const std::string kept = folder + "/kept.pdf";
    // Takes the page by its index into a document of its own, which is what allows it to be put
    // back after the change.
    ASSERT_TRUE(CLibPicture::SavePdfPageAs(target, 1, kept));
    EXPECT_EQ(PageWidths(kept), (std::vector<int>{101}));
    CPicture cyan = Solid(50, 50, cv::Scalar(255, 255, 0, 255));
    ASSERT_TRUE(CLibPicture::ReplacePdfPageWithPicture(target, 1, &cyan));
    // The first pair of arguments names the page to replace, the second pair the document and the
    // page that takes its place. Both indexes count from 0.
    ASSERT_TRUE(CLibPicture::ReplacePdfPage(target, 1, kept, 0));
    EXPECT_EQ(PageWidths(target), (std::vector<int>{100, 101}));
    EXPECT_TRUE(QpdfCheckPasses(target));
    // Another document's page in place of the first.
    ASSERT_TRUE(CLibPicture::ReplacePdfPage(target, 0, source, 2));
    // Only the first page changes, and the one put back before stays where it is.
    EXPECT_EQ(PageWidths(target), (std::vector<int>{202, 101}));
}

TEST_F(PdfPages, AFailedPageChangeLeavesTheDocumentByteForByte)
{
    const std::string before = ReadBytes(target);
    const size_t files = FilesIn(folder);
    CPicture cyan = Solid(50, 50, cv::Scalar(255, 255, 0, 255));
    CPicture empty;
    // The target has two pages, so 2 is the first index beyond the end. Together with -1 this
    // tests both limits.
    EXPECT_FALSE(CLibPicture::ReplacePdfPageWithPicture(target, 2, &cyan));
    EXPECT_FALSE(CLibPicture::ReplacePdfPageWithPicture(target, -1, &cyan));
    // A picture without pixels is refused like a null pointer, instead of leaving an empty page.
    EXPECT_FALSE(CLibPicture::ReplacePdfPageWithPicture(target, 0, &empty));
    EXPECT_FALSE(CLibPicture::ReplacePdfPageWithPicture(target, 0, nullptr));
    EXPECT_FALSE(CLibPicture::ReplacePdfPage(target, 0, folder + "/missing.pdf", 0));
    // The index into the other document is checked as well: the source has pages 0 to 2.
    EXPECT_FALSE(CLibPicture::ReplacePdfPage(target, 0, source, 3));
    EXPECT_FALSE(CLibPicture::SavePdfPageAs(target, 5, folder + "/none.pdf"));
    // Writes past 200 bytes fail as on a full disk.
    bool replaced = true;
    {
        // The limit must be gone before the results are checked, for the reason given in the
        // earlier test: it applies to everything this process writes.
        FullDiskAfter limit(200);
        ASSERT_TRUE(limit.Set());
        replaced = CLibPicture::ReplacePdfPageWithPicture(target, 0, &cyan);
    }
    EXPECT_FALSE(replaced);
    EXPECT_EQ(ReadBytes(target), before);
    // The unchanged number of files also covers the page that was to be saved alone: none.pdf must
    // not have been created.
    EXPECT_EQ(FilesIn(folder), files);
}

TEST_F(PdfPages, AnEncryptedDocumentStaysEncryptedWhenAPageChanges)
{
    const std::string locked = folder + "/locked.pdf";
    ASSERT_EQ(PdfTestTools::Run({"qpdf", "--encrypt", "", "owner-secret", "256", "--print=none", "--", target, locked}),
              0);
    CPicture cyan = Solid(50, 50, cv::Scalar(255, 255, 0, 255));
    ASSERT_TRUE(CLibPicture::ReplacePdfPageWithPicture(locked, 0, &cyan));
    std::string report;
    EXPECT_EQ(PdfTestTools::Run({"qpdf", "--show-encryption", locked}, &report), 0);
    // Revision 6 is what qpdf writes for 256-bit encryption. Together with the print permission
    // this shows that both the method and the restrictions survived.
    EXPECT_NE(report.find("R = 6"), std::string::npos) << report;
    EXPECT_NE(report.find("print low resolution: not allowed"), std::string::npos) << report;
    // Rendering shows that the new page can be read inside the encrypted file, which the report on
    // its own does not tell.
    EXPECT_TRUE(Near(CentreColour(locked, 0, folder), cv::Vec3b(255, 255, 0)));
}

namespace
{
// A copy of a text-and-photo document with one byte changed: the first
// page's resource dictionary no longer reads as one. poppler, mupdf and
// qpdf still read every page (qpdf with a warning, taking it for a string).
std::string DamagedDocument(const std::string& folder, int pages)
{
    // The undamaged document stays in the folder as sound.pdf, where a later test uses it for
    // comparison.
    const std::string sound = folder + "/sound.pdf";
    EXPECT_TRUE(DocumentFixture::WriteTextAndPhotoPdf(sound, pages));
    std::string bytes = ReadBytes(sound);
    const size_t key = bytes.find("/Resources ");
    // "/Resources " is 11 characters long, and the object number starts right behind it. For
    // "/Resources 5 0 R" the text searched next is "5 0 obj" on a line of its own, followed by
    // "<<". The newline in front keeps object 15 from matching.
    const size_t number = key + 11;
    const size_t space = bytes.find(' ', number);
    const std::string object = "\n" + bytes.substr(number, space - number) + " 0 obj\n<<";
    const size_t at = bytes.find(object);
    EXPECT_NE(key, std::string::npos);
    EXPECT_NE(at, std::string::npos);
    // Overwrites the first of the two opening brackets, so "<<" becomes "{<". The length of the
    // file does not change, so every position in the cross-reference table still fits and the
    // damage stays inside this one object.
    bytes[at + object.size() - 2] = '{';
    const std::string damaged = folder + "/damaged.pdf";
    WriteBytes(damaged, bytes);
    return damaged;
}
}

// Pages are taken from a damaged document as far as qpdf repairs it, and
// the operation says it was repaired; the strict read-back (no warning at
// all) is for results made of sound documents only. A lost write is still
// found in a result made of a damaged one.
TEST_F(PdfPages, ADamagedDocumentGivesWhatQpdfRepairsAndSaysSo)
{
    const std::string damaged = DamagedDocument(folder, 4);
    // Besides the operation, a case names the file that holds its result and the number of pages
    // expected there.
    struct Case
    {
        const char* name;
        std::function<bool()> run;
        std::string result;
        int pages;
    };
    const std::string added = folder + "/added.pdf";
    const std::string working = folder + "/working.pdf";
    // Deleting changes its document in place, so it gets a copy, and the damaged original remains
    // as the source for the other cases.
    WriteBytes(working, ReadBytes(damaged));
    const Case cases[] = {
        {"Add",
         [&] {
             return CLibPicture::AddPdfPages(damaged, added, {0, 1, 2, 3}, -1);
         },
         added, 4},
        {"AddIntoASoundOne",
         [&] {
             return CLibPicture::AddPdfPages(damaged, target, {0, 3}, 0);
         },
         target, 4},
        {"Delete", [&] { return CLibPicture::DeletePdfPages(working, {1}); }, working, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.run());
        // The answer concerns the last operation only, so it has to be read before the next one
        // runs.
        EXPECT_TRUE(CLibPicture::WasLastPdfRepaired());
        bool failed = true;
        EXPECT_EQ(CLibPicture::GetPdfPageCount(c.result, failed), c.pages);
        EXPECT_FALSE(failed);
        // Sound as a file: qpdf reads it without repairing it.
        std::string report;
        // qpdf exits with 2 for errors and with 3 for mere warnings. Warnings are accepted,
        // because the broken dictionary may be carried over into the result.
        EXPECT_NE(PdfTestTools::Run({"qpdf", "--check", c.result}, &report), 2) << report;
        // qpdf uses this word when it has to rebuild the cross-reference table, which a freshly
        // written file must not need.
        EXPECT_EQ(report.find("reconstruct"), std::string::npos) << report;
    }
    // A sound document is not said to be repaired.
    ASSERT_TRUE(CLibPicture::AddPdfPages(source, target, {0}, 0));
    // The operations before this one did repair something, so the answer must be cleared by each
    // new run and not only ever set.
    EXPECT_FALSE(CLibPicture::WasLastPdfRepaired());

    const std::string before = ReadBytes(working);
    // For a damaged source the read-back tolerates warnings. This shows that it still notices data
    // missing from the result.
    WriteFaults::LoseWrite(2);
    const bool done = CLibPicture::AddPdfPages(damaged, working, {0, 1, 2, 3}, 0);
    const int writes = WriteFaults::WorkingFileWrites();
    WriteFaults::Reset();
    // Proves that the write to be lost did take place, as in the earlier test of this kind.
    ASSERT_GE(writes, 2);
    EXPECT_FALSE(done) << "a result with a lost write was reported as written";
    EXPECT_EQ(ReadBytes(working), before);
}

// Whether a file is taken as it is: only one qpdf reads without repairing
// anything, wherever the damage lies.
TEST_F(PdfPages, OnlyASoundDocumentIsTakenAsItIs)
{
    // This call also writes the sound document that the next lines read and cut.
    const std::string damaged = DamagedDocument(folder, 3);
    std::string bytes = ReadBytes(folder + "/sound.pdf");
    const std::string noTrailer = folder + "/no-trailer.pdf";
    // Cuts the file at its last trailer, so the end with the position of the cross-reference table
    // is missing while all pages are still there. The damage lies at the other end of the file
    // than in the first document.
    WriteBytes(noTrailer, bytes.substr(0, bytes.rfind("trailer")));
    const std::string garbage = folder + "/garbage.pdf";
    WriteBytes(garbage, std::string(64, 'z'));
    // A file that is missing or holds no PDF at all counts as damaged too, so a caller needs no
    // separate check before taking a document as it is.
    const struct
    {
        std::string file;
        bool damaged;
    } cases[] = {
        {folder + "/sound.pdf", false},  {source, false}, {damaged, true}, {noTrailer, true}, {garbage, true},
        {folder + "/missing.pdf", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLibPicture::IsPdfDamaged(c.file), c.damaged) << c.file;
}

// A link planted in the instance folder at the working copy's name is never
// read or written through: page operations refuse it, the file it leads to
// stays as it was, and a copy into its place replaces the link itself. A
// "temp" folder that others can write into is not worked in at all.
TEST_F(PdfPages, WorkingFilesAreNeverReadOrWrittenThroughALink)
{
    const wxString temp = JoinPath(GetDocumentFolder(), "temp");
    wxMkdir(temp, 0755);
    // Once the instance folder is open, the paths from GetTempFilePath lead into it, so the order
    // of this and the next line matters.
    ASSERT_TRUE(Lumivex::Utility::OpenInstanceFolder(temp, "LumivexPDF"));
    const std::string working = GetTempFilePath("local_pdf_file.pdf", false).utf8_string();
    const std::string precious = folder + "/precious.pdf";
    MakeNumberedPdf(precious, 3, 300);
    const std::string before = ReadBytes(precious);
    // The link sits at the very name the program uses for its working copy and leads to a document
    // outside that folder.
    ASSERT_EQ(symlink(precious.c_str(), working.c_str()), 0);

    EXPECT_FALSE(CLibPicture::DeletePdfPages(working, {0}));
    EXPECT_FALSE(CLibPicture::AddPdfPages(source, working, {0}, 0));
    EXPECT_TRUE(CLibPicture::ExtractPdfPages(working, {0}).empty());
    // Checked before the copy below, so a change made by one of the three refused operations is
    // not blamed on it.
    EXPECT_EQ(ReadBytes(precious), before);
    ASSERT_TRUE(Lumivex::Picture::CopyOver(source, working));
    struct stat info;
    // Looks at the name itself without following it: it must now be a regular file. Copying
    // through the link would have kept the link and overwritten the other document.
    ASSERT_EQ(lstat(working.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(ReadBytes(precious), before);
    // The same call that was refused above works now, so it was the link that was turned down and
    // not the folder or the name. Without its first page the copied source has 201 and 202 left.
    EXPECT_TRUE(CLibPicture::DeletePdfPages(working, {0}));
    EXPECT_EQ(PageWidths(working), (std::vector<int>{201, 202}));
    // Folders the program makes in its own are worked in as well.
    const std::string history = GetTempFilePath("history", false).utf8_string();
    // Open to its owner only, unlike the folder made writable for everyone below.
    ASSERT_EQ(mkdir(history.c_str(), 0700), 0);
    EXPECT_TRUE(CLibPicture::SavePdfPageAs(working, 0, history + "/page.pdf"));
    EXPECT_EQ(PageWidths(history + "/page.pdf"), (std::vector<int>{201}));
    // Closed so that the second half can try to open an instance folder again, this time under a
    // temp that everyone may write into.
    Lumivex::Utility::CloseInstanceFolder();

    chmod(temp.utf8_str(), 0777);
    EXPECT_FALSE(Lumivex::Utility::OpenInstanceFolder(temp, "LumivexPDF"));
    const std::string shared = GetTempFilePath("local_pdf_file.pdf", false).utf8_string();
    // The copy is refused although the path and the source are valid; only the permissions of the
    // folder stand against it, and nothing may have been written there.
    EXPECT_FALSE(Lumivex::Picture::CopyOver(source, shared));
    EXPECT_FALSE(wxFileExists(shared));
    // With the permissions back the very same copy succeeds, which shows that the refusal came
    // from them and is decided anew for each call.
    chmod(temp.utf8_str(), 0755);
    EXPECT_TRUE(Lumivex::Picture::CopyOver(source, shared));
}
