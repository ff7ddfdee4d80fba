// The edit history in the test's own per-user folder: entry files, going
// back and adding again, orientation of the source, bad entry numbers, a
// folder that cannot be written, and Clear.
#include "viewer/EditHistory.h"

#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "tests/guiharness/TestEnvironment.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/file.h>

#include <stdexcept>

namespace
{
// The per-user folder comes from wx's standard paths.
LUMIVEX_TEST_WX(None, Toolkit);

// A picture whose pixels tell apart each entry: a colour in the top
// left quarter, the rest black.
CPicture* MakeEntry(int width, int height, const cv::Scalar& corner, const wxString& name = "a.jpg",
                    int orientation = 0)
{
    // Rows come before columns, and the pixels are BGRA: black but fully opaque. The rectangle
    // below is a view into the same pixels, so filling it changes this picture directly.
    cv::Mat bgra(height, width, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    bgra(cv::Rect(0, 0, width / 2, height / 2)).setTo(corner);
    // The caller owns the result; the tests put it in a unique_ptr at once.
    auto* picture = new CPicture();
    picture->SetPicture(bgra);
    picture->SetFilename(name);
    picture->SetOrientation(orientation);
    return picture;
}

// Takes x before y like the other picture calls, while Mat::at wants the row first. In the
// returned BGRA value index 2 is red.
cv::Vec4b At(CPicture* picture, int x, int y)
{
    return picture->GetMatrix().at<cv::Vec4b>(y, x);
}

int FilesIn(const wxString& folder)
{
    wxArrayString files;
    // A missing folder counts as zero files and is not an error, so a folder not yet made and an
    // emptied one look the same.
    if (!wxDirExists(folder))
        return 0;
    // Hidden files are included, so that leftovers with a leading dot are noticed as well. Without
    // wxDIR_DIRS the search does not enter subfolders.
    wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    return static_cast<int>(files.size());
}

class EditHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override { base = GetDocumentFolder(); }
    wxString base;
};
}

TEST_F(EditHistoryTest, FolderIsHistoryUnderTheBaseFolder)
{
    CEditHistory history(base);
    EXPECT_EQ(history.GetFolder(), base + "/history");
    EXPECT_EQ(history.GetEntryPath(3), base + "/history/3.png");
    EXPECT_FALSE(wxDirExists(history.GetFolder())) << "the constructor makes no folder";
    EXPECT_EQ(history.GetIndex(), 0);
    EXPECT_EQ(history.GetLast(), 0);
}

TEST_F(EditHistoryTest, SourceWithOrientationSixRoundTrip)
{
    CEditHistory history(base);
    std::unique_ptr<CPicture> source(MakeEntry(40, 20, cv::Scalar(0, 0, 255, 255), "a.jpg", 6));
    ASSERT_TRUE(history.Init(source.get()));
    ASSERT_TRUE(wxFileExists(history.GetEntryPath(0)));

    // Stored as it was: 40 wide, red top left.
    CPicture stored;
    stored.LoadFile(history.GetEntryPath(0));
    ASSERT_EQ(stored.GetWidth(), 40);
    EXPECT_EQ(At(&stored, 2, 2)[2], 255);

    std::unique_ptr<CPicture> loaded(history.LoadEntry(0));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetFilename(), "a.jpg");
    // The turn has already been applied to the loaded pixels. Were the orientation still 6, a
    // viewer would turn the picture a second time.
    EXPECT_EQ(loaded->GetOrientation(), 0);
    // Orientation 6 turns a quarter clockwise: 20 wide, 40 high, the red
    // corner now at the top right.
    EXPECT_EQ(loaded->GetWidth(), 20);
    EXPECT_EQ(loaded->GetHeight(), 40);
    // A quarter turn clockwise of a picture 20 high moves (x, y) to (19 - y, x), so the red pixel
    // at (2, 2) lands at (17, 2). The place it left is filled from (2, 17), in the black lower
    // half.
    EXPECT_EQ(At(loaded.get(), 17, 2)[2], 255);
    EXPECT_EQ(At(loaded.get(), 2, 2)[2], 0);
    EXPECT_EQ(history.GetLabel(0), "a.jpg");
}

TEST_F(EditHistoryTest, AddingAfterGoingBackReplacesTheNextEntry)
{
    CEditHistory history(base);
    // The position in this table is also the entry number, so a loaded colour tells which file was
    // read: entry 1 is green.
    const cv::Scalar colours[] = {cv::Scalar(255, 0, 0, 255), cv::Scalar(0, 255, 0, 255), cv::Scalar(0, 0, 255, 255),
                                  cv::Scalar(255, 255, 0, 255)};
    std::unique_ptr<CPicture> source(MakeEntry(16, 16, colours[0]));
    ASSERT_TRUE(history.Init(source.get()));
    for (int i = 1; i <= 3; ++i)
    {
        std::unique_ptr<CPicture> entry(MakeEntry(16, 16, colours[i]));
        ASSERT_TRUE(history.AddEntry(entry.get(), wxString::Format("label%d", i)));
    }
    EXPECT_EQ(history.GetLast(), 3);
    EXPECT_EQ(history.GetIndex(), 3);

    std::unique_ptr<CPicture> back(history.LoadEntry(1));
    ASSERT_TRUE(back);
    EXPECT_EQ(At(back.get(), 1, 1), cv::Vec4b(0, 255, 0, 255));
    EXPECT_EQ(history.GetIndex(), 1);
    EXPECT_EQ(history.GetLast(), 3) << "loading never moves the last index";

    std::unique_ptr<CPicture> fresh(MakeEntry(16, 16, cv::Scalar(255, 0, 255, 255)));
    ASSERT_TRUE(history.AddEntry(fresh.get(), "new"));
    // From entry 1 the new one becomes number 2, and the old entries 2 and 3 leave the history.
    // Three labels remain, the source's at 0 included, so label 3 is out of range.
    EXPECT_EQ(history.GetIndex(), 2);
    EXPECT_EQ(history.GetLast(), 2);
    ASSERT_EQ(history.GetLabelCount(), 3);
    EXPECT_EQ(history.GetLabel(1), "label1");
    EXPECT_EQ(history.GetLabel(2), "new");
    EXPECT_THROW(history.GetLabel(3), std::out_of_range);

    CPicture second;
    second.LoadFile(history.GetEntryPath(2));
    EXPECT_EQ(At(&second, 1, 1), cv::Vec4b(255, 0, 255, 255)) << "2.png replaced";
    EXPECT_TRUE(wxFileExists(history.GetEntryPath(3))) << "3.png stays until cleared";
}

