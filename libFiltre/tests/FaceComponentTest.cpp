// The face component: entry points before loading, failed loading, the eye
// cascade of opencv-data, red-eye removal, cataloguing and recognition over
// stand-in models.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/filefn.h>

#include "FaceTestSupport.h"
#include "libFiltre/Face.h"
#include "libFiltre/FaceDetector.h"
#include "libFiltre/FaceDetectorDnn.h"
#include "libFiltre/FacePcn.h"
#include "libFiltre/SqlFacePhoto.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"

using namespace face_test;

namespace
{
// Fills every channel with values from 0 to 255; the upper bound 256 is exclusive. The numbers
// come from OpenCV's shared default generator, so they depend on earlier draws, and a test should
// compare against a copy rather than against fixed pixels.
cv::Mat Noise(int cols, int rows, int type)
{
    cv::Mat m(rows, cols, type);
    cv::randu(m, 0, 256);
    return m;
}

// Builds what a face search would report. The rectangle must lie inside the picture or OpenCV
// throws. The crop is cloned, so later painting on the picture doesn't reach it, and it is cut as
// it lies, without being turned by the angle.
DetectedFace FaceOf(const cv::Mat& picture, const cv::Rect& rect, int angle, float score)
{
    DetectedFace face;
    face.rect = rect;
    face.crop = picture(rect).clone();
    face.angle = angle;
    face.score = score;
    return face;
}

// Exact equality of the three channels, with no tolerance.
bool IsGrey(const cv::Vec3b& p)
{
    return p[0] == p[1] && p[1] == p[2];
}
}

// Needs a process in which no face model has been loaded. It goes through the free functions first
// and then the classes behind them, and expects the neutral answer from each: an empty list, 0,
// false or an untouched picture.
TEST(FaceNotLoaded, EveryEntryPointTakesItsEmptyPath)
{
    const cv::Mat bgra = Noise(320, 240, CV_8UC4);
    const cv::Mat bgr = Noise(320, 240, CV_8UC3);
    cv::Mat picture = bgra.clone();

    EXPECT_FALSE(FaceIsModelLoaded());
    // The picture is passed as a modifiable Mat here and to FaceGetOrientation, so it is compared
    // with its source after both calls. A NORM_INF of 0 means that no channel of any pixel
    // differs.
    FaceRemoveRedEye(picture, true);
    EXPECT_EQ(cv::norm(picture, bgra, cv::NORM_INF), 0.0);
    EXPECT_EQ(FaceGetOrientation(picture, true), 0);
    EXPECT_EQ(cv::norm(picture, bgra, cv::NORM_INF), 0.0);
    EXPECT_TRUE(FaceFindFace(bgra, "/pictures/a.jpg").empty());
    EXPECT_FALSE(FaceRecognition(1));
    EXPECT_FALSE(wxFileExists(GetFaceThumbnailPath(0)));

    CFaceDetector detector;
    EXPECT_TRUE(detector.DetectFaceRects(bgr).empty());
    EXPECT_EQ(detector.DetectFaceAngle(bgr), 0);
    EXPECT_TRUE(detector.FindFace(bgra, "/pictures/a.jpg").empty());
    EXPECT_EQ(detector.FaceRecognition(1), 0);
    cv::Mat copy = bgr.clone();
    detector.RemoveRedEye(copy);
    EXPECT_EQ(cv::norm(copy, bgr, cv::NORM_INF), 0.0);
    EXPECT_EQ(CFaceRotation().GetOrientation(bgr), 0);

    std::vector<DetectedFace> faces;
    std::vector<cv::Rect> rects;
    CFacePcn().DetectFace(bgr, faces, rects);
    EXPECT_TRUE(faces.empty());
    EXPECT_TRUE(rects.empty());
    // Passed by reference as the best score so far. An arbitrary value other than 0 shows that the
    // detector leaves it alone, where a reset to 0 would be noticed.
    float best = 0.25f;
    EXPECT_EQ(CFaceDetectorDnn().DetectFace(bgra, 0.1f, best), 0);
    EXPECT_FLOAT_EQ(best, 0.25f);
}

