// Reading Tesseract's hOCR: bounding boxes of title attributes, and the
// lines of small hOCR files (header, caption and floating-text lines,
// empty lines that take no id, entities, UTF-8, malformed XML).
#include "libScanner/OcrWnd.h"
#include "libScanner/tests/OcrTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using Lumivex::Scanner::COcrBox;
using Lumivex::Scanner::COcrLine;
using Lumivex::Scanner::COcrWnd;

namespace
{
// Checks the two readers of COcrWnd: ParseBbox, which turns a title attribute into a box, and
// ReadHocrFile, which turns a file into line records that the caller must delete. Stored files
// under this folder cover ordinary content, while nesting and declarations are tested with text
// generated on the spot. A missing or empty file, or one without a page division, gives no lines;
// malformed markup throws a std::runtime_error instead. The reading tests hold the records in
// Lines, which frees them however the test ends.
const std::string kData = OCR_TEST_DATA;

struct BboxCase
{
    const char* name;
    const char* title;
    // Holds a width and height, whereas the title gives the right and bottom edges.
    COcrBox box;
};

class ParseBbox : public ::testing::TestWithParam<BboxCase>
{
};

struct ExpectedLine
{
    int id;
    wxString text;
    COcrBox box;
};

struct FileCase
{
    const char* name;
    const char* file;
    std::vector<ExpectedLine> lines;
};

// Instantiated below under the prefix Files, so its cases form a different suite from the plain
// tests that are also called ReadHocrFile.
class ReadHocrFile : public ::testing::TestWithParam<FileCase>
{
};

// Takes ownership of the records, so they are freed even when an ASSERT returns early. It must not
// be copied: both copies would delete the same records.
struct Lines
{
    explicit Lines(std::vector<COcrLine*> read) : records(std::move(read)) {}
    ~Lines()
    {
        for (COcrLine* line : records)
            delete line;
    }
    std::vector<COcrLine*> records;
};

// Turns a box into text so that two can be compared with EXPECT_EQ and a failure shows the
// numbers.
std::string Show(const COcrBox& box)
{
    return std::to_string(box.x) + "," + std::to_string(box.y) + "," + std::to_string(box.width) + "," +
           std::to_string(box.height);
}
}

TEST_P(ParseBbox, GivesTheBox)
{
    EXPECT_EQ(Show(COcrWnd::ParseBbox(wxString::FromUTF8(GetParam().title))), Show(GetParam().box));
}

