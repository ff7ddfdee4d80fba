// The file-information tab on shown windows: metadata groups of an EXIF
// JPEG, the "Picture" group of a PNG, one worker per path, only the newest
// request shown whatever order the workers end in, the tab destroyed while
// a worker runs, a group closed by a real click, and the dotted keys of the
// trees turned into nodes.
#include "viewer/InfosFile.h"
#include "viewer/InfosFileWnd.h"
#include "viewer/FiltreEffect.h"
#include "viewer/PanelEvents.h"

#include "libPicture/PictureMetadata.h"
#include "libWindow/TreeWindow.h"
#include "tests/guiharness/GuiTest.h"
#include "tests/guiharness/GuiHarness.h"
#include "viewer/tests/ViewerTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <wx/filename.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <wx/file.h>
#include <memory>

// The tab reads each file in a worker and hands the result to the window through an event, so most
// tests request a path, run the event loop until a tree for that path appears, and then inspect
// its nodes, rows or pixels. Others hold back the events or delete the tab to test the order and
// lifetime of results. The table of dotted keys at the end feeds two different tree classes, which
// must both build the same groups. Trees are compared as text: children in brackets, siblings
// split by commas, top-level nodes by spaces.
LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace LumivexTest;
using Lumivex::Control::CInfosFile;
using Lumivex::Control::CInfosFileWnd;
using Lumivex::Window::CTreeData;
using Lumivex::Window::CTreeDataTree;

namespace
{
// Top-level keys.
std::vector<wxString> TopKeys(CTreeDataTree& tree)
{
    std::vector<wxString> keys;
    // A sibling iterator stays on the top level, where a plain one would go down into the
    // children. The null test ends the walk on an empty tree.
    for (CTreeDataTree::sibling_iterator top(tree.begin().node, nullptr); top.node != nullptr && top != tree.end();
         ++top)
        keys.push_back((*top)->GetKey());
    return keys;
}

// The picture is written first because the date is then added to the existing file. Exif dates use
// colons between year, month and day. The matrix takes rows before columns, so the picture is 64
// wide and 48 high.
wxString WriteJpegWithDate(const wxString& folder)
{
    const wxString path = folder + "/dated.jpg";
    cv::imwrite(path.ToStdString(), cv::Mat(48, 64, CV_8UC3, cv::Scalar(40, 120, 200)));
    CPictureMetadata metadata(path);
    metadata.SetCreationDate("2024:05:06 07:08:09");
    return path;
}

// Width and height swap places for the matrix, which takes rows first: 37 by 21 becomes 21 rows of
// 37 pixels.
wxString WritePng(const wxString& folder, const wxString& name, int width, int height)
{
    const wxString path = folder + "/" + name;
    cv::imwrite(path.ToStdString(), cv::Mat(height, width, CV_8UC3, cv::Scalar(10, 200, 30)));
    return path;
}

// The tab is a child of the base class's frame, which destroys it with the other windows unless a
// test deletes it earlier.
class InfosFileTest : public FrameTest
{
protected:
    InfosFileTest() : FrameTest(wxSize(500, 400)) {}
    void SetUp() override
    {
        ViewerTest::SetUpProcess();
        FrameTest::SetUp();
        folder = ViewerTest::MakeTempFolder("infos");
        tab = new CInfosFileWnd(frame, 1015, CThemeScrollBar(), CThemeTree());
        tab->SetSize(0, 0, 500, 400);
        RunFor(50);
    }
    // Checks the file name as well as the pointer, because a tree from an earlier request may
    // still be shown. The wait runs the event loop, without which no result would arrive, and
    // gives up after 10 seconds.
    bool WaitForTree(const wxString& path)
    {
        return RunUntil([&] { return tab->GetTree() != nullptr && tab->GetTree()->GetFilename() == path; }, 10000);
    }
    wxString folder;
    CInfosFileWnd* tab = nullptr;
};
}