TEST(FaceNotLoaded, MissingModelFilesRaiseAndLeaveEverythingUnloaded)
{
    // Resources/model holds none of the models.
    EXPECT_THROW(FaceLoadModel(false), cv::Exception);
    // The load has to throw and also leave the state as it was: a loader that set its flag before
    // reading the files would pass the first check and fail this one.
    EXPECT_FALSE(FaceIsModelLoaded());
    CFaceDetector detector;
    EXPECT_THROW(detector.LoadModel(false), cv::Exception);
    // The same detector whose load has just thrown must still be usable and give its empty result.
    EXPECT_TRUE(detector.DetectFaceRects(Noise(100, 100, CV_8UC3)).empty());
    EXPECT_THROW(CFacePcn().LoadModel(false), cv::Exception);
    EXPECT_FALSE(CFacePcn::IsLoaded());
    EXPECT_THROW(CFaceDetectorDnn().LoadModel(false), cv::Exception);
    EXPECT_FALSE(CFaceDetectorDnn::IsLoaded());
    EXPECT_THROW(CFaceDetector::LoadEyeDetector(JoinPath(GetResourcesFolder(), "model/haarcascade_eye.xml")),
                 cv::Exception);
}

TEST(FaceEyeCascade, OpencvDataCascadeFindsTheDrawnEyes)
{
    // The only test that loads the eye detector.
    const DrawnFace unseen = DrawFace(cv::Size(160, 160), cv::Point(0, 0), 160);
    // The check before loading has to come first, because the eye detector is reached through
    // static functions and stays loaded for later calls. The drawn face is the same kind that
    // gives two eyes below, so an empty result here comes from the missing cascade and not from
    // the drawing.
    cv::Mat unseenGrey;
    cv::cvtColor(unseen.picture, unseenGrey, cv::COLOR_BGR2GRAY);
    EXPECT_TRUE(CFaceDetector::LoadedModels().DetectEyes(unseenGrey).empty());

    CFaceDetector::LoadEyeDetector(EyeCascade);
    // Two face sizes, so that the result doesn't hang on one scale of the cascade.
    for (int side : {160, 240})
    {
        const DrawnFace drawn = DrawFace(cv::Size(side, side), cv::Point(0, 0), side);
        cv::Mat grey;
        cv::cvtColor(drawn.picture, grey, cv::COLOR_BGR2GRAY);
        const std::vector<cv::Rect> eyes = CFaceDetector::LoadedModels().DetectEyes(grey);
        // ASSERT rather than EXPECT, since the loop below indexes both rectangles.
        ASSERT_EQ(eyes.size(), 2u) << side;
        for (const cv::Point& centre : drawn.eyes)
        {
            // The cascade promises no left-to-right order, so a centre may lie in either
            // rectangle.
            const bool covered = eyes[0].contains(centre) || eyes[1].contains(centre);
            EXPECT_TRUE(covered) << side << " " << centre;
        }
    }
}

namespace
{
// One turned picture and the angle that a face search would give for it. A picture turned
// clockwise by 90 goes with angle 90, so the angle counts counterclockwise. Not turned is -1
// because cv::ROTATE_90_CLOCKWISE is itself 0.
struct TurnCase
{
    int angle;     // the face's angle: turning by it makes the face upright
    int rotation;  // how the made picture was turned (-1: not turned)
};

// Maps a pixel of the unturned picture to its place after cv::rotate. The size is the one before
// turning. In a 360 x 320 picture turned clockwise, (80, 60) goes to (320 - 1 - 60, 80) = (259,
// 80); the - 1 is there because the last row is 319.
cv::Point2f TurnPoint(const cv::Point2f& p, const cv::Size& size, int rotation)
{
    switch (rotation)
    {
    case cv::ROTATE_90_CLOCKWISE:
        return {size.height - 1 - p.y, p.x};
    case cv::ROTATE_180:
        return {size.width - 1 - p.x, size.height - 1 - p.y};
    case cv::ROTATE_90_COUNTERCLOCKWISE:
        return {p.y, size.width - 1 - p.x};
    default:
        return p;
    }
}
}

