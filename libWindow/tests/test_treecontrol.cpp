// The tree model: node data, records, hit tests, searches, drawing pass.
#include "libWindow/TreeControl.h"
#include "libWindow/TreeElementListBox.h"
#include "libWindow/TreeElementSlide.h"
#include "libWindow/TreeElementStar.h"
#include "libWindow/TreeElementTexte.h"
#include "tests/guiharness/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <atomic>
#include <thread>

using namespace Lumivex::Window;

namespace
{
// Counts destructor runs for the whole test program. Other tests destroy such nodes too, so a test
// that compares it has to reset it first.
int deletedData = 0;

class CCountedData : public CTreeDataLink
{
public:
    explicit CCountedData(const wxString& name) { SetKey(name); }
    ~CCountedData() override { ++deletedData; }
};

// One DrawElement call: the window coordinates handed in and the stripe colour the cell held at
// that moment.
struct CDraw
{
    int x, y;
    wxColour background;
};

// A cell that records where and on which stripe it was drawn.
class CProbeElement : public CTreeElement
{
public:
    CProbeElement(int w, int h, std::vector<CDraw>* log) : width(w), height(h), draws(log) {}
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    void SetElementSize(const int& w, const int& h) override
    {
        width = w;
        height = h;
    }
    // Paints nothing. The colour is read during the call, so the log shows what the drawing pass
    // had set on the cell just before. With a null log the call leaves no trace.
    void DrawElement(wxDC*, int& posX, int& posY) override
    {
        if (draws != nullptr)
            draws->push_back({posX, posY, backgroundColour});
    }

private:
    int width, height;
    std::vector<CDraw>* draws;
};

// Concrete model with empty overrides that lets tests add records directly and reach the column
// widths, row count and theme of the base.
class CTestModel : public CTreeControl
{
public:
    CTestModel()
    {
        CThemeTree theme;
        theme.rowHeight = 20;
        // The two stripe colours differ so that a logged colour tells which stripe a row was
        // given.
        theme.bgColorOne = wxColour(1, 1, 1);
        theme.bgColorTwo = wxColour(2, 2, 2);
        CTreeControlTheme(theme, nullptr);
    }
    void UpdateScreenRatio() override {}
    void SlidePosChange(CTreeElement*, const int&, CTreeElementValue*, const wxString&) override {}

    // The row comes from an integer division by the theme's row height of 20, so y 130 lands in
    // row 6. Without a data argument the record belongs to no tree node.
    CPositionElement* Add(int x, int y, int column, int w, int h, bool active = true, std::vector<CDraw>* log = nullptr,
                          int type = ELEMENT_TEXTE, CTreeData* data = nullptr)
    {
        return CreatePositionElement(x, y, y / 20, column, w, h, type, new CProbeElement(w, h, log), data, active);
    }

    // Returned by reference, as is the row count below, so a test can assign the layout straight
    // into the model.
    std::vector<int>& Columns() { return columnWidths; }
    int& Rows() { return nbRow; }
    const CThemeTree& Theme() const { return themeTree; }
};

// a(a1(a11), a2(x)), b(x), c
struct CSampleTree
{
    // Builds seven nodes. The keys in pre-order are a, a1, x, a2, deep, x, c: the key "x" occurs
    // twice, once as a grandchild (a11) and once at top level (b), which lets the searches show
    // their order.
    explicit CSampleTree(CTestModel& model)
    {
        CTreeDataTree& t = model.GetTreeData();
        a = t.insert_before(t.end(), new CCountedData("a"));
        a1 = t.add_child(a, new CCountedData("a1"));
        a11 = t.add_child(a1, new CCountedData("x"));
        a2 = t.add_child(a, new CCountedData("a2"));
        t.add_child(a2, new CCountedData("deep"));
        b = t.insert_before(t.end(), new CCountedData("x"));
        c = t.insert_before(t.end(), new CCountedData("c"));
    }
    // These point into the model's tree, so they must not be used after ClearData has emptied it.
    CTreeDataTree::preorder_iterator a, a1, a11, a2, b, c;
};
}