// Metadata replaces the "Picture" group instead of joining it, so no top-level key may have that
// name. The tree must not be empty, or the loop would pass without checking a key.
TEST_F(InfosFileTest, JpegWithCaptureDateShowsMetadataGroupsOnly)
{
    const wxString path = WriteJpegWithDate(folder);
    tab->InfosUpdate(path);
    ASSERT_TRUE(WaitForTree(path));
    CTreeDataTree& tree = tab->GetTree()->GetTreeData();
    const std::vector<wxString> tops = TopKeys(tree);
    ASSERT_FALSE(tops.empty());
    for (const wxString& key : tops)
        EXPECT_NE(key, "Picture");
    EXPECT_NE(ViewerTest::DescribeTree(tree).find("DateTime"), std::string::npos) << ViewerTest::DescribeTree(tree);
    EXPECT_EQ(tab->GetTreeWindow()->GetTreeControl(), tab->GetTree());
}

TEST_F(InfosFileTest, PngWithoutMetadataShowsThePictureGroup)
{
    const wxString path = WritePng(folder, "plain.png", 37, 21);
    tab->InfosUpdate(path);
    ASSERT_TRUE(WaitForTree(path));
    CTreeDataTree& tree = tab->GetTree()->GetTreeData();
    EXPECT_EQ(ViewerTest::DescribeTree(tree), "Picture(Filename,Width,Height,Date Time)");
    std::vector<wxString> values;
    // The iterator visits groups and rows alike, parents before children. Leaving out the parents
    // keeps the four values in row order: path, width, height, date.
    for (CTreeDataTree::iterator it = tree.begin(); it != tree.end() && it.node != nullptr; ++it)
        if (!(*it)->IsParent())
            values.push_back((*it)->GetValue());
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], path);
    EXPECT_EQ(values[1], "37");
    EXPECT_EQ(values[2], "21");
    const wxString expectedDate = wxFileName(path).GetModificationTime().FormatISOCombined(' ');
    EXPECT_EQ(values[3], expectedDate);
    // A date such as "2024-05-06 07:08:09" has 10 characters, a space and 8 more, 19 in all, so
    // fractions of a second would fail here.
    EXPECT_EQ(values[3].length(), 19u);

    // The tab draws its rows: the capture holds text pixels over the stripes.
    RunFor(300);
    tab->Refresh();
    RunFor(300);
    const wxImage shot = CaptureWindow(tab);
    SaveCapture(shot, "infos_file_png");
    // Each pixel is packed into one number so that the set counts distinct colours: red 10, green
    // 200, blue 30 becomes 706590. The bounds are cut to the capture's size, so a small capture is
    // not read past its edge.
    std::set<unsigned long> colours;
    for (int y = 0; y < std::min(100, shot.GetHeight()); ++y)
        for (int x = 0; x < std::min(300, shot.GetWidth()); ++x)
            colours.insert((shot.GetRed(x, y) << 16) | (shot.GetGreen(x, y) << 8) | shot.GetBlue(x, y));
    EXPECT_GT(colours.size(), 5u) << "rows of text, not a plain area";
}

// A file that cannot be decoded still gets its tree, with 0 for width and height, so the tab never
// waits for a result that does not come.
TEST_F(InfosFileTest, UnreadableFileShowsZeroSize)
{
    const wxString path = folder + "/broken.jpg";
    // The temporary file object closes at the end of this statement, so the text is on disk before
    // the worker opens the path.
    wxFile(path, wxFile::write).Write("not a picture");
    tab->InfosUpdate(path);
    ASSERT_TRUE(WaitForTree(path));
    const std::string text = ViewerTest::DescribeTree(tab->GetTree()->GetTreeData());
    EXPECT_EQ(text, "Picture(Filename,Width,Height,Date Time)");
    CTreeDataTree& tree = tab->GetTree()->GetTreeData();
    int zeros = 0;
    for (CTreeDataTree::iterator it = tree.begin(); it != tree.end() && it.node != nullptr; ++it)
        zeros += (*it)->GetValue() == "0" ? 1 : 0;
    // Just width and height may be "0"; path and date keep real values.
    EXPECT_EQ(zeros, 2);
}

