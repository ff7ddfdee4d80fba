// The three thumbnail layouts: columns, rows and content sizes, the scroll
// messages they post, their hit tests, the group layout and a theme whose
// cells are 0 wide.
#include "viewer/ThumbnailLayouts.h"

#include "libThumbnail/Icone.h"
#include "libThumbnail/IconeList.h"
#include "libThumbnail/InfosSeparationBar.h"
#include "libThumbnail/ThumbnailData.h"
#include "libWindow/WindowEvents.h"
#include "tests/guiharness/GuiTest.h"
#include "tests/guiharness/GuiHarness.h"
#include "viewer/tests/ViewerTestSupport.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

// Fills a layout with numbered cells, gives it a size, runs its layout step and reads back sizes,
// cells and posted messages. Filled adds these steps to a layout class, Host is the parent that
// collects the messages, and Take runs the event loop before it empties the collection. The order
// matters: cells and size first, then UpdateScroll or ResizeThumbnail, and only then the checks.
// Where messages are counted, a Take just before the step drops those left over from the
// preparation.
LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace LumivexTest;
using Lumivex::Control::CThumbnailHorizontal;
using Lumivex::Control::CThumbnailVertical;
using Lumivex::Control::CThumbnailVerticalSeparator;
using Lumivex::Window::CIcone;

namespace
{
// One received message: its event type and the two integers it carried, which are width and height
// for wxEVENT_SETCONTROLSIZE.
struct Posted
{
    int type;
    int first;
    int second;
};

// Takes the scroll messages a list posts to its parent.
class Host : public wxWindow
{
public:
    explicit Host(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(800, 600))
    {
        // Both types go to one handler and one vector, so the order of arrival can be checked as
        // well. wxID_ANY accepts a message whatever id its sender has.
        for (const int type : {wxEVENT_SETCONTROLSIZE, wxEVENT_SETPOSITION})
            Connect(wxID_ANY, type, wxCommandEventHandler(Host::OnPosted));
    }
    void OnPosted(wxCommandEvent& event)
    {
        // The message carries an array of at least two ints made with new[], and the receiver has
        // to free it. The values are copied first, and the pointer is cleared so that nothing
        // reads the freed array through the event.
        int* values = static_cast<int*>(event.GetClientData());
        posted.push_back({event.GetEventType(), values[0], values[1]});
        delete[] values;
        event.SetClientData(nullptr);
    }
    std::vector<Posted> posted;
};

// The bar height is fixed at 40, a number the group test's sums count on. Only the cell size
// differs from test to test.
CThemeThumbnail Theme(int width, int height)
{
    CThemeThumbnail theme;
    theme.themeIcone.width = width;
    theme.themeIcone.height = height;
    theme.themeInfosSeparationBar.height = 40;
    return theme;
}

template <class Base>
class Filled : public Base
{
public:
    using Base::Base;
    // Puts count new cells in place of the present ones. The number i is stored as photo id and as
    // element number, so a hit can be checked by its number. A count of 0 installs an empty list,
    // not a null one.
    void Fill(int count)
    {
        auto* list = new Lumivex::Window::CIconeList();
        for (int i = 0; i < count; ++i)
        {
            auto* data = new CThumbnailDataStorage(wxString::Format("page%d.png", i));
            data->SetNumPhotoId(i);
            data->SetNumElement(i);
            data->SetBitmap(wxImage(20, 20));
            auto* cell = new CIcone();
            cell->SetData(data, true);
            cell->SetTheme(this->themeThumbnail.themeIcone);
            cell->numElement = i;
            list->AddElement(cell);
        }
        // The new list and its count are in place before the old list is erased, so the layout
        // does not point at deleted cells in between.
        Lumivex::Window::CIconeList* old = this->iconeList;
        this->iconeList = list;
        this->nbElementInIconeList = count;
        Lumivex::Window::CThumbnail::EraseThumbnailList(old);
    }
    // Gives the layout its size directly instead of waiting for a size event, so a test can choose
    // one freely, a width of 0 included.
    void SetStoredSize(int width, int height)
    {
        this->SetWindowWidth(width);
        this->SetWindowHeight(height);
    }
    // Draws into a memory bitmap, without a paint event. The tests look at no pixel of it: the
    // call only has to come back.
    void Draw()
    {
        wxBitmap bitmap(800, 600);
        wxMemoryDC dc(bitmap);
        this->RenderIcone(&dc);
    }
};

class LayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ViewerTest::SetUpProcess();
        frame = MakeFrame(800, 600, "layouts");
        host = new Host(frame);
    }
    // The layouts are children of host and host is a child of the frame, so destroying the frame
    // deletes them all and no test does it. wx puts off the deletion of a top-level window, and
    // the short run of the loop carries it out.
    void TearDown() override
    {
        frame->Destroy();
        RunFor(20);
    }
    // Lets queued messages arrive, then hands them over and clears the store, so each call returns
    // just what came since the last one.
    std::vector<Posted> Take()
    {
        RunFor(30);
        std::vector<Posted> out = host->posted;
        host->posted.clear();
        return out;
    }
    wxFrame* frame = nullptr;
    Host* host = nullptr;
};
}

