// The Tesseract front end: argument errors come back as result 1 with a
// message (the process lives on), listing the languages, variables that
// belong to one call only, and recognitions that match the tesseract
// command on the same picture and configuration.
#include "libScanner/TesseractFrontEnd.h"
#include "libScanner/tests/OcrTestSupport.h"
#include "tests/guiharness/TestEnvironment.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <wx/init.h>

using Lumivex::Scanner::RunTesseractCommandLine;
using namespace OcrTest;

namespace
{
// wxWidgets' base, for the paths beside the program.
LUMIVEX_TEST_WX(None, Toolkit);

// Runs the Tesseract front end inside the test process and checks its three outcomes: the returned
// code, the message left in the wxString, and what was printed or written. Rows of this type feed
// the argument tests, which need no picture. The recognition tests render a page of known lines,
// save it as page.png in a folder from MakeFolder, run the front end on it and then look at the
// printed text, the output file or the folder's listing. One group also runs the tesseract command
// on the same picture and compares the files byte for byte.
struct ArgumentError
{
    // Becomes the suffix of the generated test's name, so it has to be unique and made of letters,
    // digits or underscores, as gtest requires.
    const char* name;
    // The program name comes first, as in argv.
    std::vector<std::string> arguments;
    // A part of the expected message; text around it is not compared.
    const char* message;
};

class ArgumentErrors : public ::testing::TestWithParam<ArgumentError>
{
};

// Returns what one run prints on standard output and hands back the code and message through the
// references. Gtest allows one capture of standard output at a time, so calls must not be nested;
// the capture ends before the return, so they can follow one another.
std::string Captured(const std::vector<std::string>& arguments, int& result, wxString& error)
{
    ::testing::internal::CaptureStdout();
    result = RunTesseractCommandLine(arguments, error);
    // Output still in the C buffer has to reach the redirected stream before the capture is read.
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}
}

// No page.png is made for these cases, so the expected message has to come from checking the
// arguments, not from reading a picture.
TEST_P(ArgumentErrors, ReturnOneWithTheMessage)
{
    wxString error;
    EXPECT_EQ(RunTesseractCommandLine(GetParam().arguments, error), 1);
    EXPECT_NE(error.Find(GetParam().message), wxNOT_FOUND) << error;
}

// 14 and 4 are the first values above the allowed ranges 0-13 and 0-3. A word instead of a number
// has to give the same message as a number out of range.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentErrors,
    ::testing::Values(ArgumentError{"ProgramNameAlone", {"tesseract"}, "no input picture and no output base"},
                      ArgumentError{"InputWithoutOutputBase", {"tesseract", "page.png"}, "no output base"},
                      ArgumentError{"PsmAboveRange",
                                    {"tesseract", "page.png", "out", "--psm", "14"},
                                    "Invalid PSM value, please enter a number between 0-13"},
                      ArgumentError{"PsmNotANumber",
                                    {"tesseract", "page.png", "out", "--psm", "six"},
                                    "Invalid PSM value, please enter a number between 0-13"},
                      ArgumentError{"OemAboveRange",
                                    {"tesseract", "page.png", "out", "--oem", "4"},
                                    "Invalid OEM value, please enter a number between 0-3"},
                      ArgumentError{"UnknownArgument",
                                    {"tesseract", "page.png", "out", "--bogus"},
                                    "Error, unknown command line argument '--bogus'"}),
    [](const auto& info) { return std::string(info.param.name); });

// A request for information succeeds without a picture or output base, while the bare program name
// in the table above returns 1.
TEST(TesseractFrontEnd, NothingToDoIsNoError)
{
    wxString error;
    EXPECT_EQ(RunTesseractCommandLine({"tesseract", "--version"}, error), 0);
    EXPECT_TRUE(error.empty()) << error;
}

TEST(TesseractFrontEnd, ListsTheLanguagesOfTheFolder)
{
    int result = -1;
    wxString error;
    const std::string out = Captured({"tesseract", "--list-langs", "--tessdata-dir", TessdataFolder()}, result, error);
    EXPECT_EQ(result, 0) << error;
    // The match stops at the parenthesis, so it doesn't depend on what is listed inside it.
    EXPECT_NE(out.find("List of available languages ("), std::string::npos) << out;
    // The line breaks on both sides make this a whole line; a longer name that merely contains
    // "eng" would not pass.
    EXPECT_NE(out.find("\neng\n"), std::string::npos) << out;
}

