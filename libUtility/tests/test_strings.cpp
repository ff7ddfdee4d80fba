/*
 * Covers the small helpers for text, integers, rectangles and matrix turns, mostly through tables
 * of input and expected result. Many of the helpers change their argument in place, so the loops
 * hand them a fresh value for each case. Where two functions do related work, such as ReadInteger
 * and ParseInt or RotateMat and RotateMatCopy, they run on the same table, which shows where they
 * agree and where they differ.
 */
#include <gtest/gtest.h>

#include <climits>

#include <opencv2/core.hpp>

#include "libUtility/utility.h"

namespace
{
struct DurationCase
{
    int seconds;
    const char* text;
};

// Negative input counts as zero. Up to 100 hours the hours appear in full; the longer durations
// here show 99 hours but keep their minutes and seconds, so 400000 s, which is 111 h 6 min 40 s,
// reads 99:06:40.
TEST(FormatDuration, FormatsHoursMinutesSeconds)
{
    const DurationCase cases[] = {
        {0, "00:00:00"},      {-5, "00:00:00"},     {1, "00:00:01"},           {59, "00:00:59"},
        {3661, "01:01:01"},   {86399, "23:59:59"},  {359999, "99:59:59"},      {360000, "100:00:00"},
        {363600, "99:00:00"}, {400000, "99:06:40"}, {3600 * 1000, "99:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDuration(c.seconds), wxString(c.text)) << c.seconds;
}

// There is one piece more than there are separators, so "a;;b" gives three and a lone ";" gives
// two.
TEST(SplitString, KeepsEmptyPiecesAndTheLastOne)
{
    struct Case
    {
        const char* text;
        std::vector<wxString> pieces;
    };
    const Case cases[] = {
        {"a;;b", {"a", "", "b"}}, {"a;", {"a", ""}}, {"", {""}}, {"abc", {"abc"}}, {";", {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitString(c.text, ';'), c.pieces) << c.text;
}

TEST(SplitString, NonAsciiTextSurvives)
{
    const wxString text = wxString::FromUTF8("caf\xC3\xA9;\xE2\x82\xAC");
    const std::vector<wxString> pieces = SplitString(text, ';');
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], wxString::FromUTF8("caf\xC3\xA9"));
    EXPECT_EQ(pieces[1], wxString::FromUTF8("\xE2\x82\xAC"));
}

// Non-ASCII characters take several bytes in the result: U+00E9 becomes two and U+20AC three, so
// its length isn't the number of characters.
TEST(ConvertToStdString, GivesUtf8)
{
    EXPECT_EQ(ConvertToStdString(wxString()), "");
    EXPECT_EQ(ConvertToStdString("plain/path.png"), "plain/path.png");
    EXPECT_EQ(ConvertToStdString(wxString(L"\u00E9")), "\xC3\xA9");
    EXPECT_EQ(ConvertToStdString(wxString(L"\u20AC")), "\xE2\x82\xAC");
    EXPECT_EQ(ConvertToUTF8(wxString(L"/tmp/\u00E9t\u00E9/\u20AC.jpg")), "/tmp/\xC3\xA9t\xC3\xA9/\xE2\x82\xAC.jpg");
    EXPECT_EQ(ConvertToStdWstring(wxString(L"\u00E9\u20AC")), std::wstring(L"\u00E9\u20AC"));
}

TEST(Error, CarriesItsMessageAsUtf8)
{
    try
    {
        throw Error(wxString(L"caf\u00E9"));
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "caf\xC3\xA9");
    }
    const Error original("copied");
    const Error copy(original);
    EXPECT_STREQ(copy.what(), "copied");
}

// The one reader of integers (the command line's and hOCR's), and ParseInt
// and IsIntString over it, on one table.
TEST(ReadInteger, ReadsExactlyOneIntegerWithinTheRangeOfInt)
{
    struct Case
    {
        const char* text;
        bool ok;
        int value;
    };
    // Leading white space and a plus sign are accepted, but anything after the digits is refused,
    // even a blank. Values one step outside the range of int fail instead of wrapping or being
    // clamped.
    const Case cases[] = {
        {"42", true, 42},
        {"-7", true, -7},
        {" 7", true, 7},
        {"\t+8", true, 8},
        {"0", true, 0},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999", false, 0},
        {"42x", false, 0},
        {"0x10", false, 0},
        {"2.9", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"7 ", false, 0},
    };
    for (const Case& c : cases)
    {
        // 77 is the value of no case, so it shows that a failed read leaves the output variable
        // untouched.
        int fromText = 77;
        int fromString = 77;
        EXPECT_EQ(ReadInteger(c.text, fromText), c.ok) << c.text;
        EXPECT_EQ(ReadInteger(wxString(c.text), fromString), c.ok) << c.text;
        EXPECT_EQ(fromText, c.ok ? c.value : 77) << c.text;
        EXPECT_EQ(fromString, fromText) << c.text;
        EXPECT_EQ(IsIntString(c.text), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
            continue;
        }
        // ParseInt has no other way to signal failure than to throw, and its message must contain
        // the offending text.
        try
        {
            ParseInt(c.text);
            ADD_FAILURE() << "no exception for '" << c.text << "'";
        }
        catch (const Error& e)
        {
            EXPECT_EQ(std::string(e.what()), std::string("Cannot interpret string ") + c.text);
        }
    }
    // The cast selects the overload for C strings, where a null pointer counts as a failed read.
    int untouched = 5;
    EXPECT_FALSE(ReadInteger(static_cast<const char*>(nullptr), untouched));
    EXPECT_EQ(untouched, 5);
}

// The width is a minimum: padding goes in on the left, and longer text such as 12345 at width 2
// isn't cut.
TEST(ToFixedWidthString, PadsToTheWidth)
{
    EXPECT_EQ(ToFixedWidthString(5, 3, '0'), "005");
    EXPECT_EQ(ToFixedWidthString(-1001, 0, ' '), "-1001");
    EXPECT_EQ(ToFixedWidthString(12345, 2, ' '), "12345");
    EXPECT_EQ(ToFixedWidthString(wxString("ab"), 4, '*'), "**ab");
}

// The first rectangle receives the result. Right and bottom edges are exclusive, so columns 0 to 9
// and 10 to 14 only touch, and without an overlap the position is reset to zero along with the
// size.
TEST(IntersectRect, OverlapOrNothing)
{
    struct Case
    {
        cv::Rect a, b, expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 0}},  // touching edges
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},   {{5, 5, 10, 10}, {0, 0, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},                                                     // contained
        {{2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}},     {{0, 0, 0, 10}, {0, 0, 10, 10}, {0, 0, 0, 0}},  // empty width
        {{0, 0, 10, 10}, {0, 0, 10, -1}, {0, 0, 0, 0}},   {{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 0, 0}},
        {{-5, -5, 10, 10}, {0, 0, 10, 10}, {0, 0, 5, 5}},
    };
    for (const auto& c : cases)
    {
        // Works on a copy, so the failure message can still show the original rectangle.
        cv::Rect a = c.a;
        IntersectRect(a, c.b);
        EXPECT_EQ(a, c.expected) << c.a << " & " << c.b;
    }
}