class FaceRedEyeTurns : public ::testing::TestWithParam<TurnCase>
{
};

// Puts the drawn face into the picture in one of four positions and checks that red-eye removal
// finds its way back from the upright face to the right pixels. The picture, the face rectangle
// and the eye centres must be turned together, or the distances measured below mean nothing.
TEST_P(FaceRedEyeTurns, OnlyTheEyeRegionsChange)
{
    const TurnCase c = GetParam();
    const int side = 200;
    const DrawnFace drawn = DrawFace(cv::Size(360, 320), cv::Point(80, 60), side);
    cv::Mat picture = drawn.picture.clone();
    cv::Rect face = drawn.face;
    std::vector<cv::Point2f> eyes(drawn.eyes.begin(), drawn.eyes.end());
    if (c.rotation >= 0)
    {
        cv::rotate(drawn.picture, picture, c.rotation);
        const cv::Point2f a = TurnPoint(face.tl(), drawn.picture.size(), c.rotation);
        // br() lies one past the last pixel, so it is moved back before turning. For a face of
        // side 200 at (80, 60), the clockwise corners become (259, 80) and (60, 279), and their
        // minimum (60, 80) is the new top left. Without the step back it would be (59, 80), one
        // column off.
        const cv::Point2f b = TurnPoint(cv::Point2f(face.br()) - cv::Point2f(1, 1), drawn.picture.size(), c.rotation);
        face = cv::Rect(cv::Point(std::min(a.x, b.x), std::min(a.y, b.y)), cv::Size(side, side));
        for (cv::Point2f& eye : eyes)
            eye = TurnPoint(eye, drawn.picture.size(), c.rotation);
    }
    // Taken after the turn and before the removal, so the difference shows what the removal did
    // and nothing else.
    const cv::Mat before = picture.clone();

    CFakeModels models;
    models.faces = {FaceOf(picture, face, c.angle, 0.9f)};
    // The same landmarks serve all four cases. They depend on the side alone, so they can match
    // the eyes of a turned picture only if the detector maps them back by the face's angle.
    models.landmarks = EyeLandmarks(side);
    CFaceDetector detector(&models);
    detector.RemoveRedEye(picture);

    cv::Mat changed;
    // Differences in either direction count. The three channels are merged into one grey value,
    // and the comparison then gives a mask of 255 where something changed and 0 elsewhere.
    cv::cvtColor(cv::abs(picture - before) + cv::abs(before - picture), changed, cv::COLOR_BGR2GRAY);
    changed = changed > 0;
    int near[2] = {0, 0};
    // The allowed distance grows with the drawn eye, so the limit follows the size of the face.
    const float reach = 2.5f * drawn.eyeHalfWidth;
    for (int y = 0; y < changed.rows; ++y)
    {
        for (int x = 0; x < changed.cols; ++x)
        {
            if (changed.at<uchar>(y, x) == 0)
                continue;
            const cv::Point2f p(static_cast<float>(x), static_cast<float>(y));
            const bool first = cv::norm(p - eyes[0]) <= reach;
            const bool second = cv::norm(p - eyes[1]) <= reach;
            // Stops at the first stray pixel instead of reporting each one. The pixel counts for
            // the first eye if it is within reach of both.
            ASSERT_TRUE(first || second) << "changed away from the eyes at " << p << " angle " << c.angle;
            near[first ? 0 : 1]++;
        }
    }
    // An unchanged picture would pass the loop above, so a minimum number of changed pixels is
    // asked of each eye separately.
    EXPECT_GT(near[0], 20) << c.angle;
    EXPECT_GT(near[1], 20) << c.angle;
    // The red-orange pupils became grey.
    for (const cv::Point2f& eye : eyes)
    {
        const cv::Vec3b pupil = picture.at<cv::Vec3b>(cvRound(eye.y), cvRound(eye.x));
        // Blue and red must be nearly equal, which the red-orange original was not. The next check
        // makes sure that the pupil was really repainted.
        EXPECT_LT(std::abs(pupil[0] - pupil[2]), 12) << c.angle << " " << pupil;
        EXPECT_NE(before.at<cv::Vec3b>(cvRound(eye.y), cvRound(eye.x)), pupil);
    }
}

