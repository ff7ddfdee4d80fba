// Geometry of the face detectors and operations, without any model.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "libFiltre/FaceDetector.h"
#include "libFiltre/FaceDetectorDnn.h"
#include "libFiltre/FacePcn.h"

namespace
{
// Builds a square window, w serving as both width and height. The aggregate takes angle, scale and
// score in that order, the reverse of the parameters here, and a mix-up would still compile.
PcnWindow Window(int x, int y, int w, float score, float scale = 1.0f, float angle = 0.0f)
{
    return PcnWindow{x, y, w, w, angle, scale, score};
}
}

TEST(FacePcnSuppression, KeepsTheBestOfOverlapsByDecreasingScore)
{
    // (0,0,10) and (5,0,10) overlap 50 of 150: ratio 1/3.
    const std::vector<PcnWindow> windows = {Window(5, 0, 10, 0.6f), Window(0, 0, 10, 0.9f), Window(40, 40, 10, 0.7f)};
    // At 0.3 the ratio of 1/3 is over the threshold, so the 0.6 window falls to the 0.9 one. The
    // far window at (40, 40) overlaps neither and stays.
    const std::vector<PcnWindow> strict = CFacePcn::NonMaximumSuppression(windows, false, 0.3f);
    ASSERT_EQ(strict.size(), 2u);
    EXPECT_FLOAT_EQ(strict[0].score, 0.9f);
    EXPECT_FLOAT_EQ(strict[1].score, 0.7f);

    // At 0.8 the same overlap is tolerated. The input order is 0.6, 0.9, 0.7, so the result also
    // shows that survivors come back sorted by score.
    const std::vector<PcnWindow> loose = CFacePcn::NonMaximumSuppression(windows, false, 0.8f);
    ASSERT_EQ(loose.size(), 3u);
    EXPECT_FLOAT_EQ(loose[0].score, 0.9f);
    EXPECT_FLOAT_EQ(loose[1].score, 0.7f);
    EXPECT_FLOAT_EQ(loose[2].score, 0.6f);
}

TEST(FacePcnSuppression, DifferentScalesSurviveSameScaleRuns)
{
    // Nearly the same square found at two pyramid scales.
    const std::vector<PcnWindow> windows = {Window(0, 0, 20, 0.8f, 2.0f), Window(1, 1, 20, 0.9f, 2.8f)};
    // The squares share 19 x 19 = 361 of 439 pixels, a ratio of about 0.82. That is over 0.8, so
    // only the flag, which limits suppression to windows of equal scale, keeps both.
    EXPECT_EQ(CFacePcn::NonMaximumSuppression(windows, true, 0.8f).size(), 2u);
    // Without the flag the scale no longer matters, and the better score wins although it comes
    // second in the list.
    const std::vector<PcnWindow> last = CFacePcn::NonMaximumSuppression(windows, false, 0.3f);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_FLOAT_EQ(last[0].score, 0.9f);
    // Same scale, same overlap: suppressed even when the flag is set.
    const std::vector<PcnWindow> sameScale = {Window(0, 0, 20, 0.8f, 2.0f), Window(1, 1, 20, 0.9f, 2.0f)};
    EXPECT_EQ(CFacePcn::NonMaximumSuppression(sameScale, true, 0.8f).size(), 1u);
}

TEST(FacePcnSuppression, EmptyAndDisjoint)
{
    EXPECT_TRUE(CFacePcn::NonMaximumSuppression({}, true, 0.8f).empty());
    // The squares touch at x = 10 but share no pixel. A ratio of 0 against a threshold of 0 must
    // not suppress, so the comparison has to be strict; equal scores do not merge them either.
    EXPECT_EQ(CFacePcn::NonMaximumSuppression({Window(0, 0, 10, 0.5f), Window(10, 0, 10, 0.5f)}, false, 0.0f).size(),
              2u);
}