namespace
{
struct CUpdateCounter : CTreeElementControlInterface
{
    void UpdateTreeControl() override { ++updates; }
    int updates = 0;
};

// A model that knows its window from construction and tells it of changes.
class CNotifyingModel : public CTreeControl
{
public:
    // The window goes to the base constructor, and Rebuilt later finds it in treeElementControl
    // without any further setup call.
    explicit CNotifyingModel(CTreeElementControlInterface* window) : CTreeControl(window) {}
    void UpdateScreenRatio() override {}
    void SlidePosChange(CTreeElement*, const int&, CTreeElementValue*, const wxString&) override {}
    void Rebuilt()
    {
        // A model may be built without a window, in which case there is nobody to notify.
        if (treeElementControl != nullptr)
            treeElementControl->UpdateTreeControl();
    }
};
}

TEST(TreeControl, ModelBuiltWithItsWindowNotifiesIt)
{
    CUpdateCounter window;
    CNotifyingModel model(&window);
    model.Rebuilt();
    EXPECT_EQ(window.updates, 1);
    EXPECT_EQ(model.GetNbRow(), 0);
    EXPECT_EQ(model.GetControlWidth(), 0);
}

// The accessors and the public member must stay one flag, because code that sets the member
// directly is read back through IsParent.
TEST(TreeControl, GroupFlagOfANodeHasItsAccessors)
{
    CTreeData group;
    EXPECT_FALSE(group.IsParent());
    group.SetParent(true);
    EXPECT_TRUE(group.IsParent());
    EXPECT_TRUE(group.isParent) << "the models that set the member directly see the same flag";
}

// With no records, both searches return null and the drawing pass has to return normally. The
// bitmap is there because a memory DC needs one selected to draw on.
TEST(TreeControl, EmptyControlFindsAndDrawsNothing)
{
    CTestModel model;
    EXPECT_EQ(model.FindPositionElement(0, 0), nullptr);
    EXPECT_EQ(model.FindElement(nullptr, 2), nullptr);
    EXPECT_EQ(model.GetControlWidth(), 0);
    wxBitmap picture(50, 50);
    wxMemoryDC dc(picture);
    model.DrawElements(&dc, 50, 50, 0, 0);
    EXPECT_TRUE(model.GetAllElements().empty());
}

TEST(TreeControl, ColumnWidths)
{
    CTestModel model;
    model.Columns() = {120, 80};
    // GetRowWidth takes a column index. Indices outside the list, here -1 and 2, give 0 instead of
    // reading past the widths.
    EXPECT_EQ(model.GetRowWidth(-1), 0);
    EXPECT_EQ(model.GetRowWidth(0), 120);
    EXPECT_EQ(model.GetRowWidth(1), 80);
    EXPECT_EQ(model.GetRowWidth(2), 0);
    EXPECT_EQ(model.GetControlWidth(), 200);
    // The offset of a column is the previous column's width, not a sum.
    EXPECT_EQ(model.GetColumnOffset(0), 0);
    EXPECT_EQ(model.GetColumnOffset(1), 120);
    // Column 2 takes the 80 of column 1, not 120 + 80 = 200. Column 3 would take the width of
    // column 2, which does not exist, so it gets 0.
    EXPECT_EQ(model.GetColumnOffset(2), 80);
    EXPECT_EQ(model.GetColumnOffset(3), 0);
}

