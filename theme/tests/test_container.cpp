// Theme container: which values an empty, partial, malformed or complete
// theme file gives, how the file is written, and the two delivered files.

#include "theme/MainThemeInit.h"
#include "theme/tests/ThemeTestUtil.h"

#include <gtest/gtest.h>

#include <rapidxml.hpp>
#include <wx/filename.h>

#include <map>
#include <memory>

using namespace ThemeTest;
using Lumivex::Viewer::CMainTheme;

namespace
{
// Opens the members to the tests.
class Theme : public CMainTheme
{
public:
    using CMainTheme::themeBitmapInfos;
    using CMainTheme::themeBitmapToolbar;
    using CMainTheme::themeBitmapWindow;
    using CMainTheme::themeClickToolbar;
    using CMainTheme::themeExtraToolbar;
    using CMainTheme::themeFiltreToolbar;
    using CMainTheme::themeFolder;
    using CMainTheme::themeInfosToolbar;
    using CMainTheme::themeMainToolbar;
    using CMainTheme::themePane;
    using CMainTheme::themePreviewToolbar;
    using CMainTheme::themeScroll;
    using CMainTheme::themeSliderVideo;
    using CMainTheme::themeSplitter;
    using CMainTheme::themeThumbnail;
    using CMainTheme::themeThumbnailToolbar;
    using CMainTheme::themeThumbnailToolbarZoom;
    using CMainTheme::themeTree;
    using CMainTheme::themeVideoControl;
    using CMainTheme::themeVideoToolbar;

