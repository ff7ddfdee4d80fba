// What the video control draws from real clips: rotated and anamorphic
// clips upright and in shape, the user's turns and mirrors, the picture
// against ffmpeg's own on the CPU and OpenCL ways, the video program's grey,
// the luma denoise, a size change within a file, subtitles and the
// frame-rate text.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include <gtest/gtest.h>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"
#include "video/FFmfc.h"
#include "video/tests/PlayerTestSupport.h"
#include "video/tests/SubtitleClip.h"
#include "video/tests/VideoControlTestSupport.h"
#include "video/tests/VideoTestSupport.h"

using namespace video_test;
using LumivexTest::RunFor;
using LumivexTest::RunUntil;

namespace
{
// In R, G, B order, as the control's Frame() gives the screen. Bitmaps and ffmpeg's frames are
// blue first and go through ToRgb before they are compared with these.
const cv::Vec3b kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0);

// The wide default tolerance allows for lossy coding and colour conversion. The four quadrant
// colours still cannot be confused, as any two of them differ by 255 in at least one channel.
bool Near(const cv::Vec3b& a, const cv::Vec3b& b, int tolerance = 60)
{
    for (int i = 0; i < 3; ++i)
    {
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    }
    return true;
}

std::string Text(const cv::Vec3b& c)
{
    // to_string promotes the bytes to int, so the failure text shows numbers and not characters.
    return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
}

// The four quadrant colours of an RGB picture inside the rectangle.
std::vector<cv::Vec3b> Quadrants(const cv::Mat& rgb, const cv::Rect& r)
{
    std::vector<cv::Vec3b> colours;
    // Order: top left, top right, bottom left, bottom right. The points are the quadrants'
    // centres, as far as possible from the edges, where scaling and coding mix the colours.
    for (const auto& [fx, fy] :
         std::vector<std::pair<double, double>>{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}})
        colours.push_back(
            rgb.at<cv::Vec3b>(r.y + static_cast<int>(r.height * fy), r.x + static_cast<int>(r.width * fx)));
    return colours;
}

cv::Mat ToRgb(const cv::Mat& bgra)
{
    cv::Mat rgb;
    cv::cvtColor(bgra, rgb, bgra.channels() == 4 ? cv::COLOR_BGRA2RGB : cv::COLOR_BGR2RGB);
    return rgb;
}

// Where a picture of that size shows fitted on the canvas.
cv::Rect FittedRect(cv::Size picture, cv::Size canvas)
{
    // The smaller of the two ratios, so that the whole picture fits. A 240 x 320 picture on 480 x
    // 360 gives min(2, 1.125): 270 x 360, starting at column 105.
    const double s = std::min(static_cast<double>(canvas.width) / picture.width,
                              static_cast<double>(canvas.height) / picture.height);
    const int w = static_cast<int>(picture.width * s);
    const int h = static_cast<int>(picture.height * s);
    return cv::Rect((canvas.width - w) / 2, (canvas.height - h) / 2, w, h);
}

// Compares four points of the picture on the screen with the same points of the reference. The
// control must be in fit mode, since the screen is sampled where a fitted picture would lie. A
// failed assertion in here leaves this function but not the calling test.
void ExpectQuadrantsOf(const cv::Mat& screen, const cv::Mat& referenceBgra, const std::string& what)
{
    ASSERT_FALSE(screen.empty()) << what;
    ASSERT_FALSE(referenceBgra.empty()) << what;
    const cv::Mat reference = ToRgb(referenceBgra);
    const std::vector<cv::Vec3b> expected = Quadrants(reference, cv::Rect(0, 0, reference.cols, reference.rows));
    const std::vector<cv::Vec3b> shown = Quadrants(screen, FittedRect(reference.size(), screen.size()));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(shown[i], expected[i]))
            << what << " quadrant " << i << ": " << Text(shown[i]) << " for " << Text(expected[i]);
}