INSTANTIATE_TEST_SUITE_P(Turns, FaceRedEyeTurns,
                         ::testing::Values(TurnCase{0, -1}, TurnCase{90, cv::ROTATE_90_CLOCKWISE},
                                           TurnCase{180, cv::ROTATE_180},
                                           TurnCase{270, cv::ROTATE_90_COUNTERCLOCKWISE}));

TEST(FaceRedEye, PupilSizeSpansAllSixOutlinePointsOfEachEye)
{
    // A red-orange face with a dark spot on each eye centre; each eye's first
    // outline point (its corner) lies 30 pixels out while the other five stay
    // within 5 pixels, so only an outline of all six gives a wide pupil.
    const cv::Rect face(50, 50, 200, 200);
    // Blue 0, green 128 and red 255 over the whole picture, so any greying shows up wherever it
    // happens.
    cv::Mat picture(300, 300, CV_8UC3, cv::Scalar(0, 128, 255));
    const cv::Point centres[2] = {{60, 60}, {140, 60}};
    for (const cv::Point& centre : centres)
        cv::circle(picture(face), centre, 3, cv::Scalar(10, 10, 10), -1);
    const cv::Mat before = picture.clone();

    CFakeModels models;
    models.faces = {FaceOf(picture, face, 0, 0.9f)};
    models.fixedEyes = true;
    // Eye boxes and landmarks are relative to the face, not to the picture: the first box covers
    // columns 35 to 84 of the face.
    for (const cv::Point& centre : centres)
        models.eyes.push_back(cv::Rect(centre.x - 25, centre.y - 25, 50, 50));
    // The model has 68 points. Those that are not eye points are parked at one place well below
    // the eyes, where they can't widen an outline.
    models.landmarks.assign(68, cv::Point2f(100, 150));
    for (int e = 0; e < 2; ++e)
    {
        const cv::Point2f c(centres[e]);
        const float corner = e == 0 ? -30.0f : 30.0f;
        const cv::Point2f outline[6] = {c + cv::Point2f(corner, 0), c + cv::Point2f(-5, -5), c + cv::Point2f(5, -5),
                                        c + cv::Point2f(5, 0),      c + cv::Point2f(5, 5),   c + cv::Point2f(-5, 5)};
        // Points 36 to 41 belong to the first eye and 42 to 47 to the second. The first outline
        // runs from x = 30 to 65 and from y = 55 to 65; without its corner it would be just 10
        // wide.
        for (int i = 0; i < 6; ++i)
            models.landmarks[static_cast<size_t>(36 + 6 * e + i)] = outline[i];
    }
    CFaceDetector(&models).RemoveRedEye(picture);

    cv::Mat changed;
    cv::cvtColor(cv::abs(picture - before) + cv::abs(before - picture), changed, cv::COLOR_BGR2GRAY);
    for (const cv::Point& centre : centres)
    {
        // The greyed band through the eye's centre row.
        const cv::Point eye = centre + face.tl();
        // The first eye's centre is (110, 110) in the picture, so this area starts at column 85,
        // while the outline runs from 80 to 115. About 30 columns of it fall inside, hence the
        // lower limit on the width; the outline's height of 10 stays under 16.
        const cv::Rect area(eye.x - 25, eye.y - 25, 50, 50);
        const cv::Rect greyed = cv::boundingRect(changed(area) > 0);
        EXPECT_GE(greyed.width, 30) << centre;
        EXPECT_LE(greyed.height, 16) << centre;
    }
}