// Both calls run in one process, so a variable set by the first could survive into the second.
// Printing the parameters makes the value of user_words_file visible in each.
TEST(TesseractFrontEnd, UserWordsBelongToOneCall)
{
    const std::string folder = MakeFolder("userwords");
    const std::string words = folder + "/lumivex-words.txt";
    PdfTestTools::WriteBytes(words, "Lumivex\n");
    const std::vector<std::string> common = {"--print-parameters", "-l", "eng", "--tessdata-dir", TessdataFolder()};

    std::vector<std::string> first = {"tesseract", "--user-words", words};
    first.insert(first.end(), common.begin(), common.end());
    int result = -1;
    wxString error;
    std::string out = Captured(first, result, error);
    EXPECT_EQ(result, 0) << error;
    // A parameter is printed as its name, a tab and its value, so this shows that the option
    // reached the variable.
    EXPECT_NE(out.find("user_words_file\t" + words), std::string::npos);

    std::vector<std::string> second = {"tesseract"};
    second.insert(second.end(), common.begin(), common.end());
    out = Captured(second, result, error);
    EXPECT_EQ(result, 0) << error;
    // These two checks prove that the second call did print its parameters; without them, the
    // missing path below could just mean empty output.
    EXPECT_NE(out.find("Tesseract parameters:"), std::string::npos);
    EXPECT_NE(out.find("user_words_file\t"), std::string::npos);
    EXPECT_EQ(out.find(words), std::string::npos) << "the first call's words file is still set";
}

TEST(TesseractFrontEnd, UnknownLanguageFailsToInitialise)
{
    const std::string folder = MakeFolder("unknownlanguage");
    const TextPage page = RenderTextPage(KnownLines(), false);
    ASSERT_TRUE(cv::imwrite(folder + "/page.png", page.bgra));
    wxString error;
    EXPECT_EQ(RunTesseractCommandLine({"tesseract", folder + "/page.png", folder + "/out", "-l", "xyz",
                                       "--tessdata-dir", TessdataFolder(), "txt"},
                                      error),
              1);
    EXPECT_NE(error.Find("not initialize tesseract"), wxNOT_FOUND) << error;
    // The failed start must not leave an output file beside the picture.
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"page.png"});
}

// Each kind of the OCR tab against the tesseract command on the same page.
class SameAsTesseractCommand : public ::testing::TestWithParam<std::pair<std::string, std::string>>
{
};

// The first of the pair is the config name given to both programs, the second the extension of the
// file it produces; they differ for makebox, which writes a .box file. Both runs read the same
// picture path, which matters for hOCR because that format records the picture's name. Separate
// output bases, ours and theirs, keep the results apart in one folder.
TEST_P(SameAsTesseractCommand, WritesTheSameFile)
{
    const std::string config = GetParam().first;
    const std::string extension = GetParam().second;
    const std::string folder = MakeFolder("same-" + config);
    const TextPage page = RenderTextPage(KnownLines(), false);
    ASSERT_TRUE(cv::imwrite(folder + "/page.png", page.bgra));

    wxString error;
    ASSERT_EQ(RunTesseractCommandLine({"tesseract", folder + "/page.png", folder + "/ours", "-l", "eng",
                                       "--tessdata-dir", TessdataFolder(), config},
                                      error),
              0)
        << error;
    const std::string reference = config;
    std::string log;
    // Needs a tesseract command on the machine. It uses the system's language data while the run
    // above uses TessdataFolder, so equal files also depend on the two folders holding equivalent
    // English data.
    ASSERT_EQ(PdfTestTools::Run({"tesseract", folder + "/page.png", folder + "/theirs", "-l", "eng", "--tessdata-dir",
                                 SystemTessdataFolder(), reference},
                                &log),
              0)
        << log;
    const std::string ours = PdfTestTools::ReadBytes(folder + "/ours." + extension);
    // Two empty results would compare equal, so ours has to hold something first.
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours, PdfTestTools::ReadBytes(folder + "/theirs." + extension));
    // Only plain text can be compared with the rendered lines directly; the other kinds add
    // coordinates or markup. This also ties the result to the page itself, not just to the other
    // program.
    if (config == "txt")
    {
        EXPECT_EQ(TextLines(ours), KnownLines());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SameAsTesseractCommand,
                         ::testing::Values(std::make_pair(std::string("txt"), std::string("txt")),
                                           std::make_pair(std::string("makebox"), std::string("box")),
                                           std::make_pair(std::string("hocr"), std::string("hocr"))),
                         [](const auto& info) { return info.param.first; });