// Gives each test a fresh rig on the CPU way; a test that wants OpenCL drops the rig, changes the
// setting and builds another.
class VideoControlPictureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Settings()->SetOpenCLSupport(0);
        rig = std::make_unique<VideoRig>(480, 360);
    }
    void TearDown() override
    {
        // The rig is destroyed before the setting is put back, so that no running control sees the
        // change; the engine's threads are checked last, when nothing should keep them alive.
        rig.reset();
        Settings()->SetOpenCLSupport(0);
        EXPECT_TRUE(WaitFor([] { return EngineThreads().empty(); }, 5000));
    }
    // Plays and waits for a few frames drawn at the frame's size: paints
    // after the playing passed 300 ms, as the canvas paints before the first
    // frame too.
    void PlayAndSettle(const std::string& clip)
    {
        ASSERT_TRUE(rig->Play(clip));
        ASSERT_TRUE(RunUntil([&] { return rig->owner.LastPosition() > 300; }, kSettleMs));
        const int paints = rig->control->Paints();
        // At least four more paints must follow, so the frame read afterwards was drawn with the
        // clip's size known.
        ASSERT_TRUE(RunUntil([&] { return rig->control->Paints() > paints + 3; }, kSettleMs));
        RunFor(200);
    }
    cv::Mat Repainted()
    {
        // Counted before Refresh, which merely asks for a paint: a count taken later could already
        // include it, and the wait would then hang on a paused clip.
        const int paints = rig->control->Paints();
        rig->canvas->Refresh();
        EXPECT_TRUE(RunUntil([&] { return rig->control->Paints() > paints; }, kSettleMs)) << "no repaint came";
        return rig->control->Frame();
    }
    // The OpenCL way's first frames build its kernels, which on a busy
    // machine takes longer than a clip lasts, and the player skips the late
    // frames to keep time: one playing to the end builds them all.
    void BuildOpenCLKernels(const std::string& clip)
    {
        ASSERT_TRUE(rig->Play(clip));
        ASSERT_TRUE(rig->WaitForCall("end", 1, 4 * kSettleMs));
        // A new rig replaces the one that played, so references to the old control do not survive
        // this call.
        rig.reset();
        rig = std::make_unique<VideoRig>(480, 360);
    }
    // An upper limit for slow machines, in milliseconds; the waits end as soon as their condition
    // holds.
    static constexpr int kSettleMs = 60000;
    std::unique_ptr<VideoRig> rig;
};

TEST_F(VideoControlPictureTest, RotatedClipShowsUprightAsFfmpegAutorotatesItAlsoPausedAndInTheBitmap)
{
    const std::string plain = QuadrantClip("quad.mp4", 320, 240, {});
    const std::string clip = FixtureFolder() + "/rot90.mp4";
    // The stream is copied and merely tagged: the coded frames stay 320 x 240, and turning them is
    // left to the player.
    MakeWithFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", clip});
    const cv::Mat reference = FfmpegFrame(clip);
    // Ends the test if ffmpeg did not apply the tag, because the control would then be compared
    // with an unturned picture.
    ASSERT_EQ(reference.cols, 240) << "ffmpeg turned the clip";
    PlayAndSettle(clip);
    // Either angle is accepted, since it depends on the direction one counts in. That the turn
    // goes the right way is shown by the quadrants below.
    EXPECT_TRUE(rig->control->GetRotationAngle() == 90 || rig->control->GetRotationAngle() == 270);
    EXPECT_EQ(rig->control->GetVideoWidth(), 240);
    EXPECT_EQ(rig->control->GetVideoHeight(), 320);
    // The screen and the bitmap are checked separately: the first is what the canvas drew, the
    // second what GetBitmap hands out, and both have to be turned.
    ExpectQuadrantsOf(rig->control->Frame(), reference, "playing");
    const cv::Mat bitmap = rig->control->GetBitmap();
    ASSERT_EQ(bitmap.cols, 240);
    ASSERT_EQ(bitmap.rows, 320);
    EXPECT_LT(MeanDifference(bitmap, reference), 12.0);

    rig->control->Pause();
    wxCommandEvent seek(wxEVENT_SETPOSITION);
    seek.SetExtraLong(2);
    // The event is queued and handled once RunUntil runs the event loop. Its value is in seconds,
    // so 2 must appear as position 2000 ms.
    rig->canvas->GetEventHandler()->AddPendingEvent(seek);
    ASSERT_TRUE(RunUntil([&] { return rig->control->GetPosition() == 2000; }, 2000));
    // The position changes before the picture does: the still for it is fetched separately, and
    // until that is finished the screen may show the old frame.
    ASSERT_TRUE(RunUntil([&] { return !rig->control->IsStillFetchRunning(); }, 10000));
    RunFor(300);
    ExpectQuadrantsOf(Repainted(), reference, "after a paused seek");
    const cv::Mat still = rig->control->GetBitmap();
    ASSERT_EQ(still.cols, 240);
    EXPECT_LT(MeanDifference(still, reference), 12.0);
}