// Covers a repeat while the first request is still pending and one after its tree is shown.
// Neither may start a second worker.
TEST_F(InfosFileTest, SamePathTwiceStartsOneWorker)
{
    const wxString path = WritePng(folder, "once.png", 8, 8);
    tab->InfosUpdate(path);
    tab->InfosUpdate(path);
    EXPECT_EQ(tab->GetStartedWorkers(), 1);
    ASSERT_TRUE(WaitForTree(path));
    tab->InfosUpdate(path);
    EXPECT_EQ(tab->GetStartedWorkers(), 1);
}

// The holder keeps both results back until each worker has ended, which makes the order of
// delivery certain instead of a matter of timing.
TEST_F(InfosFileTest, OlderResultArrivingLastIsDropped)
{
    const wxString first = WritePng(folder, "first.png", 8, 8);
    const wxString second = WritePng(folder, "second.png", 9, 9);
    ViewerTest::EventHolder holder(Lumivex::Control::wxEVENT_INFOSFILEREADY);
    tab->InfosUpdate(first);
    tab->InfosUpdate(second);
    ASSERT_TRUE(RunUntil([&] { return holder.Count() == 2; }, 10000));
    // The newest request's result first, the older one after it.
    holder.Release(true);
    ASSERT_NE(tab->GetTree(), nullptr);
    EXPECT_EQ(tab->GetTree()->GetFilename(), second);
    EXPECT_EQ(tab->GetTreeWindow()->GetTreeControl(), tab->GetTree());
    // The dropped result still counts as a finished worker; otherwise the number of pending
    // workers would never return to 0.
    EXPECT_EQ(tab->GetPendingWorkers(), 0);
}

// Three different names are needed, as a repeated path would start no new worker. The tab is
// deleted at once, and the loop then runs so that late results have their chance to arrive.
TEST_F(InfosFileTest, TabDestroyedWhileWorkersRun)
{
    for (int i = 0; i < 3; ++i)
        tab->InfosUpdate(WritePng(folder, wxString::Format("gone%d.png", i), 16, 16));
    EXPECT_EQ(tab->GetStartedWorkers(), 3);
    delete tab;
    tab = nullptr;
    RunFor(200);
    SUCCEED() << "no crash, no event reached a freed tab";
}

TEST_F(InfosFileTest, ClickOnTriangleClosesTheGroup)
{
    const wxString path = WritePng(folder, "click.png", 12, 12);
    tab->InfosUpdate(path);
    ASSERT_TRUE(WaitForTree(path));
    CInfosFile* tree = tab->GetTree();
    // Five rows: the group itself and its four entries.
    EXPECT_EQ(tree->GetNbRow(), 5);
    Lumivex::Window::CPositionElement* triangle = nullptr;
    for (auto* cell : tree->GetActiveElements())
        if (cell->GetType() == Lumivex::Window::CTreeControl::ELEMENT_TRIANGLE)
            triangle = cell;
    ASSERT_NE(triangle, nullptr);
    RunFor(200);
    wxWindow* treeWindow = tab->GetTreeWindow();
    ClickAt(treeWindow, triangle->GetX() + triangle->GetWidth() / 2, triangle->GetY() + triangle->GetHeight() / 2);
    ASSERT_TRUE(RunUntil([&] { return tree->GetNbRow() == 1; }, 2000)) << tree->GetNbRow();
    int visible = 0;
    // Goes through all elements and not just the active ones, so that the hidden cells of the
    // closed group are counted as hidden.
    for (auto* cell : tree->GetAllElements())
        visible += cell->GetTreeElement()->IsVisible() ? 1 : 0;
    EXPECT_EQ(visible, 2) << "triangle and label of the closed group";
    // The position is read from the cell again, and the second click must bring back all five
    // rows.
    ClickAt(treeWindow, triangle->GetX() + triangle->GetWidth() / 2, triangle->GetY() + triangle->GetHeight() / 2);
    EXPECT_TRUE(RunUntil([&] { return tree->GetNbRow() == 5; }, 2000));
}

