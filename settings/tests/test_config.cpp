/*
 * Checks how the program settings are read from and written to their XML file, each time with a
 * real file in a scratch folder. A test writes a small text, opens it with a new settings object
 * and compares the getters with the expected values. The reading tests cover missing, broken and
 * partial files, number parsing and element lookup; the saving tests check the text of the file
 * and then load it again. New objects matter, because opening a file changes only the values it
 * holds.
 */
#include "settings/tests/SettingsTestFiles.h"

#include "settings/LumivexConfigParam.h"

namespace
{
using Config = SettingsFiles;

// Lists the value each getter gives when no file has set anything. A changed default has to be
// changed here too. The image library number is absent because it has no getter.
void ExpectDefaults(const CLumivexConfigParam& c)
{
    EXPECT_EQ(c.GetOpenCLNumIndex(), 0);
    EXPECT_EQ(c.GetOpenCLPlatformName(), "");
    EXPECT_EQ(c.GetLoadFromBinaries(), 0);
    EXPECT_EQ(c.GetNumInterpolation(), 0);
    EXPECT_FALSE(c.GetOpenCLSupport());
    EXPECT_FALSE(c.GetOpenCLOpenGLInteropSupport());
    EXPECT_EQ(c.GetDetectOrientation(), 0);
    EXPECT_FALSE(c.GetAutoContrast());
    EXPECT_EQ(c.GetOpenCLFaceSupport(), 0);
    EXPECT_FALSE(c.GetUseSuperResolution());
    EXPECT_EQ(c.GetNumSuperResolution(), 0);
    EXPECT_EQ(c.GetVideoLibrary(), 0);
    EXPECT_EQ(c.GetHardwareDecoder(), "none");
    EXPECT_EQ(c.GetHardwareEncoder(), "none");
    EXPECT_EQ(c.GetSoundVolume(), 100);
    EXPECT_EQ(c.GetEffectLibrary(), 0);
    // Shows 0 for any stored value below 300, so this cannot tell a default of 0 from one of 299.
    EXPECT_EQ(c.GetNumEffect(), 0);
    EXPECT_EQ(c.GetNbProcessThumbnail(), 1);
    EXPECT_EQ(c.GetNbProcessExif(), 1);
    EXPECT_EQ(c.GetNbProcessFace(), 1);
    EXPECT_EQ(c.GetGpsFileByMinute(), 60);
    EXPECT_EQ(c.GetVideoFaceDetection(), 0);
    EXPECT_EQ(c.GetFaceDetection(), 0);
    EXPECT_TRUE(c.GetFastFaceDetection());
    EXPECT_FALSE(c.GetDatabaseInMemory());
    EXPECT_EQ(c.GetLanguage(), 1);
    EXPECT_EQ(c.GetDiaporamaTime(), 3);
    EXPECT_EQ(c.GetDiaporamaEffect(), 400);
    EXPECT_TRUE(c.GetDiaporamaFullscreen());
    EXPECT_EQ(c.GetMusicDiaporama(), "");
    // Only checks that there is an address, so its text can change without breaking the test.
    EXPECT_FALSE(c.GetGeolocalisationUrl().empty());
    EXPECT_EQ(c.GetThumbnailQuality(), 1);
    EXPECT_EQ(c.GetIconeCache(), 1);
    EXPECT_EQ(c.GetFacePictureSize(), 0);
    EXPECT_EQ(c.GetBufferCache(), 100);
    EXPECT_FLOAT_EQ(c.GetIconSizeRatio(), 1.0f);
    EXPECT_EQ(c.GetWindowMode(), 0);
}

TEST_F(Config, MissingFileKeepsDefaultsAndSaysSo)
{
    CLumivexConfigParam c;
    EXPECT_FALSE(c.OpenConfigFile(folder + "/absent.config"));
    ExpectDefaults(c);
    // A folder exists but cannot be read as a file, so it counts as missing too.
    EXPECT_FALSE(c.OpenConfigFile(folder));
    ExpectDefaults(c);
}

TEST_F(Config, EmptyFileKeepsDefaults)
{
    CLumivexConfigParam c;
    // An empty file opens with success, unlike a missing one, though both leave the defaults.
    EXPECT_TRUE(c.OpenConfigFile(Write("")));
    ExpectDefaults(c);
}

// Broken XML must be refused as a whole. Several texts hold a readable Mode of 2 before the error,
// and ExpectDefaults would find that 2 if values were taken before the parse had finished.
TEST_F(Config, MalformedFileReadsAsMissingWithOneLine)
{
    // The last text needs its explicit length of 24, which is 11 for the opening tag, 1 for the
    // null byte and 12 for the closing tag. Without it the string would end at the null byte and
    // repeat the unclosed case.
    const std::string texts[] = {
        "not xml at all",
        "<Parameter><Window><Mode>2</Mode></Window>",  // never closed
        "<Parameter><Window><Mode>2</Mode></Wind></Parameter>",
        "<?xml version=\"1.0\"?>\n<Parameter><Window><Mode>2</Mode></Window></Parameter",
        "<<<>>>",
        std::string("<Parameter>\0</Parameter>", 24),
    };
    for (const auto& text : texts)
    {
        CLumivexConfigParam c;
        // Only one capture of stderr can be open at a time, so each pass ends its own below. The
        // check in between is an EXPECT because a failed ASSERT would leave the function with the
        // capture still open.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.OpenConfigFile(Write(text)));
        const std::string err = testing::internal::GetCapturedStderr();
        ExpectDefaults(c);
        // One newline means one report: neither silence nor a message for each parsing step. The
        // next check wants the file name in it, so that a user can find the broken file.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("settings.config"), std::string::npos) << err;
    }
}

TEST_F(Config, PartialFileSetsOnlyWhatItHolds)
{
    CLumivexConfigParam c;
    EXPECT_TRUE(c.OpenConfigFile(Write(Wrap("<Window><Mode>2</Mode></Window>"))));
    EXPECT_EQ(c.GetWindowMode(), 2);
    // Puts back the only value the file set, so that ExpectDefaults can check that all the others
    // were left alone.
    c.SetWindowMode(0);
    ExpectDefaults(c);
}

// A number is read from the start of the text and ends at the first character that does not fit,
// so 12abc gives 12 and 2.9 gives 2. Text with no leading number gives 0, not the default of 1,
// and so does an empty element. Character references are decoded first: &#52; is the digit 4, so
// &#52;2 reads as 42.
TEST_F(Config, IntegersReadLikeAtoi)
{
    struct Case
    {
        const char* element;
        int language;
    };
    const Case cases[] = {
        {"<Language>12abc</Language>", 12},
        {"<Language> 7</Language>", 7},
        {"<Language>2.9</Language>", 2},
        {"<Language>abc</Language>", 0},
        {"<Language/>", 0},
        {"<Language>-3</Language>", -3},
        {"<Language></Language>", 0},
        {"<Language>&#52;2</Language>", 42},
    };
    for (const auto& c : cases)
    {
        CLumivexConfigParam settings;
        // Stops the test if the file does not open, since the comparison below would then only
        // show the default.
        ASSERT_TRUE(settings.OpenConfigFile(Write(Wrap(std::string("<Database>") + c.element + "</Database>"))));
        EXPECT_EQ(settings.GetLanguage(), c.language) << c.element;
    }
}

// Each case sets one key and checks all three getters, so the other two show that nothing else
// moved. The filter on NumEffect turns 299 and -5 into 0 and lets 300 pass. A ratio follows the
// same prefix rule as the integers: " 2.25x" gives 2.25 and "abc" gives 0 instead of the default
// 1.
TEST_F(Config, TypedKeys)
{
    struct Case
    {
        const char* body;
        int numEffect;
        float ratio;
        bool openCL;
    };
    const Case cases[] = {
        {"<EffectLibrary><NumEffect>299</NumEffect></EffectLibrary>", 0, 1.0f, false},
        {"<EffectLibrary><NumEffect>300</NumEffect></EffectLibrary>", 300, 1.0f, false},
        {"<EffectLibrary><NumEffect>-5</NumEffect></EffectLibrary>", 0, 1.0f, false},
        {"<Icon><Ratio>1.5</Ratio></Icon>", 0, 1.5f, false},
        {"<Icon><Ratio>1,5</Ratio></Icon>", 0, 1.0f, false},
        {"<Icon><Ratio> 2.25x</Ratio></Icon>", 0, 2.25f, false},
        {"<Icon><Ratio>abc</Ratio></Icon>", 0, 0.0f, false},
        {"<ImageLibrary><OpenCLSupport>2</OpenCLSupport></ImageLibrary>", 0, 1.0f, true},
        {"<ImageLibrary><OpenCLSupport>0</OpenCLSupport></ImageLibrary>", 0, 1.0f, false},
    };
    for (const auto& c : cases)
    {
        CLumivexConfigParam settings;
        ASSERT_TRUE(settings.OpenConfigFile(Write(Wrap(c.body))));
        EXPECT_EQ(settings.GetNumEffect(), c.numEffect) << c.body;
        EXPECT_FLOAT_EQ(settings.GetIconSizeRatio(), c.ratio) << c.body;
        EXPECT_EQ(settings.GetOpenCLSupport(), c.openCL) << c.body;
    }
}

// A value counts only at its exact path: root, then section, then key. An expected language of 1
// or decoder of "none" means that the lookup found nothing and the default stayed.
TEST_F(Config, LookupRules)
{
    struct Case
    {
        const char* body;
        int language;
        wxString decoder;
    };
    // String values keep their spaces, as " cuda " shows, while entities are decoded, so &amp;
    // becomes a plain ampersand.
    const Case cases[] = {
        // The first of two occurrences counts.
        {"<Database><Language>4</Language><Language>5</Language></Database>", 4, "none"},
        {"<Database><Language>4</Language></Database><Database><Language>5</Language></Database>", 4, "none"},
        // Names compare exactly.
        {"<database><Language>4</Language></database>", 1, "none"},
        {"<Database><language>4</language></Database>", 1, "none"},
        // Misplaced sections and keys are not found.
        {"<Window><Database><Language>4</Language></Database></Window>", 1, "none"},
        {"<Language>4</Language>", 1, "none"},
        // Unknown elements are ignored; order does not matter.
        {"<Extra>1</Extra><VideoLibrary><Other/><HardwareDecoder>vaapi</HardwareDecoder></VideoLibrary>"
         "<Database><Language>3</Language></Database>",
         3, "vaapi"},
        // An empty string element gives the empty string, not the default.
        {"<VideoLibrary><HardwareDecoder/></VideoLibrary>", 1, ""},
        {"<VideoLibrary><HardwareDecoder>a&amp;b&lt;c&gt;&quot;&apos;</HardwareDecoder></VideoLibrary>", 1,
         "a&b<c>\"'"},
        {"<VideoLibrary><HardwareDecoder> cuda </HardwareDecoder></VideoLibrary>", 1, " cuda "},
    };
    for (const auto& c : cases)
    {
        CLumivexConfigParam settings;
        ASSERT_TRUE(settings.OpenConfigFile(Write(Wrap(c.body))));
        EXPECT_EQ(settings.GetLanguage(), c.language) << c.body;
        EXPECT_EQ(settings.GetHardwareDecoder(), c.decoder) << c.body;
    }

    // A root with another name is well-formed XML, so the open succeeds, but no key is found under
    // it.
    CLumivexConfigParam noRoot;
    ASSERT_TRUE(noRoot.OpenConfigFile(Write("<Settings><Database><Language>4</Language></Database></Settings>")));
    EXPECT_EQ(noRoot.GetLanguage(), 1);
}

TEST_F(Config, ByteOrderMarkIsSkipped)
{
    CLumivexConfigParam settings;
    // These three bytes are the UTF-8 byte order mark. They come before the XML declaration, where
    // a parser that did not skip them would meet unexpected text.
    ASSERT_TRUE(settings.OpenConfigFile(Write("\xEF\xBB\xBF" + Wrap("<Database><Language>6</Language></Database>"))));
    EXPECT_EQ(settings.GetLanguage(), 6);
}

// The second file has no Language, so the 6 from the first one must survive. Opening does not
// reset the object to its defaults.
TEST_F(Config, ReopeningKeepsWhatTheNewFileLacks)
{
    CLumivexConfigParam settings;
    ASSERT_TRUE(settings.OpenConfigFile(Write(Wrap("<Database><Language>6</Language></Database>"), "a.config")));
    ASSERT_TRUE(settings.OpenConfigFile(Write(Wrap("<Window><Mode>1</Mode></Window>"), "b.config")));
    EXPECT_EQ(settings.GetLanguage(), 6);
    EXPECT_EQ(settings.GetWindowMode(), 1);
}

TEST_F(Config, DefaultsSaveInSectionOrder)
{
    CLumivexConfigParam settings;
    // The file does not exist yet, so this open fails, but it still gives the object the path that
    // the save below uses.
    settings.OpenConfigFile(folder + "/new.config");
    ASSERT_TRUE(settings.SaveConfigFile());
    const std::string text = Read(folder + "/new.config");
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the declaration and the root.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Parameter>\n", 0), 0u) << text;
    // Every section must lie beyond the one before it. Starting at 0 works for the first one too,
    // because the declaration comes before it.
    size_t last = 0;
    for (const char* section : {"<ImageLibrary>", "<VideoLibrary>", "<EffectLibrary>", "<Database>", "<Diaporama>",
                                "<Geolocalisation>", "<Thumbnail>", "<Icon>", "<Window>"})
    {
        const size_t at = text.find(section);
        ASSERT_NE(at, std::string::npos) << section;
        EXPECT_GT(at, last) << section;
        last = at;
    }
    // Fixes the layout as well as the value: one tab for a section, two for a key, and six
    // decimals for a real number. The next line shows that an empty string is saved as a
    // self-closing element, not left out.
    EXPECT_NE(text.find("\t<Icon>\n\t\t<Ratio>1.000000</Ratio>\n\t</Icon>"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t<OpenCLPlatformName/>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t<HardwareDecoder>none</HardwareDecoder>\n"), std::string::npos) << text;

    CLumivexConfigParam reread;
    ASSERT_TRUE(reread.OpenConfigFile(folder + "/new.config"));
    ExpectDefaults(reread);
}

// Each value set here differs from its default, so a key that is lost in saving or loading comes
// back as the default and fails its check.
TEST_F(Config, SaveThenLoadGivesEqualValues)
{
    CLumivexConfigParam s;
    s.SetImageLibrary(5);
    s.SetOpenCLNumIndex(2);
    // Holds an accented letter and the characters that have a meaning in XML, so the name survives
    // only if they are escaped on saving and decoded on loading.
    s.SetOpenCLPlatformName(wxString(L"Portable \u00E9 <CL> & \"x\" 'y'"));
    s.SetLoadFromBinaries(1);
    s.SetNumInterpolation(3);
    s.SetOpenCLSupport(1);
    s.SetOpenCLOpenGLInteropSupport(1);
    s.SetDetectOrientation(4);
    s.SetAutoContrast(1);
    s.SetOpenCLFaceSupport(7);
    s.SetUseSuperResolution(1);
    s.SetNumSuperResolution(2);
    s.SetVideoLibrary(8);
    s.SetHardwareDecoder("vaapi");
    // The euro sign has no code in ISO-8859-1, the encoding named in the declaration, so this
    // checks that text beyond that set survives too.
    s.SetHardwareEncoder(wxString(L"\u20AC-encoder"));
    s.SetSoundVolume(42);
    s.SetEffectLibrary(9);
    // Above 300 on purpose of the getter: a smaller number would read as 0 and could not be
    // compared.
    s.SetNumEffect(350);
    s.SetNbProcessThumbnail(4);
    s.SetNbProcessExif(5);
    s.SetNbProcessFace(6);
    s.SetVideoFaceDetection(1);
    s.SetFaceDetection(1);
    s.SetFastFaceDetection(0);
    s.SetDatabaseInMemory(1);
    s.SetLanguage(3);
    s.SetDiaporamaTime(11);
    s.SetDiaporamaEffect(401);
    s.SetDiaporamaFullscreen(0);
    s.SetMusicDiaporama(wxString(L"/home/u/M\u00FCsik/\u00E9t\u00E9.mp3"));
    s.SetThumbnailQuality(0);
    s.SetIconeCache(0);
    s.SetFacePictureSize(128);
    s.SetBufferCache(0);
    s.SetIconSizeRatio(1.25f);
    s.SetWindowMode(2);
    // Opened after the setters: the file is missing, so their values stay and only the path is
    // taken over. An existing file would replace them.
    s.OpenConfigFile(folder + "/round.config");
    ASSERT_TRUE(s.SaveConfigFile());

    CLumivexConfigParam r;
    ASSERT_TRUE(r.OpenConfigFile(folder + "/round.config"));
    EXPECT_EQ(r.GetOpenCLNumIndex(), 2);
    EXPECT_EQ(r.GetOpenCLPlatformName(), s.GetOpenCLPlatformName());
    EXPECT_EQ(r.GetLoadFromBinaries(), 1);
    EXPECT_EQ(r.GetNumInterpolation(), 3);
    EXPECT_TRUE(r.GetOpenCLSupport());
    EXPECT_TRUE(r.GetOpenCLOpenGLInteropSupport());
    EXPECT_EQ(r.GetDetectOrientation(), 4);
    EXPECT_TRUE(r.GetAutoContrast());
    EXPECT_EQ(r.GetOpenCLFaceSupport(), 7);
    EXPECT_TRUE(r.GetUseSuperResolution());
    EXPECT_EQ(r.GetNumSuperResolution(), 2);
    EXPECT_EQ(r.GetVideoLibrary(), 8);
    EXPECT_EQ(r.GetHardwareDecoder(), "vaapi");
    EXPECT_EQ(r.GetHardwareEncoder(), s.GetHardwareEncoder());
    EXPECT_EQ(r.GetSoundVolume(), 42);
    EXPECT_EQ(r.GetEffectLibrary(), 9);
    EXPECT_EQ(r.GetNumEffect(), 350);
    EXPECT_EQ(r.GetNbProcessThumbnail(), 4);
    EXPECT_EQ(r.GetNbProcessExif(), 5);
    EXPECT_EQ(r.GetNbProcessFace(), 6);
    // The minutes and the address have no setter, so they are saved with their defaults and must
    // come back unchanged.
    EXPECT_EQ(r.GetGpsFileByMinute(), 60);
    EXPECT_EQ(r.GetVideoFaceDetection(), 1);
    EXPECT_EQ(r.GetFaceDetection(), 1);
    EXPECT_FALSE(r.GetFastFaceDetection());
    EXPECT_TRUE(r.GetDatabaseInMemory());
    EXPECT_EQ(r.GetLanguage(), 3);
    EXPECT_EQ(r.GetDiaporamaTime(), 11);
    EXPECT_EQ(r.GetDiaporamaEffect(), 401);
    EXPECT_FALSE(r.GetDiaporamaFullscreen());
    EXPECT_EQ(r.GetMusicDiaporama(), s.GetMusicDiaporama());
    EXPECT_EQ(r.GetGeolocalisationUrl(), s.GetGeolocalisationUrl());
    EXPECT_EQ(r.GetThumbnailQuality(), 0);
    EXPECT_EQ(r.GetIconeCache(), 0);
    EXPECT_EQ(r.GetFacePictureSize(), 128);
    EXPECT_EQ(r.GetBufferCache(), 0);
    EXPECT_FLOAT_EQ(r.GetIconSizeRatio(), 1.25f);
    EXPECT_EQ(r.GetWindowMode(), 2);

    // The image library number has no getter: it must still be in the file.
    EXPECT_NE(Read(folder + "/round.config").find("<NumLibrary>5</NumLibrary>"), std::string::npos);
}

TEST_F(Config, SaveReportsWhetherItWrote)
{
    // No file was ever opened, so there is no path to write to.
    CLumivexConfigParam neverOpened;
    EXPECT_FALSE(neverOpened.SaveConfigFile());

    CLumivexConfigParam badFolder;
    // Saving does not create missing folders; it fails and leaves nothing behind.
    badFolder.OpenConfigFile(folder + "/missing/dir/x.config");
    EXPECT_FALSE(badFolder.SaveConfigFile());
    EXPECT_FALSE(wxFileName::FileExists(folder + "/missing/dir/x.config"));

    CLumivexConfigParam ok;
    // The accented letter checks that a path outside ASCII reaches the file system intact, both
    // for the save and for the test that the file exists.
    ok.OpenConfigFile(folder + wxString(L"/r\u00E9glages.config"));
    EXPECT_TRUE(ok.SaveConfigFile());
    EXPECT_TRUE(wxFileName::FileExists(folder + wxString(L"/r\u00E9glages.config")));
}

TEST_F(Config, LatinOneBytesStillRead)
{
    CLumivexConfigParam settings;
    // The single byte E9 is an accented e in ISO-8859-1. In UTF-8 it would have to start a
    // three-byte sequence, which the dot after it breaks, so the text reads correctly only as
    // ISO-8859-1.
    ASSERT_TRUE(
        settings.OpenConfigFile(Write(Wrap("<Diaporama><MusicDiaporama>caf\xE9.mp3</MusicDiaporama></Diaporama>"))));
    EXPECT_EQ(settings.GetMusicDiaporama(), wxString(L"caf\u00E9.mp3"));
}
}
