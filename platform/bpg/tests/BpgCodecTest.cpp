/*
 * Checks the BPG layer against headers built in memory, so no sample files are needed. Header
 * writes the same base-128 numbers that the parser reads, and the tests then vary, cut or extend
 * its bytes. Failure cases also check that output values stay untouched and that a message reaches
 * standard error.
 */
#include "platform/bpg/BpgCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

// A BPG header: magic, format bytes, then width, height and data length as
// base-128 numbers, and `payload` bytes of coded data.
std::vector<uint8_t> Header(uint32_t w, uint32_t h, uint8_t format = 0x20, uint8_t flags = 0x00, size_t payload = 16)
{
    std::vector<uint8_t> out = {0x42, 0x50, 0x47, 0xFB, format, flags};
    // Groups are collected lowest first and written in reverse, with the top bit set on all but
    // the last. 128 becomes 81 00, and the do-while loop lets 0 still produce one byte.
    auto ue7 = [&](uint32_t v) {
        uint8_t groups[5];
        int n = 0;
        do
        {
            groups[n++] = uint8_t(v & 0x7F);
            v >>= 7;
        } while (v);
        for (int i = n - 1; i >= 0; --i)
            out.push_back(uint8_t(groups[i] | (i ? 0x80 : 0)));
    };
    ue7(w);
    ue7(h);
    ue7(uint32_t(payload));
    out.resize(out.size() + payload, 0x5A);
    return out;
}

TEST(BpgCodec, DimensionsFromTheHeader)
{
    // The sizes sit around the group limits: 127 is the largest one-byte value, 128 the smallest
    // two-byte value and 16383 the largest two-byte value.
    struct
    {
        uint32_t w, h;
    } sizes[] = {{1, 1}, {127, 128}, {1920, 1080}, {16383, 300}};
    for (auto& s : sizes)
    {
        std::vector<uint8_t> file = Header(s.w, s.h);
        int w = -1, h = -1;
        ASSERT_EQ(BPG_GetDimensions(file.data(), long(file.size()), &w, &h), 0);
        EXPECT_EQ(w, int(s.w));
        EXPECT_EQ(h, int(s.h));
    }
    // The extension block is skipped.
    std::vector<uint8_t> ext = Header(10, 20, 0x20, 0x08);
    // 10, 20 and the payload length 16 take one byte each, so the extension belongs at offset 9.
    // Its first byte is the length 2, followed by two bytes to skip; flag 0x08 announces it.
    ext.insert(ext.begin() + 6 + 3, {0x02, 0x01, 0x00});
    BpgHeader header;
    ASSERT_TRUE(BpgParseHeader(ext.data(), long(ext.size()), header));
    EXPECT_EQ(header.width, 10u);
    EXPECT_EQ(header.pixelFormat, 1);
    EXPECT_EQ(header.bitDepth, 8);
}

TEST(BpgCodec, DamagedHeadersAreRefused)
{
    // 640 needs two bytes, so keeping seven bytes ends the data after a group that promises
    // another.
    std::vector<uint8_t> good = Header(640, 480);
    std::vector<std::vector<uint8_t>> bad = {
        {},
        std::vector<uint8_t>(good.begin(), good.begin() + 7),  // cut inside the width
        Header(0, 10),
        Header(100000, 100000),                                                    // more pixels than any picture here
        Header(10, 10, 0xE0),                                                      // pixel format 7
        {0x42, 0x50, 0x47, 0xFB, 0x20, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},  // width over 32 bits
        {0x42, 0x50, 0x47, 0xFB, 0x20, 0x00, 0x80, 0x01, 0x01, 0x01},              // leading zero group
        {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13},
    };
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(200);
    for (auto& b : noise)
        b = uint8_t(random());
    bad.push_back(noise);
    for (size_t i = 0; i < bad.size(); ++i)
    {
        // These starting values match no size in the list, so a write on the failure path would
        // show.
        int w = 5, h = 6;
        testing::internal::CaptureStderr();
        int rc = BPG_GetDimensions(bad[i].data(), long(bad[i].size()), &w, &h);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(rc, 0) << i;
        EXPECT_EQ(w, 5) << i;
        EXPECT_EQ(h, 6) << i;
        EXPECT_NE(err.find("BPG"), std::string::npos) << i;
    }
}

TEST(BpgCodec, DecodingAndWritingFailCleanly)
{
    std::vector<uint8_t> file = Header(4, 3);
    std::vector<uint8_t> dest(4 * 3 * 4, 0xEE);
    testing::internal::CaptureStderr();
    // The first call has a valid header and enough room, so it gets as far as the missing decoder.
    // The second offers 10 bytes where 4 x 3 x 4 = 48 are needed and stops at the size check.
    EXPECT_NE(BPG_GetPictureBGRA(file.data(), long(file.size()), dest.data(), long(dest.size()), 4, 3, 1), 0);
    EXPECT_NE(BPG_GetPictureBGRA(file.data(), long(file.size()), dest.data(), 10, 4, 3, 1), 0);  // too small
    EXPECT_NE(BPG_SavePNGPicture(file.data(), long(file.size()), 28, 0, 8, "/tmp/never.bpg"), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("not available"), std::string::npos);
    for (uint8_t b : dest)
        ASSERT_EQ(b, 0xEE);  // nothing written
}

}  // namespace