    // Marks the two records that only a file without their entries
    // changes, so that the tests see whether their routines ran.
    void Mark()
    {
        // A record left alone still shows this colour afterwards; one filled by its routine shows
        // its built-in colour, 61, 65, 73 for the bitmap infos or 74, 74, 74 for the folder.
        themeBitmapInfos.colorBack = kMark;
        themeFolder.colorBack = kMark;
    }
    // Must differ from the built-in and constructed colours, or an untouched record could not be
    // told from a filled one.
    static inline const wxColour kMark = wxColour(1, 2, 3);
};

// The folder is made on the first call and shared by the later ones, so two tests using the same
// file name write to the same file.
std::string Path(const std::string& name)
{
    static const std::string folder = TempFolder();
    return folder + "/" + name;
}

// Puts content into a file and opens it with a new container. The container remembers the path, so
// a later WriteThemeFile overwrites this same file; tests that write and compare therefore pass a
// name of their own.
std::unique_ptr<Theme> Open(const std::string& content, const std::string& name = "t.theme")
{
    WriteFile(Path(name), content);
    auto theme = std::make_unique<Theme>();
    // Has to come before OpenFile: marking afterwards would hide whatever the loading did.
    theme->Mark();
    theme->OpenFile(Path(name));
    return theme;
}

// The values of a toolbar that the tests check.
struct Band
{
    // Used for failure messages only; it does not select the toolbar.
    const char* entry;
    // A pointer to member, so one table row can be checked against whichever Theme object a test
    // passes in.
    CThemeToolbar Theme::*member;
    // colorTop is also the expected colorBottom, as these toolbars have no gradient.
    wxColour colorBack, colorTop;
    // The order of these members is the order of the values in the table rows, which are aggregate
    // initialised. Inserting a member in the middle shifts the numbers that follow it.
    int position, height, width, margeX, margeY;
    int buttonX, buttonY, buttonFont, showButtonOnly, buttonRect;
    int texteX, texteY, texteRect, texteFont;
    int sliderWidth, sliderHeight;
};

// The built-in toolbars: constructed values where a routine leaves a field.
const std::vector<Band>& BuiltInBands()
{
    // Most names carry the red channel only: c50 is 50, 54, 63 and c61 is 61, 65, 73.
    const wxColour c30(30, 30, 30), c50(50, 54, 63), c61(61, 65, 73), c29(29, 29, 29), c45(45, 48, 56);
    // Row order matters: tests take the main toolbar as index 0 and the preview toolbar as index
    // 1. The main row reads position 1, height 60, width 60, margins 5 and 0, an 80 by 60 button
    // with font 8, text shown and frame 2, a 100 by 100 text with frame 4 and font 10, and a 200
    // by 40 slider.
    static const std::vector<Band> bands = {
        {"MainToolbar", &Theme::themeMainToolbar, c30, c50, 1, 60, 60, 5, 0, 80, 60, 8, 0, 2, 100, 100, 4, 10, 200, 40},
        {"PreviewToolbar",
         &Theme::themePreviewToolbar,
         c30,
         c50,
         2,
         60,
         60,
         5,
         0,
         60,
         60,
         8,
         0,
         2,
         100,
         100,
         4,
         10,
         200,
         40},
        {"InfosToolbar",
         &Theme::themeInfosToolbar,
         c30,
         c61,
         2,
         30,
         120,
         0,
         0,
         60,
         60,
         8,
         0,
         2,
         120,
         30,
         2,
         12,
         200,
         40},
        {"FiltreToolbar",
         &Theme::themeFiltreToolbar,
         c30,
         c29,
         2,
         40,
         60,
         5,
         0,
         30,
         40,
         10,
         1,
         4,
         100,
         100,
         4,
         10,
         200,
         40},
        {"ThumbnailToolbar",
         &Theme::themeThumbnailToolbar,
         c30,
         c50,
         2,
         30,
         30,
         5,
         0,
         30,
         30,
         10,
         1,
         4,
         120,
         30,
         0,
         12,
         200,
         30},
        {"BitmapToolbar",
         &Theme::themeBitmapToolbar,
         c45,
         c45,
         2,
         40,
         60,
         5,
         0,
         30,
         30,
         10,
         1,
         4,
         100,
         100,
         4,
         10,
         200,
         30},
        {"VideoToolbar",
         &Theme::themeVideoToolbar,
         c30,
         c29,
         2,
         70,
         60,
         5,
         0,
         60,
         60,
         10,
         1,
         4,
         100,
         100,
         4,
         10,
         200,
         40},
        {"DefaultClickToolbarTheme",
         &Theme::themeClickToolbar,
         c30,
         c29,
         2,
         10,
         60,
         5,
         0,
         60,
         10,
         10,
         0,
         4,
         100,
         100,
         4,
         10,
         200,
         40},
    };
    return bands;
}

// Uses only non-fatal checks, so one run reports all the fields that are off in a toolbar.
void ExpectBand(const Theme& theme, const Band& b)
{
    // Adds the entry name to each failure below; without it the message would not tell which of
    // the eight rows failed.
    SCOPED_TRACE(b.entry);
    const CThemeToolbar& t = theme.*b.member;
    EXPECT_EQ(t.colorBack, b.colorBack);
    EXPECT_EQ(t.colorTop, b.colorTop);
    // Compared with the top colour on purpose: Band holds one expected value for both ends.
    EXPECT_EQ(t.colorBottom, b.colorTop);
    EXPECT_EQ(t.position, b.position);
    EXPECT_EQ(t.height, b.height);
    EXPECT_EQ(t.width, b.width);
    EXPECT_EQ(t.margeX, b.margeX);
    EXPECT_EQ(t.margeY, b.margeY);
    EXPECT_EQ(t.themeButton.tailleX, b.buttonX);
    EXPECT_EQ(t.themeButton.tailleY, b.buttonY);
    EXPECT_EQ(t.themeButton.themeFont.fontSize, b.buttonFont);
    // The same for all eight toolbars, therefore written here and not in the table.
    EXPECT_EQ(t.themeButton.themeFont.fontQuality, 4);
    EXPECT_EQ(t.themeButton.showButtonOnly, b.showButtonOnly);
    EXPECT_EQ(t.themeButton.rectangleSize, b.buttonRect);
    EXPECT_EQ(t.themeTexte.tailleX, b.texteX);
    EXPECT_EQ(t.themeTexte.tailleY, b.texteY);
    EXPECT_EQ(t.themeTexte.rectangleSize, b.texteRect);
    EXPECT_EQ(t.themeTexte.themeFont.fontSize, b.texteFont);
    // The normal and the active text font are expected to have one size.
    EXPECT_EQ(t.themeTexte.themeFontActif.fontSize, b.texteFont);
    EXPECT_EQ(t.themeSlider.width, b.sliderWidth);
    EXPECT_EQ(t.themeSlider.height, b.sliderHeight);
}

// What every built-in routine gives, besides the toolbars.
void ExpectBuiltInRecords(const Theme& t)
{
    // Covers the eight toolbars of the table; the lines that follow check values the table has no
    // column for.
    for (const Band& b : BuiltInBands())
        ExpectBand(t, b);
    // The bitmap toolbar's slider takes the toolbar's own dark colour, while the thumbnail
    // toolbar's slider is expected to be mid grey.
    EXPECT_EQ(t.themeBitmapToolbar.themeSlider.colorBack, wxColour(45, 48, 56));
    EXPECT_EQ(t.themeThumbnailToolbar.themeSlider.colorBack, wxColour(128, 128, 128));

    EXPECT_EQ(t.themeVideoControl.colorBack, wxColour(0, 0, 0));
    EXPECT_EQ(t.themeSliderVideo.colorBack, wxColour(128, 128, 128));
    EXPECT_EQ(t.themeSliderVideo.themeFont.colorFont, wxColour(255, 255, 255));
    // The constructor gives 128, 128, 128 here, so black proves that the routine ran.
    EXPECT_EQ(t.themeBitmapWindow.colorBack, wxColour(0, 0, 0));
    EXPECT_EQ(t.themeBitmapWindow.colorScreen, wxColour(50, 54, 63));
    EXPECT_EQ(t.themeScroll.rectangleSize, 10);
    EXPECT_EQ(t.themePane.themeTitleBar.croixWidth, 15);
    // Constructed as 15 by 15, so the height of 30 can only come from the routine.
    EXPECT_EQ(t.themePane.themeTitleBar.croixHeight, 30);
    // Constructed as 17.
    EXPECT_EQ(t.themeTree.margeX, 5);
    // Constructed as 14, so this also shows that the routine reaches into the nested slider
    // record.
    EXPECT_EQ(t.themeTree.themeSlide.themeFont.fontSize, 10);
    // This value and the two splitter sizes below equal the constructed ones: they check that the
    // routines leave them intact, not that the routines ran.
    EXPECT_EQ(t.themeTree.themeTriangle.elementHeight, 10);
    EXPECT_EQ(t.themeSplitter.themeSeparationBar.size, 4);
    EXPECT_EQ(t.themeSplitter.themeFastDrawBar.size, 2);
    EXPECT_EQ(t.themeThumbnail.colorBack, wxColour(50, 54, 63));
    EXPECT_EQ(t.themeThumbnail.themeIcone.colorBack, wxColour(40, 44, 53));
    EXPECT_EQ(t.themeThumbnail.themeIcone.colorSelectTop, wxColour(205, 205, 205));
    EXPECT_EQ(t.themeThumbnail.themeInfosSeparationBar.colorBack, wxColour(80, 84, 91));
    EXPECT_EQ(t.themeThumbnailToolbarZoom.colorBack, wxColour(29, 29, 29));
    EXPECT_EQ(t.themeThumbnailToolbarZoom.themeFont.fontSize, 12);
    EXPECT_EQ(t.themeThumbnailToolbarZoom.themeFontActif.colorFont, wxColour(48, 128, 254));
    // No routine for the sixth toolbar: it keeps its constructed values.
    EXPECT_EQ(Save(t.themeExtraToolbar), Save(CThemeToolbar()));
}

}

