/*
 * Exercises CPicture and its helper functions on tiny pictures whose pixels can be worked out by
 * hand. The turning tests share one scheme: MarkedPicture supplies two marked corners, an
 * operation moves them, and ExpectMarks compares the result with a row of orientationCases, which
 * the EXIF, raw-code, angle and flip tests all reuse. The conversion tests send pixels to wxImage,
 * CxImage, FreeImage, float and JPEG form and check channel order, row order and alpha. The rest
 * covers files, resizing and pasting, including empty pictures and input that cannot be used.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/filefn.h>

#include "libUtility/Picture.h"
#include "libUtility/utility.h"

// FreeImage defines _WINDOWS_, which wxWidgets takes for a Windows build: it
// comes after the wx headers.
#include <FreeImage.h>

namespace
{
// Matrices hold blue, green, red, alpha in that order. Both marks have three different, non-zero
// colour values, so a channel swap is visible and ExpectMarks can count them.
const cv::Vec4b markA(10, 20, 30, 255);
const cv::Vec4b markB(40, 50, 60, 255);
const cv::Vec4b background(0, 0, 0, 255);

// 4 columns by 2 rows, top-left marked A and top-right marked B.
cv::Mat MarkedPicture()
{
    cv::Mat m(2, 4, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    m.at<cv::Vec4b>(0, 0) = markA;
    m.at<cv::Vec4b>(0, 3) = markB;
    return m;
}

// Size and type are compared first because absdiff throws on matrices that don't match. The
// difference is reshaped to one channel since countNonZero accepts no more than one.
bool Same(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    return cv::countNonZero(diff.reshape(1)) == 0;
}

// A mark's place after each EXIF orientation code, worked out by hand.
struct OrientationCase
{
    // The row for EXIF code n from 1 to 8 is at index n - 1, which later tests rely on when they
    // pick rows by number. Points are x, y in the turned picture, whose width and height are
    // swapped for codes 5 to 8.
    int code;
    int width, height;
    cv::Point a, b;
};
const OrientationCase orientationCases[] = {
    {1, 4, 2, {0, 0}, {3, 0}},  // upright
    {2, 4, 2, {3, 0}, {0, 0}},  // mirror
    {3, 4, 2, {3, 1}, {0, 1}},  // half turn
    {4, 4, 2, {0, 1}, {3, 1}},  // upside down
    {5, 2, 4, {0, 0}, {0, 3}},  // transpose
    {6, 2, 4, {1, 0}, {1, 3}},  // quarter turn clockwise
    {7, 2, 4, {1, 3}, {1, 0}},  // transverse
    {8, 2, 4, {0, 3}, {0, 0}},  // quarter turn counter-clockwise
    {0, 4, 2, {0, 0}, {3, 0}},  // unknown codes do nothing
    {9, 4, 2, {0, 0}, {3, 0}},
};

// The size is asserted before the marks are read, because at() on a picture of the wrong shape
// could reach outside its pixels.
void ExpectMarks(const cv::Mat& m, const OrientationCase& c)
{
    ASSERT_EQ(m.cols, c.width) << "code " << c.code;
    ASSERT_EQ(m.rows, c.height) << "code " << c.code;
    EXPECT_EQ(m.at<cv::Vec4b>(c.a), markA) << "code " << c.code;
    EXPECT_EQ(m.at<cv::Vec4b>(c.b), markB) << "code " << c.code;
    // Counts non-zero bytes, not pixels: each mark gives 3 colour bytes and each pixel one alpha
    // byte, so 2 * 3 + 8 = 14 here. A duplicated mark or a lost alpha value changes the sum.
    EXPECT_EQ(cv::countNonZero(m.reshape(1) != 0), 2 * 3 + m.rows * m.cols) << "code " << c.code;
}

// An empty picture must answer each of these calls with a neutral value (zero, null, false, -1 or
// an empty object) instead of throwing.
TEST(Picture, NewPictureIsEmpty)
{
    CPicture p;
    EXPECT_FALSE(p.IsOk());
    EXPECT_EQ(p.GetWidth(), 0);
    EXPECT_EQ(p.GetHeight(), 0);
    EXPECT_EQ(p.GetOrientation(), 0);
    EXPECT_FALSE(p.GetwxImage().IsOk());
    const CRgbaColor c = p.GetPixelColor(0, 0);
    EXPECT_EQ(c.GetRed() + c.GetGreen() + c.GetBlue() + c.GetAlpha(), 0);
    EXPECT_EQ(p.GetPixelPtr(0, 0), nullptr);
    EXPECT_EQ(p.ResizeToFit(10, 10), -1);
    EXPECT_TRUE(p.GetJpegData().empty());
    EXPECT_TRUE(p.GetFloatMatrix().empty());
    EXPECT_FALSE(p.GetCxImage().IsValid());
    EXPECT_EQ(p.GetFreeImage(), nullptr);
    EXPECT_FALSE(p.Rotate90());
    EXPECT_FALSE(p.Rotate180());
    // These calls return nothing, so the check is that they get through without an exception and
    // leave the picture empty.
    p.FlipVertical();
    p.RotateExif(6);
    p.RotateByAngle(90);
    EXPECT_FALSE(p.IsOk());
}

TEST(Picture, ExifOrientationMovesTheCorners)
{
    for (const auto& c : orientationCases)
    {
        CPicture p;
        p.SetPicture(MarkedPicture());
        p.RotateExif(c.code);
        ExpectMarks(p.GetMatrix(), c);

        // The free function has to agree with the method, so it starts from a fresh picture and
        // meets the same expectation.
        cv::Mat m = MarkedPicture();
        ApplyOrientationToMat(m, c.code);
        ExpectMarks(m, c);

        // Loaders turn the pixels as they store them.
        CPicture loaded;
        loaded.SetPictureAndOrientation(MarkedPicture(), c.code, "x.jpg", false);
        ExpectMarks(loaded.GetMatrix(), c);
        // The orientation reads 0 after loading since the pixels are already upright; keeping the
        // code would invite a second turn.
        EXPECT_EQ(loaded.GetOrientation(), 0);
        EXPECT_EQ(loaded.GetFilename(), "x.jpg");
    }
}

// The point map, the angle and the pixel turn read one table: each corner
// of the upright picture maps to the corner of the stored picture whose
// pixel the turn brought there, and the angle with a left-right mirror
// gives the same pixels as the code.
TEST(Picture, PointsAndAnglesFollowThePixelsOfEachCode)
{
    // Unequal sides reveal a mix-up of width and height, which a square picture would hide.
    const int width = 5, height = 3;
    cv::Mat stored(height, width, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // Corner pixels marked by their corner: blue 1 + right, green 1 + bottom.
    for (const int right : {0, 1})
        for (const int bottom : {0, 1})
            stored.at<cv::Vec4b>(bottom * (height - 1), right * (width - 1)) =
                cv::Vec4b(static_cast<uchar>(1 + right), static_cast<uchar>(1 + bottom), 0, 255);
    for (int code = 0; code <= 9; ++code)
    {
        // Adds the code to the message of each failure inside this loop pass.
        SCOPED_TRACE(code);
        cv::Mat upright = stored.clone();
        ApplyOrientationToMat(upright, code);
        for (const int right : {0, 1})
            for (const int bottom : {0, 1})
            {
                const cv::Vec4b mark = upright.at<cv::Vec4b>(bottom * (upright.rows - 1), right * (upright.cols - 1));
                // Points are corners of the picture's outline, not pixel indices, so they run up
                // to the full width and height. For code 6 the upright picture is 3 by 5; its
                // top-left pixel carries the mark (1, 2) of the stored bottom-left, so (0, 0) must
                // map to (0, 3).
                int x = right * upright.cols;
                int y = bottom * upright.rows;
                // The point is changed in place, and the size passed is that of the stored
                // picture, not of the upright one.
                MapUprightPointToStored(x, y, code, width, height);
                EXPECT_EQ(x, (mark[0] - 1) * width) << "corner " << right << bottom;
                EXPECT_EQ(y, (mark[1] - 1) * height) << "corner " << right << bottom;
            }
        // The same pixels from the turn clockwise and the mirror after it.
        const int angle = GetOrientationAngle(code);
        cv::Mat turned = stored.clone();
        if (angle != 0)
            cv::rotate(turned, turned,
                       angle == 90 ? cv::ROTATE_90_CLOCKWISE
                                   : (angle == 180 ? cv::ROTATE_180 : cv::ROTATE_90_COUNTERCLOCKWISE));
        // These four codes include a mirror. The order matters for the quarter turns: code 5 is a
        // clockwise turn and then a left-right flip, which together make a transpose. For code 4 a
        // half turn and the same flip amount to a top-bottom flip.
        if (code == 2 || code == 4 || code == 5 || code == 7)
            cv::flip(turned, turned, 1);
        EXPECT_TRUE(Same(turned, upright)) << "angle " << angle;
    }
}

// Fixes the direction of code 6 independently of the table: a clockwise turn carries the
// bottom-left pixel to the top-left, and the 4 by 2 picture becomes 2 by 4.
TEST(Picture, Code6TopLeftIsFormerBottomLeft)
{
    cv::Mat m(2, 4, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    m.at<cv::Vec4b>(1, 0) = markA;
    CPicture p;
    p.SetPicture(m);
    p.ApplyOrientation(6);
    EXPECT_EQ(p.GetWidth(), 2);
    EXPECT_EQ(p.GetHeight(), 4);
    EXPECT_EQ(p.GetMatrix().at<cv::Vec4b>(0, 0), markA);
    EXPECT_EQ(p.GetOrientation(), 0);
}

// Raw codes are numbered differently from EXIF codes. Raw code 1, for example, selects index 3,
// the row of EXIF code 4, and raw code 4 selects index 0, which leaves the picture as it is.
TEST(Picture, RawThumbnailOrientation)
{
    // Raw code -> the EXIF code of the same net effect (index in the table).
    const int sameAs[] = {-1, 3, 2, 1, 0, 7, 6, 5, 4};
    // Starts at 1 because slot 0 of the list holds -1, which is no valid row.
    for (int code = 1; code <= 8; ++code)
    {
        CPicture raw;
        raw.SetPicture(MarkedPicture());
        raw.RotateRawExif(code);
        ExpectMarks(raw.GetMatrix(), orientationCases[sameAs[code]]);
    }
    // Codes outside 1 to 8 must leave the pixels alone.
    for (int code : {0, 9, -1})
    {
        CPicture raw;
        raw.SetPicture(MarkedPicture());
        raw.RotateRawExif(code);
        ExpectMarks(raw.GetMatrix(), orientationCases[0]);
    }
}

// A positive angle given to RotateByAngle turns counter-clockwise, whereas Rotate90 turns
// clockwise. Callers can't exchange one for the other without changing the sign.
TEST(Picture, RotateByAngleTurnsOppositeToRotate90)
{
    CPicture byAngle;
    byAngle.SetPicture(MarkedPicture());
    byAngle.RotateByAngle(90);
    ExpectMarks(byAngle.GetMatrix(), orientationCases[7]);  // counter-clockwise

    CPicture turned;
    turned.SetPicture(MarkedPicture());
    EXPECT_TRUE(turned.Rotate90());
    ExpectMarks(turned.GetMatrix(), orientationCases[5]);  // clockwise
    // The turns add up on one object: 90 and 270 cancel out, so the half turn that follows starts
    // from the upright picture.
    EXPECT_TRUE(turned.Rotate270());
    ExpectMarks(turned.GetMatrix(), orientationCases[0]);
    EXPECT_TRUE(turned.Rotate180());
    ExpectMarks(turned.GetMatrix(), orientationCases[2]);

    CPicture odd;
    odd.SetPicture(MarkedPicture());
    // An angle that is no multiple of 90 is ignored, so the next call still starts from the
    // original pixels.
    odd.RotateByAngle(45);
    ExpectMarks(odd.GetMatrix(), orientationCases[0]);
    odd.RotateByAngle(-90);
    ExpectMarks(odd.GetMatrix(), orientationCases[5]);
}

TEST(Picture, FlipsAndChannelSwap)
{
    CPicture p;
    p.SetPicture(MarkedPicture());
    p.FlipHorizontal();
    ExpectMarks(p.GetMatrix(), orientationCases[1]);
    // A second flip undoes the first, so the vertical flip is tested on the original picture.
    p.FlipHorizontal();
    p.FlipVertical();
    ExpectMarks(p.GetMatrix(), orientationCases[3]);

    CPicture c;
    // Four different values show that blue and red change places while green and alpha stay.
    c.SetPicture(cv::Mat(1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4)));
    c.ConvertToRgba();
    EXPECT_EQ(c.GetMatrix().at<cv::Vec4b>(0, 0), cv::Vec4b(3, 2, 1, 4));
}

// Whatever the channel count of the input, the stored matrix has four channels: three-channel
// input gains alpha 255, and grey is also repeated into blue, green and red.
TEST(Picture, SetPictureMakesFourChannels)
{
    CPicture p;
    p.SetPicture(cv::Mat(2, 3, CV_8UC3, cv::Scalar(1, 2, 3)));
    EXPECT_EQ(p.GetMatrix().type(), CV_8UC4);
    EXPECT_EQ(p.GetMatrix().at<cv::Vec4b>(1, 2), cv::Vec4b(1, 2, 3, 255));
    p.SetPicture(cv::Mat(2, 3, CV_8UC1, cv::Scalar(7)));
    EXPECT_EQ(p.GetMatrix().at<cv::Vec4b>(0, 0), cv::Vec4b(7, 7, 7, 255));
    cv::Mat four(2, 3, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    p.SetPicture(four);
    // Four-channel input needs no conversion, yet the picture must still own its pixels, so that
    // the caller can go on changing its matrix.
    EXPECT_NE(p.GetMatrix().data, four.data);
    EXPECT_TRUE(Same(p.GetMatrix(), four));
    const CRgbaColor colour = p.GetPixelColor(2, 1);
    EXPECT_EQ(colour.GetRed(), 3);
    EXPECT_EQ(colour.GetAlpha(), 4);
    // Column 3 is one past the end of a picture 3 wide. Reading a colour there gives alpha 0, and
    // asking for a pointer outside gives null, so callers must test the pointer.
    EXPECT_EQ(p.GetPixelColor(3, 0).GetAlpha(), 0);
    EXPECT_EQ(p.GetPixelPtr(2, 1), p.GetMatrix().data + p.GetPixelOffset(2, 1));
    EXPECT_EQ(p.GetPixelPtr(3, 1), nullptr);
    EXPECT_EQ(p.GetPixelPtr(0, -1), nullptr);
}

// Copying a CPicture shares the pixel buffer, so a change made in place through one copy would
// show in the other. SetMatrix, in contrast, detaches the picture from the caller's matrix.
TEST(Picture, CopiesShareWhileSetMatrixCopies)
{
    CPicture source;
    cv::Mat m = MarkedPicture();
    source.SetMatrix(m);
    EXPECT_NE(source.GetMatrix().data, m.data);
    source.SetFilename("a.png");
    CPicture copy = source;
    EXPECT_EQ(copy.GetMatrix().data, source.GetMatrix().data);
    EXPECT_EQ(copy.GetFilename(), "a.png");
}

TEST(Picture, WxImageWithAndWithoutAlpha)
{
    wxImage image(3, 2);
    // Pixel x = 2, y = 1 gets red 20, green 20 and blue 103, which the matrix must hold in reverse
    // order as 103, 20, 20.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.SetRGB(x, y, 10 * x, 20 * y, 100 + x + y);
    cv::Mat opaque = ConvertWxImageToMat(image);
    ASSERT_EQ(opaque.type(), CV_8UC4);
    EXPECT_EQ(opaque.at<cv::Vec4b>(1, 2), cv::Vec4b(103, 20, 20, 255));

    // SetAlpha needs an alpha channel to write to, so the channel is created first.
    image.InitAlpha();
    image.SetAlpha(2, 1, 77);
    image.SetAlpha(0, 0, 0);
    CPicture p;
    p.SetwxImage(image);
    // The colours are the same as without alpha, even at alpha 0: they are carried over as they
    // are, not multiplied by it.
    EXPECT_EQ(p.GetMatrix().at<cv::Vec4b>(1, 2), cv::Vec4b(103, 20, 20, 77));
    EXPECT_EQ(p.GetMatrix().at<cv::Vec4b>(0, 0), cv::Vec4b(100, 0, 0, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(p.GetMatrix().at<cv::Vec4b>(y, x)[3], image.GetAlpha(x, y));
            EXPECT_EQ(p.GetMatrix().at<cv::Vec4b>(y, x)[0], image.GetBlue(x, y));
        }

    // The way back drops alpha but keeps the colours, including those of the fully transparent
    // pixel.
    const wxImage back = p.GetwxImage();
    ASSERT_TRUE(back.IsOk());
    EXPECT_FALSE(back.HasAlpha());
    EXPECT_EQ(back.GetWidth(), 3);
    EXPECT_EQ(back.GetHeight(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(back.GetRed(x, y), image.GetRed(x, y));
            EXPECT_EQ(back.GetGreen(x, y), image.GetGreen(x, y));
            EXPECT_EQ(back.GetBlue(x, y), image.GetBlue(x, y));
        }
}

TEST(Picture, CxImageRoundTripKeepsRowsAndAlpha)
{
    // Each pixel gets its own value, so swapped rows or columns can't go unnoticed; the largest
    // alpha, 200 + 21 = 221, still fits a byte.
    cv::Mat m(3, 2, CV_8UC4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(x, y, 10 * y + x, 200 + 10 * y + x);
    CPicture p;
    p.SetPicture(m);
    CxImage image = p.GetCxImage();
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 2u);
    EXPECT_EQ(image.GetHeight(), 3u);
    EXPECT_TRUE(image.AlphaIsValid());
    // The kit counts rows from the bottom.
    uint8_t bgra[4];
    // Row 0 of the CxImage is the bottom one, so it has to match matrix row 2.
    ASSERT_TRUE(image.GetPixelBGRA(1, 0, bgra));
    EXPECT_EQ(cv::Vec4b(bgra[0], bgra[1], bgra[2], bgra[3]), m.at<cv::Vec4b>(2, 1));

    CPicture back;
    back.SetCxImage(image);
    EXPECT_TRUE(Same(back.GetMatrix(), m));
}

TEST(Picture, FreeImageBitmapIsTopDownBgra)
{
    cv::Mat m(2, 3, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    m.at<cv::Vec4b>(0, 0) = cv::Vec4b(1, 2, 3, 4);
    m.at<cv::Vec4b>(1, 2) = cv::Vec4b(5, 6, 7, 8);
    CPicture p;
    p.SetPicture(m);
    FIBITMAP* bitmap = p.GetFreeImage();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(bitmap), 3u);
    EXPECT_EQ(FreeImage_GetHeight(bitmap), 2u);
    EXPECT_EQ(FreeImage_GetBPP(bitmap), 32u);
    // FreeImage keeps scan lines bottom-up: our top row is its last line.
    const uint8_t* top = FreeImage_GetScanLine(bitmap, 1);
    const uint8_t* bottom = FreeImage_GetScanLine(bitmap, 0);
    EXPECT_EQ(top[FI_RGBA_BLUE], 1);
    EXPECT_EQ(top[FI_RGBA_RED], 3);
    EXPECT_EQ(top[FI_RGBA_ALPHA], 4);
    // Four bytes per pixel put column 2 at byte 8; the FI_RGBA constants give the place of each
    // channel within the pixel.
    EXPECT_EQ(bottom[4 * 2 + FI_RGBA_GREEN], 6);
    EXPECT_EQ(bottom[4 * 2 + FI_RGBA_ALPHA], 8);
    // The bitmap belongs to the caller, who has to release it with FreeImage's own function.
    FreeImage_Unload(bitmap);
}

TEST(Picture, FloatAndJpeg)
{
    CPicture p;
    // Floats are scaled from 0..255 to 0..1, so 51 becomes 51 / 255 = 0.2.
    p.SetPicture(cv::Mat(8, 16, CV_8UC4, cv::Scalar(255, 51, 0, 255)));
    const cv::Mat f = p.GetFloatMatrix();
    ASSERT_EQ(f.type(), CV_32FC4);
    EXPECT_FLOAT_EQ(f.at<cv::Vec4f>(3, 3)[0], 1.0f);
    EXPECT_NEAR(f.at<cv::Vec4f>(3, 3)[1], 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(f.at<cv::Vec4f>(3, 3)[2], 0.0f);

    const std::vector<uint8_t> jpeg = p.GetJpegData();
    ASSERT_GT(jpeg.size(), 2u);
    // 0xFF 0xD8 is the marker that opens a JPEG stream.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    const cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    EXPECT_EQ(decoded.cols, 16);
    EXPECT_EQ(decoded.rows, 8);
    // JPEG is lossy, so the blue value may differ from 255 by a few steps.
    EXPECT_NEAR(decoded.at<cv::Vec3b>(4, 4)[0], 255, 8);
}

TEST(Picture, SaveAndLoadThroughNonAsciiPath)
{
    // mkdtemp overwrites the six X characters in place, which is why this is a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/lumivex-picture-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const wxString folder = wxString::FromUTF8(pattern);
    const wxString path = folder + wxString(L"/\u00E9t\u00E9 \u20AC.png");

    CPicture p;
    p.SetPicture(MarkedPicture());
    p.SaveFile(path);
    EXPECT_TRUE(wxFileExists(path));

    CPicture loaded;
    loaded.LoadFile(path);
    ASSERT_TRUE(loaded.IsOk());
    // PNG is lossless, so the pixels can be compared exactly.
    EXPECT_TRUE(Same(loaded.GetMatrix(), MarkedPicture()));

    // Starts with a picture in place to show that a failed load empties the object instead of
    // leaving the old pixels.
    CPicture missing;
    missing.SetPicture(MarkedPicture());
    missing.LoadFile(folder + "/none.png");
    EXPECT_FALSE(missing.IsOk());

    // An extension OpenCV cannot write must not end the program.
    testing::internal::CaptureStderr();
    p.SaveFile(folder + "/picture.unknownformat");
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(wxFileExists(folder + "/picture.unknownformat"));
    EXPECT_EQ(told.rfind("exception caught: ", 0), 0u) << told;

    // The file goes first, as only an empty folder can be removed.
    wxRemoveFile(path);
    wxRmdir(folder);
}

TEST(Picture, FitAndResize)
{
    CPicture wide;
    wide.SetPicture(cv::Mat(10, 1000, CV_8UC4, cv::Scalar::all(9)));
    // The tighter side decides: 50 / 1000 = 0.05 for the width against 50 / 10 = 5 for the height.
    EXPECT_FLOAT_EQ(wide.GetFitRatio(50, 50), 0.05f);
    EXPECT_EQ(wide.ResizeToFit(50, 50), 0);
    // At 0.05 the height of 10 would become 0.5 and then 0, so the picture keeps its size,
    // although the call still returns 0.
    EXPECT_EQ(wide.GetWidth(), 1000);  // height would truncate to 0
    EXPECT_EQ(wide.GetHeight(), 10);
    EXPECT_FLOAT_EQ(wide.GetFitRatio(0, 0), 1.0f);

    struct Case
    {
        int columns, rows, boxWidth, boxHeight, width, height;
    };
    // Pictures grow as well as shrink: 100 by 100 in a box of 300 by 200 is scaled by 2. For 300
    // by 100 in 120 by 200 the width limits the ratio to 0.4, giving 120 by 40.
    const Case cases[] = {
        {200, 100, 50, 50, 50, 25},
        {100, 200, 50, 50, 25, 50},
        {100, 100, 300, 200, 200, 200},
        {300, 100, 120, 200, 120, 40},
    };
    for (const auto& c : cases)
    {
        CPicture p;
        p.SetPicture(cv::Mat(c.rows, c.columns, CV_8UC4, cv::Scalar::all(1)));
        EXPECT_EQ(p.ResizeToFit(c.boxWidth, c.boxHeight), 0);
        EXPECT_EQ(p.GetWidth(), c.width) << c.columns << "x" << c.rows;
        EXPECT_EQ(p.GetHeight(), c.height) << c.columns << "x" << c.rows;
    }
}

TEST(Picture, InsertBitmapPastesTheOverlap)
{
    CPicture destination;
    destination.SetPicture(cv::Mat(4, 4, CV_8UC4, cv::Scalar(1, 1, 1, 9)));
    cv::Mat s(4, 4, CV_8UC4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            s.at<cv::Vec4b>(y, x) = cv::Vec4b(x, y, 100, 200);
    CPicture source;
    source.SetPicture(s);

    // The offset is where the source's top-left corner lands in the destination. At -2, -2 the
    // source pixel (2, 2) lands on (0, 0), and just a 2 by 2 overlap is written. Without blending,
    // alpha is copied along with the colours.
    EXPECT_EQ(destination.InsertBitmap(&source, -2, -2, false), 0);
    const cv::Mat d = destination.GetMatrix();
    EXPECT_EQ(d.at<cv::Vec4b>(0, 0), cv::Vec4b(2, 2, 100, 200));
    EXPECT_EQ(d.at<cv::Vec4b>(1, 1), cv::Vec4b(3, 3, 100, 200));
    EXPECT_EQ(d.at<cv::Vec4b>(0, 2), cv::Vec4b(1, 1, 1, 9));
    EXPECT_EQ(d.at<cv::Vec4b>(2, 0), cv::Vec4b(1, 1, 1, 9));
    EXPECT_EQ(d.at<cv::Vec4b>(3, 3), cv::Vec4b(1, 1, 1, 9));

    // A null source or an empty destination is no error: the call returns 0 and changes nothing.
    EXPECT_EQ(destination.InsertBitmap(nullptr, 0, 0, false), 0);
    CPicture empty;
    EXPECT_EQ(empty.InsertBitmap(&source, 0, 0, false), 0);
    EXPECT_FALSE(empty.IsOk());
}

TEST(Picture, InsertBitmapBlendsByAlpha)
{
    struct Case
    {
        uint8_t alpha;
        cv::Vec4b expected;
    };
    // Each colour becomes a * source + (1 - a) * destination with a = alpha / 255. For alpha 51
    // blue is 0.2 * 200 + 0.8 * 100 = 120, green 80 and red 4 + 80 = 84. The destination keeps its
    // own alpha of 50.
    const Case cases[] = {
        {0, cv::Vec4b(100, 100, 100, 50)},  // transparent: unchanged
        {255, cv::Vec4b(200, 0, 20, 50)},   // opaque: colour replaced, alpha kept
        {51, cv::Vec4b(120, 80, 84, 50)},   // a = 0.2
    };
    for (const auto& c : cases)
    {
        CPicture destination;
        destination.SetPicture(cv::Mat(2, 2, CV_8UC4, cv::Scalar(100, 100, 100, 50)));
        CPicture source;
        source.SetPicture(cv::Mat(1, 1, CV_8UC4, cv::Scalar(200, 0, 20, c.alpha)));
        destination.InsertBitmap(&source, 1, 1, true);
        const cv::Vec4b got = destination.GetMatrix().at<cv::Vec4b>(1, 1);
        // One step of tolerance leaves room for rounding in the blend.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1) << "alpha " << int(c.alpha) << " channel " << k;
        EXPECT_EQ(destination.GetMatrix().at<cv::Vec4b>(0, 0), cv::Vec4b(100, 100, 100, 50));
    }
}
}
