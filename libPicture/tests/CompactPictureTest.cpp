/*
 * Checks that a picture packed into CCompactPicture comes back as its kind promises: bit for bit
 * when exact, within a small error when photographic. The inputs are synthetic wxImages drawn from
 * fixed seeds: flat or grainy text pages, pure noise and gradients, down to a single pixel. Each
 * is packed, unpacked and compared with its source by one of two helpers, an exact one and a
 * root-mean-square one. Further tests cover alpha, missing pictures and copies unpacked on several
 * threads.
 */
#include "libPicture/CompactPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using Lumivex::Picture::CCompactPicture;

namespace
{
bool SamePixels(const wxImage& a, const wxImage& b)
{
    // wxImage keeps alpha apart from its three colour bytes per pixel, so alpha plays no part
    // here. Validity and size are checked first, as memcmp would otherwise read past the smaller
    // picture.
    return a.IsOk() && b.IsOk() && a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

// A page of text reduced to a thumbnail: paper and words as flat colours,
// as poppler renders them; with grain over it, as a scanner gives them.
wxImage TextPage(int width, int height, double grain = 0.0)
{
    wxImage page(width, height);
    std::mt19937 random(7);
    // The deviation of a normal distribution must be positive, so 1.0 stands in when there is no
    // grain; no value is drawn from it then.
    std::normal_distribution<double> noise(0.0, grain > 0.0 ? grain : 1.0);
    unsigned char* pixel = page.GetData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, pixel += 3)
        {
            // Of every 9 rows the last 4 carry ink. Across, four blocks of 7 pixels make a word
            // and the fifth is the gap, so x = 28 to 34 stays paper, as does a margin at both
            // sides.
            const bool ink = y % 9 >= 5 && (x / 7) % 5 != 4 && x > 10 && x < width - 10;
            for (int c = 0; c < 3; ++c)
            {
                const double value = (ink ? 40.0 : 240.0) + (grain > 0.0 ? noise(random) : 0.0);
                // Grain can push paper above 255, and converting a double outside the range of
                // unsigned char is undefined, so it is clamped first.
                pixel[c] = static_cast<unsigned char>(std::clamp(value, 0.0, 255.0));
            }
        }
    return page;
}

double Rmse(const wxImage& a, const wxImage& b)
{
    // Both pictures must have the same size, since the count comes from the first alone; the test
    // asserts this before calling.
    const size_t count = static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double difference = static_cast<double>(a.GetData()[i]) - b.GetData()[i];
        sum += difference * difference;
    }
    return std::sqrt(sum / static_cast<double>(count));
}

// Every pixel of every channel drawn at random: nothing to compress.
wxImage Noise(int width, int height)
{
    wxImage noise(width, height);
    std::mt19937 random(11);
    unsigned char* data = noise.GetData();
    for (size_t i = 0; i < static_cast<size_t>(width) * height * 3; ++i)
        data[i] = static_cast<unsigned char>(random());
    return noise;
}

wxImage Gradient(int width, int height)
{
    wxImage gradient(width, height);
    // The max covers pictures one pixel wide or high: in the 1 x 97 case red stays 0 instead of
    // dividing by zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            gradient.SetRGB(x, y, static_cast<unsigned char>(x * 255 / std::max(1, width - 1)),
                            static_cast<unsigned char>(y * 255 / std::max(1, height - 1)), 128);
    return gradient;
}