// An empty file has no root element. Toolbars and most records then get their built-in values, but
// the bitmap infos and the folder are not touched, which is the difference from a file with only a
// root.
TEST(ThemeFile, EmptyFileGivesTheBuiltInTheme)
{
    auto t = Open("");
    ExpectBuiltInRecords(*t);
    // Left at their own values after an empty file.
    EXPECT_EQ(t->themeBitmapInfos.colorBack, Theme::kMark);
    EXPECT_EQ(t->themeFolder.colorBack, Theme::kMark);

    // Built without Open, because Open would create the file. It is not marked either, so only the
    // common built-in values are checked.
    auto missing = std::make_unique<Theme>();
    missing->OpenFile(Path("does-not-exist.theme"));
    ExpectBuiltInRecords(*missing);
}

// With a root present, each section counts as missing and its routines run, including those for
// the bitmap infos and the folder. The last text shows that the name of the root does not matter,
// the middle one that a declaration and a comment before it are skipped.
TEST(ThemeFile, RootOnlyGivesEveryEntryItsBuiltInValues)
{
    for (const char* content : {"<Theme/>", "<?xml version=\"1.0\"?><!-- c --><Theme></Theme>", "<Other/>"})
    {
        SCOPED_TRACE(content);
        auto t = Open(content);
        ExpectBuiltInRecords(*t);
        // After an empty file this record would still hold the mark.
        EXPECT_EQ(t->themeBitmapInfos.colorBack, wxColour(61, 65, 73));
        EXPECT_EQ(t->themeBitmapInfos.themeFont.fontSize, 16);
        EXPECT_EQ(t->themeFolder.colorBack, wxColour(74, 74, 74));
    }
}

