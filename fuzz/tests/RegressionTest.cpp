// The inputs on which a harness once crashed, hung, leaked or broke a
// sanitizer rule, kept under fuzz/regressions/<harness>/: each runs through
// its harness again and must come back (the sanitized pass of CI sees the
// memory faults). The mended behaviour itself is tested beside the code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/Harnesses.h"

namespace fs = std::filesystem;

TEST(FuzzRegressions, EveryKeptInputRunsThroughItsHarness)
{
    const fs::path root = LUMIVEX_FUZZ_REGRESSIONS;
    ASSERT_TRUE(fs::is_directory(root));
    size_t replayed = 0;
    for (const auto& harness : fs::directory_iterator(root))
    {
        if (!harness.is_directory())
            continue;
        for (const auto& input : fs::directory_iterator(harness.path()))
        {
            SCOPED_TRACE(input.path().string());
            std::ifstream file(input.path(), std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(lumivexfuzz::RunHarness(harness.path().filename().c_str(), bytes.data(), bytes.size()))
                << "no harness of that name";
            ++replayed;
        }
    }
    RecordProperty("replayed", static_cast<int>(replayed));
}
