/*
 * Pins a new effect parameter's defaults, the independence of its lists after assignment, and its
 * deletion through the base class.
 */
#include "filters/VideoEffectParameter.h"

#include <gtest/gtest.h>

#include <memory>

TEST(VideoEffectParameter, DefaultAsksForNoEffect)
{
    CVideoEffectParameter p;
    EXPECT_EQ(p.effectEnable, 0);
    EXPECT_EQ(p.enableSharpen, 1);
    EXPECT_EQ(p.enableColorBoost, 1);
    EXPECT_EQ(p.enableTone, 1);
    EXPECT_FALSE(p.changed);
    ASSERT_EQ(p.zoomLevels.size(), 27u);
    ASSERT_EQ(p.aspectRatios.size(), 5u);
    // Index 14 must land on the 1.0 level, so adding a level before it means moving the index too.
    EXPECT_EQ(p.zoomIndex, 14);
    EXPECT_FLOAT_EQ(p.zoomLevels[p.zoomIndex], 1.0f);
    EXPECT_FLOAT_EQ(p.aspectRatios[p.aspectIndex], 1.0f);
}

TEST(VideoEffectParameter, CopyOwnsItsLists)
{
    CVideoEffectParameter a;
    a.sharpness = 3.0f;
    a.changed = true;
    CVideoEffectParameter b;
    b = a;
    // A list shared with a would turn its first level from 0.01 into 42.
    b.zoomLevels[0] = 42.0f;
    b.aspectRatios.push_back(3.0f);
    EXPECT_FLOAT_EQ(b.sharpness, 3.0f);
    EXPECT_TRUE(b.changed);
    EXPECT_FLOAT_EQ(a.zoomLevels[0], 0.01f);
    EXPECT_EQ(a.aspectRatios.size(), 5u);

    CVideoEffectParameter& self = a;
    a = self;
    EXPECT_FLOAT_EQ(a.sharpness, 3.0f);
    EXPECT_EQ(a.zoomLevels.size(), 27u);
}

TEST(VideoEffectParameter, DeletedThroughBase)
{
    // Leaving the scope deletes through the base pointer, which needs a virtual destructor there.
    std::unique_ptr<CEffectParameter> p(new CVideoEffectParameter());
    EXPECT_NE(dynamic_cast<CVideoEffectParameter*>(p.get()), nullptr);
}