// Covers an unclosed element, plain text and a wrong closing tag. rapidxml accepts a closing tag
// of another name unless asked to validate it, so the third text fails here if that check is lost.
TEST(ThemeFile, MalformedFileGivesTheBuiltInThemeAndSaysSo)
{
    for (const char* content : {"<Theme><Main>", "not xml at all", "<Theme><Main></Mian></Theme>"})
    {
        SCOPED_TRACE(content);
        // Capture starts right before the load and ends with GetCapturedStderr; each start needs
        // its matching end before the next round.
        testing::internal::CaptureStderr();
        auto t = Open(content);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("not well-formed"), std::string::npos) << err;
        // The message must name the file as well, so that a user can find which theme was
        // rejected.
        EXPECT_NE(err.find(Path("t.theme")), std::string::npos) << err;
        ExpectBuiltInRecords(*t);
        // A rejected file is treated like an empty one: the folder keeps its mark.
        EXPECT_EQ(t->themeFolder.colorBack, Theme::kMark);
    }
}

// The choice is made per entry, not per value. An entry that is present starts from constructed
// values and takes what the file holds; its routine does not run to fill the gaps.
TEST(ThemeFile, MissingSectionsAndEntriesGetTheirRoutinesPresentOnesDoNot)
{
    // One section with two entries: the main toolbar holds a height, the
    // click toolbar's entry is empty.
    auto t = Open("<Theme><Main><MainToolbar><ThemeToolbar><height>99</height></ThemeToolbar></MainToolbar>"
                  "<DefaultClickToolbarTheme/></Main></Theme>");
    // The baseline for values that neither a file nor a routine has set.
    const CThemeToolbar constructed;
    EXPECT_EQ(t->themeMainToolbar.height, 99);
    // The routine would give position 1; the constructed 0 shows that it did not run for this
    // entry.
    EXPECT_EQ(t->themeMainToolbar.position, constructed.position);
    // Likewise, the routine would make the button 80 wide.
    EXPECT_EQ(t->themeMainToolbar.themeButton.tailleX, constructed.themeButton.tailleX);
    // An empty entry still counts as present, so the click toolbar keeps the constructed height of
    // 60 and not the built-in 10.
    EXPECT_EQ(Save(t->themeClickToolbar), Save(constructed));
    // Entries missing from the section, and every missing section, get their routines.
    EXPECT_EQ(t->themeScroll.rectangleSize, 10);
    EXPECT_EQ(t->themePane.themeTitleBar.croixHeight, 30);
    EXPECT_EQ(t->themeTree.margeX, 5);
    EXPECT_EQ(t->themeVideoControl.colorBack, wxColour(0, 0, 0));
    // The whole PreviewWindow section is absent from the text, so its toolbar matches the built-in
    // row.
    ExpectBand(*t, BuiltInBands()[1]);
    EXPECT_EQ(t->themeBitmapInfos.colorBack, wxColour(61, 65, 73));
    EXPECT_EQ(t->themeFolder.colorBack, wxColour(74, 74, 74));

    // The main toolbar absent: its routine.
    auto absent = Open("<Theme><Main><DefaultClickToolbarTheme/></Main></Theme>");
    // Position 1 and the 80 wide button are back, because the entry itself is now missing.
    ExpectBand(*absent, BuiltInBands()[0]);
}