TEST(ClampRectToSize, StopsOnePixelShortOfTheEdge)
{
    // The matrix has 100 rows and 40 columns. Right edges are limited to 39 and bottom edges to
    // 99, so the first rectangle gets width 39 - 0 and the last one height 99 - 80 = 19.
    const cv::Mat m(100, 40, CV_8UC1);
    cv::Rect r(-5, 10, 50, 50);
    ClampRectToSize(r, m);
    EXPECT_EQ(r, cv::Rect(0, 10, 39, 50));

    cv::Rect inside(1, 2, 30, 40);
    ClampRectToSize(inside, m);
    EXPECT_EQ(inside, cv::Rect(1, 2, 30, 40));

    cv::Rect low(5, 80, 10, 30);
    ClampRectToSize(low, m);
    EXPECT_EQ(low, cv::Rect(5, 80, 10, 19));
}

TEST(CalculateFitRatio, LargestScaleThatFits)
{
    EXPECT_FLOAT_EQ(CalculateFitRatio(0, 0, 100, 100), 1.0f);
    EXPECT_FLOAT_EQ(CalculateFitRatio(200, 100, 100, 100), 0.5f);
    EXPECT_FLOAT_EQ(CalculateFitRatio(100, 200, 100, 100), 0.5f);
    EXPECT_FLOAT_EQ(CalculateFitRatio(50, 50, 100, 200), 2.0f);
    // The smaller of 100 / 400 = 0.25 and 10 / 100 = 0.1 wins; the larger would overflow the box
    // in height.
    EXPECT_FLOAT_EQ(CalculateFitRatio(400, 100, 100, 10), 0.1f);
}

