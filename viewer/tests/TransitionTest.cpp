// The viewer's transitions driven by its real step timer on a real canvas:
// the cross-fade's steps and end, what becomes of the picture a stopped or
// replaced transition was bringing in, the immediate switch, and the choice
// and reuse of the effect object.
#include "viewer/tests/ViewerTestSupport.h"

#include "libUtility/Picture.h"
#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"
#include "tests/guiharness/GuiHarness.h"
#include "viewer/AfterEffect.h"

#include <gtest/gtest.h>

#include <set>

// Runs the viewer's transitions from start to end, stop or replacement, and checks which picture
// is shown, which is pending and how often the owner is told. The effect is chosen through the
// shared settings, which must be set before StartTransition is called. The step timer advances
// only while the event loop runs, so code between two RunFor or RunUntil calls sees the state that
// the last call left. The last test needs no viewer and checks only how effect numbers map to
// effect objects.
LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace ViewerTest;
using LumivexTest::RunFor;
using LumivexTest::RunUntil;

namespace
{
class TransitionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The canvas and the pictures are both 400 x 300, so a plain picture covers the whole
        // canvas and any pixel can stand for it.
        rig = std::make_unique<ViewerRig>(400, 300);
        settings = CConfigParamInit::GetConfigParam();
        settings->SetNumEffect(0);
        settings->SetDiaporamaEffect(400);
        // Picture colours are given in OpenCV's blue, green, red order, so (0, 0, 255) is red
        // here. The painted frames are compared in red, green, blue order, where the same three
        // numbers mean blue.
        ASSERT_TRUE(rig->viewer->SetBitmap(MakePlain(400, 300, cv::Scalar(0, 0, 255), "red.png")));
        ASSERT_TRUE(rig->Paint());
    }
    void TearDown() override
    {
        // The settings outlive the rig, so the effect number is put back for whichever test comes
        // next.
        settings->SetNumEffect(0);
        rig.reset();
    }
    CaptureViewer& Viewer() { return *rig->viewer; }
    std::unique_ptr<ViewerRig> rig;
    CLumivexConfigParam* settings = nullptr;
};
}

TEST_F(TransitionTest, CrossFadeStepsByTenAndShowsTheNewPictureAfterTheEleventhTick)
{
    settings->SetNumEffect(301);
    CPicture* blue = MakePlain(400, 300, cv::Scalar(255, 0, 0), "blue.png");
    int ticksAtEnd = -1;
    CPicture* shownAtEnd = nullptr;
    // Takes the tick count and the shown picture at the moment of the call, since both could have
    // changed by the time RunUntil returns.
    rig->owner.onTransitionEnd = [&] {
        ticksAtEnd = Viewer().stepTicks;
        shownAtEnd = Viewer().Shown();
    };
    // Drops what SetUp's paint recorded, so that only the steps of this transition are judged.
    Viewer().paintedSteps.clear();
    Viewer().StartTransition(blue);
    EXPECT_EQ(Viewer().GetPendingPicture(), blue);
    EXPECT_TRUE(Viewer().IsTransitionRunning());
    ASSERT_TRUE(RunUntil([&] { return rig->owner.transitionEnds == 1; }, 5000));

    // Ten ticks take the step from 0 to 100 by tens, and the eleventh ends the transition.
    EXPECT_EQ(ticksAtEnd, 11);
    EXPECT_EQ(shownAtEnd, blue) << "the new picture is the shown one before the owner hears of the end";
    EXPECT_EQ(Viewer().GetPendingPicture(), nullptr);
    EXPECT_FALSE(Viewer().IsTransitionActive());
    EXPECT_EQ(Viewer().GetStep(), 0);

    std::set<int> steps;
    bool blended = false;
    for (const auto& [step, pixel] : Viewer().paintedSteps)
    {
        // A set, because the same step may be painted more than once.
        steps.insert(step);
        EXPECT_EQ(step % 10, 0) << step;
        EXPECT_LE(step, 100);
        // Only the middle steps are compared by colour, where both pictures clearly show. At step
        // 50 the blue share is 255 * 50 / 100 = 127, so the pixel should be near (128, 0, 127).
        if (step >= 30 && step <= 70)
        {
            // Red fading into blue by the step's share.
            const int blueShare = 255 * step / 100;
            EXPECT_TRUE(NearRGB(pixel, 255 - blueShare, 0, blueShare, 12))
                << "step " << step << ": " << int(pixel[0]) << "," << int(pixel[1]) << "," << int(pixel[2]);
            blended = true;
        }
    }
    // Paints need not keep pace with the timer, so not all eleven values from 0 to 100 are
    // demanded, only four different ones.
    EXPECT_GE(steps.size(), 4u) << "the steps were drawn";
    EXPECT_TRUE(blended) << "a middle step was painted";

    ASSERT_TRUE(rig->Paint());
    EXPECT_TRUE(NearRGB(Viewer().frame.at<cv::Vec3b>(150, 200), 0, 0, 255)) << "the end shows the new picture";
}