// The entry exists but holds another element, or nothing. That is enough to keep the routine from
// running, and with nothing to read the record stays as constructed.
TEST(ThemeFile, EntryWithoutItsRecordElementKeepsConstructedValues)
{
    auto t = Open("<Theme><Main><MainToolbar><Other/></MainToolbar><DefaultPaneTheme></DefaultPaneTheme>"
                  "</Main><CategoryFolder><Folder/></CategoryFolder></Theme>");
    // Comparing saved text covers the stored fields only; a toolbar's colorBack is not among them.
    EXPECT_EQ(Save(t->themeMainToolbar), Save(CThemeToolbar()));
    EXPECT_EQ(Save(t->themePane), Save(CThemePane()));
    // The Folder entry is present, so its routine is skipped and the mark survives.
    EXPECT_EQ(t->themeFolder.colorBack, Theme::kMark);
}

// Names are case sensitive, unknown elements are skipped, and of two sections with the same name
// the first one is used.
TEST(ThemeFile, NamesAreMatchedExactlyAndOrderDoesNotMatter)
{
    auto lower = Open("<Theme><main><MainToolbar><ThemeToolbar><height>99</height></ThemeToolbar></MainToolbar>"
                      "</main></Theme>");
    // With "main" not recognised, the Main section counts as missing: the 99 is ignored and the
    // routine gives height 60 and position 1.
    EXPECT_EQ(lower->themeMainToolbar.height, 60);
    EXPECT_EQ(lower->themeMainToolbar.position, 1);

    auto shuffled = Open("<Theme><Unknown/><CategoryFolder><Folder><ThemeFolder><colorFont>rgb(9, 9, 9)</colorFont>"
                         "</ThemeFolder></Folder></CategoryFolder><Thumbnail><X/><Thumbnail><ThemeThumbnail>"
                         "<colorBack>rgb(8, 8, 8)</colorBack></ThemeThumbnail></Thumbnail></Thumbnail>"
                         "<Thumbnail><Thumbnail><ThemeThumbnail><colorBack>rgb(7, 7, 7)</colorBack></ThemeThumbnail>"
                         "</Thumbnail></Thumbnail></Theme>");
    EXPECT_EQ(shuffled->themeFolder.colorFont, wxColour(9, 9, 9));
    // Only colorFont is in the file; the entry is present, so no routine replaces the marked
    // background.
    EXPECT_EQ(shuffled->themeFolder.colorBack, Theme::kMark);
    // The first "Thumbnail" section counts, and its "Thumbnail" entry.
    EXPECT_EQ(shuffled->themeThumbnail.colorBack, wxColour(8, 8, 8));
    // The section is present but has no toolbar entry, so the routine supplies 30 where a
    // constructed toolbar has 60.
    EXPECT_EQ(shuffled->themeThumbnailToolbar.height, 30);
}

