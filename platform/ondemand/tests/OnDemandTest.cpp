// The on-demand layer on a real library linked through its stubs (FFmpeg's
// libavutil): not loaded before its first call, then every kind of call
// reaches it with its arguments intact.
#include <cstring>
#include <string>

#include <gtest/gtest.h>
extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

#include "platform/ondemand/OnDemand.h"

namespace
{
const char* const kAvutil = "libavutil.so.57";
bool prepared = false;
bool loadedWhenPrepared = false;

void Prepare()
{
    prepared = true;
    loadedWhenPrepared = Lumivex::OnDemand::IsLoaded(kAvutil);
}
}

// One test, in order: the first call is what opens the library.
TEST(OnDemand, TheLibraryOpensAtItsFirstCallAndServesEveryCall)
{
    ASSERT_FALSE(Lumivex::OnDemand::IsLoaded(kAvutil)) << "linked at start";
    Lumivex::OnDemand::WhenLoaded(kAvutil, Prepare);
    EXPECT_FALSE(prepared);

    // Integer arguments and a pointer result.
    EXPECT_STREQ(av_get_media_type_string(AVMEDIA_TYPE_VIDEO), "video");
    EXPECT_TRUE(Lumivex::OnDemand::IsLoaded(kAvutil));
    EXPECT_TRUE(prepared);
    EXPECT_TRUE(loadedWhenPrepared);

    // A floating-point argument (vector registers kept through the binder).
    const AVRational third = av_d2q(1.0 / 3.0, 1000);
    EXPECT_EQ(third.num, 1);
    EXPECT_EQ(third.den, 3);
    // A variadic call (the count of vector arguments kept as well).
    char text[64] = "";
    av_strlcatf(text, sizeof(text), "%d-%s-%.2f", 7, "x", 2.5);
    EXPECT_STREQ(text, "7-x-2.50");
    // Bound now: the second call goes straight through.
    EXPECT_STREQ(av_get_media_type_string(AVMEDIA_TYPE_AUDIO), "audio");

    // A registration after the load runs at once.
    prepared = false;
    Lumivex::OnDemand::WhenLoaded(kAvutil, Prepare);
    EXPECT_TRUE(prepared);
    EXPECT_NE(Lumivex::OnDemand::Symbol(kAvutil, "av_version_info"), nullptr);
    EXPECT_EQ(Lumivex::OnDemand::Symbol(kAvutil, "no_such_function_in_avutil"), nullptr);
    EXPECT_EQ(Lumivex::OnDemand::Symbol("libno-such-library.so.1", "anything"), nullptr);
}