TEST_F(LayoutTest, GridColumnsRowsAndContentSize)
{
    auto* grid = new Filled<CThumbnailVertical>(host, wxID_ANY, Theme(200, 150), false);
    struct Case
    {
        int icons, columns, rows, width, height;
    };
    // A width of 500 holds two and a half cells of 200, and the half counts as a column: 3. Seven
    // icons then need 3 rows, 3 * 150 = 450 high. Two icons still report 3 columns, but the
    // content is only as wide as the icons, 2 * 200 = 400.
    for (const Case& c :
         {Case{2, 3, 1, 400, 150}, Case{3, 3, 1, 600, 150}, Case{6, 3, 2, 600, 300}, Case{7, 3, 3, 600, 450}})
    {
        grid->Fill(c.icons);
        grid->SetStoredSize(500, 400);
        // Drops what filling, sizing and the previous case have posted, so the count of two below
        // belongs to this UpdateScroll alone.
        Take();
        grid->UpdateScroll();
        EXPECT_EQ(grid->GetColumns(), c.columns) << c.icons;
        EXPECT_EQ(grid->GetRows(), c.rows) << c.icons;
        EXPECT_EQ(grid->GetContentWidth(), c.width) << c.icons;
        EXPECT_EQ(grid->GetContentHeight(), c.height) << c.icons;
        const std::vector<Posted> posted = Take();
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].type, wxEVENT_SETCONTROLSIZE);
        EXPECT_EQ(posted[0].first, c.width);
        EXPECT_EQ(posted[0].second, c.height);
        EXPECT_EQ(posted[1].type, wxEVENT_SETPOSITION);
    }
}

TEST_F(LayoutTest, GridHitsAndMissesPastTheEnd)
{
    auto* grid = new Filled<CThumbnailVertical>(host, wxID_ANY, Theme(200, 150), false);
    grid->Fill(7);
    grid->SetStoredSize(500, 400);
    grid->UpdateScroll();
    struct Case
    {
        int x, y, index;
    };
    // Seven cells stand in rows of three, in content 600 x 450. The point 10,320 lies in row 320 /
    // 150 = 2, column 0, which is cell 6. The points 210,310 and 450,320 fall on the empty places
    // 7 and 8 of that row, and the last two lie below and to the right of the content.
    for (const Case& c : {Case{10, 10, 0}, Case{410, 10, 2}, Case{10, 160, 3}, Case{10, 320, 6}, Case{210, 310, -1},
                          Case{450, 320, -1}, Case{10, 460, -1}, Case{610, 10, -1}})
    {
        CIcone* cell = grid->FindElement(c.x, c.y);
        if (c.index < 0)
            EXPECT_EQ(cell, nullptr) << c.x << "," << c.y;
        else
        {
            ASSERT_NE(cell, nullptr) << c.x << "," << c.y;
            EXPECT_EQ(cell->numElement, c.index) << c.x << "," << c.y;
        }
    }
    // Scrolled down one row, the same point finds the cell one row on.
    grid->SetScrollPosition(0, 150);
    ASSERT_NE(grid->FindElement(10, 10), nullptr);
    EXPECT_EQ(grid->FindElement(10, 10)->numElement, 3);
}

TEST_F(LayoutTest, RowContentAndHits)
{
    auto* row = new Filled<CThumbnailHorizontal>(host, wxID_ANY, Theme(200, 150), false);
    row->SetStoredSize(500, 150);
    Take();
    row->UpdateScroll();
    EXPECT_TRUE(Take().empty()) << "no icon: nothing posted";
    row->Fill(4);
    row->UpdateScroll();
    const std::vector<Posted> posted = Take();
    ASSERT_EQ(posted.size(), 2u);
    // Four cells of 200 side by side are 800 wide, whatever the width of the window. So x = 799 is
    // still in cell 3 and 801 is past the end.
    EXPECT_EQ(posted[0].first, 800);
    EXPECT_EQ(posted[0].second, 150);
    ASSERT_NE(row->FindElement(799, 10), nullptr);
    EXPECT_EQ(row->FindElement(799, 10)->numElement, 3);
    EXPECT_EQ(row->FindElement(801, 10), nullptr);
    row->SetStoredSize(0, 150);
    row->UpdateScroll();
    EXPECT_TRUE(Take().empty()) << "no width: nothing posted";

    auto* single = new Filled<CThumbnailVertical>(host, wxID_ANY, Theme(200, 150), false);
    // In a single row the three icons stay side by side, 600 x 150. The point at x = 450 is in
    // cell 450 / 200 = 2, and 650 is beyond the last one.
    single->SetSingleRow(true);
    single->Fill(3);
    single->SetStoredSize(500, 150);
    single->UpdateScroll();
    EXPECT_EQ(single->GetContentWidth(), 600);
    EXPECT_EQ(single->GetContentHeight(), 150);
    ASSERT_NE(single->FindElement(450, 100), nullptr);
    EXPECT_EQ(single->FindElement(450, 100)->numElement, 2);
    EXPECT_EQ(single->FindElement(650, 100), nullptr);
}