// Starts from a complete built-in file, gives each leaf a new value and expects the container to
// reproduce the result byte for byte. A field that is written but not read would come back with
// its constructed value and show up as a difference.
TEST(ThemeFile, WrittenFileReadsBackEveryValue)
{
    // Every value of a complete file changed; reading and writing it again
    // gives the same file.
    auto built = Open("<Theme/>", "built.theme");
    ASSERT_TRUE(built->WriteThemeFile());
    const std::string written = ReadFile(Path("built.theme"));
    // rfind with start position 0 can only match at the beginning, so this is a prefix test. It
    // fixes the declaration, the tab indentation and the first entry.
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Theme>\n\t<Main>\n\t\t<MainToolbar>\n", 0),
              0u)
        << written.substr(0, 200);

    // The first "<Theme>" is the root, though records further down use the same element name; for
    // the same reason the closing tag is searched from the end.
    const size_t body = written.find("<Theme>");
    // Nine is the length of "</Theme>" plus its line break. The printed replacement ends with a
    // line break too, so the one cut out here is not doubled.
    const size_t end = written.rfind("</Theme>\n") + 9;
    // Only the root element goes through ChangeEveryValue, which drops the declaration; the text
    // before and after it is joined on unchanged.
    const std::string changed =
        written.substr(0, body) + ChangeEveryValue(written.substr(body, end - body)) + written.substr(end);
    auto t = Open(changed, "changed.theme");
    ASSERT_TRUE(t->WriteThemeFile());
    // Reports only the surroundings of the first difference, as the whole file would be too long
    // to read in a failure message.
    EXPECT_EQ(FirstDifference(ReadFile(Path("changed.theme")), changed), "");
}

// Fixes the layout of the file on three levels: section, entry and record element.
TEST(ThemeFile, SectionsAndEntriesAreWrittenInOrder)
{
    auto t = Open("<Theme/>", "order.theme");
    ASSERT_TRUE(t->WriteThemeFile());
    std::string text = ReadFile(Path("order.theme"));
    rapidxml::xml_document<> doc;
    // Parsing in place also terminates the names with a null inside the buffer, which lets them be
    // used as plain strings below.
    doc.parse<0>(&text[0]);
    std::vector<std::string> got;
    // Reads the first child of each entry without a check, so an entry written without a record
    // element would crash the test.
    for (auto* s = doc.first_node("Theme")->first_node(); s; s = s->next_sibling())
        for (auto* e = s->first_node(); e; e = e->next_sibling())
            got.push_back(std::string(s->name()) + "/" + e->name() + "/" + e->first_node()->name());
    // Nineteen paths, one for each record that Theme opens except themeExtraToolbar, which is not
    // stored. Several entries share ThemeToolbar or Theme as record element, so the entry name is
    // what identifies them.
    const std::vector<std::string> expected = {"Main/MainToolbar/ThemeToolbar",
                                               "Main/DefaultSplitterTheme/ThemeSplitter",
                                               "Main/DefaultScrollTheme/ThemeScrollBar",
                                               "Main/DefaultPaneTheme/ThemePane",
                                               "Main/DefaultTreeTheme/ThemeTree",
                                               "Main/DefaultClickToolbarTheme/ThemeToolbar",
                                               "VideoPreview/VideoControl/Theme",
                                               "VideoPreview/VideoToolbar/ThemeToolbar",
                                               "VideoPreview/SliderVideo/ThemeSlider",
                                               "BitmapPreview/BitmapWindow/Theme",
                                               "BitmapPreview/BitmapToolbar/ThemeToolbar",
                                               "PreviewWindow/PreviewToolbar/ThemeToolbar",
                                               "PreviewWindow/BitmapInfos/ThemeBitmapInfos",
                                               "Thumbnail/Thumbnail/ThemeThumbnail",
                                               "Thumbnail/ThumbnailToolbarZoom/ThemeToolBarZoom",
                                               "Thumbnail/ThumbnailToolbar/ThemeToolbar",
                                               "InfoVideoPicture/InfosToolbar/ThemeToolbar",
                                               "InfoVideoPicture/FiltreToolbar/ThemeToolbar",
                                               "CategoryFolder/Folder/ThemeFolder"};
    EXPECT_EQ(got, expected);
}