// A 3 x 2 matrix (3 columns, 2 rows) holding 1..6 row by row.
cv::Mat Numbered()
{
    return (cv::Mat_<uint8_t>(2, 3) << 1, 2, 3, 4, 5, 6);
}

// Size and type come first, since comparing matrices of different shape would throw. One channel
// is assumed, as countNonZero requires.
bool Same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

// The same angle turns the two functions in opposite directions: 90 is counter-clockwise in
// RotateMat and clockwise in RotateMatCopy. Half turns agree, and 45 leaves the matrix as it is.
TEST(RotateMat, TurnsOppositeToRotateMatCopy)
{
    const cv::Mat ccw = (cv::Mat_<uint8_t>(3, 2) << 3, 6, 2, 5, 1, 4);
    const cv::Mat cw = (cv::Mat_<uint8_t>(3, 2) << 4, 1, 5, 2, 6, 3);
    const cv::Mat half = (cv::Mat_<uint8_t>(2, 3) << 6, 5, 4, 3, 2, 1);
    struct Case
    {
        int angle;
        const cv::Mat* inPlace;
        const cv::Mat* copy;
    };
    const cv::Mat source = Numbered();
    const Case cases[] = {
        {90, &ccw, &cw},  {-270, &ccw, &cw}, {180, &half, &half},    {-180, &half, &half},
        {270, &cw, &ccw}, {-90, &cw, &ccw},  {45, &source, &source}, {0, &source, &source},
    };
    for (const auto& c : cases)
    {
        cv::Mat m = Numbered();
        RotateMat(m, c.angle);
        EXPECT_TRUE(Same(m, *c.inPlace)) << c.angle;
        const cv::Mat copy = RotateMatCopy(source, c.angle);
        EXPECT_TRUE(Same(copy, *c.copy)) << c.angle;
        // The copy has its own buffer even when no turn takes place, so changing it can't affect
        // the source.
        EXPECT_NE(copy.data, source.data) << c.angle;
    }
    EXPECT_TRUE(RotateMatCopy(cv::Mat(), 90).empty());

    cv::Mat m = Numbered();
    // The named turns follow the clockwise sense of RotateMatCopy, and return false for an empty
    // matrix.
    EXPECT_TRUE(Rotate90Mat(m));
    EXPECT_TRUE(Same(m, cw));
    m = Numbered();
    EXPECT_TRUE(Rotate270Mat(m));
    EXPECT_TRUE(Same(m, ccw));
    m = Numbered();
    EXPECT_TRUE(Rotate180Mat(m));
    EXPECT_TRUE(Same(m, half));
    cv::Mat empty;
    EXPECT_FALSE(Rotate90Mat(empty));
    EXPECT_FALSE(Rotate180Mat(empty));
    EXPECT_FALSE(Rotate270Mat(empty));
}

// The matrix is replaced by a four-channel one with red first. Missing alpha becomes 255, existing
// alpha is kept, and grey is repeated into all three colours.
TEST(ConvertMatToRgba, ByChannelCount)
{
    cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(1, 2, 3));
    ConvertMatToRgba(bgr);
    EXPECT_EQ(bgr.at<cv::Vec4b>(0, 0), cv::Vec4b(3, 2, 1, 255));
    cv::Mat bgra(1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    ConvertMatToRgba(bgra);
    EXPECT_EQ(bgra.at<cv::Vec4b>(0, 0), cv::Vec4b(3, 2, 1, 4));
    cv::Mat grey(1, 1, CV_8UC1, cv::Scalar(9));
    ConvertMatToRgba(grey);
    EXPECT_EQ(grey.at<cv::Vec4b>(0, 0), cv::Vec4b(9, 9, 9, 255));
}
}