TEST(FaceRedEye, FourChannelPictureKeepsItsAlpha)
{
    const DrawnFace drawn = DrawFace(cv::Size(300, 300), cv::Point(50, 50), 200);
    cv::Mat picture;
    cv::cvtColor(drawn.picture, picture, cv::COLOR_BGR2BGRA);
    std::vector<cv::Mat> planes;
    cv::split(picture, planes);
    // The conversion to BGRA sets alpha to 255. With 77 instead, an alpha that was rebuilt by a
    // conversion on the way would be noticed.
    planes[3].setTo(77);
    cv::merge(planes, picture);
    const cv::Mat before = picture.clone();

    CFakeModels models;
    // The face is cut from the three-channel drawing, while the picture handed to RemoveRedEye has
    // four channels.
    models.faces = {FaceOf(drawn.picture, drawn.face, 0, 0.9f)};
    models.landmarks = EyeLandmarks(200);
    CFaceDetector(&models).RemoveRedEye(picture);

    cv::split(picture, planes);
    EXPECT_EQ(cv::countNonZero(planes[3] != 77), 0);
    // Something must have changed, or the alpha check would prove nothing.
    EXPECT_GT(cv::norm(picture, before, cv::NORM_L1), 0.0);
    // Vec3b reads the first three values of the four, so alpha stays out of the comparison.
    EXPECT_TRUE(IsGrey(cv::Vec3b(picture.at<cv::Vec4b>(drawn.eyes[0].y, drawn.eyes[0].x).val)));
}

// Each case breaks one condition and keeps the others, so a failure points to the condition named
// in it. The picture must come back identical.
TEST(FaceRedEye, FacesThatDoNotQualifyStayUnchanged)
{
    const DrawnFace drawn = DrawFace(cv::Size(300, 300), cv::Point(50, 50), 200);
    const DrawnFace oneEyed = DrawFace(cv::Size(300, 300), cv::Point(50, 50), 200, false);
    struct Case
    {
        const char* name;
        const DrawnFace* face;
        float score;
        bool fixedEyes;
        std::vector<cv::Rect> eyes;
        bool landmarks;
    };
    // Both boxes lie in the upper half of a face of side 200: rows 45 to 94, with columns 20 to 69
    // and 110 to 159, so they don't overlap. The faulty cases are variations of this pair.
    const cv::Rect left(20, 45, 50, 50);
    const cv::Rect right(110, 45, 50, 50);
    // The overlapping box starts at column 60, inside the left one that ends at 69. The low box
    // starts at row 120, below the middle at 100. The score of 0.59 is the value that the angle
    // and catalogue tests also treat as too low.
    const Case cases[] = {
        {"score 0.59", &drawn, 0.59f, false, {}, true},
        {"one eye drawn", &oneEyed, 0.9f, false, {}, true},
        {"one eye found", &drawn, 0.9f, true, {left}, true},
        {"three eyes", &drawn, 0.9f, true, {left, right, cv::Rect(70, 10, 30, 30)}, true},
        {"overlapping eyes", &drawn, 0.9f, true, {left, cv::Rect(60, 50, 50, 50)}, true},
        {"eye below the middle", &drawn, 0.9f, true, {left, cv::Rect(110, 120, 40, 40)}, true},
        {"no landmarks", &drawn, 0.9f, false, {}, false},
    };
    for (const Case& c : cases)
    {
        cv::Mat picture = c.face->picture.clone();
        CFakeModels models;
        models.faces = {FaceOf(picture, c.face->face, 0, c.score)};
        models.fixedEyes = c.fixedEyes;
        models.eyes = c.eyes;
        models.landmarks = EyeLandmarks(200);
        models.landmarksFound = c.landmarks;
        CFaceDetector(&models).RemoveRedEye(picture);
        EXPECT_EQ(cv::norm(picture, c.face->picture, cv::NORM_INF), 0.0) << c.name;
    }

    // The same fixed eyes without the fault do change the face.
    cv::Mat picture = drawn.picture.clone();
    CFakeModels models;
    models.faces = {FaceOf(picture, drawn.face, 0, 0.9f)};
    models.fixedEyes = true;
    models.eyes = {left, right};
    models.landmarks = EyeLandmarks(200);
    CFaceDetector(&models).RemoveRedEye(picture);
    EXPECT_GT(cv::norm(picture, drawn.picture, cv::NORM_L1), 0.0);
}