// Follows a name with Latin and Chinese letters through the record, the file on disk, a second
// file and the accessor.
TEST(ThemeFile, NonAsciiFontNameSurvivesTheFile)
{
    auto t = Open("<Theme/>", "utf8.theme");
    // Set after opening, because loading fills this record. FromUTF8 keeps the conversion
    // independent of the locale the test runs in.
    t->themeBitmapInfos.themeFont.fontName = wxString::FromUTF8("Ärger 字体");
    ASSERT_TRUE(t->WriteThemeFile());
    // A second container reads it, so the name can only come from the file and not from memory.
    auto back = Open(ReadFile(Path("utf8.theme")), "utf8-back.theme");
    CThemeBitmapInfos infos;
    back->GetBitmapInfosTheme(&infos);
    EXPECT_EQ(infos.themeFont.fontName, wxString::FromUTF8("Ärger 字体"));
}

// Opening a path in a folder that does not exist is accepted and remembered; the failure appears
// when writing.
TEST(ThemeFile, UnwritableFileIsReported)
{
    Theme t;
    t.OpenFile(Path("no-such-folder/x.theme"));
    // Started after OpenFile, so the captured text belongs to the write alone.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(t.WriteThemeFile());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no-such-folder/x.theme"), std::string::npos);
}

// A container of its own, as the about window has: its three operations do
// nothing, so its records keep their built-in values.
class CQuietTheme : public CThemeParam
{
public:
    void LoadTheme() override {}
    void SaveTheme() override {}
    void InitDefaultTheme() override {}
    // Asks the accessor, as other code would, and thus shows that it works without any loading.
    int Height() const
    {
        CThemeToolbar click;
        GetClickToolbarTheme(&click);
        return click.height;
    }
};

// OpenFile and SaveTheme act through the virtual operations, so a container with empty ones
// touches no file.
TEST(ThemeFile, ContainersOverrideTheThreeOperations)
{
    const std::string path = Path("quiet.theme");
    CQuietTheme quiet;
    quiet.OpenFile(path);
    quiet.SaveTheme();
    // The constructed height is 60; the built-in routine of the main container would have given
    // 10.
    EXPECT_EQ(quiet.Height(), CThemeToolbar().height);
    // SaveTheme was called with a path set, yet no file may appear.
    EXPECT_FALSE(wxFileExists(path));

    // Through the base, the main container writes its file.
    std::unique_ptr<CThemeParam> main = std::make_unique<CMainTheme>();
    // There is no such file yet, so the built-in theme is what SaveTheme writes.
    main->OpenFile(Path("through-base.theme"));
    main->SaveTheme();
    EXPECT_NE(ReadFile(Path("through-base.theme")).find("<DefaultClickToolbarTheme>"), std::string::npos);
}

// The accessors copy into a record supplied by the caller, and changing that record has no effect
// on the container.
TEST(ThemeFile, AccessorsHandOutCopies)
{
    auto t = Open("<Theme><Main><MainToolbar><ThemeToolbar><height>99</height></ThemeToolbar></MainToolbar>"
                  "<DefaultTreeTheme><ThemeTree><ThemeTreeSlide><buttonWidth>30</buttonWidth></ThemeTreeSlide>"
                  "</ThemeTree></DefaultTreeTheme></Main></Theme>");
    CThemeToolbar toolbar;
    t->GetMainToolbarTheme(&toolbar);
    EXPECT_EQ(toolbar.height, 99);
    toolbar.height = 1;
    // Still 99 after the copy was set to 1.
    EXPECT_EQ(t->themeMainToolbar.height, 99);
    CThemeTree tree;
    t->GetTreeTheme(&tree);
    // The value sits two levels down, so this checks that assigning a tree carries the nested
    // slider's button size along.
    EXPECT_EQ(tree.themeSlide.buttonWidth, 30);
    CThemeToolbar bitmap;
    t->GetBitmapToolbarTheme(&bitmap);
    // The toolbar's own background is not carried by a copy.
    EXPECT_EQ(bitmap.colorBack, wxColour(30, 30, 30));
    // The container's toolbar has 45, 48, 56 for both backgrounds. The slider's arrives with the
    // copy, while the toolbar's own stays at the target's constructed 30, 30, 30.
    EXPECT_EQ(bitmap.themeSlider.colorBack, wxColour(45, 48, 56));
    // A null target must be accepted; the test passes simply by returning from the call.
    t->GetScrollTheme(nullptr);
}