// A title gives left, top, right and bottom, so "36 92 618 116" becomes width 618 - 36 = 582 and
// height 116 - 92 = 24. A side is clamped to the int range: 2147483647 - (-1) is one too many and
// stays 2147483647. A number that itself doesn't fit 32 bits gives the zero box, as do missing or
// non-numeric ones; a fifth number is ignored. The lowest int is written as -2147483647 - 1
// because 2147483648 is no int literal.
INSTANTIATE_TEST_SUITE_P(
    Titles, ParseBbox,
    ::testing::Values(
        BboxCase{"LineWithBaselineAndSize",
                 "bbox 36 92 618 116; baseline 0 -5; x_size 24; x_descenders 5",
                 {36, 92, 582, 24}},
        BboxCase{"PageTitleBoxInSecondPiece", "image \"page.bmp\"; bbox 0 0 1400 600; ppageno 0", {0, 0, 1400, 600}},
        BboxCase{"WordWithConfidence", "bbox 36 92 120 116; x_wconf 91", {36, 92, 84, 24}},
        BboxCase{"NoBbox", "baseline 0 -5; x_size 24", {0, 0, 0, 0}}, BboxCase{"Empty", "", {0, 0, 0, 0}},
        BboxCase{"FewerThanFourNumbers", "bbox 10 20 30", {0, 0, 0, 0}},
        BboxCase{"NotNumbers", "bbox a b c d", {0, 0, 0, 0}},
        BboxCase{"MoreThanFourNumbers", "bbox 5 6 7 8 9", {5, 6, 2, 2}},
        BboxCase{"DoubleSpaces", "bbox  5  6  17  28", {5, 6, 12, 22}},
        BboxCase{"SidesBeyond32BitsAreClamped", "bbox -1 0 2147483647 0", {-1, 0, 2147483647, 0}},
        BboxCase{"NegativeSidesBeyond32BitsAreClamped",
                 "bbox 2147483647 5 -2147483648 -2147483648",
                 {2147483647, 5, -2147483647 - 1, -2147483647 - 1}},
        BboxCase{"NumbersBeyond32BitsGiveNoBox", "bbox 0 0 4294967296 1", {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ReadHocrFile, GivesTheLinesInDocumentOrder)
{
    const Lines read(COcrWnd::ReadHocrFile(wxString::FromUTF8(kData + "/" + GetParam().file)));
    // Has to stop the test on a mismatch, since the loop indexes the expected lines by the
    // position of those read.
    ASSERT_EQ(read.records.size(), GetParam().lines.size());
    for (size_t i = 0; i < read.records.size(); ++i)
    {
        const COcrLine& line = *read.records[i];
        const ExpectedLine& expected = GetParam().lines[i];
        EXPECT_EQ(line.id, expected.id) << i;
        EXPECT_EQ(line.text, expected.text) << i;
        EXPECT_EQ(Show(line.box), Show(expected.box)) << i;
        // Lines come out of the reader already selected.
        EXPECT_TRUE(line.selected) << i;
    }
}

// Ids run from 0 without gaps over the lines returned. A line without a bounding box is still
// returned, with a zero box, so callers can't take a box's size for granted.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadHocrFile,
    ::testing::Values(
        FileCase{"HeaderCaptionTextfloatEntities",
                 "lines.hocr",
                 {{0, "Annual Report", {36, 40, 564, 40}},
                  {1, wxString::FromUTF8("Tom's \"caf\xC3\xA9\" & <bar>"), {36, 92, 582, 24}},
                  {2, "Figure 1", {50, 170, 350, 30}},
                  {3, "Side note", {60, 210, 440, 30}},
                  {4, "No box", {0, 0, 0, 0}}}},
        FileCase{"EmptyLinesTakeNoId",
                 "gaps.hocr",
                 {{0, "first", {10, 10, 290, 30}}, {1, "second", {10, 90, 290, 30}}, {2, "third", {10, 170, 290, 30}}}},
        FileCase{"NoPageDivision", "nopage.hocr", {}}, FileCase{"MissingFile", "absent.hocr", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty file is not well-formed XML, yet it counts as having no lines and does not throw.
TEST(ReadHocrFile, EmptyFileGivesNoLines)
{
    const std::string folder = OcrTest::MakeFolder("emptyhocr");
    PdfTestTools::WriteBytes(folder + "/empty.hocr", "");
    const Lines read(COcrWnd::ReadHocrFile(wxString::FromUTF8(folder + "/empty.hocr")));
    EXPECT_TRUE(read.records.empty());
}

TEST(ReadHocrFile, MalformedXmlThrowsTheReason)
{
    try
    {
        const Lines read(COcrWnd::ReadHocrFile(wxString::FromUTF8(kData + "/malformed.hocr")));
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("malformed hOCR file"), std::string::npos) << e.what();
    }
}

namespace
{
// An hOCR page of one line whose word is wrapped in `wrappers` nested
// <em> elements, inside `outer` nested <div> elements around the page.
std::string NestedPage(int wrappers, int outer)
{
    std::string text = "<html><body><div class='ocr_page'>";
    // The extra divisions open inside the ocr_page element and before the ocr_carea one, so they
    // push the content deeper.
    for (int i = 0; i < outer; ++i)
        text += "<div>";
    text += "<div class='ocr_carea'><p class='ocr_par'><span class='ocr_line' title='bbox 1 2 30 40'>"
            "<span class='ocrx_word'>";
    // The quoted ">" must not be taken for the end of the tag.
    for (int i = 0; i < wrappers; ++i)
        text += "<em title='a > b'>";
    text += "deep";
    for (int i = 0; i < wrappers; ++i)
        text += "</em>";
    text += "</span></span></p></div>";
    for (int i = 0; i < outer; ++i)
        text += "</div>";
    // The comment holds two <div> that are never closed and must not count as open elements; <br/>
    // closes itself and adds no depth.
    return text + "<!-- <div><div> --><br/></div></body></html>";
}

struct NestingCase
{
    const char* name;
    int wrappers;
    int outer;
    // True when the file must be read, false when reading must throw.
    bool read;
};

class NestedHocr : public ::testing::TestWithParam<NestingCase>
{
};
}

// Nesting thousands deep once ran the parser and the word reader out of
// stack; Tesseract's own files are a few levels deep.
TEST_P(NestedHocr, IsReadOrRefusedAsMalformed)
{
    const std::string path = OcrTest::MakeFolder("nestedhocr") + "/nested.hocr";
    PdfTestTools::WriteBytes(path, NestedPage(GetParam().wrappers, GetParam().outer));
    if (GetParam().read)
    {
        // For the cases with extra divisions, getting here without an exception is the whole
        // check.
        const Lines read(COcrWnd::ReadHocrFile(wxString::FromUTF8(path)));
        // The extra <div>s take the page's first content area.
        if (GetParam().outer > 0)
            return;
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(read.records[0]->text, "deep");
        // The title "1 2 30 40" gives width 30 - 1 = 29 and height 40 - 2 = 38.
        EXPECT_EQ(Show(read.records[0]->box), "1,2,29,38");
        return;
    }
    try
    {
        const Lines read(COcrWnd::ReadHocrFile(wxString::FromUTF8(path)));
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("malformed hOCR file"), std::string::npos) << e.what();
    }
}

// Declarations are skipped as the reader reads them: nesting inside one, or
// after one, is read or refused by the same parser that builds the tree (a
// separate count before parsing once took a "<!x [" for a bracketed part
// and let 200,000 levels through).
TEST(ReadHocrFile, NestingAroundDeclarationsIsCountedAsItIsRead)
{
    // 200,000 opening tags that are never closed. Where the reader sees them as elements, it has
    // to report them as malformed and not run out of stack; where they lie inside a declaration,
    // comment or CDATA section, they have to be skipped as plain text.
    const std::string deep = [] {
        std::string text;
        for (int i = 0; i < 200000; ++i)
            text += "<a>";
        return text;
    }();
    // A shallow page whose one line must still be found after the skipped part.
    const std::string page = NestedPage(1, 0);
    struct Case
    {
        const char* name;
        std::string text;
        bool read;
    };
    // Cases marked true keep the whole run inside something skipped and then add the page. In the
    // others it is met as elements or the bracket never closes. In the second case the only ">"
    // that can end the declaration belongs to an <a>, so nearly all of the run lies after it. The
    // doctype holds a quoted "]>" ahead of its real end, and the run behind it must still be
    // refused.
    const Case cases[] = {
        {"InsideABracketedDeclaration", "<!x [ " + deep + " ]>" + page, true},
        {"AfterAnUnbracketedDeclaration", "<!x " + deep, false},
        {"AfterABracketedDeclaration", "<!x [ ]>" + deep, false},
        {"InsideAnUnclosedBracket", "<!x [ " + deep, false},
        {"AfterADoctype", "<!DOCTYPE html [ <!ENTITY e \"]>\"> ]>" + deep, false},
        {"InsideACommentAndCdata", "<!--" + deep + "--><![CDATA[" + deep + "]]>" + page, true},
    };
    const std::string path = OcrTest::MakeFolder("declarationhocr") + "/declared.hocr";
    for (const Case& c : cases)
    {
        // One test runs every case, so the trace is what names the failing one.
        SCOPED_TRACE(c.name);
        PdfTestTools::WriteBytes(path, c.text);
        if (c.read)
        {
            const Lines read(COcrWnd::ReadHocrFile(wxString::FromUTF8(path)));
            ASSERT_EQ(read.records.size(), 1u);
            EXPECT_EQ(read.records[0]->text, "deep");
            continue;
        }
        try
        {
            const Lines read(COcrWnd::ReadHocrFile(wxString::FromUTF8(path)));
            // Records the failure without leaving the test, so the remaining cases still run; FAIL
            // would return here.
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find("malformed hOCR file"), std::string::npos) << e.what();
        }
    }
}

// Depths of 200 must be read and depths of 30,000 refused, for wrappers around the word and
// divisions around the content alike. The exact limit between them is not fixed by these cases.
INSTANTIATE_TEST_SUITE_P(Depths, NestedHocr,
                         ::testing::Values(NestingCase{"WordInTwoHundredWrappers", 200, 0, true},
                                           NestingCase{"PageInTwoHundredDivisions", 0, 200, true},
                                           NestingCase{"WordInThirtyThousandWrappers", 30000, 0, false},
                                           NestingCase{"PageInThirtyThousandDivisions", 0, 30000, false}),
                         [](const auto& info) { return std::string(info.param.name); });