// Order decides, not the best score: 0.59 is passed over, then 180 with 0.7 is taken although 270
// with 0.9 follows.
TEST(FaceAngle, FirstFaceAbove059GivesTheAngle)
{
    const cv::Mat picture = Noise(200, 200, CV_8UC3);
    CFakeModels models;
    models.faces = {FaceOf(picture, cv::Rect(0, 0, 50, 50), 90, 0.59f),
                    FaceOf(picture, cv::Rect(60, 60, 50, 50), 180, 0.7f),
                    FaceOf(picture, cv::Rect(100, 0, 50, 50), 270, 0.9f)};
    CFaceDetector detector(&models);
    EXPECT_EQ(detector.DetectFaceAngle(picture), 180);
    EXPECT_EQ(CFaceRotation::OrientationOfAngle(detector.DetectFaceAngle(picture)), 3);
    // Rectangles of every face, the low-scoring ones too.
    const std::vector<cv::Rect> rects = detector.DetectFaceRects(picture);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], cv::Rect(0, 0, 50, 50));

    // The detector holds a pointer to the models, so this change reaches it. The face at 0.59 is
    // the one left, and with no face that qualifies the angle falls back to 0.
    models.faces.erase(models.faces.begin() + 1, models.faces.end());
    EXPECT_EQ(detector.DetectFaceAngle(picture), 0);
}

// GoogleTest builds a new fixture for each test, so the catalogue object is made afresh each time.
// The row counts below rely on starting from empty tables.
class FaceCatalogueTest : public ::testing::Test
{
protected:
    CTempCatalogue catalogue;
};

TEST_F(FaceCatalogueTest, EveryFaceIsExaminedAndScaledBack)
{
    // 1200 x 800: searched at 600 x 400, rectangles doubled.
    cv::Mat picture(800, 1200, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // Three patches on black, each in its own colour, sit at twice the places searched below:
    // (100, 50) becomes (200, 100), (300, 200) becomes (600, 400) and (450, 100) becomes (900,
    // 200). The colour of a stored face thus tells where it was cut.
    picture(cv::Rect(200, 100, 120, 120)).setTo(cv::Scalar(200, 40, 40, 255));
    picture(cv::Rect(600, 400, 120, 120)).setTo(cv::Scalar(40, 200, 40, 255));
    picture(cv::Rect(900, 200, 120, 120)).setTo(cv::Scalar(40, 40, 200, 255));
    const cv::Mat search(400, 600, CV_8UC3, cv::Scalar(0, 0, 0));

    CFakeModels models;
    models.faces = {FaceOf(search, cv::Rect(450, 100, 60, 60), 0, 0.97f),  // not confirmed
                    FaceOf(search, cv::Rect(100, 50, 60, 60), 0, 0.9f),    // stored first
                    FaceOf(search, cv::Rect(300, 200, 60, 60), 0, 0.8f),   // stored second
                    FaceOf(search, cv::Rect(0, 0, 60, 60), 0, 0.59f)};     // score too low
    // Answers are used up in the order of the faces. The first is refused although it has the best
    // score, the next two are confirmed, and the last answer stays unused because the face at 0.59
    // is dropped before being confirmed.
    models.confirmations = {0, 1, 1, 1};
    CFaceDetector detector(&models);
    testing::internal::CaptureStdout();
    const std::vector<int> stored = detector.FindFace(picture, "/pictures/group.jpg");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ASSERT_EQ(models.searchedSizes.size(), 1u);
    EXPECT_EQ(models.searchedSizes[0], cv::Size(600, 400));
    EXPECT_EQ(models.confirmedPictures.size(), 3u);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACEPHOTO"), 2);
    for (size_t i = 0; i < stored.size(); ++i)
    {
        const std::string where = " FROM FACEPHOTO WHERE NumFace = " + std::to_string(stored[i]);
        // Numbering starts at 1 and counts stored faces, so the refused face takes no number.
        EXPECT_EQ(catalogue.Number("SELECT Numberface" + where), static_cast<long long>(i + 1));
        // The stored width is the one found in the reduced picture, 60 and not 120.
        EXPECT_EQ(catalogue.Number("SELECT width" + where), 60);
        EXPECT_EQ(catalogue.Text("SELECT FullPath" + where), "/pictures/group.jpg");
    }
    // The score passes through a float, so it is compared with a tolerance.
    EXPECT_NEAR(catalogue.Real("SELECT Pertinence FROM FACEPHOTO WHERE Numberface = 1"), 0.9, 1e-6);

    // The stored faces are cut from the full picture at the doubled places.
    const cv::Mat first = cv::imread(ConvertToStdString(GetFaceThumbnailPath(stored[0])));
    const cv::Mat second = cv::imread(ConvertToStdString(GetFaceThumbnailPath(stored[1])));
    ASSERT_EQ(first.size(), cv::Size(150, 150));
    ASSERT_EQ(second.size(), cv::Size(150, 150));
    // Channel 0 is blue and channel 1 is green. The patches hold 200 there; a cut at the places
    // that were not doubled would bring in black and pull the mean below 180.
    EXPECT_GT(cv::mean(first)[0], 180.0);
    EXPECT_GT(cv::mean(second)[1], 180.0);
}

TEST_F(FaceCatalogueTest, NothingStoredSaysSo)
{
    const cv::Mat picture(300, 300, CV_8UC4, cv::Scalar(9, 9, 9, 255));
    CFakeModels models;
    // Both ways of being dropped: the first face is refused by the confirmation and the second has
    // too low a score, so one prepared answer is enough.
    models.faces = {FaceOf(cv::Mat(300, 300, CV_8UC3), cv::Rect(10, 10, 60, 60), 0, 0.9f),
                    FaceOf(cv::Mat(300, 300, CV_8UC3), cv::Rect(100, 10, 60, 60), 0, 0.59f)};
    models.confirmations = {0};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CFaceDetector(&models).FindFace(picture, "/p.jpg").empty());
    const std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Said as a debugging trace, when traces are asked for.
    EXPECT_EQ(traced, Lumivex::Trace::Enabled() ? "No faces found in image!\n" : "");
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACEPHOTO"), 0);
}

