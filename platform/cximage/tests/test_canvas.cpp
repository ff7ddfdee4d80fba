/*
 * Checks CxImage from outside by writing raw bytes through Create, GetBits or CreateFromArray and
 * reading them back as B,G,R,A. The Pixel helper does the reading, so 1, 4, 8, 24 and 32 bit
 * images are compared in one form. The cases cover refused calls, row padding, vertical order
 * after flipping, copies with and without alpha, and palette lookup.
 */
#include <gtest/gtest.h>

#include "platform/cximage/CxImage.h"

namespace
{
std::vector<uint8_t> Pixel(const CxImage& image, uint32_t x, uint32_t y)
{
    uint8_t bgra[4] = {0, 0, 0, 0};
    EXPECT_TRUE(image.GetPixelBGRA(x, y, bgra));
    return {bgra[0], bgra[1], bgra[2], bgra[3]};
}

TEST(CxImage, EmptyUntilMade)
{
    CxImage image;
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetBits(), nullptr);
    EXPECT_FALSE(image.Flip());
    uint8_t out[4];
    EXPECT_FALSE(image.GetPixelsBGRA32(out));
    EXPECT_FALSE(image.Create(0, 5, 24));
    EXPECT_FALSE(image.Create(2, 2, 16));
}

TEST(CxImage, RowsArePaddedToFourBytes)
{
    struct Case
    {
        uint32_t width, bpp, rowBytes;
    };
    // Rows round up to whole bytes, then to a multiple of four: 3 pixels of 24 bits take 9 bytes
    // and get 12, 33 pixels of 1 bit take 5 and get 8.
    const Case cases[] = {{3, 24, 12}, {4, 24, 12}, {5, 8, 8}, {9, 1, 4}, {33, 1, 8}, {3, 4, 4}, {2, 32, 8}};
    for (const auto& c : cases)
    {
        CxImage image;
        ASSERT_TRUE(image.Create(c.width, 2, c.bpp));
        EXPECT_EQ(image.GetEffWidth(), c.rowBytes) << c.width << "x" << c.bpp;
        EXPECT_NE(image.GetBits(1), nullptr);
        EXPECT_EQ(image.GetBits(2), nullptr);
        EXPECT_EQ(image.AlphaIsValid(), c.bpp == 32);
    }
}

TEST(CxImage, FromBufferFlipAndCopy)
{
    // Two lines of 2 B,G,R,A pixels, the first line first.
    const uint8_t buffer[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CxImage image;
    ASSERT_TRUE(image.CreateFromArray(buffer, 2, 2, 32, 8, false));
    EXPECT_EQ(Pixel(image, 1, 0), (std::vector<uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(Pixel(image, 0, 1), (std::vector<uint8_t>{9, 10, 11, 12}));

    ASSERT_TRUE(image.Flip(false, true));
    EXPECT_EQ(Pixel(image, 0, 0), (std::vector<uint8_t>{9, 10, 11, 12}));
    EXPECT_EQ(Pixel(image, 1, 1), (std::vector<uint8_t>{5, 6, 7, 8}));

    uint8_t words[16];
    ASSERT_TRUE(image.GetPixelsBGRA32(words));
    EXPECT_EQ(std::vector<uint8_t>(words, words + 4), (std::vector<uint8_t>{9, 10, 11, 12}));
    // The last pixel of a 2 by 2 image starts at byte (1 * 2 + 1) * 4 = 12.
    EXPECT_EQ(std::vector<uint8_t>(words + 12, words + 16), (std::vector<uint8_t>{5, 6, 7, 8}));

    const CxImage withoutAlpha(image, true, true, false);
    EXPECT_FALSE(withoutAlpha.AlphaIsValid());
    // With the alpha left out of the copy, the pixel reads as opaque: 12 becomes 255.
    EXPECT_EQ(Pixel(withoutAlpha, 0, 0), (std::vector<uint8_t>{9, 10, 11, 255}));
    CxImage assigned;
    assigned = image;
    EXPECT_EQ(Pixel(assigned, 1, 1), (std::vector<uint8_t>{5, 6, 7, 8}));

    CxImage flipped;
    ASSERT_TRUE(flipped.CreateFromArray(buffer, 2, 2, 32, 8, true));
    EXPECT_EQ(Pixel(flipped, 0, 0), (std::vector<uint8_t>{9, 10, 11, 12}));
    // Two pixels of 32 bits need 8 bytes a line, so a line length of 4 is refused.
    EXPECT_FALSE(flipped.CreateFromArray(buffer, 2, 2, 32, 4, false));
}

TEST(CxImage, PalettedPixels)
{
    CxImage grey;
    ASSERT_TRUE(grey.Create(3, 1, 8));
    EXPECT_EQ(grey.GetNumColors(), 256u);
    grey.GetBits(0)[2] = 200;
    EXPECT_EQ(Pixel(grey, 2, 0), (std::vector<uint8_t>{200, 200, 200, 255}));
    grey.SetPaletteColor(200, 1, 2, 3);
    // SetPaletteColor takes red first and Pixel returns blue first, hence 3, 2, 1.
    EXPECT_EQ(Pixel(grey, 2, 0), (std::vector<uint8_t>{3, 2, 1, 255}));

    CxImage nibbles;
    ASSERT_TRUE(nibbles.Create(3, 1, 4));
    nibbles.GetBits(0)[0] = 0x0F;  // pixel 0 = 0, pixel 1 = 15
    nibbles.GetBits(0)[1] = 0x50;  // pixel 2 = 5
    EXPECT_EQ(Pixel(nibbles, 0, 0)[0], 0);
    EXPECT_EQ(Pixel(nibbles, 1, 0)[0], 255);
    // The 16 greys lie 17 apart: 5 * 17 = 85 and 15 * 17 = 255.
    EXPECT_EQ(Pixel(nibbles, 2, 0)[0], 85);

    CxImage bits;
    ASSERT_TRUE(bits.Create(9, 1, 1));
    // The top bit is the leftmost pixel, so pixel 8 is the top bit of the second byte.
    bits.GetBits(0)[0] = 0x80;
    bits.GetBits(0)[1] = 0x80;
    EXPECT_EQ(Pixel(bits, 0, 0)[1], 255);
    EXPECT_EQ(Pixel(bits, 1, 0)[1], 0);
    EXPECT_EQ(Pixel(bits, 8, 0)[1], 255);
}
}