TEST_F(TransitionTest, StoppedTransitionShowsThePictureItWasBringingIn)
{
    settings->SetNumEffect(302);
    CPicture* green = MakePlain(400, 300, cv::Scalar(0, 255, 0), "green.png");
    Viewer().StartTransition(green);
    // No event loop has run since the start, so no tick has come yet; even so the stop must put
    // the pending picture in place.
    Viewer().StopTransition();
    EXPECT_EQ(Viewer().Shown(), green);
    EXPECT_EQ(Viewer().GetPendingPicture(), nullptr);
    EXPECT_FALSE(Viewer().IsTransitionRunning());
    // Gives a timer left running the time to fire. The count must stay at 0: a stopped transition
    // doesn't report an end to the owner.
    RunFor(200);
    EXPECT_EQ(rig->owner.transitionEnds, 0);
    ASSERT_TRUE(rig->Paint());
    EXPECT_TRUE(NearRGB(Viewer().frame.at<cv::Vec3b>(150, 200), 0, 255, 0));
}

TEST_F(TransitionTest, ReplacedTransitionBringsInOnlyTheLastPicture)
{
    settings->SetNumEffect(301);
    Viewer().StartTransition(MakePlain(400, 300, cv::Scalar(0, 255, 0), "green.png"));
    // Lets the first transition get under way before it is replaced.
    RunFor(70);
    CPicture* blue = MakePlain(400, 300, cv::Scalar(255, 0, 0), "blue.png");
    Viewer().StartTransition(blue);
    EXPECT_EQ(Viewer().GetPendingPicture(), blue);
    ASSERT_TRUE(RunUntil([&] { return rig->owner.transitionEnds == 1; }, 5000));
    EXPECT_EQ(Viewer().Shown(), blue);
    // Waits on after the end, so that a second report from the replaced transition would be
    // counted.
    RunFor(100);
    EXPECT_EQ(rig->owner.transitionEnds, 1);
}

TEST_F(TransitionTest, PictureSetFromElsewhereEndsTheTransition)
{
    settings->SetNumEffect(303);
    Viewer().StartTransition(MakePlain(400, 300, cv::Scalar(0, 255, 0), "green.png"));
    RunFor(50);
    CPicture* blue = MakePlain(400, 300, cv::Scalar(255, 0, 0), "blue.png");
    // Unlike StopTransition, which shows the pending picture, this drops it: green must not
    // appear, even after the 200 ms below.
    ASSERT_TRUE(Viewer().SetBitmap(blue));
    EXPECT_EQ(Viewer().GetPendingPicture(), nullptr);
    EXPECT_EQ(Viewer().GetStep(), 0);
    RunFor(200);
    ASSERT_TRUE(rig->Paint());
    EXPECT_TRUE(NearRGB(Viewer().frame.at<cv::Vec3b>(150, 200), 0, 0, 255));
    EXPECT_EQ(Viewer().Shown(), blue);
}