TEST(FacePcnAngle, WindowAngleToFaceAngle)
{
    // The sign is reversed and the result wrapped into 0..359, with the fraction cut off: 30.5
    // gives 329.5 and then 329. Zero must stay 0 and not become 360.
    const std::pair<float, int> cases[] = {{-90.0f, 90},  {90.0f, 270}, {0.0f, 0},
                                           {180.0f, 180}, {30.5f, 329}, {-30.0f, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(CFacePcn::FaceAngle(c.first), c.second) << c.first;
}

TEST(FacePcnPyramid, ShortSideUnder56GivesNoLevel)
{
    // The limit applies to the shorter side whichever way the picture lies, hence the same size
    // both ways round.
    EXPECT_TRUE(CFacePcn::PyramidLevels(cv::Size(400, 55)).empty());
    EXPECT_TRUE(CFacePcn::PyramidLevels(cv::Size(55, 400)).empty());
    // A side of 58 shrinks to 24; the next level would be about 17, below the smallest side
    // allowed, so the list ends after one.
    const std::vector<cv::Size> one = CFacePcn::PyramidLevels(cv::Size(58, 58));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], cv::Size(24, 24));
    // Each level is 0.7072136 of the one before, down to a side of 24.
    const std::vector<cv::Size> levels = CFacePcn::PyramidLevels(cv::Size(700, 350));
    // Sides are cut to whole pixels at each level before the next is computed: the heights run
    // 149, 105, 74, 52, 36, 25. Scaling 149 in one go would give 26 at the end instead of 25. The
    // next height, 17, is too small.
    ASSERT_EQ(levels.size(), 6u);
    EXPECT_EQ(levels[0], cv::Size(299, 149));
    EXPECT_EQ(levels[1], cv::Size(211, 105));
    EXPECT_EQ(levels.back(), cv::Size(52, 25));
}

TEST(FacePcnPadding, FifthOfEachSideUpTo100)
{
    int rowPad = 0;
    int colPad = 0;
    // cv::Size takes the width first while the outputs are rows first. A fifth of the height 1000
    // is 200, capped to 100; a fifth of the width 300 is 60.
    CFacePcn::Padding(cv::Size(300, 1000), rowPad, colPad);
    EXPECT_EQ(rowPad, 100);
    EXPECT_EQ(colPad, 60);
}

TEST(FacePcnResults, WindowsBecomeFacesOfThePicture)
{
    cv::Mat img(100, 200, CV_8UC3);
    // Noise makes a crop taken even one pixel off differ from the expected region.
    cv::randu(img, 0, 256);
    const int rowPad = 20;
    const int colPad = 40;
    std::vector<DetectedFace> faces;
    std::vector<cv::Rect> rects;
    // Windows are in coordinates of the padded picture, so colPad comes off x and rowPad off y:
    // (60, 30) becomes (20, 10).
    const std::vector<PcnWindow> windows = {
        PcnWindow{60, 30, 21, 21, -90.0f, 1.0f, 0.99f},  // inside
        PcnWindow{230, 90, 30, 30, 0.0f, 1.0f, 0.98f},   // past the right and bottom edges
        PcnWindow{30, 10, 30, 30, 180.0f, 1.0f, 0.97f},  // past the left and top edges
        PcnWindow{0, 0, 30, 30, 0.0f, 1.0f, 0.96f},      // wholly in the padding
        PcnWindow{60, 30, 0, 0, 0.0f, 1.0f, 0.95f}};     // empty
    CFacePcn::CollectFaces(img, windows, rowPad, colPad, faces, rects);
    // The window in the padding and the empty one are dropped; the others keep their order, which
    // the indices below rely on.
    ASSERT_EQ(faces.size(), 3u);
    ASSERT_EQ(rects.size(), 3u);

    // Spanned from (20, 10) to (40, 30).
    EXPECT_EQ(faces[0].rect, cv::Rect(20, 10, 20, 20));
    // The window's -90 is reported as a face angle of 90, with the sign reversed as in FaceAngle.
    EXPECT_EQ(faces[0].angle, 90);
    EXPECT_FLOAT_EQ(faces[0].score, 0.99f);
    // The crop is cut straight from the picture; the angle is only reported, not applied to the
    // pixels.
    EXPECT_EQ(cv::norm(faces[0].crop, img(cv::Rect(20, 10, 20, 20)), cv::NORM_INF), 0.0);

    // (190, 70) to (219, 99): clamped one short of the edges.
    EXPECT_EQ(faces[1].rect, cv::Rect(190, 70, 9, 29));
    EXPECT_EQ(faces[1].crop.size(), cv::Size(9, 29));

    // (-10, -10) to (19, 19): starts at the corner.
    EXPECT_EQ(faces[2].rect, cv::Rect(0, 0, 19, 19));
    EXPECT_EQ(faces[2].angle, 180);
    for (size_t i = 0; i < faces.size(); ++i)
        EXPECT_EQ(rects[i], faces[i].rect);
}