// A record covers its left, right, top and bottom edge, the far ones included: x 10 with width 30
// is hit from 10 to 40, and 41 misses. The column offset is added before comparing, so the second
// record spans x 105 to 125.
TEST(TreeControl, HitTestIncludesTheCellEdges)
{
    CTestModel model;
    model.Columns() = {100};
    CPositionElement* first = model.Add(10, 20, 0, 30, 20);
    CPositionElement* second = model.Add(5, 40, 1, 20, 20);   // offset 100
    CPositionElement* third = model.Add(300, 60, 2, 10, 20);  // no width before column 2: offset 0

    struct Probe
    {
        int x, y;
        CPositionElement* found;
    };
    // Points on an edge are paired with points one pixel outside it, for example 125 and 126 for
    // the second record, or 310 and 311 for the third.
    const Probe probes[] = {
        {10, 20, first},    {40, 20, first},    {10, 40, first},   {40, 40, first},   {25, 30, first},
        {9, 30, nullptr},   {41, 30, nullptr},  {25, 19, nullptr}, {105, 41, second}, {125, 60, second},
        {126, 50, nullptr}, {104, 50, nullptr}, {300, 61, third},  {310, 80, third},  {311, 70, nullptr},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(model.FindPositionElement(p.x, p.y), p.found) << p.x << "," << p.y;

    // Hiding the cell is enough to make the hit test pass over its record, though the record
    // itself is still active.
    third->GetTreeElement()->SetVisible(false);
    EXPECT_EQ(model.FindPositionElement(305, 70), nullptr);
}

TEST(TreeControl, OverlapGoesToTheFirstAddedAndInactiveRecordsAreNeverHit)
{
    CTestModel model;
    // This node lives on the stack and is never put into the tree, because the model's destructor
    // deletes the nodes it finds there.
    CCountedData data("d");
    std::vector<CDraw> draws;
    CPositionElement* hidden = model.Add(0, 0, 0, 50, 20, false, &draws, CTreeControl::ELEMENT_CHECKBOX, &data);
    CPositionElement* first = model.Add(10, 0, 0, 50, 20, true, &draws, CTreeControl::ELEMENT_TEXTE, &data);
    CPositionElement* second = model.Add(20, 0, 0, 50, 20, true, &draws, CTreeControl::ELEMENT_CHECKBOX, &data);

    // Three records overlap at the same height. x 5 lies in the inactive one alone, x 30 lies in
    // all three and goes to the first active one, and x 65 is covered by the last one alone.
    EXPECT_EQ(model.FindPositionElement(5, 5), nullptr);
    EXPECT_EQ(model.FindPositionElement(30, 5), first);
    EXPECT_EQ(model.FindPositionElement(65, 5), second);
    // The search needs both the node and the type to match and skips inactive records: the hidden
    // check box has the same node and was added earlier, yet the later one is returned.
    EXPECT_EQ(model.FindElement(&data, CTreeControl::ELEMENT_CHECKBOX), second);
    EXPECT_EQ(model.FindElement(&data, CTreeControl::ELEMENT_TEXTE), first);
    EXPECT_EQ(model.FindElement(&data, CTreeControl::ELEMENT_SLIDE), nullptr);
    EXPECT_NE(hidden, nullptr);

    // The inactive record is still drawn.
    wxBitmap picture(100, 40);
    wxMemoryDC dc(picture);
    model.DrawElements(&dc, 100, 40, 0, 0);
    EXPECT_EQ(draws.size(), 3u);
}

// FindKey walks the whole tree, while FindKeyFrom looks at the direct children of the given node.
// Both compare case-sensitively and report a miss as an iterator whose node is null.
TEST(TreeControl, KeySearches)
{
    CTestModel model;
    CSampleTree sample(model);

    // Pre-order: the grandchild "x" comes before the top-level "x".
    EXPECT_TRUE(model.FindKey("x") == sample.a11);
    EXPECT_TRUE(model.FindKey("c") == sample.c);
    EXPECT_EQ(model.FindKey("X").node, nullptr);
    EXPECT_EQ(model.FindKey("missing").node, nullptr);

    EXPECT_TRUE(model.FindKeyFrom(sample.a, "a2") == sample.a2);
    EXPECT_EQ(model.FindKeyFrom(sample.a, "x").node, nullptr);  // only direct children
    EXPECT_EQ(model.FindKeyFrom(sample.a, "deep").node, nullptr);
    EXPECT_EQ(model.FindKeyFrom(sample.a1, "x").node, sample.a11.node);
    // A node without children gives a miss; the search does not go on to other branches, where "x"
    // does exist.
    EXPECT_EQ(model.FindKeyFrom(sample.c, "x").node, nullptr);
}

TEST(TreeControl, WidthIsCaseSensitive)
{
    CTestModel model;
    CTreeDataTree& t = model.GetTreeData();
    t.insert_before(t.end(), new CCountedData("Width"));
    EXPECT_EQ(model.FindKey("width").node, nullptr);
    // Finding the exact spelling proves that the miss above came from the letter case and not from
    // an absent node.
    EXPECT_NE(model.FindKey("Width").node, nullptr);
}

TEST(TreeControl, ClearDataDeletesEveryNodeOnceThroughTheBase)
{
    // Earlier tests may have destroyed counted nodes already, so the count starts afresh here.
    deletedData = 0;
    {
        CTestModel model;
        CSampleTree sample(model);
        model.Columns() = {100, 50};
        model.Rows() = 7;
        model.Add(0, 0, 0, 10, 10);
        // One active and one inactive record, so that emptying is checked for the full list and
        // for the active one.
        model.Add(0, 20, 1, 10, 10, false);

        model.ClearData();
        EXPECT_EQ(deletedData, 7);
        EXPECT_TRUE(model.GetTreeData().begin() == model.GetTreeData().end());
        EXPECT_TRUE(model.GetAllElements().empty());
        EXPECT_TRUE(model.GetActiveElements().empty());
        // Clearing drops nodes and records but keeps the row count and column widths (100 + 50 =
        // 150). A model that refills itself with another layout has to set them again.
        EXPECT_EQ(model.GetNbRow(), 7);
        EXPECT_EQ(model.GetControlWidth(), 150);

        // Refilled, the destructor frees the new data too.
        CTreeDataTree& t = model.GetTreeData();
        t.add_child(t.insert_before(t.end(), new CCountedData("n")), new CCountedData("m"));
    }
    // The inner scope has ended, so the model's destructor has run: 7 nodes from ClearData plus
    // the 2 added afterwards.
    EXPECT_EQ(deletedData, 9);
}

TEST(TreeControl, DrawingPassUsesStripesOffsetsAndVisibleRows)
{
    CTestModel model;
    model.Columns() = {100, 60};
    std::vector<CDraw> draws;
    model.Add(0, 0, 0, 20, 20, true, &draws);    // above the start line at posY 30
    model.Add(5, 20, 1, 20, 20, true, &draws);   // partly visible
    model.Add(0, 40, 0, 20, 20, false, &draws);  // inactive, still drawn
    model.Add(7, 130, 0, 20, 20, true, &draws);  // y 130 = height + posY: still drawn
    model.Add(0, 140, 0, 20, 20, true, &draws);  // below: stops here
    model.Add(0, 60, 0, 20, 20, true, nullptr)->GetTreeElement()->SetVisible(false);

    wxBitmap picture(160, 100);
    wxMemoryDC dc(picture);
    model.DrawElements(&dc, 160, 100, 3, 30);
    ASSERT_EQ(draws.size(), 3u);
    // Sorted by y; window coordinates are x + offset - posX, y - posY.
    EXPECT_EQ(draws[0].x, 5 + 100 - 3);
    EXPECT_EQ(draws[0].y, -10);
    // The stripe follows the content row, not the window position: 20 / 20 = 1 is odd and takes
    // the second colour, 40 / 20 = 2 is even and takes the first.
    EXPECT_EQ(draws[0].background, wxColour(2, 2, 2));  // y 20
    EXPECT_EQ(draws[1].y, 10);
    EXPECT_EQ(draws[1].background, wxColour(1, 1, 1));  // y 40
    EXPECT_EQ(draws[2].x, 4);
    EXPECT_EQ(draws[2].y, 100);
}

// A scroll position is rounded down to a multiple of the row height, so 39 still gives 20 while 40
// gives 40. Negative positions give 0.
TEST(TreeControl, StartLineIsTheTopOfTheFirstVisibleRow)
{
    CTestModel model;
    const int cases[][2] = {{0, 0}, {20, 20}, {30, 20}, {39, 20}, {40, 40}, {-5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(model.GetStartLine(c[0]), c[1]) << c[0];
}

TEST(TreeControl, FactoriesSizeTheirCells)
{
    CTestModel model;
    const CThemeTree& theme = model.Theme();
    EXPECT_EQ(theme.themeTriangle.height, 20);
    EXPECT_EQ(theme.themeCheckBox.height, 20);
    EXPECT_EQ(theme.themeDelete.height, 20);
    EXPECT_EQ(theme.themeSlide.height, 20);
    EXPECT_EQ(theme.themeTexte.height, 20);
    // Unlike the other cell themes above, the list box keeps its default height when the row
    // height is applied.
    EXPECT_EQ(theme.themeListBox.height, CThemeTreeListBox().height);

    // The cell is 100 wide although 20 was asked for, and the text "3" becomes the number 3. The
    // factory result belongs to the caller, hence the smart pointer.
    std::unique_ptr<CTreeElementStar> star(model.CreateStarElement(20, 20, "", "3", 12));
    EXPECT_EQ(star->GetWidth(), 100);
    EXPECT_EQ(star->GetValue(), 3);
    EXPECT_EQ(star->GetPhotoId(), 12);

    std::unique_ptr<CTreeElementListBox> box(model.CreateListBoxElement(5, 20, {{1, "a", "A"}}, 0, "k"));
    // The requested width of 5 gives way to the slider width of the theme.
    EXPECT_EQ(box->GetWidth(), theme.themeSlide.elementWidth);
    EXPECT_EQ(box->GetHeight(), 20);

    std::vector<CTreeElementValue*> values = {new CTreeElementValueInt(1), new CTreeElementValueInt(2)};
    CTreeElementValueInt start(2);
    // The start position is found by value: 2 is the second entry of the list, so the index is 1,
    // although the start object is not itself in the list.
    std::unique_ptr<CTreeElementSlide> slide(model.CreateSlideElement(5, 20, &start, &values, "k"));
    EXPECT_EQ(slide->GetWidth(), theme.themeSlide.elementWidth);
    EXPECT_EQ(slide->GetPosition(), 1);
    CTreeElementValueInt first(1);
    std::unique_ptr<CTreeElementSlide> listFirst(model.CreateSlideElement(5, 20, &values, &first, "k"));
    EXPECT_EQ(listFirst->GetPosition(), 0);
    // The values stay with the caller. Both sliders still exist at this point, so a slider must
    // neither delete them nor read them in its destructor.
    for (CTreeElementValue* value : values)
        delete value;

    std::unique_ptr<CTreeElementTexte> text(model.CreateTexteElement(4, 20, "a long enough label"));
    // A text cell grows beyond the requested width when its label needs more room.
    EXPECT_GT(text->GetWidth(), 4);

    // The record is asked for 9 x 9 but answers with the cell's 50 x 20. Position, row and column
    // go the other way, from the record into the cell.
    CPositionElement* record = model.CreatePositionElement(30, 40, 2, 1, 9, 9, CTreeControl::ELEMENT_TEXTE,
                                                           model.CreateTexteElement(50, 20, "t"), nullptr, true);
    EXPECT_EQ(record->GetTreeElement()->GetX(), 30);
    EXPECT_EQ(record->GetTreeElement()->GetY(), 40);
    EXPECT_EQ(record->GetTreeElement()->GetRow(), 2);
    EXPECT_EQ(record->GetTreeElement()->GetColumn(), 1);
    EXPECT_EQ(record->GetWidth(), 50);  // the element's own size
    EXPECT_EQ(record->GetHeight(), 20);
    EXPECT_EQ(record->GetElementHeight(), 20);
}

// Adding records and drawing must be able to run at the same time, so both have to guard the
// shared lists. Records arrive with falling y, from 60000 down to 20, which gives the sorting real
// work.
TEST(TreeControl, RedrawsWhileAnotherThreadAppends)
{
    CTestModel model;
    std::vector<CDraw> draws;
    const int perThread = 3000;
    std::atomic<bool> done{false};
    std::thread filler([&] {
        for (int i = 0; i < perThread; ++i)
            model.Add(0, (perThread - i) * 20, 0, 10, 20, i % 2 == 0);
        done = true;
    });
    wxBitmap picture(100, 100);
    wxMemoryDC dc(picture);
    int passes = 0;
    // At least three passes run even when the other thread finishes before the first one.
    while (!done || passes < 3)
    {
        model.DrawElements(&dc, 100, 100, 0, 0);
        ++passes;
    }
    // Joined before the first fatal check, since leaving the test with a joinable thread would end
    // the program.
    filler.join();
    // The last pass in the loop may have begun before the final record arrived, so one more pass
    // runs over the complete list before its order is checked.
    model.DrawElements(&dc, 100, 100, 0, 0);
    ASSERT_EQ(model.GetAllElements().size(), static_cast<size_t>(perThread));
    // Even values of i are active, which is half of the 3000.
    EXPECT_EQ(model.GetActiveElements().size(), static_cast<size_t>(perThread / 2));
    for (size_t i = 1; i < model.GetAllElements().size(); ++i)
        ASSERT_LE(model.GetAllElements()[i - 1]->GetY(), model.GetAllElements()[i]->GetY());
}