TEST_F(VideoControlPictureTest, TurnsAndMirrorsFollowTheUser)
{
    const std::string clip = QuadrantClip("quad.mkv", 320, 240, {});
    const cv::Mat upright = FfmpegFrame(clip);
    ASSERT_FALSE(upright.empty());
    PlayAndSettle(clip);
    ExpectQuadrantsOf(Repainted(), upright, "as it is");
    // One change of the view: the calls that make it, the same change made to the reference by
    // OpenCV, and the calls that take it back.
    struct Case
    {
        const char* name;
        std::function<void(CVideoControlSoft&)> act;
        std::function<void(cv::Mat&)> expected;
        std::function<void(CVideoControlSoft&)> undo;
    };
    // The cases run one after another on the same control, so each undo must return to the plain
    // view. Rotate90 is a turn to the left and Rotate270 a turn to the right.
    const std::vector<Case> cases = {
        {"mirror left-right", [](CVideoControlSoft& c) { c.FlipHorizontal(); }, [](cv::Mat& m) { cv::flip(m, m, 1); },
         [](CVideoControlSoft& c) { c.FlipHorizontal(); }},
        {"upside down", [](CVideoControlSoft& c) { c.FlipVertical(); }, [](cv::Mat& m) { cv::flip(m, m, 0); },
         [](CVideoControlSoft& c) { c.FlipVertical(); }},
        {"quarter turn", [](CVideoControlSoft& c) { c.Rotate90(); },
         [](cv::Mat& m) { cv::rotate(m, m, cv::ROTATE_90_COUNTERCLOCKWISE); },
         [](CVideoControlSoft& c) { c.Rotate270(); }},
        {"three quarters", [](CVideoControlSoft& c) { c.Rotate270(); },
         [](cv::Mat& m) { cv::rotate(m, m, cv::ROTATE_90_CLOCKWISE); }, [](CVideoControlSoft& c) { c.Rotate90(); }},
        {"half turn",
         [](CVideoControlSoft& c) {
             c.Rotate90();
             c.Rotate90();
         },
         [](cv::Mat& m) { cv::rotate(m, m, cv::ROTATE_180); },
         [](CVideoControlSoft& c) {
             c.Rotate270();
             c.Rotate270();
         }},
        {"quarter turn and mirror",
         [](CVideoControlSoft& c) {
             c.Rotate90();
             c.FlipHorizontal();
         },
         [](cv::Mat& m) {
             // Turning and mirroring cannot be swapped: in the other order the result is upside
             // down compared with this one. The reference is therefore changed in the order of the
             // calls above.
             cv::rotate(m, m, cv::ROTATE_90_COUNTERCLOCKWISE);
             cv::flip(m, m, 1);
         },
         [](CVideoControlSoft& c) {
             c.FlipHorizontal();
             c.Rotate270();
         }},
    };
    for (const Case& test : cases)
    {
        test.act(*rig->control);
        // A real copy, as the changes work in place and a plain cv::Mat copy shares its pixels
        // with the upright picture.
        cv::Mat expected = upright.clone();
        test.expected(expected);
        // Fits the picture again for its new shape: after a quarter turn the ratio is 1.125 and no
        // longer 1.5, and the quadrants are looked for in the fitted rectangle.
        rig->control->ShrinkVideo();
        ExpectQuadrantsOf(Repainted(), expected, test.name);
        test.undo(*rig->control);
        // A case that left a turn or mirror behind would shift all later ones, so the neutral
        // state is checked here.
        EXPECT_EQ(rig->control->GetRotationAngle(), 0) << test.name;
        EXPECT_FALSE(rig->control->GetFlipHorizontal() || rig->control->GetFlipVertical()) << test.name;
    }
}