TEST_F(EditHistoryTest, BadEntryNumbersGiveNothingAndKeepTheIndex)
{
    CEditHistory history(base);
    std::unique_ptr<CPicture> source(MakeEntry(8, 8, cv::Scalar(255, 0, 0, 255)));
    ASSERT_TRUE(history.Init(source.get()));
    std::unique_ptr<CPicture> one(MakeEntry(8, 8, cv::Scalar(0, 255, 0, 255)));
    ASSERT_TRUE(history.AddEntry(one.get(), "one"));

    // Entries 0 and 1 exist, so 2 is the first number past the end. A refused load must leave the
    // index at 1.
    for (int bad : {-1, 2, 99})
    {
        EXPECT_EQ(history.LoadEntry(bad), nullptr) << bad;
        EXPECT_EQ(history.GetIndex(), 1) << bad;
    }
    // An entry whose file went away.
    ASSERT_TRUE(wxRemoveFile(history.GetEntryPath(0)));
    EXPECT_EQ(history.LoadEntry(0), nullptr);
    EXPECT_EQ(history.GetIndex(), 1);
}

TEST_F(EditHistoryTest, EmptyPictureAndReadOnlyFolderAreReported)
{
    CEditHistory history(base);
    CPicture empty;
    EXPECT_FALSE(history.Init(&empty));
    EXPECT_EQ(history.GetLabelCount(), 0);

    std::unique_ptr<CPicture> source(MakeEntry(8, 8, cv::Scalar(255, 0, 0, 255)));
    ASSERT_TRUE(history.Init(source.get()));
    // A refused entry must change neither the last index nor the labels, or they would point to a
    // file that was never written.
    EXPECT_FALSE(history.AddEntry(&empty, "empty"));
    EXPECT_EQ(history.GetLast(), 0);

    // A folder that takes no file: read-only, and for the superuser (who
    // writes anyway) a plain file standing where the folder should be.
    std::unique_ptr<CPicture> next(MakeEntry(8, 8, cv::Scalar(0, 255, 0, 255)));
    // The superuser is not bound by permission bits, so a read-only folder proves nothing there
    // and this part is skipped.
    if (geteuid() != 0)
    {
        // Mode 0555 leaves the folder readable and open to enter but lets no new file be created
        // in it.
        ASSERT_EQ(chmod(history.GetFolder().fn_str(), 0555), 0);
        EXPECT_FALSE(history.AddEntry(next.get(), "next"));
        EXPECT_EQ(history.GetLast(), 0);
        EXPECT_EQ(history.GetIndex(), 0);
        EXPECT_EQ(history.GetLabelCount(), 1);
        // Write permission has to come back before the history is destroyed, because its
        // destructor deletes the files in this folder.
        chmod(history.GetFolder().fn_str(), 0777);
    }
    const wxString blockedBase = base + "/blocked";
    ASSERT_TRUE(wxMkdir(blockedBase, 0777));
    // The temporary wxFile closes at the end of the statement, so the blocking file is complete
    // before the history is built on it.
    wxFile(blockedBase + "/history", wxFile::write).Write("not a folder");
    CEditHistory blocked(blockedBase);
    EXPECT_FALSE(blocked.Init(next.get()));
    EXPECT_EQ(blocked.GetLabelCount(), 0);
    EXPECT_FALSE(blocked.AddEntry(next.get(), "next"));
    EXPECT_EQ(blocked.GetLast(), 0);
}

TEST_F(EditHistoryTest, ClearEmptiesTheFolderWhateverTheNames)
{
    // Declared outside the block so that the path can still be checked once the history has been
    // destroyed.
    wxString folder;
    {
        CEditHistory history(base);
        folder = history.GetFolder();
        std::unique_ptr<CPicture> source(MakeEntry(8, 8, cv::Scalar(255, 0, 0, 255)));
        ASSERT_TRUE(history.Init(source.get()));
        ASSERT_TRUE(history.AddEntry(source.get(), "again"));
        wxFile(folder + "/.hidden", wxFile::write).Write("x");
        wxFile(folder + "/other.txt", wxFile::write).Write("x");
        // Two entry files, 0.png and 1.png, and the two foreign ones just written.
        EXPECT_EQ(FilesIn(folder), 4);
        history.Clear();
        EXPECT_EQ(FilesIn(folder), 0);
        EXPECT_EQ(history.GetLast(), 0);
        EXPECT_EQ(history.GetLabelCount(), 0);
        // Clear leaves the object usable: a new source starts again at entry 0 and writes one
        // file.
        ASSERT_TRUE(history.Init(source.get()));
        EXPECT_EQ(FilesIn(folder), 1);
    }
    EXPECT_EQ(FilesIn(folder), 0) << "the destructor clears too";
}