// The folder "missing" is never made, so the output file can't be opened. The code is still 0
// here, so a caller learns of the failure from the message, not from the result.
TEST(TesseractFrontEnd, OutputThatCannotBeMadeIsToldAndNothingRuns)
{
    const std::string folder = MakeFolder("norenderer");
    const TextPage page = RenderTextPage(KnownLines(), false);
    ASSERT_TRUE(cv::imwrite(folder + "/page.png", page.bgra));
    int result = -1;
    wxString error;
    ::testing::internal::CaptureStderr();
    const std::string out = Captured({"tesseract", folder + "/page.png", folder + "/missing/out", "-l", "eng",
                                      "--tessdata-dir", TessdataFolder(), "txt"},
                                     result, error);
    // Standard error is captured separately around the call, because Captured takes only standard
    // output. It is read back before the checks so that their own output isn't caught.
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_NE(error.Find("Error, could not create TXT output file: No such file or directory"), wxNOT_FOUND) << error;
    // An error on standard error; standard output is for the results asked for.
    EXPECT_NE(told.find("Error, could not create TXT output file"), std::string::npos) << told;
    EXPECT_EQ(out.find("Error, could not create TXT output file"), std::string::npos) << out;
    // Neither the missing folder nor a stray output file may appear.
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"page.png"});
}

// With --psm 2 the answer goes to standard output, and the output base, though given, produces no
// file.
TEST(TesseractFrontEnd, LayoutAnalysisOnlyPrintsTheOrientation)
{
    const std::string folder = MakeFolder("layout");
    ASSERT_TRUE(cv::imwrite(folder + "/page.png", RenderTextPage(KnownLines(), false).bgra));
    int result = -1;
    wxString error;
    const std::string out = Captured({"tesseract", folder + "/page.png", folder + "/out", "--psm", "2", "-l", "eng",
                                      "--tessdata-dir", TessdataFolder()},
                                     result, error);
    EXPECT_EQ(result, 0) << error;
    // The match ends before the angle, so its value is left open.
    EXPECT_NE(out.find("Orientation: 0\nWritingDirection: 0\nTextlineOrder: 2\nDeskew angle: "), std::string::npos)
        << out;
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"page.png"});

    // An unreadable picture in that mode.
    EXPECT_EQ(RunTesseractCommandLine({"tesseract", folder + "/absent.png", folder + "/out", "--psm", "2",
                                       "--tessdata-dir", TessdataFolder()},
                                      error),
              1);
    EXPECT_NE(error.Find("Leptonica can't process input file."), wxNOT_FOUND) << error;
}

// No language or config is named: mode 0 alone leads to a file with the extension osd at the
// output base.
TEST(TesseractFrontEnd, OrientationOnlyWritesTheOsdFile)
{
    const std::string folder = MakeFolder("osd");
    ASSERT_TRUE(cv::imwrite(folder + "/page.png", RenderTextPage(KnownLines(), false).bgra));
    wxString error;
    ASSERT_EQ(RunTesseractCommandLine({"tesseract", folder + "/page.png", folder + "/out", "--psm", "0",
                                       "--tessdata-dir", TessdataFolder()},
                                      error),
              0)
        << error;
    EXPECT_NE(PdfTestTools::ReadBytes(folder + "/out.osd").find("Orientation in degrees: 0"), std::string::npos);
}