TEST_F(TransitionTest, EffectNumbersOutsideTheTableSwitchAtOnce)
{
    // 300 and 304 are the neighbours of the cross-fade and slide numbers 301 to 303, so both edges
    // of the range are tried.
    for (const int number : {0, 300, 304, 999})
    {
        settings->SetNumEffect(number);
        // The count runs on through the loop, so each number is measured against its own start. No
        // event loop runs before the checks, which means that the end must be reported within
        // StartTransition itself.
        const int before = rig->owner.transitionEnds;
        CPicture* picture = MakePlain(400, 300, cv::Scalar(255, 0, 0), "blue.png");
        Viewer().StartTransition(picture);
        EXPECT_EQ(Viewer().Shown(), picture) << number;
        EXPECT_EQ(rig->owner.transitionEnds, before + 1) << number;
        ASSERT_NE(Viewer().GetTransition(), nullptr);
        EXPECT_EQ(Viewer().GetTransition()->GetTypeEffect(), 300) << number;
    }
}

TEST_F(TransitionTest, ChangingTheNumberReplacesTheObjectKeepingItReusesIt)
{
    settings->SetNumEffect(301);
    Viewer().StartTransition(MakePlain(400, 300, cv::Scalar(255, 0, 0)));
    IAfterEffect* first = Viewer().GetTransition();
    Viewer().StopTransition();
    Viewer().StartTransition(MakePlain(400, 300, cv::Scalar(0, 255, 0)));
    EXPECT_EQ(Viewer().GetTransition(), first);
    Viewer().StopTransition();
    settings->SetNumEffect(302);
    Viewer().StartTransition(MakePlain(400, 300, cv::Scalar(0, 0, 255)));
    // Compares the type and not the pointer, as a new object may be given the address of a freed
    // one.
    EXPECT_EQ(Viewer().GetTransition()->GetTypeEffect(), 302);
    EXPECT_EQ(Viewer().GetEffectNumber(), 302);
    Viewer().StopTransition();
}

TEST_F(TransitionTest, SlideshowZoomShowsThePictureAtOnceAndGrowsWithTheStep)
{
    // The ordinary effect number is still 0 from SetUp, so the running transition below comes from
    // the slideshow setting, which counts once StartDiaporama has been called.
    settings->SetDiaporamaEffect(401);
    Viewer().StartDiaporama();
    CPicture* blue = MakePlain(400, 300, cv::Scalar(255, 0, 0), "blue.png");
    Viewer().StartTransition(blue);
    // The picture is the shown one from the start, where the cross-fade keeps it pending until its
    // end.
    EXPECT_EQ(Viewer().Shown(), blue);
    EXPECT_TRUE(Viewer().IsTransitionRunning());
    const float start = Viewer().GetRatio();
    ASSERT_TRUE(RunUntil([&] { return Viewer().GetStep() >= 3; }, 3000));
    // Extra paints do not add zoom: it follows the step alone.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(rig->Paint());
    // Read after the paints, because the timer may have moved the step on meanwhile.
    const int step = Viewer().GetStep();
    // At step 3 the ratio should be start + 0.0015. The tolerance is just over one step's 0.0005,
    // while five paints that each added a step's zoom would be 0.0025 off.
    EXPECT_NEAR(Viewer().GetRatio(), start + 0.0005f * step, 0.0006f);
    Viewer().StopDiaporama();
    EXPECT_FALSE(Viewer().IsTransitionRunning());
}

TEST(TransitionObjects, TypesOfTheEffectNumbers)
{
    // 402 and 403 give the same types as 301 and 302, and numbers that match no effect, negative
    // ones too, fall back to 300.
    const std::vector<std::pair<int, int>> table = {{301, 301}, {402, 301}, {302, 302}, {403, 302}, {303, 303},
                                                    {401, 401}, {0, 300},   {400, 300}, {-5, 300}};
    for (const auto& [number, type] : table)
    {
        // The caller owns the object that is returned.
        std::unique_ptr<IAfterEffect> effect(Lumivex::Filter::CreateAfterEffect(number));
        EXPECT_EQ(effect->GetTypeEffect(), type) << number;
    }
}