// With no label to compare with, the face becomes its own label: its recognition row points to
// itself, and a selectable name is made from its number. The return value 0 means that it joined
// no existing label.
TEST_F(FaceCatalogueTest, FirstFaceOpensALabel)
{
    WriteFaceFile(3, cv::Scalar(40, 0, 0));
    CFakeModels models;
    EXPECT_EQ(CFaceDetector(&models).FaceRecognition(3), 0);
    EXPECT_EQ(catalogue.Number("SELECT NumFaceCompatible FROM FACE_RECOGNITION WHERE NumFace = 3"), 3);
    EXPECT_EQ(catalogue.Text("SELECT FaceName FROM FACE_NAME WHERE NumFace = 3"), "Face number 3");
    EXPECT_EQ(catalogue.Number("SELECT isSelectable FROM FACE_NAME WHERE NumFace = 3"), 1);
}

// No file is written for face 12, so there is nothing to compare and neither table may gain a row.
TEST_F(FaceCatalogueTest, MissingFaceFileChangesNothing)
{
    CFakeModels models;
    EXPECT_EQ(CFaceDetector(&models).FaceRecognition(12), 0);
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACE_RECOGNITION"), 0);
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACE_NAME"), 0);
}

TEST_F(FaceCatalogueTest, BestLabelByMeanSimilarity)
{
    // Labels 1 (faces 1, 2) and 4 (faces 4, 5); face 6 is new. Features are
    // the faces' blue classes.
    const int blues[] = {0, 40, 80, 0, 120, 160, 200};
    for (int face : {1, 2, 4, 5, 6})
        WriteFaceFile(face, cv::Scalar(blues[face], 0, 0));
    // Recognition rows hold the face first and its label second.
    catalogue.Exec("INSERT INTO FACE_NAME VALUES (1, 'Ann', 1), (4, 'Bob', 1);"
                   "INSERT INTO FACE_RECOGNITION VALUES (1, 1), (2, 1), (4, 4), (5, 4);");
    struct Case
    {
        const char* name;
        std::map<std::pair<int, int>, double> similarity;
        int joined;  // label, or 0 for a new one
    };
    // Keys pair the new face's blue with that of a stored face, so {200, 40} is face 6 against
    // face 1. In the tie both labels average 0.5. In the second case label 1 has 0.4 and label 4
    // has (0.7 + 0.5) / 2 = 0.6. A mean must exceed 0.363, so reaching it exactly opens a new
    // label.
    const Case cases[] = {
        {"tie goes to the first label", {{{200, 40}, 0.4}, {{200, 80}, 0.6}, {{200, 120}, 0.5}, {{200, 160}, 0.5}}, 1},
        {"higher mean wins", {{{200, 40}, 0.4}, {{200, 80}, 0.4}, {{200, 120}, 0.7}, {{200, 160}, 0.5}}, 4},
        {"exactly 0.363 is not enough", {{{200, 40}, 0.363}, {{200, 80}, 0.363}}, 0},
        {"below everywhere", {{{200, 40}, 0.1}, {{200, 120}, 0.2}}, 0},
    };
    for (const Case& c : cases)
    {
        // Removes what the previous case stored for face 6, or it would count as a known face in
        // the next one.
        catalogue.Exec("DELETE FROM FACE_RECOGNITION WHERE NumFace = 6; DELETE FROM FACE_NAME WHERE NumFace = 6;");
        CFakeModels models;
        models.similarity = c.similarity;
        const int result = CFaceDetector(&models).FaceRecognition(6);
        EXPECT_EQ(result, c.joined != 0 ? 1 : 0) << c.name;
        const int label =
            static_cast<int>(catalogue.Number("SELECT NumFaceCompatible FROM FACE_RECOGNITION WHERE NumFace = 6"));
        EXPECT_EQ(label, c.joined != 0 ? c.joined : 6) << c.name;
        // A name row is added just for a new label; a face that joins one uses the name already
        // there.
        EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACE_NAME WHERE NumFace = 6"), c.joined != 0 ? 0 : 1)
            << c.name;
    }
}

