// The front's by-id operations, with a render function installed as the
// filter catalogue installs its own.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "EngineTestSupport.h"
#include "libFiltre/FilterRenderHook.h"
#include "libFiltre/FiltreEffet.h"

namespace
{
// What the hook was last called with. TestHook replaces the record whole on each call, so a test
// reads it after the front has returned; only count carries over from one call to the next.
struct Call
{
    int id = 0;
    CFiltreEffet* engine = nullptr;
    CEffectParameter* record = nullptr;
    bool preview = false;
    int count = 0;
};
Call lastCall;

// 26 negates, 99 fails as an effect the engine lacks, anything else is unknown.
int TestHook(const int& id, CFiltreEffet* engine, CEffectParameter* record, const bool& preview)
{
    // The old count is read before the assignment replaces the record, so the total survives.
    lastCall = {id, engine, record, preview, lastCall.count + 1};
    if (id == 26)
        return engine->Negatif();
    if (id == 99)
        return -1;
    // An unknown id gives the same 0 as a filter that worked, so the answer alone cannot tell a
    // caller that nothing was drawn.
    return 0;
}

cv::Mat Bgr(const cv::Mat& bgra)
{
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

cv::Mat Negated(const cv::Mat& bgr)
{
    cv::Mat out;
    cv::bitwise_not(bgr, out);
    return out;
}

// Wraps the image's own buffer without copying, then converts into a new matrix. The result is
// therefore in blue-green-red order like the other pictures here, and it stays valid after the
// image is gone.
cv::Mat RgbOf(const wxImage& image)
{
    cv::Mat rgb(image.GetHeight(), image.GetWidth(), CV_8UC3, image.GetData());
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

class FilterHook : public ::testing::Test
{
protected:
    // The picture has to be filled before the front is built on its address. Front is also the
    // last member, so it is destroyed before the picture it was given.
    void SetUp() override
    {
        lastCall = Call();
        source = filtre_test::Random(30, 20);
        picture.SetPicture(source);
        front = std::make_unique<CFiltreEffet>(CRgbaColor(), false, &picture);
    }
    // The hook is shared by the whole program. Left installed, it would break the test that
    // expects none.
    void TearDown() override { Lumivex::FiltreEffet::SetFilterRenderHook(nullptr); }

    cv::Mat source;
    CPicture picture;
    std::unique_ptr<CFiltreEffet> front;
};
}

TEST_F(FilterHook, WithoutHookNothingRendersAndTheAnswerIsZero)
{
    ASSERT_EQ(Lumivex::FiltreEffet::GetFilterRenderHook(), nullptr);
    EXPECT_EQ(front->RenderEffect(26, nullptr), 0);
    EXPECT_EQ(front->RenderEffectPreview(26, nullptr), 0);
    EXPECT_EQ(filtre_test::MaxDifference(Bgr(front->GetBitmap(true)), source), 0);
    const wxImage image = front->GetEffectPreview(26, nullptr);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(filtre_test::MaxDifference(RgbOf(image), source), 0);
}

TEST_F(FilterHook, RenderEffectPassesIdRecordAndEngineOnAndTheAnswerBack)
{
    Lumivex::FiltreEffet::SetFilterRenderHook(TestHook);
    // The record type belongs to the catalogue above this library; the front
    // only carries the pointer.
    int recordStandIn = 0;
    // The address of a local int serves only as a recognisable pointer: TestHook stores it and
    // never reads through it.
    auto* record = reinterpret_cast<CEffectParameter*>(&recordStandIn);
    EXPECT_EQ(front->RenderEffect(26, record), 0);
    EXPECT_EQ(lastCall.id, 26);
    EXPECT_EQ(lastCall.engine, front.get());
    EXPECT_EQ(lastCall.record, record);
    EXPECT_FALSE(lastCall.preview);
    EXPECT_EQ(filtre_test::MaxDifference(Bgr(front->GetBitmap(true)), Negated(source)), 0);

    EXPECT_EQ(front->RenderEffect(99, record), -1);
    EXPECT_EQ(front->RenderEffectPreview(99, record), -1);
    EXPECT_TRUE(lastCall.preview);
    EXPECT_EQ(front->RenderEffect(150, record), 0);
    // Ids 26, 99, 99 again as a preview, and 150: the failed and unknown ones reached the hook
    // too.
    EXPECT_EQ(lastCall.count, 4);
}

TEST_F(FilterHook, PreviewFormsWorkOnThePreviewPictureAndDropTheFlag)
{
    Lumivex::FiltreEffet::SetFilterRenderHook(TestHook);
    // A rendered view is the engine's preview picture.
    front->Interpolation(15, 10, cv::Rect(0, 0, 15, 10), 0, 0, 0, 0, 50);
    // The conversion makes a copy, so the negations below leave this reference alone.
    const cv::Mat view = Bgr(front->GetMat());
    ASSERT_EQ(view.cols, 15);

    EXPECT_EQ(front->RenderEffectPreview(26, nullptr), 0);
    EXPECT_TRUE(lastCall.preview);
    // The source is untouched and, with the flag dropped, current again.
    EXPECT_EQ(filtre_test::MaxDifference(Bgr(front->GetBitmap(false)), source), 0);

    // This is the second negation of the same view, because the RenderEffectPreview call above
    // already left it negated.
    const wxImage image = front->GetEffectPreview(26, nullptr);
    ASSERT_TRUE(image.IsOk());
    // Negated twice: the view as it was rendered.
    EXPECT_EQ(filtre_test::MaxDifference(RgbOf(image), view), 0);
    EXPECT_EQ(filtre_test::MaxDifference(Bgr(front->GetBitmap(false)), source), 0);
}

TEST_F(FilterHook, GetEffectPreviewOfAFailedFilterIsEmpty)
{
    Lumivex::FiltreEffet::SetFilterRenderHook(TestHook);
    // The hook's -1 turns into an invalid image, while the 0 for the unknown id 150 below still
    // yields the picture, unchanged.
    EXPECT_FALSE(front->GetEffectPreview(99, nullptr).IsOk());
    const wxImage unknown = front->GetEffectPreview(150, nullptr);
    ASSERT_TRUE(unknown.IsOk());
    EXPECT_EQ(filtre_test::MaxDifference(RgbOf(unknown), source), 0);
}