TEST_F(VideoControlPictureTest, AnamorphicClipShowsSixteenByNine)
{
    // Pixels of 64:45 make the 720 columns 720 * 64 / 45 = 1024 wide, which with 576 rows is 16:9.
    const std::string clip = QuadrantClip("anamorphic.mkv", 720, 576, {"-vf", "setsar=64/45"});
    PlayAndSettle(clip);
    // The frame width stays that of the coded picture; only the video width takes in the pixel
    // shape.
    EXPECT_EQ(rig->control->GetFrameWidth(), 720);
    EXPECT_EQ(rig->control->GetVideoWidth(), 1024);
    EXPECT_EQ(rig->control->GetVideoHeight(), 576);
    // 480 x 270 centred on 480 x 360: 45 rows of background above.
    const cv::Mat screen = Repainted();
    EXPECT_TRUE(Near(screen.at<cv::Vec3b>(30, 240), cv::Vec3b(0, 0, 0), 10)) << Text(screen.at<cv::Vec3b>(30, 240));
    // The picture covers rows 45 to 314. Row 60, column 120 is in the top left quadrant and row
    // 300, column 360 in the bottom right one, while rows 30 and 330 are background.
    EXPECT_TRUE(Near(screen.at<cv::Vec3b>(60, 120), kRed)) << Text(screen.at<cv::Vec3b>(60, 120));
    EXPECT_TRUE(Near(screen.at<cv::Vec3b>(300, 360), kYellow)) << Text(screen.at<cv::Vec3b>(300, 360));
    EXPECT_TRUE(Near(screen.at<cv::Vec3b>(330, 240), cv::Vec3b(0, 0, 0), 10));
    // The forced ratios: 1.33 of the height.
    rig->control->ChangeVideoFormat();
    EXPECT_FLOAT_EQ(rig->control->GetCurrentAspect(), 1.33f);
    // 1.33 * 576 is 766.08, cut to 766; the height stays and the width is derived from it.
    EXPECT_EQ(rig->control->GetVideoWidth(), static_cast<int>(1.33f * 576));
}

// A smooth still picture as a clip: any frame of it is the reference.
std::string SmoothClip(const std::string& name, int width, int height, const std::vector<std::string>& codec)
{
    const std::string path = FixtureFolder() + "/" + name;
    // An existing file is taken as it is, so a name must always go with the same size and codec.
    if (std::ifstream(path).good())
        return path;
    const std::string picture = FixtureFolder() + "/" + name + ".png";
    cv::imwrite(picture, SmoothPicture(width, height));
    // The single picture is repeated at 25 frames a second for six seconds, 150 frames in all.
    std::vector<std::string> arguments = {"-loop", "1", "-framerate", "25", "-i", picture, "-t", "6"};
    // The codec options have to stand before the path, since ffmpeg applies options to the output
    // file that follows them.
    arguments.insert(arguments.end(), codec.begin(), codec.end());
    arguments.push_back(path);
    MakeWithFfmpeg(arguments);
    return path;
}

