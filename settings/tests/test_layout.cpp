#include "settings/tests/SettingsTestFiles.h"

#include "settings/MainParam.h"
#include "settings/ScannerParam.h"

namespace
{
using Layout = SettingsFiles;
using ViewerParam = Lumivex::Viewer::CMainParam;
using ScannerParam = Lumivex::Scanner::CMainParam;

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
    const Case cases[] = {
        {"<Position><window><Left>10</Left><Top>20</Top></window></Position>", wxRect(10, 20, 0, 0)},
        {"<Position></Position>", wxRect(0, 0, 800, 800)},
        {"<Position><Window><Left>10</Left></Window></Position>", wxRect(0, 0, 800, 800)},
        {"<Position><window><Left>1</Left><Right>2</Right><Bottom>3</Bottom><Top>4</Top></window></Position>",
         wxRect(1, 4, 2, 3)},
    };
    for (const auto& c : cases)
    {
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
    const Case cases[] = {{"<Face>5</Face>", true}, {"<Face>1</Face>", true}, {"<Face>0</Face>", false},
                          {"<Face/>", false},       {"<Face>-1</Face>", true}};
    for (const auto& c : cases)
    {
        ViewerParam p;
        ASSERT_TRUE(p.OpenConfigFile(Write(Wrap(std::string("<Window>") + c.text + "</Window>"))));
        EXPECT_EQ(p.GetShowFace(), c.on) << c.text;
    }
    ViewerParam off;
    ASSERT_TRUE(off.OpenConfigFile(Write(Wrap("<Diaporama><Fullscreen/><Delai>7</Delai></Diaporama>"))));
    EXPECT_FALSE(off.IsFullscreen());
    EXPECT_EQ(off.GetDelai(), 7);
}

TEST_F(Layout, ViewerRectangleFileForm)
{
    ViewerParam p;
    p.OpenConfigFile(folder + "/viewer.config");
    p.SetPositionWindow(wxRect(3, 4, 100, 200));
    p.SetLeftPanelPos(wxRect(-1, 2, 30, 40));
    ASSERT_TRUE(p.SaveConfigFile());
    const std::string text = Read(folder + "/viewer.config");
    EXPECT_NE(text.find("\t<Position>\n\t\t<window>\n\t\t\t<Left>3</Left>\n\t\t\t<Right>100</Right>\n"
                        "\t\t\t<Bottom>200</Bottom>\n\t\t\t<Top>4</Top>\n\t\t</window>\n\t</Position>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<leftPosPanel>\n\t\t\t<window>\n\t\t\t\t<Left>-1</Left>"), std::string::npos) << text;

    ViewerParam r;
    ASSERT_TRUE(r.OpenConfigFile(folder + "/viewer.config"));
    EXPECT_EQ(r.GetPositionWindow(), wxRect(3, 4, 100, 200));
    EXPECT_EQ(r.GetLeftPanelPos(), wxRect(-1, 2, 30, 40));
    EXPECT_EQ(r.GetRightPanelPos(), wxRect(0, 0, 0, 0));
}

TEST_F(Layout, ViewerSaveThenLoadGivesEqualValues)
{
    ViewerParam s;
    s.SetDiaporamaParameter(false, 12, 9, false);
    s.SetShowThumbnail(false);
    s.SetShowVideoThumbnail(false);
    s.SetShowInfos(false);
    s.SetPosition(5);
    s.SetLastFolder(wxString(L"/home/u/Bilder/\u00E9t\u00E9"));
    s.SetPositionCriteriaPreview(401);
    s.SetPositionPreviewFace(301);
    s.SetShowFilter(false);
    s.SetShowFolder(false);
    s.SetShowFace(true);
    s.SetLastRequest("SELECT * FROM x WHERE a < 3 & b > 'c'");
    s.SetPositionPreviewThumbnail(6);
    s.SetShowThumbnailBottom(false);
    s.SetPositionCriteriaFolder(7);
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
    s.SetPositionWindow(wxRect(10, 20, 640, 480));
    s.SetCriteriaValue("a;b");
    s.SetTriangleValue("1;0;1");
    s.OpenConfigFile(folder + "/viewer.config");
    ASSERT_TRUE(s.SaveConfigFile());

    ViewerParam r;
    ASSERT_TRUE(r.OpenConfigFile(folder + "/viewer.config"));
    bool fullscreen = true, forward = true;
    int effect = 0, delai = 0;
    r.GetDiaporamaParameter(fullscreen, effect, delai, forward);
    EXPECT_FALSE(fullscreen);
    EXPECT_EQ(effect, 12);
    EXPECT_EQ(delai, 9);
    EXPECT_FALSE(forward);
    EXPECT_FALSE(r.GetShowThumbnail());
    EXPECT_FALSE(r.GetShowVideoThumbnail());
    EXPECT_FALSE(r.GetShowInfos());
    EXPECT_EQ(r.GetPosition(), 5);
    EXPECT_EQ(r.GetLastFolder(), s.GetLastFolder());
    EXPECT_EQ(r.GetPositionCriteriaPreview(), 401);
    EXPECT_EQ(r.GetPositionPreviewFace(), 301);
    EXPECT_FALSE(r.GetShowFilter());
    EXPECT_FALSE(r.GetShowFolder());
    EXPECT_TRUE(r.GetShowFace());
    EXPECT_EQ(r.GetLastRequest(), s.GetLastRequest());
    EXPECT_EQ(r.GetPositionPreviewThumbnail(), 6);
    EXPECT_FALSE(r.GetShowThumbnailBottom());
    EXPECT_EQ(r.GetPositionCriteriaFolder(), 7);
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
    EXPECT_EQ(r.GetPositionWindow(), wxRect(10, 20, 640, 480));
    EXPECT_EQ(r.GetCriteriaValue(), "a;b");
    EXPECT_EQ(r.GetTriangleValue(), "1;0;1");
}

TEST_F(Layout, ViewerMalformedFileKeepsDefaults)
{
    ViewerParam p;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.OpenConfigFile(Write("<Parameter><Diaporama><Delai>9</Delai></Diaporama>")));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(p.GetDelai(), 3);
}