TEST(FaceOrientation, AngleToExifCode)
{
    // Each quarter turn owns a range of 90 degrees that includes its lower bound: 44 is still
    // upright, 45 is not. From 315 on the angle wraps back to upright, whose code here is 0.
    const std::pair<int, int> cases[] = {{0, 0},   {44, 0},  {45, 8},  {134, 8}, {135, 3},
                                         {224, 3}, {225, 6}, {314, 6}, {315, 0}, {359, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CFaceRotation::OrientationOfAngle(c.first), c.second) << c.first;
}

TEST(FaceSearchSize, FitsWithin600AndScalesBack)
{
    struct Case
    {
        cv::Size picture, search;
        double back;
    };
    // The longer side is brought down to 600, and smaller pictures are not enlarged. The last case
    // cuts 10 * 600 / 601 = 9.98 to 9, yet the factor back still comes from the longer side, 601 /
    // 600, not from 10 / 9.
    const Case cases[] = {{{1200, 800}, {600, 400}, 2.0},
                          {{800, 1200}, {400, 600}, 2.0},
                          {{600, 600}, {600, 600}, 1.0},
                          {{320, 240}, {320, 240}, 1.0},
                          {{1000, 300}, {600, 180}, 1000.0 / 600.0},
                          {{601, 10}, {600, 9}, 601.0 / 600.0}};
    for (const Case& c : cases)
    {
        cv::Size search;
        EXPECT_DOUBLE_EQ(CFaceDetector::FitSearchSize(c.picture, search), c.back) << c.picture;
        EXPECT_EQ(search, c.search) << c.picture;
    }
}

TEST(FaceUpright, QuarterAndHalfTurnsMoveAMarker)
{
    cv::Mat picture(200, 200, CV_8UC3, cv::Scalar(50, 50, 50));
    const cv::Rect rect(60, 60, 80, 80);
    // A white marker in the face's top-left corner.
    picture(cv::Rect(65, 65, 16, 16)).setTo(cv::Scalar(255, 255, 255));

    // Without a turn the cut must equal the picture exactly, with no blur from interpolation.
    const cv::Mat same = CFaceDetector::CutUprightFace(0.0, rect, picture);
    EXPECT_EQ(cv::norm(same, picture(rect), cv::NORM_INF), 0.0);

    struct Case
    {
        double angle;
        cv::Point2d marker;  // expected centre of the marker in the cut
    };
    // Positive angles turn counter-clockwise on screen.
    const Case cases[] = {{180.0, {67.5, 67.5}}, {90.0, {12.5, 67.5}}, {270.0, {67.5, 12.5}}};
    for (const Case& c : cases)
    {
        const cv::Mat cut = CFaceDetector::CutUprightFace(c.angle, rect, picture);
        ASSERT_EQ(cut.size(), rect.size()) << c.angle;
        cv::Mat grey;
        cv::cvtColor(cut, grey, cv::COLOR_BGR2GRAY);
        // With the binary flag each mask pixel weighs 1, so m00 is the marker's area, 256 when
        // nothing is lost, and m10 / m00 and m01 / m00 are its centre.
        const cv::Moments m = cv::moments(grey > 200, true);
        ASSERT_GT(m.m00, 200.0) << c.angle;
        EXPECT_NEAR(m.m10 / m.m00, c.marker.x, 1.5) << c.angle;
        EXPECT_NEAR(m.m01 / m.m00, c.marker.y, 1.5) << c.angle;
    }
}

TEST(FaceUpright, BoxPastThePictureIsClamped)
{
    cv::Mat picture(100, 100, CV_8UC3, cv::Scalar(10, 200, 30));
    // Half of the face lies past the right edge; turned by 30 degrees its
    // box reaches further still.
    const cv::Rect rect(70, 20, 60, 60);
    const cv::Mat straight = CFaceDetector::CutUprightFace(0.0, rect, picture);
    ASSERT_EQ(straight.size(), cv::Size(60, 60));
    EXPECT_EQ(cv::norm(straight(cv::Rect(0, 0, 30, 60)), picture(cv::Rect(70, 20, 30, 60)), cv::NORM_INF), 0.0);
    // Columns from 30 on lie past the edge and are black; column 30 itself is not checked.
    // countNonZero accepts one channel only, so reshape(1) views the three channels as extra
    // columns.
    EXPECT_EQ(cv::countNonZero(straight(cv::Rect(31, 0, 29, 60)).reshape(1)), 0);

    const cv::Mat turned = CFaceDetector::CutUprightFace(30.0, rect, picture);
    ASSERT_EQ(turned.size(), cv::Size(60, 60));
    // Row 30, column 10 is 20 pixels left of the face's centre (100, 50). Turned by 30 degrees
    // either way it lands near x = 83, inside the picture, so it keeps the colour.
    EXPECT_EQ(turned.at<cv::Vec3b>(30, 10), cv::Vec3b(10, 200, 30));

    // Wholly outside: a black face of the asked size.
    const cv::Mat outside = CFaceDetector::CutUprightFace(45.0, cv::Rect(300, 300, 40, 40), picture);
    ASSERT_EQ(outside.size(), cv::Size(40, 40));
    EXPECT_EQ(cv::countNonZero(outside.reshape(1)), 0);
}

TEST(FaceJpeg, EncodesAtQuality80)
{
    cv::Mat picture(150, 150, CV_8UC3);
    // Noise compresses badly, so the quality setting shows clearly in the size.
    cv::randu(picture, 0, 256);
    std::vector<uchar> jpeg;
    CFaceDetector::EncodeJpeg(picture, jpeg);
    ASSERT_GT(jpeg.size(), 2u);
    // A JPEG stream starts with the marker bytes FF D8.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    std::vector<uchar> best;
    cv::imencode(".jpg", picture, best, {cv::IMWRITE_JPEG_QUALITY, 100});
    EXPECT_LT(jpeg.size(), best.size());
}

TEST(FaceRedEyeCorrection, GreysOnlyBrightPixelsOfThePupil)
{
    // Eye patch: pure red (grey about 76) around a band of red-orange
    // (grey above 100) with a black point marking the pupil's middle.
    const cv::Vec3b red(0, 0, 255);
    // Colours are in BGR order. This one has a grey of about 0.587 * 128 + 0.299 * 255 = 151.
    const cv::Vec3b redOrange(0, 128, 255);
    cv::Mat face(60, 80, CV_8UC3, cv::Scalar(200, 200, 200));
    const cv::Rect eye(10, 10, 60, 40);
    face(eye).setTo(cv::Scalar(red[0], red[1], red[2]));
    face(cv::Rect(20, 20, 40, 20)).setTo(cv::Scalar(redOrange[0], redOrange[1], redOrange[2]));
    face(cv::Rect(39, 29, 3, 3)).setTo(cv::Scalar(0, 0, 0));
    // CorrectEye writes into the face itself, so the comparison needs a deep copy.
    const cv::Mat before = face.clone();

    CFaceDetector::CorrectEye(face, eye, cv::Rect(0, 0, 20, 10));

    // The pupil rectangle is 20 x 10 around the darkest point (face (40, 30)),
    // i.e. face (30..49, 25..34).
    const cv::Rect pupil(30, 25, 20, 10);
    for (int y = 0; y < face.rows; ++y)
    {
        for (int x = 0; x < face.cols; ++x)
        {
            const cv::Vec3b was = before.at<cv::Vec3b>(y, x);
            const cv::Vec3b now = face.at<cv::Vec3b>(y, x);
            // The pupil lies wholly within the red-orange band: of its 200 pixels the 9 black ones
            // stay and 191 turn grey. Everything outside it must be untouched.
            if (!pupil.contains(cv::Point(x, y)) || was == red || was == cv::Vec3b(0, 0, 0))
            {
                EXPECT_EQ(now, was) << x << "," << y;
                continue;
            }
            // Red-orange turns to its grey.
            EXPECT_EQ(now[0], now[1]) << x << "," << y;
            EXPECT_EQ(now[1], now[2]) << x << "," << y;
            EXPECT_GT(now[0], 100) << x << "," << y;
        }
    }
}

TEST(FaceRedEyeCorrection, PupilLargerThanTheEyeStopsAtItsEdges)
{
    cv::Mat face(30, 30, CV_8UC3, cv::Scalar(0, 128, 255));
    face.at<cv::Vec3b>(2, 2) = cv::Vec3b(0, 0, 0);
    // This strip has the same colour as the eye, so it would turn grey if the pupil were clipped
    // to the face instead of the eye.
    const cv::Mat outside = face(cv::Rect(20, 0, 10, 30)).clone();
    CFaceDetector::CorrectEye(face, cv::Rect(0, 0, 20, 20), cv::Rect(0, 0, 50, 50));
    EXPECT_EQ(cv::norm(face(cv::Rect(20, 0, 10, 30)), outside, cv::NORM_INF), 0.0);
    // Blue was 0 and red 255 here; being equal now, they show that the correction reaches the
    // eye's last corner.
    EXPECT_EQ(face.at<cv::Vec3b>(19, 19)[0], face.at<cv::Vec3b>(19, 19)[2]);
}

TEST(FaceDetectorDnnCount, ThresholdIsExclusiveAndBestOnlyRises)
{
    // One detection per row, with the confidence in column 2.
    cv::Mat detections = cv::Mat::zeros(4, 7, CV_32F);
    const float confidences[] = {0.59f, 0.7f, 0.95f, 0.2f};
    for (int i = 0; i < 4; ++i)
        detections.at<float>(i, 2) = confidences[i];

    float best = 0.0f;
    // 0.59 equals the threshold and is not counted, which leaves 0.7 and 0.95.
    EXPECT_EQ(CFaceDetectorDnn::CountDetections(detections, 0.59f, best), 2);
    EXPECT_FLOAT_EQ(best, 0.95f);

    // best is read as well as written: a higher value from before survives, while the count is
    // unaffected.
    best = 0.99f;
    EXPECT_EQ(CFaceDetectorDnn::CountDetections(detections, 0.59f, best), 2);
    EXPECT_FLOAT_EQ(best, 0.99f);

    best = 0.0f;
    // Nothing exceeds 0.95, and detections that do not pass leave best alone.
    EXPECT_EQ(CFaceDetectorDnn::CountDetections(detections, 0.95f, best), 0);
    EXPECT_FLOAT_EQ(best, 0.0f);
}