TEST_F(FaceCatalogueTest, UnreadableFacesLeaveTheMean)
{
    // Face 2's file is missing: label 1 is scored by face 1 alone.
    WriteFaceFile(1, cv::Scalar(40, 0, 0));
    WriteFaceFile(7, cv::Scalar(200, 0, 0));
    catalogue.Exec("INSERT INTO FACE_NAME VALUES (1, 'Ann', 1); INSERT INTO FACE_RECOGNITION VALUES (1, 1), (2, 1);");
    CFakeModels models;
    // Scored by face 1 alone the mean is 0.5 and face 7 joins. Had the missing face counted as 0,
    // the mean would be 0.25, under the 0.363 needed.
    models.similarity = {{{200, 40}, 0.5}, {{200, 0}, 0.0}};
    EXPECT_EQ(CFaceDetector(&models).FaceRecognition(7), 1);
    EXPECT_EQ(catalogue.Number("SELECT NumFaceCompatible FROM FACE_RECOGNITION WHERE NumFace = 7"), 1);

    // A label whose every face is unreadable gets no score: face 8 opens its own.
    catalogue.Exec(
        "INSERT INTO FACE_NAME VALUES (9, 'Cy', 1); INSERT INTO FACE_RECOGNITION VALUES (9, 9);"
        "DELETE FROM FACE_RECOGNITION WHERE NumFaceCompatible = 1; DELETE FROM FACE_NAME WHERE NumFace = 1;");
    // Face 7 had joined label 1, so its row went with that label. Label 9 is the one left, and its
    // single face has no file.
    WriteFaceFile(8, cv::Scalar(200, 0, 0));
    EXPECT_EQ(CFaceDetector(&models).FaceRecognition(8), 0);
    EXPECT_EQ(catalogue.Text("SELECT FaceName FROM FACE_NAME WHERE NumFace = 8"), "Face number 8");
}