TEST_F(Layout, ScannerMainRectangleElementIsCapitalised)
{
    ScannerParam lower;
    ASSERT_TRUE(lower.OpenConfigFile(Write(Wrap("<Position><window><Left>5</Left></window></Position>"))));
    EXPECT_EQ(lower.GetPositionWindow(), wxRect(0, 0, 800, 800));

    ScannerParam upper;
    ASSERT_TRUE(upper.OpenConfigFile(Write(Wrap(
        "<Position><Window><Left>5</Left><Right>6</Right><Bottom>7</Bottom><Top>8</Top></Window></Position>"))));
    EXPECT_EQ(upper.GetPositionWindow(), wxRect(5, 8, 6, 7));
}

TEST_F(Layout, ScannerFacePertinence)
{
    ScannerParam p;
    EXPECT_DOUBLE_EQ(p.GetFacePertinence(), 0.0);
    ASSERT_TRUE(p.OpenConfigFile(Write(Wrap("<Window><FacePertinence>70.9</FacePertinence></Window>"))));
    EXPECT_DOUBLE_EQ(p.GetFacePertinence(), 70.0);
    EXPECT_FALSE(p.GetFixedValue());
    bool shown = false;
    p.GetShowVideoThumbnail(shown);
    EXPECT_TRUE(shown);

    ASSERT_TRUE(p.SaveConfigFile());
    EXPECT_NE(Read(folder + "/settings.config").find("<FacePertinence>70.000000</FacePertinence>"),
              std::string::npos);
    // The scanner layout has fifteen window keys, none of the viewer's extra ones.
    EXPECT_EQ(Read(folder + "/settings.config").find("windowVisible"), std::string::npos);
}

TEST_F(Layout, ScannerSaveThenLoadGivesEqualValues)
{
    ScannerParam s;
    s.SetDiaporamaParameter(false, 2, 4, false);
    s.SetShowThumbnail(false);
    s.SetShowVideoThumbnail(false);
    s.SetShowInfos(false);
    s.SetPosition(3);
    s.SetLastFolder(wxString(L"/d/\u00E9"));
    s.SetPositionCriteriaPreview(1);
    s.SetPositionPreviewFace(2);
    s.SetShowFilter(false);
    s.SetShowFolder(false);
    s.SetShowFace(true);
    s.SetLastRequest("q");
    s.SetPositionPreviewThumbnail(4);
    s.SetShowThumbnailBottom(false);
    s.SetPositionCriteriaFolder(5);
    s.SetFacePertinence(42.0);
    s.SetPositionWindow(wxRect(1, 2, 3, 4));
    s.SetCriteriaValue("v");
    s.SetTriangleValue("t");
    s.OpenConfigFile(folder + "/scanner.config");
    ASSERT_TRUE(s.SaveConfigFile());

    ScannerParam r;
    ASSERT_TRUE(r.OpenConfigFile(folder + "/scanner.config"));
    bool fullscreen = true, forward = true, video = true;
    int effect = 0, delai = 0;
    r.GetDiaporamaParameter(fullscreen, effect, delai, forward);
    EXPECT_FALSE(fullscreen);
    EXPECT_EQ(effect, 2);
    EXPECT_EQ(delai, 4);
    EXPECT_FALSE(forward);
    EXPECT_FALSE(r.GetShowThumbnail());
    r.GetShowVideoThumbnail(video);
    EXPECT_FALSE(video);
    EXPECT_FALSE(r.GetShowInfos());
    EXPECT_EQ(r.GetPosition(), 3);
    EXPECT_EQ(r.GetLastFolder(), s.GetLastFolder());
    EXPECT_EQ(r.GetPositionCriteriaPreview(), 1);
    EXPECT_EQ(r.GetPositionPreviewFace(), 2);
    EXPECT_FALSE(r.GetShowFilter());
    EXPECT_FALSE(r.GetShowFolder());
    EXPECT_TRUE(r.GetShowFace());
    EXPECT_EQ(r.GetLastRequest(), "q");
    EXPECT_EQ(r.GetPositionPreviewThumbnail(), 4);
    EXPECT_FALSE(r.GetShowThumbnailBottom());
    EXPECT_EQ(r.GetPositionCriteriaFolder(), 5);
    EXPECT_DOUBLE_EQ(r.GetFacePertinence(), 42.0);
    EXPECT_EQ(r.GetPositionWindow(), wxRect(1, 2, 3, 4));
    EXPECT_EQ(r.GetCriteriaValue(), "v");
    EXPECT_EQ(r.GetTriangleValue(), "t");
}
}