// The dotted keys of the file-information and filter-parameter trees.
namespace
{
// One list of keys, added in this order, with the tree expected from it in the notation of
// DescribeTree.
struct KeyCase
{
    const char* name;
    std::vector<const char*> keys;
    const char* expected;
};

// The order of the keys decides the result: "D" after "A.B" joins A, but as the first key it stays
// at the top. In "General.Video" then "Video.Format" the second Video starts its own top-level
// group, because the existing one lies a level deeper. In "A.B.C" then "A.B" the row B is added
// beside the group B and does not merge with it.
const KeyCase kKeyCases[] = {
    {"siblings share their group", {"A.B", "A.C"}, "A(B,C)"},
    {"a key without dot goes below the last group", {"A.B", "D"}, "A(B,D)"},
    {"a first key without dot stays at the top", {"D", "A.B"}, "D A(B)"},
    {"a row never takes a group of another level", {"General.Video", "Video.Format"}, "General(Video) Video(Format)"},
    {"three levels", {"Exif.Image.Make", "Exif.Image.Model", "Exif.Photo.ISO"}, "Exif(Image(Make,Model),Photo(ISO))"},
    {"a row named like a group below", {"A.B.C", "A.B"}, "A(B(C),B)"},
};
}

// The tree is built without a window, since adding rows and counting them needs none.
TEST(DottedKeys, FileInformationTree)
{
    for (const KeyCase& c : kKeyCases)
    {
        SCOPED_TRACE(c.name);
        CInfosFile tree(CThemeTree(), nullptr);
        for (const char* key : c.keys)
            tree.AddMetadataRow(key, "v");
        EXPECT_EQ(ViewerTest::DescribeTree(tree.GetTreeData()), c.expected);
        // The rows have to be laid out before GetNbRow is compared with the nodes. "A(B,C)" has
        // three nodes and so three rows, groups included.
        tree.CreateElement();
        // Every node gets a row while all groups are open.
        int nodes = 0;
        for (CTreeDataTree::iterator it = tree.GetTreeData().begin();
             it != tree.GetTreeData().end() && it.node != nullptr; ++it)
            ++nodes;
        EXPECT_EQ(tree.GetNbRow(), nodes);
    }
}

// Runs the same keys through AddTreeInfos. Widget type and values are the same for each row, so
// only the key can affect the grouping.
TEST(DottedKeys, FilterParameterTree)
{
    for (const KeyCase& c : kKeyCases)
    {
        SCOPED_TRACE(c.name);
        Lumivex::Window::CFiltreEffect tree(nullptr, nullptr, -1);
        std::vector<int> values = {1, 2, 3};
        for (const char* key : c.keys)
            tree.AddTreeInfos(key, new Lumivex::Window::CTreeElementValueInt(2), &values,
                              IFiltreEffectInterface::VALUE_INT_LIST, IFiltreEffectInterface::WIDGET_SLIDER);
        EXPECT_EQ(ViewerTest::DescribeTree(tree.GetTreeData()), c.expected);
    }
}

// The index is found by looking for the current value among the entries' values: 20 in 10, 20, 30
// gives 1. A value that no entry holds gives 0, and so does 2, which must not be taken for an
// index although entry 2 exists.
TEST(DottedKeys, ListBoxIndexIsThePositionOfTheCurrentValue)
{
    struct Case
    {
        const char* name;
        int current;
        int expectedIndex;
    };
    const Case cases[] = {{"value of the second entry", 20, 1},
                          {"value of the last entry", 30, 2},
                          {"a value no entry holds", 99, 0},
                          {"a raw value that is a valid index", 2, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Lumivex::Window::CListBoxValue> choices = {{10, "a", "A"}, {20, "b", "B"}, {30, "c", "C"}};
        Lumivex::Window::CTreeDataEffect row;
        row.SetCurrentValue(new Lumivex::Window::CTreeElementValueInt(c.current));
        row.SetValues(IFiltreEffectInterface::VALUE_CHOICE_LIST, &choices);
        EXPECT_EQ(row.GetIndex(), c.expectedIndex);
        EXPECT_TRUE(row.HasValues());
        EXPECT_EQ(row.GetChoices().size(), 3u);
    }
}
