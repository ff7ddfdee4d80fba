// The video control over a MediaInfo that takes long to answer (the
// stand-in library of fakemediainfo/, found first on the library path): a
// video opens and plays without waiting for it, and the colour tags it
// gives take effect once they come.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "libPicture/MediaInfoReader.h"
#include "tests/guiharness/GuiTest.h"
#include "video/tests/VideoControlTestSupport.h"
#include "video/tests/VideoTestSupport.h"
#include "video/tests/fakemediainfo/MediaInfoGate.h"

using namespace video_test;

TEST(VideoControlMediaInfo, OpeningWaitsForNoMediaInfoAnswerAndUsesItWhenItComes)
{
    // Should the control wait for MediaInfo after all, the gate opens by
    // itself after a minute so that the test ends, and the test fails.
    CMediaInfoGate gate(std::string(std::getenv("HOME")) + "/mediainfo-gate");
    setenv("LUMIVEX_FAKE_MEDIAINFO_GATE", gate.Path().c_str(), 1);
    ASSERT_TRUE(CMediaInfoReader::IsAvailable());

    VideoRig rig;
    const std::string clip = ColourClip();
    ASSERT_TRUE(rig.Play(clip));
    EXPECT_FALSE(gate.Released()) << "the control waited for MediaInfo";
    EXPECT_TRUE(rig.WaitForCall("start", 1, 5000));
    // Playing meanwhile with the untagged conversion.
    EXPECT_EQ(rig.control->RangeCode(), 0);
    EXPECT_EQ(rig.control->MatrixCode(), 0);

    gate.Open();
    EXPECT_TRUE(
        LumivexTest::RunUntil([&] { return rig.control->RangeCode() == 1 && rig.control->MatrixCode() == 2; }, 10000))
        << "MediaInfo's answer was not taken";
    gate.Finish();
}
