/*
 * Checks the path and whole-file helpers against the real file system. Each test gets a fresh
 * scratch folder from the fixture, but the document, thumbnail, face and temp helpers work below
 * the account's documents directory, which the fixture does not clean. Tests that need a known
 * state there delete the folders first or remove their own files. The remaining tests build small
 * trees or files in the scratch folder and compare exact paths, bytes and permissions.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "libUtility/FileUtility.h"
#include "libUtility/tests/ScratchFolder.h"
#include "libUtility/utility.h"

namespace
{
bool EndsWith(const wxString& text, const wxString& end)
{
    return text.EndsWith(end);
}

// Creates the file or empties an existing one; the default content makes it one byte long. The
// parent folder must exist, since a stream does not create it.
void Touch(const wxString& path, const std::string& content = "x")
{
    std::ofstream out(ConvertToStdString(path), std::ios::binary);
    out << content;
}

class Folders : public ScratchFolder
{
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        // A second name for the base class's folder, still usable in a test whose own local
        // variable is called folder.
        scratch = folder;
    }
    wxString scratch;
};

TEST_F(Folders, DocumentFolderIsMadeOnceUnderDocuments)
{
    const wxString expected = wxStandardPaths::Get().GetDocumentsDir() + "/Lumivex";
    // The location comes from wxStandardPaths, so this deletes the Lumivex folder in the documents
    // directory of whoever runs the test, contents included. The assertion after it makes sure
    // that the later existence check proves creation.
    wxFileName::Rmdir(expected, wxPATH_RMDIR_RECURSIVE);
    ASSERT_FALSE(wxDir::Exists(expected));
    const wxString first = GetDocumentFolder();
    EXPECT_EQ(first, expected);
    EXPECT_TRUE(wxDir::Exists(first));
    Touch(first + "/keep.txt");
    // The second call meets an existing folder and must leave its contents alone, which the kept
    // file shows.
    EXPECT_EQ(GetDocumentFolder(), first);
    EXPECT_TRUE(wxFileExists(first + "/keep.txt"));
}

TEST_F(Folders, SubFolderPathsMakeTheirFolder)
{
    const wxString documents = GetDocumentFolder();
    // With these gone, the existence checks at the end can only pass if the path helpers made the
    // folders again.
    for (const char* sub : {"Thumbnail", "ThumbnailVideo", "Face", "temp"})
        wxFileName::Rmdir(documents + "/" + sub, wxPATH_RMDIR_RECURSIVE);

    struct Case
    {
        wxString path;
        wxString expected;
    };
    // The helpers run while this table is filled, before the first check. Only the last extension
    // is replaced, so "b.c.jpg" keeps its inner dot, a name without extension gains ".jpg", and
    // frame -1 goes into the name as it is.
    const Case cases[] = {
        {GetThumbnailVideoPath("/v/clip.mp4", 3), documents + "/ThumbnailVideo/clip_3.jpg"},
        {GetThumbnailVideoPath("/v/clip.mp4", -1), documents + "/ThumbnailVideo/clip_-1.jpg"},
        {GetThumbnailPath("/a/b.c.jpg"), documents + "/Thumbnail/b.c.jpg"},
        {GetThumbnailPath("1234"), documents + "/Thumbnail/1234.jpg"},
        {GetFaceDataPath(12), documents + "/Face/12.bin"},
        {GetFaceThumbnailPath(12), documents + "/Face/12.jpg"},
        {GetTempFilePath("scanner.jpg", false), documents + "/temp/scanner.jpg"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.path, c.expected);
        EXPECT_TRUE(wxDir::Exists(wxFileName(c.path).GetPath())) << c.path;
    }
}

TEST_F(Folders, NonAsciiNamesReachTheFileSystem)
{
    // Characters of two and three bytes in UTF-8, with a space between, so a conversion through a
    // narrower character set would lose some of them.
    const wxString title(L"\u00E9t\u00E9 \u20AC");
    const wxString thumbnail = GetThumbnailPath("/photos/" + title + ".png");
    EXPECT_TRUE(EndsWith(thumbnail, "/Thumbnail/" + title + ".jpg"));
    // The narrow form names the same file as wxWidgets does.
    Touch(thumbnail);
    EXPECT_TRUE(wxFileExists(thumbnail));
    EXPECT_EQ(GetFileName(thumbnail), title + ".jpg");
    // A missing file gives an empty date, so a non-empty one shows that this helper reached the
    // file too.
    EXPECT_FALSE(GetFileDateString(thumbnail).empty());
    // The thumbnail lies outside the scratch folder, so TearDown would not remove it.
    wxRemoveFile(thumbnail);
}

TEST_F(Folders, RemoveExistingOnlyWhenAsked)
{
    // The path returned is the same with either flag; only the fate of the existing file differs.
    // The second half repeats this for a folder chosen by the caller.
    const wxString kept = GetTempFilePath("stale.pdf", false);
    Touch(kept);
    EXPECT_EQ(GetTempFilePath("stale.pdf", false), kept);
    EXPECT_TRUE(wxFileExists(kept));
    EXPECT_EQ(GetTempFilePath("stale.pdf", true), kept);
    EXPECT_FALSE(wxFileExists(kept));

    const wxString inFolder = scratch + "/x.bin";
    Touch(inFolder);
    EXPECT_EQ(GetFilePathInFolder("x.bin", scratch, false), inFolder);
    EXPECT_TRUE(wxFileExists(inFolder));
    EXPECT_EQ(GetFilePathInFolder("x.bin", scratch, true), inFolder);
    EXPECT_FALSE(wxFileExists(inFolder));
}

TEST_F(Folders, ResourcesBesideTheExecutable)
{
    char exe[4096];
    // readlink writes no terminating zero, hence the byte held back here and the zero set by hand
    // below.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    const wxString folder = wxFileName(wxString::FromUTF8(exe)).GetPath();
    EXPECT_EQ(GetExecutableFolder(), folder);
    EXPECT_EQ(GetResourcesFolder(), folder + "/Resources");
    EXPECT_EQ(GetPhotoCancelPath(), folder + "/Resources/photo_cancel.png");
}

// The build tree keeps Resources beside the programs; an installed copy
// keeps it in share/lumivex of its prefix, wherever that prefix was moved.
TEST_F(Folders, ResourcesOfBuildTreeAndInstalledPrefix)
{
    struct Case
    {
        const char* name;
        bool beside;     // bin/Resources exists
        bool installed;  // share/lumivex exists
        const char* expected;
    };
    const Case cases[] = {
        {"build tree", true, false, "/prefix/bin/Resources"},
        {"build tree wins over an installed copy", true, true, "/prefix/bin/Resources"},
        {"installed", false, true, "/prefix/share/lumivex"},
        {"neither", false, false, "/prefix/bin/Resources"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The space and the non-ASCII letter in the root check that the lookup copes with such a
        // prefix.
        const wxString root = scratch + "/" + wxString::FromUTF8("moved präfix");
        // Each case starts from an empty tree; otherwise the Resources folder of an earlier case
        // would decide the later ones.
        wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE);
        const wxString bin = root + "/prefix/bin";
        ASSERT_TRUE(wxFileName::Mkdir(bin, 0777, wxPATH_MKDIR_FULL));
        if (c.beside)
        {
            ASSERT_TRUE(wxFileName::Mkdir(bin + "/Resources", 0777));
        }
        if (c.installed)
        {
            ASSERT_TRUE(wxFileName::Mkdir(root + "/prefix/share/lumivex", 0777, wxPATH_MKDIR_FULL));
        }
        // With neither folder present, the path beside the program is still returned, although
        // nothing exists there.
        EXPECT_EQ(ResourcesFolderOf(bin), root + c.expected);
    }
    // A file named Resources is no Resources folder.
    const wxString bin = scratch + "/file/bin";
    ASSERT_TRUE(wxFileName::Mkdir(bin, 0777, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir(scratch + "/file/share/lumivex", 0777, wxPATH_MKDIR_FULL));
    // The name exists but is a plain file, so the lookup must test for a folder and fall through
    // to the installed place.
    Touch(bin + "/Resources");
    EXPECT_EQ(ResourcesFolderOf(bin), scratch + "/file/share/lumivex");
}

TEST_F(Folders, PathParts)
{
    EXPECT_EQ(GetFileName("/x/y.png"), "y.png");
    EXPECT_EQ(GetFileExtension("/x/y.png"), "png");
    // Without a dot in the name the extension is empty, not the name itself.
    EXPECT_EQ(GetFileExtension("/x/y"), "");
    EXPECT_EQ(GetFolderOfFile("/x/z/y.png"), "/x/z");
    EXPECT_EQ(JoinPath("/a", "b.txt"), "/a/b.txt");
}

TEST_F(Folders, FileDate)
{
    const wxString path = scratch + "/dated.txt";
    Touch(path);
    const time_t now = time(nullptr);
    // The expected text is built in local time, so a helper using UTC would fail whenever the two
    // days differ.
    struct tm local;
    localtime_r(&now, &local);
    char expected[32];
    strftime(expected, sizeof(expected), "%Y.%m.%d", &local);
    EXPECT_EQ(GetFileDateString(path), wxString(expected));
    EXPECT_EQ(GetFileDateString(scratch + "/missing.txt"), "");
}

TEST_F(Folders, WholeFileRoundTrip)
{
    const wxString path = scratch + wxString(L"/donn\u00E9es.bin");
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. The bytes 0x00 and 0xFF show that nothing is treated as text on the way.
    const std::string bytes("\x00\x01\xFFz", 4);
    ASSERT_TRUE(WriteBufferToFile(path, bytes.data(), static_cast<int64_t>(bytes.size())));
    int64_t length = 0;
    std::unique_ptr<uint8_t[]> read = ReadFileToBuffer(path, length);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read.get()), static_cast<size_t>(length)), bytes);

    // Rewriting the same file works and truncates it.
    ASSERT_TRUE(WriteBufferToFile(path, "ab", 2));
    // Two bytes over the earlier four: a length of 2 shows that the old tail is gone.
    read = ReadFileToBuffer(path, length);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read.get()), 2), "ab");

    // A null buffer is accepted with length 0 and makes an empty file. Reading that gives a
    // non-null buffer, which sets an empty file apart from a failed read.
    ASSERT_TRUE(WriteBufferToFile(path, nullptr, 0));
    read = ReadFileToBuffer(path, length);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(length, 0);
}

TEST_F(Folders, WrittenFilesHaveOrdinaryPermissions)
{
    // The mask is fixed so that the result does not depend on the caller's shell: 0666 without 022
    // is 0644.
    const mode_t old = umask(022);
    const wxString path = scratch + "/made.bin";
    ASSERT_TRUE(WriteBufferToFile(path, "abc", 3));
    umask(old);
    struct stat info;
    ASSERT_EQ(stat(ConvertToStdString(path).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(Folders, MissingFilesAndFolders)
{
    // An arbitrary starting value: a failed read must return null and leave the length untouched.
    int64_t length = 1234;
    EXPECT_EQ(ReadFileToBuffer(scratch + "/missing.bin", length), nullptr);
    EXPECT_EQ(length, 1234);
    // A folder exists but is no file, so both reading and writing it must fail.
    EXPECT_EQ(ReadFileToBuffer(scratch, length), nullptr);
    EXPECT_EQ(length, 1234);
    EXPECT_FALSE(WriteBufferToFile(scratch, "a", 1));
    // The writer does not create missing parent folders.
    EXPECT_FALSE(WriteBufferToFile(scratch + "/no/such/folder.bin", "a", 1));
    EXPECT_FALSE(wxFileExists(scratch + "/no/such/folder.bin"));
}
}