TEST_F(LayoutTest, GridScalesTheScrollWithTheContent)
{
    auto* grid = new Filled<CThumbnailVertical>(host, wxID_ANY, Theme(200, 150), false);
    grid->Fill(6);
    grid->SetStoredSize(500, 100);
    grid->UpdateScroll();
    EXPECT_EQ(grid->GetContentHeight(), 300);
    // Six icons make two rows, 300 high, and twelve make four, 600 high. The position is kept in
    // proportion: 100 * 600 / 300 = 200.
    grid->SetScrollPosition(0, 100);
    grid->Fill(12);
    grid->UpdateScroll();
    EXPECT_EQ(grid->GetContentHeight(), 600);
    EXPECT_EQ(grid->GetScrollY(), 200) << "twice the content, twice the position";
    // Emptying the grid still posts both messages, a size of 0 x 0 and a vertical position of 0,
    // so the parent does not keep the old scroll range.
    grid->Fill(0);
    Take();
    grid->UpdateScroll();
    const std::vector<Posted> posted = Take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].first, 0);
    EXPECT_EQ(posted[0].second, 0);
    EXPECT_EQ(posted[1].second, 0);
}

// A cell size of 0 leaves nothing to divide a position or a width by. The grid gets cells without
// width, the row cells without height and the groups cells with neither. Each has to lay out and
// draw to the end, and the two hit tests must answer null.
TEST_F(LayoutTest, CellsOfWidthZeroLayOutAndHitNothing)
{
    auto* grid = new Filled<CThumbnailVertical>(host, wxID_ANY, Theme(0, 150), false);
    grid->Fill(5);
    grid->SetStoredSize(500, 400);
    grid->UpdateScroll();
    EXPECT_EQ(grid->GetContentWidth(), 0);
    EXPECT_EQ(grid->FindElement(10, 10), nullptr);
    grid->Draw();
    auto* row = new Filled<CThumbnailHorizontal>(host, wxID_ANY, Theme(200, 0), false);
    row->Fill(5);
    row->SetStoredSize(500, 400);
    row->UpdateScroll();
    EXPECT_EQ(row->FindElement(10, 10), nullptr);
    row->Draw();
    auto* groups = new Filled<CThumbnailVerticalSeparator>(host, wxID_ANY, Theme(0, 0), false);
    groups->Fill(5);
    groups->SetStoredSize(500, 400);
    groups->ResizeThumbnail();
    groups->Draw();
    EXPECT_EQ(groups->GetContentHeight(), 0);
}

namespace
{
class TwoGroups : public Filled<CThumbnailVerticalSeparator>
{
public:
    using Filled<CThumbnailVerticalSeparator>::Filled;
    // Deletes the bars that MakeGroups created with new.
    ~TwoGroups() override
    {
        for (auto* bar : listSeparator)
            delete bar;
    }
    // The element numbers run on from one group to the next: with 4 and 2, the first bar holds 0
    // to 3 and the second 4 and 5. Bars are appended, so a second call on the same layout would
    // add two more.
    void MakeGroups(int first, int second)
    {
        Fill(first + second);
        for (int g = 0; g < 2; ++g)
        {
            auto* bar = new Lumivex::Window::CInfosSeparationBar(themeThumbnail.themeInfosSeparationBar);
            for (int i = 0; i < (g == 0 ? first : second); ++i)
                bar->listElement.push_back(g == 0 ? i : first + i);
            listSeparator.push_back(bar);
        }
    }
};
}

TEST_F(LayoutTest, GroupsStackBarsAndTheirRows)
{
    auto* groups = new TwoGroups(host, wxID_ANY, Theme(200, 150), false);
    groups->MakeGroups(4, 2);
    groups->SetStoredSize(500, 400);
    groups->ResizeThumbnail();
    const auto& bars = groups->GetBars();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0]->GetYPos(), 0);
    // The bar spans the three columns, 3 * 200, and not the 500 of the window.
    EXPECT_EQ(bars[0]->GetWidth(), 600);
    // First group: 4 icons in 3 columns, two rows under a 40-high bar.
    EXPECT_EQ(bars[1]->GetYPos(), 40 + 300);
    EXPECT_EQ(groups->GetContentHeight(), 40 + 300 + 40 + 150);
    EXPECT_EQ(groups->GetContentWidth(), 600);
    CIcone* fourth = groups->FindElementByPhotoId(3);
    CIcone* fifth = groups->FindElementByPhotoId(4);
    ASSERT_NE(fourth, nullptr);
    ASSERT_NE(fifth, nullptr);
    // Photo 3 is the fourth icon, so it opens the second row of the first group, at 40 + 150 =
    // 190. Photo 4 opens the second group under that group's own bar, at 40 + 300 + 40 = 380.
    EXPECT_EQ(fourth->GetPos().GetTopLeft(), wxPoint(0, 40 + 150));
    EXPECT_EQ(fifth->GetPos().GetTopLeft(), wxPoint(0, 40 + 300 + 40));
    groups->Draw();
}