const std::vector<std::string> kH264 = {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-pix_fmt", "yuv420p"};

TEST_F(VideoControlPictureTest, EffectsOffGiveFfmpegsFrameAndGreyGivesEqualChannels)
{
    const std::string clip = SmoothClip("smooth.mkv", 320, 240, kH264);
    const cv::Mat reference = FfmpegFrame(clip, "format=bgra");
    PlayAndSettle(clip);
    EXPECT_TRUE(rig->control->IsFrameOnCpu());
    const cv::Mat bitmap = rig->control->GetBitmap();
    EXPECT_LT(MeanDifference(bitmap, reference), 3.0);
    // The mean catches a colour shift over the whole picture; the maximum catches a few wrong
    // pixels that would vanish in the mean.
    EXPECT_LT(MaxDifference(bitmap, reference), 40);
    cv::Mat scaled;
    // 320 x 240 and the canvas have the same shape, so the fitted picture fills it at 1.5 and the
    // whole screen can be compared, without background.
    cv::resize(ToRgb(reference), scaled, cv::Size(480, 360), 0, 0, cv::INTER_LINEAR);
    const cv::Mat screen = Repainted();
    EXPECT_LT(MeanDifference(screen, scaled), 4.0);

    // The grey switch alone does nothing: the master switch is off.
    rig->control->Change([](CVideoEffectParameter& e) { e.enableGrayScale = 1; });
    EXPECT_LT(MeanDifference(Repainted(), scaled), 4.0);
    // With it the video program draws R = G = B; the default tone and colour
    // boost (both on, all values 0) leave the picture as it is.
    rig->control->Change([](CVideoEffectParameter& e) {
        e.effectEnable = 1;
        e.enableGrayScale = 0;
        // Sharpening would change the picture by itself and hide whether the other effects leave
        // it alone.
        e.enableSharpen = 0;
    });
    EXPECT_LT(MeanDifference(Repainted(), scaled), 4.0);
    rig->control->Change([](CVideoEffectParameter& e) { e.enableGrayScale = 1; });
    const cv::Mat grey = Repainted();
    std::vector<cv::Mat> channels;
    cv::split(grey, channels);
    EXPECT_LE(MaxDifference(channels[0], channels[1]), 1);
    EXPECT_LE(MaxDifference(channels[1], channels[2]), 1);
    // A black screen has equal channels too and would pass the two checks above.
    EXPECT_GT(cv::mean(channels[0])[0], 30.0) << "grey, not black";
}

// Hashes every frame the engine hands over, after the control converted it.
class HashingControl : public CaptureControl
{
public:
    using CaptureControl::CaptureControl;
    // The engine's refresh thread calls SetData until the player window is
    // gone; the base class closes it only after this part and its lock and
    // set were destroyed, so it is closed here first (joining the threads).
    ~HashingControl() override { delete GetPlayerWindow(); }
    void SetData(AVFrame* frame, const float& aspect) override
    {
        // The control converts the frame first and the hash is taken afterwards, so a conversion
        // that wrote into the decoder's frame changes the hash.
        CaptureControl::SetData(frame, aspect);
        std::lock_guard<std::mutex> hold(lock);
        hashes.insert(Md5Of(frame));
    }
    std::set<std::string> Hashes()
    {
        // Returns a copy made under the lock, because the refresh thread may be adding hashes
        // while the test reads them.
        std::lock_guard<std::mutex> hold(lock);
        return hashes;
    }

private:
    std::mutex lock;
    std::set<std::string> hashes;
};

TEST_F(VideoControlPictureTest, DenoiseOnAWidthOfPaddedLinesShowsNoShearAndLeavesTheDecodersFrames)
{
    // 1916 is not a multiple of the decoder's line alignment, so its lines are longer in memory
    // than the picture is wide. Code that took the width for the line length would shift each row
    // a little further.
    const std::string clip = SmoothClip("smooth1916.mkv", 1916, 240, kH264);
    const cv::Mat reference = FfmpegFrame(clip, "format=bgra");
    std::set<std::string> expected;
    // The hashes go into a set without their keys: which frame arrives when does not matter, only
    // that its content is one of the decoder's.
    for (const auto& entry : ReferenceHashes(clip))
        expected.insert(entry.second);
    // The rig's own control must be gone before another takes its place. The raw pointer below
    // stays valid as long as the rig owns the new control.
    rig->DestroyControl();
    auto* control = new HashingControl(&rig->owner);
    rig->control.reset(control);
    rig->canvas->SetRenderInterface(control);
    // Set before playing, so that the first frame is denoised as well.
    control->Change([](CVideoEffectParameter& e) {
        e.effectEnable = 1;
        e.enableDenoise = 1;
        e.enableSharpen = 0;
    });
    PlayAndSettle(clip);
    const cv::Mat bitmap = control->GetBitmap();
    ASSERT_EQ(bitmap.cols, 1916);
    EXPECT_LT(MeanDifference(bitmap, reference), 4.0) << "a sheared picture differs everywhere";
    // The test asks for known hashes and not for all of them, as the player may skip late frames.
    for (const std::string& hash : control->Hashes())
        EXPECT_TRUE(expected.count(hash)) << "a decoded frame was changed";
    // The loop above passes on an empty set, so at least one frame must have been seen.
    EXPECT_FALSE(control->Hashes().empty());
}

TEST_F(VideoControlPictureTest, FramesHandedOverOneAfterAnotherShowTheLatest)
{
    // As the engine's refresh thread hands them over: colours and sizes
    // change, and some frames come without a paint between them.
    struct Step
    {
        cv::Scalar bgr;
        int width;
        int height;
        bool paint;
        int primary;  // red 0, green 1, blue 2
    };
    // Frames 2, 4 and 5 are replaced before a paint, and the frame after them has another colour,
    // so a stale one would show. The size grows at frame 7 and shrinks back at frame 9.
    const Step steps[] = {
        {{0, 0, 255}, 320, 240, true, 0}, {{0, 255, 0}, 320, 240, true, 1},  {{255, 0, 0}, 320, 240, false, 2},
        {{0, 0, 255}, 320, 240, true, 0}, {{0, 255, 0}, 320, 240, false, 1}, {{255, 0, 0}, 320, 240, false, 2},
        {{0, 255, 0}, 320, 240, true, 1}, {{255, 0, 0}, 352, 288, true, 2},  {{0, 0, 255}, 352, 288, true, 0},
        {{0, 255, 0}, 320, 240, true, 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const Step& step = steps[i];
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const cv::Mat picture(step.height, step.width, CV_8UC3, step.bgr);
        FramePtr frame = MakeYuvFrame(picture, AV_PIX_FMT_YUV420P, step.width, SWS_CS_ITU601, true);
        ASSERT_TRUE(frame);
        rig->control->SetData(frame.get(), 1.0f);
        if (!step.paint)
            continue;
        Repainted();
        EXPECT_EQ(PrimaryOf(rig->Centre()), step.primary);
        const cv::Mat bitmap = rig->control->GetBitmap();
        // The bitmap has to follow the size of the latest frame, also right after a change from
        // 320 x 240 to 352 x 288 and back.
        ASSERT_EQ(bitmap.size(), cv::Size(step.width, step.height));
        const cv::Vec4b centre = bitmap.at<cv::Vec4b>(step.height / 2, step.width / 2);
        // The bitmap is blue first while primary counts from red: red 0 is channel 2, green 1 is
        // channel 1 and blue 2 is channel 0.
        EXPECT_GT(centre[2 - step.primary], 200);
    }
}

TEST_F(VideoControlPictureTest, DenoiseTurnedOnAndOffWhilePlayingKeepsThePictureComing)
{
    // The settings change on the UI thread while the refresh thread
    // converts each frame with them.
    const std::string clip = QuadrantClip("quad-denoise.mkv", 320, 240, {}, 4.0);
    ASSERT_TRUE(rig->Play(clip));
    for (int i = 0; i < 40; ++i)
    {
        // Forty changes 25 ms apart take about one of the clip's four seconds. Denoise flips each
        // time and its strength runs from 2 to 6; the last change, i = 39, leaves it on at
        // strength 6.
        rig->control->Change([i](CVideoEffectParameter& e) {
            e.effectEnable = 1;
            e.enableDenoise = i % 2;
            e.denoiseStrength = 2.0f + static_cast<float>(i % 5);
        });
        RunFor(25);
    }
    const int paints = rig->control->Paints();
    // Asks for new paints after the last change, so a picture that froze during the changes is
    // noticed.
    ASSERT_TRUE(RunUntil([&] { return rig->control->Paints() > paints + 3; }, kSettleMs));
    const cv::Mat frame = rig->control->Frame();
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(PrimaryOf(frame.at<cv::Vec3b>(frame.rows / 4, frame.cols / 4)), 0) << "top left stays red";
}

TEST_F(VideoControlPictureTest, ASizeChangeWithinTheFilePlaysOn)
{
    TempFolder folder;
    // MPEG transport streams can be joined by appending their bytes, which makes one file whose
    // picture size changes halfway.
    const std::string small = folder.Path("small.ts");
    const std::string large = folder.Path("large.ts");
    for (const auto& [path, size] :
         std::vector<std::pair<std::string, std::string>>{{small, "320x240"}, {large, "480x360"}})
        MakeWithFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=1.5", "-c:v", "libx264",
                        "-preset", "ultrafast", "-bf", "0", "-pix_fmt", "yuv420p", path});
    const std::string joined = folder.Path("joined.ts");
    {
        // The block closes the file before it is played; until then its last bytes may still be in
        // the stream's buffer.
        std::ofstream out(joined, std::ios::binary);
        for (const std::string& part : {small, large})
        {
            const std::vector<uint8_t> bytes = ReadAll(part);
            out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
    }
    ASSERT_TRUE(rig->Play(joined));
    std::set<int> widths;
    RunUntil(
        [&] {
            // The condition collects widths as a side effect, once per poll. Each size lasts 1.5
            // s, long enough to be seen between two polls.
            widths.insert(rig->control->GetFrameWidth());
            return rig->owner.Count("stop") > 0;
        },
        20000);
    EXPECT_TRUE(widths.count(320));
    EXPECT_TRUE(widths.count(480));
    // The result of the wait above is not looked at; a clip that got stuck at the size change
    // fails here.
    EXPECT_TRUE(rig->WaitForCall("end", 1, 10000));
}

TEST_F(VideoControlPictureTest, OpenCLAndCpuWaysAgreeAlsoOnOddSizes)
{
    if (!cv::ocl::haveOpenCL())
        GTEST_SKIP() << "no OpenCL device";
    // FFV1 is lossless and takes odd sizes, which libx264 refuses for yuv420p. At 321 x 241 the
    // chroma planes are rounded up to 161 x 121.
    const std::vector<std::string> ffv1 = {"-c:v", "ffv1", "-pix_fmt", "yuv420p"};
    bool kernelsBuilt = false;
    for (const auto& [name, width, height, codec] :
         std::vector<std::tuple<std::string, int, int, std::vector<std::string>>>{{"smooth.mkv", 320, 240, kH264},
                                                                                  {"odd.mkv", 321, 241, ffv1}})
    {
        SCOPED_TRACE(name);
        const std::string clip = SmoothClip(name, width, height, codec);
        const cv::Mat reference = FfmpegFrame(clip, "format=bgra");
        std::array<cv::Mat, 2> bitmaps;
        for (int way = 0; way < 2; ++way)
        {
            // The old rig goes before the setting changes, and the new one is built after it, so a
            // control works with one way for its whole life. Way 0 is the CPU, way 1 OpenCL.
            rig.reset();
            Settings()->SetOpenCLSupport(way);
            rig = std::make_unique<VideoRig>(480, 360);
            if (way == 1 && !kernelsBuilt)
            {
                BuildOpenCLKernels(clip);
                // Once is enough: the second clip is played without building them again.
                kernelsBuilt = true;
            }
            PlayAndSettle(clip);
            // Makes sure the wanted way was really used; otherwise the comparison at the end could
            // set the CPU's picture against itself.
            EXPECT_EQ(rig->control->IsFrameOnCpu(), way == 0);
            bitmaps[way] = rig->control->GetBitmap();
            ASSERT_EQ(bitmaps[way].cols, width);
            ASSERT_EQ(bitmaps[way].rows, height);
            EXPECT_LT(MeanDifference(bitmaps[way], reference), 4.0) << "way " << way;
            const cv::Mat screen = Repainted();
            EXPECT_GT(cv::mean(screen)[1], 20.0) << "the picture reached the screen";
        }
        // Not implied by the checks above: two pictures that are each within 4 of the reference
        // may still be up to 8 apart.
        EXPECT_LT(MeanDifference(bitmaps[0], bitmaps[1]), 4.0);
    }
}

TEST_F(VideoControlPictureTest, ABitmapSubtitleShowsWhileDueThenGoes)
{
    // A dark clip: nothing of it is magenta.
    const std::string video = FixtureFolder() + "/dark.mkv";
    MakeWithFfmpeg({"-f", "lavfi", "-i", "color=c=0x202020:s=320x240:r=25:d=4", "-c:v", "libx264", "-preset",
                    "ultrafast", "-bf", "0", "-pix_fmt", "yuv420p", video});
    const uint32_t magenta = 0xFFFF00FF;
    const std::string clip =
        WriteDvbSubtitleClip(video, FixtureFolder() + "/subtitled.mkv", {{1.0, 1.0, {{40, 40, 200, 60, magenta}}}});
    ASSERT_FALSE(clip.empty());
    // Switched on before the clip is opened, so it is in force when the cue comes at 1.0 s.
    rig->control->Change([](CVideoEffectParameter& e) { e.enableSubtitle = 1; });
    ASSERT_TRUE(rig->Play(clip));
    auto magentaPixels = [&] {
        const cv::Mat screen = rig->control->Frame();
        // No frame yet counts as no magenta, so the first wait simply goes on.
        if (screen.empty())
            return 0;
        cv::Mat mask;
        // Strong red and blue with little green, in RGB order. The margins allow for the
        // subtitle's colour conversion, while the clip's grey of 32 stays far outside.
        cv::inRange(screen, cv::Scalar(200, 0, 200), cv::Scalar(255, 60, 255), mask);
        return cv::countNonZero(mask);
    };
    // The region of 200 x 60 is drawn at 1.5 times its size, about 27000 pixels, so 1000 is a low
    // bar that stray pixels do not reach.
    EXPECT_TRUE(RunUntil([&] { return magentaPixels() > 1000; }, 10000)) << "the subtitle never showed";
    // The cue ends at 2.0 s; 300 ms are allowed for its removal. The clip lasts 4 s, so the check
    // falls while it still plays.
    EXPECT_TRUE(RunUntil([&] { return rig->owner.LastPosition() > 2300 && magentaPixels() == 0; }, 10000))
        << "the subtitle stayed";
}

TEST_F(VideoControlPictureTest, FrameRateTextWhenAskedFor)
{
    const std::string clip = ColourClip();
    auto whiteAtTop = [&] {
        const cv::Mat screen = rig->control->Frame();
        if (screen.empty())
            return 0;
        cv::Mat mask;
        // Counts nearly white pixels in the top left corner of the canvas, 120 x 16, where the
        // text is drawn.
        cv::inRange(screen(cv::Rect(0, 0, 120, 16)), cv::Scalar(200, 200, 200), cv::Scalar(255, 255, 255), mask);
        return cv::countNonZero(mask);
    };
    rig->control->Change([](CVideoEffectParameter& e) { e.showFps = 1; });
    ASSERT_TRUE(rig->Play(clip));
    // The text must exist before its pixels are looked for, which tells a missing measurement from
    // missing drawing.
    ASSERT_TRUE(RunUntil([&] { return rig->control->GetFpsText().StartsWith("FPS : "); }, 5000));
    EXPECT_TRUE(RunUntil([&] { return whiteAtTop() > 5; }, 3000)) << "no text drawn";
    rig->control->Change([](CVideoEffectParameter& e) { e.showFps = 0; });
    // Leaves time for paints without the text; the screen read before them would still carry it.
    RunFor(300);
    EXPECT_EQ(whiteAtTop(), 0);
}
}
