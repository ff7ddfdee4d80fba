// Successful, failing and stopped runs of the tool under valgrind: no memory
// is definitely lost and no invalid access is made.
#include <gtest/gtest.h>

#include "Otherlib/libffmpeg/tests/tool_test_support.h"

TEST(Leaks, NoDefiniteLossOverSuccessfulFailingAndStoppedRuns)
{
    std::string clip =
        make_clip("leak.mkv", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
                               "sine=sample_rate=8000:duration=1", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
    ASSERT_FALSE(clip.empty());
    std::string out;
    int rc = run_program({"sh", "-c",
                          std::string("valgrind --leak-check=full --errors-for-leak-kinds=definite "
                                      "--show-leak-kinds=definite --error-exitcode=99 ") +
                              LEAK_DRIVER + " " + clip + " " + fixture_dir() + " 2>&1"},
                         &out);
    EXPECT_EQ(rc, 0) << out.substr(out.size() > 20000 ? out.size() - 20000 : 0);
    EXPECT_NE(out.find("ERROR SUMMARY: 0 errors"), std::string::npos) << out.substr(0, 4000);
}