// Kept exactly, or, for a scan, as a JPEG that comes back within a small
// error in a small share of the pixels' size.
TEST(CompactPicture, KeepsPicturesExactlyAndScansClose)
{
    using Kind = CCompactPicture::Kind;
    struct Case
    {
        std::string name;
        wxImage picture;
        Kind kind;
    };
    // Small and odd sizes test the row handling, and noise tests the exact form where packing
    // gains nothing. The one-pixel scan makes sure the lossy path also copes with a picture
    // smaller than a JPEG block.
    const std::vector<Case> cases = {
        {"one pixel", Noise(1, 1), Kind::Exact},
        {"odd width, two rows", Noise(3, 2), Kind::Exact},
        {"one column", Gradient(1, 97), Kind::Exact},
        {"page of text in the box", TextPage(191, 270), Kind::Exact},
        {"noise", Noise(480, 270), Kind::Exact},
        {"scanned page in the box", TextPage(191, 270, 1.0), Kind::Photograph},
        {"landscape scan in the box", TextPage(480, 270, 1.0), Kind::Photograph},
        {"one-pixel scan", Noise(1, 1), Kind::Photograph},
    };
    for (const Case& c : cases)
    {
        const CCompactPicture compact(c.picture, c.kind);
        ASSERT_TRUE(compact.IsOk()) << c.name;
        EXPECT_EQ(compact.GetWidth(), c.picture.GetWidth()) << c.name;
        EXPECT_EQ(compact.GetHeight(), c.picture.GetHeight()) << c.name;
        EXPECT_EQ(compact.IsLossless(), c.kind == Kind::Exact) << c.name;
        const wxImage unpacked = compact.Unpack();
        // Fatal checks, because the comparisons below read the pixel data of both pictures using
        // the source's size.
        ASSERT_TRUE(unpacked.IsOk()) << c.name;
        ASSERT_EQ(unpacked.GetSize(), c.picture.GetSize()) << c.name;
        if (c.kind == Kind::Exact)
            EXPECT_TRUE(SamePixels(unpacked, c.picture)) << c.name;
        else
            EXPECT_LT(Rmse(unpacked, c.picture), 3.0) << c.name;
    }
    // A scan's grain keeps a lossless form larger than the JPEG.
    const wxImage scan = TextPage(191, 270, 1.0);
    const CCompactPicture exact(scan);
    const CCompactPicture photograph(scan, Kind::Photograph);
    EXPECT_LT(photograph.GetBytes(), exact.GetBytes());
}

TEST(CompactPicture, AlphaIsLeftOutAndTheColoursKept)
{
    wxImage picture = Gradient(20, 10);
    picture.InitAlpha();
    // One row is made fully transparent. Its colours have to survive all the same, which an
    // encoder that clears hidden pixels would break.
    for (int x = 0; x < 20; ++x)
        picture.SetAlpha(x, 5, 0);
    const wxImage unpacked = CCompactPicture(picture).Unpack();
    ASSERT_TRUE(unpacked.IsOk());
    EXPECT_FALSE(unpacked.HasAlpha());
    EXPECT_TRUE(SamePixels(unpacked, picture));
}

TEST(CompactPicture, NoPictureGivesNone)
{
    // Two ways of having no picture: an image never given data, and one asked for with no area.
    // Both must pack to nothing, take 0 bytes and unpack to an invalid image.
    const std::vector<wxImage> none = {wxImage(), wxImage(0, 0)};
    for (const wxImage& picture : none)
    {
        const CCompactPicture compact(picture);
        EXPECT_FALSE(compact.IsOk());
        EXPECT_EQ(compact.GetBytes(), 0u);
        EXPECT_FALSE(compact.Unpack().IsOk());
    }
    EXPECT_FALSE(CCompactPicture().Unpack().IsOk());
}

// Threads unpack copies of one picture at once (the page
// list and the worker threads hold the same cached pages).
TEST(CompactPicture, CopiesUnpackOnSeveralThreadsAtOnce)
{
    const wxImage page = TextPage(191, 270, 1.0);
    const CCompactPicture compact(page, CCompactPicture::Kind::Photograph);
    std::vector<CCompactPicture> copies(4, compact);
    std::vector<wxImage> unpacked(copies.size());
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while threads run. Each
    // thread writes to its own element of unpacked, so no lock is needed.
    for (size_t i = 0; i < copies.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round)
            {
                // Copying inside the loop means that copies are made and destroyed on several
                // threads at once, as well as unpacked.
                const CCompactPicture again = copies[i];
                unpacked[i] = again.Unpack();
            }
        });
    // Joined before the results are read, and before the vectors that the threads refer to go
    // away.
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < copies.size(); ++i)
    {
        EXPECT_EQ(copies[i].GetBytes(), compact.GetBytes());
        // Compared with a fresh unpack and not with the page, which a JPEG only approximates;
        // decoding the same bytes has to give the same pixels on whichever thread it runs.
        EXPECT_TRUE(SamePixels(unpacked[i], compact.Unpack())) << i;
    }
}
}