// The delivered files hold every value in the writer's own form, and the
// dark one holds the built-in theme.
TEST(DeliveredFiles, EachReadsBackAsTheRecords)
{
    using Lumivex::Viewer::CMainThemeInit;
    // Keyed by the light flag: false holds the dark file, true the light one.
    std::map<bool, std::string> saved;
    for (bool light : {false, true})
    {
        SCOPED_TRACE(light ? "light" : "dark");
        const std::string source = CMainThemeInit::GetThemeSourcePath(light).utf8_string();
        const std::string content = ReadFile(source);
        // Ends the test here: an empty file would load as the built-in theme and lead to confusing
        // differences further down.
        ASSERT_FALSE(content.empty()) << source;
        testing::internal::CaptureStderr();
        auto t = Open(content, light ? "light.theme" : "dark.theme");
        // Loading a delivered file must print nothing at all, so warnings count as failures too.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(t->WriteThemeFile());
        saved[light] = ReadFile(Path(light ? "light.theme" : "dark.theme"));
        // A byte comparison, so a field added to a record must also be added to both delivered
        // files in the writer's order.
        EXPECT_EQ(FirstDifference(saved[light], content), "");
    }
    auto builtIn = Open("<Theme/>", "builtin.theme");
    ASSERT_TRUE(builtIn->WriteThemeFile());
    // Ties the dark file to the built-in routines: changing a default in one requires the same
    // change in the other.
    EXPECT_EQ(FirstDifference(saved[false], ReadFile(Path("builtin.theme"))), "");

    // The light file is a palette of its own: light bands, dark text.
    auto light = Open(saved[true], "light-check.theme");
    EXPECT_NE(saved[true], saved[false]);
    const wxColour band = light->themeMainToolbar.colorTop;
    // The three channels together must exceed 540, an average above 180 each.
    EXPECT_GT(band.Red() + band.Green() + band.Blue(), 3 * 180);
    const wxColour text = light->themeMainToolbar.themeButton.themeFont.colorFont;
    // The text channels together must stay below 240, an average under 80, which keeps a clear
    // contrast to the band.
    EXPECT_LT(text.Red() + text.Green() + text.Blue(), 3 * 80);
    // Sizes are those of the built-in theme.
    for (Band b : BuiltInBands())
    {
        // Only the height and the button width are compared; colours are meant to differ between
        // the two themes.
        const CThemeToolbar& t = (*light).*b.member;
        EXPECT_EQ(t.height, b.height) << b.entry;
        EXPECT_EQ(t.themeButton.tailleX, b.buttonX) << b.entry;
    }
}

// Uses a folder with an umlaut and a Greek letter, which fails if the path is converted through a
// narrow locale encoding on the way to the file.
TEST(ThemeFile, PathOutsideAsciiOpensAndSaves)
{
    const std::string folder = TempFolder() + "/Dökumente Ω";
    // The flag creates missing parent folders as well. The check ends the test if it fails, since
    // the steps after it need the folder.
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(folder), 0777, wxPATH_MKDIR_FULL));
    const std::string path = folder + "/Lumivex.dark.theme";
    WriteFile(path, "<Theme><Main><MainToolbar><ThemeToolbar><height>99</height></ThemeToolbar></MainToolbar>"
                    "</Main></Theme>");
    // Not created through Open, because that helper places its files in the common test folder.
    Theme t;
    t.OpenFile(wxString::FromUTF8(path));
    EXPECT_EQ(t.themeMainToolbar.height, 99);
    ASSERT_TRUE(t.WriteThemeFile());
    // Read back from the same path, which shows that the write went to this file and kept the
    // loaded value.
    EXPECT_NE(ReadFile(path).find("<height>99</height>"), std::string::npos);
}
