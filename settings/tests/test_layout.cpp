/*
 * Checks that the viewer's and the scanner's settings survive a trip through their XML files, and
 * that absent, empty or broken input leads to known values. The reading tests build XML with Wrap,
 * store it with Write, open it in a fresh parameter object and ask its getters. The save tests run
 * the other way: SetShared fills one object, SaveConfigFile writes it, and a second object loads
 * the same path, so ExpectShared cannot be looking at values still in memory. The layouts differ
 * in the spelling of the main window element and in how they read the video thumbnail flag, so
 * those points are tested separately.
 */
#include "settings/tests/SettingsTestFiles.h"

#include "settings/MainParam.h"
#include "settings/ScannerParam.h"

namespace
{
using Layout = SettingsFiles;
using ViewerParam = Lumivex::Viewer::CMainParam;
using ScannerParam = Lumivex::Scanner::CMainParam;

// Values for the keys both layouts share: set before a save, expected after
// the load. The flags are all set against their defaults.
struct SharedValues
{
    // Both save tests fill this struct by position, so the field order matters: a new int in the
    // middle would shift the numbers after it, possibly without a compile error.
    int effect;
    int delai;
    int position;
    wxString lastFolder;
    int positionCriteriaPreview;
    int positionPreviewFace;
    wxString lastRequest;
    int positionPreviewThumbnail;
    int positionCriteriaFolder;
    wxRect window;
    wxString criteria;
    wxString triangle;
};

// Takes the base class, so one list of calls serves both layouts. A setter added here needs its
// check in ExpectShared, or in both save tests if the getters differ.
void SetShared(Lumivex::CLayoutParam& p, const SharedValues& v)
{
    p.SetDiaporamaParameter(false, v.effect, v.delai, false);
    p.SetShowThumbnail(false);
    p.SetShowVideoThumbnail(false);
    p.SetShowInfos(false);
    p.SetPosition(v.position);
    p.SetLastFolder(v.lastFolder);
    p.SetPositionCriteriaPreview(v.positionCriteriaPreview);
    p.SetPositionPreviewFace(v.positionPreviewFace);
    p.SetShowFilter(false);
    p.SetShowFolder(false);
    // This flag starts as false in the viewer, so it is set to true; with false, a value that was
    // never written or read back would still pass.
    p.SetShowFace(true);
    p.SetLastRequest(v.lastRequest);
    p.SetPositionPreviewThumbnail(v.positionPreviewThumbnail);
    p.SetShowThumbnailBottom(false);
    p.SetPositionCriteriaFolder(v.positionCriteriaFolder);
    p.SetPositionWindow(v.window);
    p.SetCriteriaValue(v.criteria);
    p.SetTriangleValue(v.triangle);
}

// Each layout reads the video thumbnail flag its own way; the caller checks it.
void ExpectShared(const Lumivex::CLayoutParam& r, const SharedValues& v)
{
    // The getter answers through references. The flags start opposite to what is expected, so a
    // getter that left them untouched would fail below.
    bool fullscreen = true, forward = true;
    int effect = 0, delai = 0;
    r.GetDiaporamaParameter(fullscreen, effect, delai, forward);
    EXPECT_FALSE(fullscreen);
    EXPECT_EQ(effect, v.effect);
    EXPECT_EQ(delai, v.delai);
    EXPECT_FALSE(forward);
    EXPECT_FALSE(r.GetShowThumbnail());
    EXPECT_FALSE(r.GetShowInfos());
    EXPECT_EQ(r.GetPosition(), v.position);
    EXPECT_EQ(r.GetLastFolder(), v.lastFolder);
    EXPECT_EQ(r.GetPositionCriteriaPreview(), v.positionCriteriaPreview);
    EXPECT_EQ(r.GetPositionPreviewFace(), v.positionPreviewFace);
    EXPECT_FALSE(r.GetShowFilter());
    EXPECT_FALSE(r.GetShowFolder());
    EXPECT_TRUE(r.GetShowFace());
    EXPECT_EQ(r.GetLastRequest(), v.lastRequest);
    EXPECT_EQ(r.GetPositionPreviewThumbnail(), v.positionPreviewThumbnail);
    EXPECT_FALSE(r.GetShowThumbnailBottom());
    EXPECT_EQ(r.GetPositionCriteriaFolder(), v.positionCriteriaFolder);
    EXPECT_EQ(r.GetPositionWindow(), v.window);
    EXPECT_EQ(r.GetCriteriaValue(), v.criteria);
    EXPECT_EQ(r.GetTriangleValue(), v.triangle);
}

// Opening a missing file returns false but leaves the object usable, and its getters then give the
// defaults.
TEST_F(Layout, ViewerDefaultsWithoutFile)
{
    ViewerParam p;
    EXPECT_FALSE(p.OpenConfigFile(folder + "/none.config"));
    EXPECT_EQ(p.GetDelai(), 3);
    EXPECT_TRUE(p.IsFullscreen());
    EXPECT_TRUE(p.IsForward());
    EXPECT_EQ(p.GetPositionWindow(), wxRect(0, 0, 800, 800));
    EXPECT_EQ(p.GetLeftPanelPos(), wxRect(0, 0, 0, 0));
    EXPECT_EQ(p.GetRightPanelPos(), wxRect(0, 0, 0, 0));
    EXPECT_EQ(p.GetFacePertinence(), 70);
    EXPECT_EQ(p.GetWindowVisible(), 1015);
    EXPECT_EQ(p.GetWindowMode(), 1);
    EXPECT_EQ(p.GetPositionCriteriaPreview(), 400);
    EXPECT_EQ(p.GetPositionPreviewFace(), 300);
    EXPECT_EQ(p.GetSlideFacePos(), 3);
    EXPECT_EQ(p.GetSlideFolderPos(), 3);
    EXPECT_FALSE(p.GetShowFace());
    EXPECT_TRUE(p.GetShowThumbnailBottom());
    // The starting values differ from the defaults, which shows that the getter writes each of the
    // four: -1 has to become 0 for the effect and 3 for the delay.
    bool fullscreen = false, forward = false;
    int effect = -1, delai = -1;
    p.GetDiaporamaParameter(fullscreen, effect, delai, forward);
    EXPECT_TRUE(fullscreen);
    EXPECT_EQ(effect, 0);
    EXPECT_EQ(delai, 3);
    EXPECT_TRUE(forward);
}

TEST_F(Layout, ViewerMainRectangle)
{
    struct Case
    {
        const char* position;
        wxRect expected;
    };
    // Right holds the width and Bottom the height: Left 1, Right 2, Bottom 3, Top 4 gives
    // wxRect(1, 4, 2, 3). An incomplete window element gets 0 for its missing sides, while a
    // missing one, or one spelled Window, leaves the 800 by 800 default.
    const Case cases[] = {
        {"<Position><window><Left>10</Left><Top>20</Top></window></Position>", wxRect(10, 20, 0, 0)},
        {"<Position></Position>", wxRect(0, 0, 800, 800)},
        {"<Position><Window><Left>10</Left></Window></Position>", wxRect(0, 0, 800, 800)},
        {"<Position><window><Left>1</Left><Right>2</Right><Bottom>3</Bottom><Top>4</Top></window></Position>",
         wxRect(1, 4, 2, 3)},
    };
    for (const auto& c : cases)
    {
        // A new object for each case, so a rectangle loaded by the case before cannot be mistaken
        // for the default.
        ViewerParam p;
        ASSERT_TRUE(p.OpenConfigFile(Write(Wrap(c.position))));
        EXPECT_EQ(p.GetPositionWindow(), c.expected) << c.position;
    }
}

TEST_F(Layout, ViewerFlags)
{
    struct Case
    {
        const char* text;
        bool on;
    };
    // A flag is on for any of the nonzero numbers here, -1 and 5 included, and off for 0 or an
    // empty element.
    const Case cases[] = {{"<Face>5</Face>", true},
                          {"<Face>1</Face>", true},
                          {"<Face>0</Face>", false},
                          {"<Face/>", false},
                          {"<Face>-1</Face>", true}};
    for (const auto& c : cases)
    {
        ViewerParam p;
        ASSERT_TRUE(p.OpenConfigFile(Write(Wrap(std::string("<Window>") + c.text + "</Window>"))));
        EXPECT_EQ(p.GetShowFace(), c.on) << c.text;
    }
    // Fullscreen is true by default, so false here means that the empty element was read as off
    // and not passed over as absent.
    ViewerParam off;
    ASSERT_TRUE(off.OpenConfigFile(Write(Wrap("<Diaporama><Fullscreen/><Delai>7</Delai></Diaporama>"))));
    EXPECT_FALSE(off.IsFullscreen());
    EXPECT_EQ(off.GetDelai(), 7);
}

TEST_F(Layout, ViewerRectangleFileForm)
{
    ViewerParam p;
    // The file need not exist yet, so the result is not checked. The call gives the object the
    // path that SaveConfigFile, which takes no argument, writes to.
    p.OpenConfigFile(folder + "/viewer.config");
    p.SetPositionWindow(wxRect(3, 4, 100, 200));
    p.SetLeftPanelPos(wxRect(-1, 2, 30, 40));
    ASSERT_TRUE(p.SaveConfigFile());
    const std::string text = Read(folder + "/viewer.config");
    // Pins the exact text: tabs for indentation and the order Left, Right, Bottom, Top. The width
    // 100 therefore appears under Right, before the height 200 under Bottom.
    EXPECT_NE(text.find("\t<Position>\n\t\t<window>\n\t\t\t<Left>3</Left>\n\t\t\t<Right>100</Right>\n"
                        "\t\t\t<Bottom>200</Bottom>\n\t\t\t<Top>4</Top>\n\t\t</window>\n\t</Position>"),
              std::string::npos)
        << text;
    // The panel's window element lies one level deeper than the main one, hence the extra tab. The
    // -1 shows that a negative coordinate keeps its sign.
    EXPECT_NE(text.find("<leftPosPanel>\n\t\t\t<window>\n\t\t\t\t<Left>-1</Left>"), std::string::npos) << text;

    ViewerParam r;
    ASSERT_TRUE(r.OpenConfigFile(folder + "/viewer.config"));
    EXPECT_EQ(r.GetPositionWindow(), wxRect(3, 4, 100, 200));
    EXPECT_EQ(r.GetLeftPanelPos(), wxRect(-1, 2, 30, 40));
    // The right panel was never set, so it has to come back as the empty rectangle it started
    // with.
    EXPECT_EQ(r.GetRightPanelPos(), wxRect(0, 0, 0, 0));
}

TEST_F(Layout, ViewerSaveThenLoadGivesEqualValues)
{
    // The request holds <, & and quotes, which XML has to escape, and the folder holds accented
    // letters, so both escaping and encoding are covered. 401 and 301 lie one off the viewer's
    // defaults of 400 and 300, so a lost value shows.
    const SharedValues shared{12,
                              9,
                              5,
                              wxString(L"/home/u/Bilder/\u00E9t\u00E9"),
                              401,
                              301,
                              "SELECT * FROM x WHERE a < 3 & b > 'c'",
                              6,
                              7,
                              wxRect(10, 20, 640, 480),
                              "a;b",
                              "1;0;1"};
    ViewerParam s;
    SetShared(s, shared);
    s.SetFacePertinence(55);
    s.SetWindowMode(2);
    s.SetWindowVisible(12);
    s.SetLastFilepath(wxString(L"/tmp/\u20AC/\u00E9.pdf"));
    s.SetVideoEditorPath("/usr/bin/kdenlive");
    s.SetImageEditorPath("/usr/bin/gimp");
    s.SetSlideFacePos(8);
    s.SetSlideFolderPos(9);
    s.SetTypeAffichage(1);
    s.SetLeftPanelPos(wxRect(1, 2, 3, 4));
    s.SetRightPanelPos(wxRect(5, 6, 7, 8));
    // Opened after the setters have run, so opening must not reset what they stored; otherwise the
    // save would write defaults.
    s.OpenConfigFile(folder + "/viewer.config");
    ASSERT_TRUE(s.SaveConfigFile());

    ViewerParam r;
    ASSERT_TRUE(r.OpenConfigFile(folder + "/viewer.config"));
    ExpectShared(r, shared);
    EXPECT_FALSE(r.GetShowVideoThumbnail());
    EXPECT_EQ(r.GetFacePertinence(), 55);
    EXPECT_EQ(r.GetWindowMode(), 2);
    EXPECT_EQ(r.GetWindowVisible(), 12);
    EXPECT_EQ(r.GetLastFilepath(), s.GetLastFilepath());
    EXPECT_EQ(r.GetVideoEditorPath(), "/usr/bin/kdenlive");
    EXPECT_EQ(r.GetImageEditorPath(), "/usr/bin/gimp");
    EXPECT_EQ(r.GetSlideFacePos(), 8);
    EXPECT_EQ(r.GetSlideFolderPos(), 9);
    EXPECT_EQ(r.GetTypeAffichage(), 1);
    EXPECT_EQ(r.GetLeftPanelPos(), wxRect(1, 2, 3, 4));
    EXPECT_EQ(r.GetRightPanelPos(), wxRect(5, 6, 7, 8));
}

TEST_F(Layout, ViewerMalformedFileKeepsDefaults)
{
    ViewerParam p;
    testing::internal::CaptureStderr();
    // The end tag of Parameter is missing. The Delai of 9 is complete and comes before the break,
    // yet it must not be taken over: the delay stays at 3.
    EXPECT_FALSE(p.OpenConfigFile(Write("<Parameter><Diaporama><Delai>9</Delai></Diaporama>")));
    const std::string err = testing::internal::GetCapturedStderr();
    // One line break means that the error is reported as a single line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(p.GetDelai(), 3);
}

TEST_F(Layout, ScannerMainRectangleElementIsCapitalised)
{
    // The reverse of the viewer's rule: here the lower-case element is ignored and the default
    // stays.
    ScannerParam lower;
    ASSERT_TRUE(lower.OpenConfigFile(Write(Wrap("<Position><window><Left>5</Left></window></Position>"))));
    EXPECT_EQ(lower.GetPositionWindow(), wxRect(0, 0, 800, 800));

    ScannerParam upper;
    ASSERT_TRUE(upper.OpenConfigFile(Write(
        Wrap("<Position><Window><Left>5</Left><Right>6</Right><Bottom>7</Bottom><Top>8</Top></Window></Position>"))));
    EXPECT_EQ(upper.GetPositionWindow(), wxRect(5, 8, 6, 7));
}

TEST_F(Layout, ScannerFacePertinence)
{
    ScannerParam p;
    EXPECT_DOUBLE_EQ(p.GetFacePertinence(), 0.0);
    // The fraction is dropped on loading, not rounded: 70.9 becomes 70.0. On saving, the number is
    // written with six decimals, as 70.000000.
    ASSERT_TRUE(p.OpenConfigFile(Write(Wrap("<Window><FacePertinence>70.9</FacePertinence></Window>"))));
    EXPECT_DOUBLE_EQ(p.GetFacePertinence(), 70.0);
    EXPECT_FALSE(p.GetFixedValue());
    bool shown = false;
    p.GetShowVideoThumbnail(shown);
    EXPECT_TRUE(shown);

    ASSERT_TRUE(p.SaveConfigFile());
    EXPECT_NE(Read(folder + "/settings.config").find("<FacePertinence>70.000000</FacePertinence>"), std::string::npos);
    // The scanner layout has fifteen window keys, none of the viewer's extra ones.
    EXPECT_EQ(Read(folder + "/settings.config").find("windowVisible"), std::string::npos);
}

TEST_F(Layout, ScannerSaveThenLoadGivesEqualValues)
{
    const SharedValues shared{2, 4, 3, wxString(L"/d/\u00E9"), 1, 2, "q", 4, 5, wxRect(1, 2, 3, 4), "v", "t"};
    ScannerParam s;
    SetShared(s, shared);
    // A whole number, because a fraction would not survive the load.
    s.SetFacePertinence(42.0);
    s.OpenConfigFile(folder + "/scanner.config");
    ASSERT_TRUE(s.SaveConfigFile());

    ScannerParam r;
    ASSERT_TRUE(r.OpenConfigFile(folder + "/scanner.config"));
    ExpectShared(r, shared);
    bool video = true;
    r.GetShowVideoThumbnail(video);
    EXPECT_FALSE(video);
    EXPECT_DOUBLE_EQ(r.GetFacePertinence(), 42.0);
}
}
