/*
 * Tests the HEIF reader and writer against pictures whose content is known. The inputs come from
 * heif-enc, ffmpeg or SavePicture, or are built or patched byte by byte where a particular box
 * layout is needed. CHeifPicture then reads them, and the result is compared with the source
 * picture by size and by mean difference, since the coding is lossy. The tools must be on the
 * machine: the helpers return an empty string when a tool fails, which the tests turn into a
 * failure. Files live in a TempDir made by the test, so names need to differ only within one test.
 */
#include "libPicture/HeifPicture.h"
#include "libPicture/LibPicture.h"
#include "libPicture/tests/CodecFixtures.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

using fixtures::TempDir;

namespace
{

// A source picture written as PNG and turned into HEIF by heif-enc.
std::string EncodeWithHeifEnc(const TempDir& dir, const std::string& name, const cv::Mat& picture,
                              const std::vector<std::string>& options)
{
    // The name is the stem of both files, so two calls with the same name in one folder overwrite
    // each other.
    std::string png = dir.file(name + ".png");
    cv::imwrite(png, picture);
    std::string out = dir.file(name + ".heic");
    std::vector<std::string> argv = {"heif-enc", "-q", "90", "--no-alpha"};
    // The caller's options follow the default -q 90, so one that passes its own -q, such as the
    // size test with 10, gives the later value. Alpha is left out here; the alpha test runs
    // heif-enc itself for that reason.
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-o", out, png});
    return fixtures::Run(argv) == 0 ? out : std::string();
}

cv::Mat Bgr(const cv::Mat& m)
{
    // Three channels are needed before widening to 16 bits, since convertTo changes the depth and
    // keeps the channel count.
    cv::Mat out;
    cv::cvtColor(m, out, cv::COLOR_BGRA2BGR);
    return out;
}

// One encoding to decode again. The name serves as file stem and as the suffix of the test's name,
// so it must be unique and hold only letters, digits and underscores, as googletest demands.
struct HeifCase
{
    const char* name;
    int width, height;
    std::vector<std::string> options;
    // Upper limit of the mean difference from the source: 4.0 for the even sizes below and 6.0 for
    // the odd ones.
    double tolerance;
};

// Holds no state; it only ties the parameter type to the tests.
class HeifDecode : public ::testing::TestWithParam<HeifCase>
{
};

TEST_P(HeifDecode, MatchesTheSourcePicture)
{
    const HeifCase& c = GetParam();
    TempDir dir;
    cv::Mat source = fixtures::MakePicture(c.width, c.height);
    std::string file = EncodeWithHeifEnc(dir, c.name, source, c.options);
    ASSERT_FALSE(file.empty()) << "heif-enc failed";
    int rotation = 0;
    cv::Mat picture = CHeifPicture::GetPicture(file, rotation);
    // Type and size are asserted before the comparison, so a failed read, which gives an empty
    // matrix, stops here.
    ASSERT_EQ(picture.type(), CV_8UC4);
    ASSERT_EQ(picture.cols, c.width);
    ASSERT_EQ(picture.rows, c.height);
    EXPECT_LT(fixtures::MeanDifference(picture, source), c.tolerance);
    int w = 0, h = 0;
    // The size query is a separate call from the decoding and must agree with it.
    CHeifPicture::GetDimensions(file, w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(CHeifPicture::GetFrameCount(file), 1);
}

// Crosses the chroma layouts with full and limited range and with odd sizes. Halved chroma planes
// round up: 33 x 17 in 4:2:0 has 17 x 9 chroma samples, and the last column and row of the picture
// share a sample with no neighbour. That is where a wrong stride or rounding shows.
INSTANTIATE_TEST_SUITE_P(
    Layouts, HeifDecode,
    ::testing::Values(
        HeifCase{"yuv420", 64, 48, {}, 4.0}, HeifCase{"limited420", 64, 48, {"--full_range_flag", "0"}, 4.0},
        HeifCase{"odd420", 33, 17, {}, 6.0}, HeifCase{"limited_odd", 35, 21, {"--full_range_flag", "0"}, 6.0},
        HeifCase{"yuv422", 64, 48, {"-p", "chroma=422"}, 4.0},
        HeifCase{"limited422", 64, 48, {"-p", "chroma=422", "--full_range_flag", "0"}, 4.0},
        HeifCase{"odd422", 33, 17, {"-p", "chroma=422", "--full_range_flag", "0"}, 6.0},
        HeifCase{"yuv444", 64, 48, {"-p", "chroma=444"}, 4.0}, HeifCase{"odd444", 31, 19, {"-p", "chroma=444"}, 6.0}),
    [](const ::testing::TestParamInfo<HeifCase>& info) { return std::string(info.param.name); });

// Box writing for a grid file put together from single-picture files.
void Be(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    // Appends the lowest bytes of v, most significant first, as box fields are stored: 100 in two
    // bytes becomes 0, 100. Higher bits are dropped, so the count must suit the value.
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Wraps a body in a box header. The size counts the header itself, and a version of 0 or more adds
// four bytes of version and flags: a two-byte pitm body with version 0 gives 8 + 4 + 2 = 14. The
// default of -1 writes a plain box without them.
std::vector<uint8_t> Box(const char* type, const std::vector<uint8_t>& body, int version = -1, uint32_t flags = 0)
{
    std::vector<uint8_t> out;
    Be(out, 8 + (version >= 0 ? 4 : 0) + body.size(), 4);
    out.insert(out.end(), type, type + 4);
    if (version >= 0)
        Be(out, (uint32_t(version) << 24) | flags, 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// The hvcC box of a file written by heif-enc (one coded picture).
std::vector<uint8_t> FindHvcC(const std::vector<uint8_t>& file)
{
    // Starts at 4 because the box size stands in the four bytes before the type.
    for (size_t i = 4; i + 4 <= file.size(); ++i)
    {
        if (std::memcmp(file.data() + i, "hvcC", 4) == 0)
        {
            uint32_t size = (uint32_t(file[i - 4]) << 24) | (file[i - 3] << 16) | (file[i - 2] << 8) | file[i - 1];
            // The copy includes the box's own header, so MakeGrid can put it into the property
            // list as it is.
            return std::vector<uint8_t>(file.begin() + i - 4, file.begin() + i - 4 + size);
        }
    }
    return {};
}

// The content of the top-level mdat box: the coded picture of a file that
// heif-enc wrote without a thumbnail.
std::vector<uint8_t> MdatPayload(const std::vector<uint8_t>& file)
{
    // Goes from box to box by their sizes instead of searching for the four letters, which coded
    // picture data could contain by chance.
    for (size_t at = 0; at + 8 <= file.size();)
    {
        const uint32_t size = (uint32_t(file[at]) << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
        // A size below 8 could not cover its own header, and 0 would keep the loop on the same
        // spot; such a box, or one reaching past the end, stops the walk and gives an empty
        // result.
        if (size < 8 || size > file.size() - at)
            break;
        // Returns the content without the eight header bytes, since MakeGrid joins several of
        // these under one new header.
        if (std::memcmp(file.data() + at + 4, "mdat", 4) == 0)
            return std::vector<uint8_t>(file.begin() + at + 8, file.begin() + at + size);
        at += size;
    }
    return {};
}

// A 2 x 2 grid of 64 x 64 tiles under a W x H picture.
std::string MakeGrid(const TempDir& dir, const std::vector<cv::Scalar>& colours, uint32_t W, uint32_t H)
{
    // Expects four colours, because the grid data below is fixed at two rows and two columns. The
    // tiles are placed from left to right and then downwards in the order of the colours.
    std::vector<std::vector<uint8_t>> configs, data;
    for (size_t i = 0; i < colours.size(); ++i)
    {
        cv::Mat tile(64, 64, CV_8UC4, colours[i]);
        std::string file = EncodeWithHeifEnc(dir, "tile" + std::to_string(i), tile, {});
        if (file.empty())
            return std::string();
        const std::vector<uint8_t> bytes = fixtures::ReadAll(file);
        configs.push_back(FindHvcC(bytes));
        std::vector<uint8_t> coded = MdatPayload(bytes);
        // Without its decoder configuration or its coded data a tile is useless, so the whole grid
        // is given up.
        if (coded.empty() || configs.back().empty())
            return std::string();
        data.push_back(coded);
    }
    // The tiles are items 1 to n and the grid is the item after them: with four colours 1 to 4 and
    // 5.
    const uint32_t n = uint32_t(colours.size()), grid = n + 1;
    std::vector<uint8_t> gridData = {0, 0, 1, 1};  // version, flags, rows - 1, columns - 1
    // Flags of 0 in the grid data mean 16-bit output sizes, hence two bytes for width and height:
    // 100 x 70 is written as 0, 100, 0, 70.
    Be(gridData, W, 2);
    Be(gridData, H, 2);

    // Builds the whole meta box for a given file position of the mdat box. Its length must not
    // depend on that position, since it is built once to be measured and once for real; the
    // offsets therefore take four bytes whatever their value.
    auto meta = [&](uint64_t mdatStart) {
        std::vector<uint8_t> body;
        std::vector<uint8_t> hdlr(4, 0);
        Append(hdlr, {'p', 'i', 'c', 't'});
        // Twelve reserved bytes and the terminating zero of an empty handler name.
        hdlr.resize(hdlr.size() + 13, 0);
        Append(body, Box("hdlr", hdlr, 0));
        std::vector<uint8_t> pitm;
        // Makes the grid the primary item, so a reader shows the assembled picture and not a tile.
        Be(pitm, grid, 2);
        Append(body, Box("pitm", pitm, 0));
        std::vector<uint8_t> iinf;
        Be(iinf, grid, 2);
        for (uint32_t id = 1; id <= grid; ++id)
        {
            std::vector<uint8_t> infe;
            Be(infe, id, 2);
            Be(infe, 0, 2);
            Append(infe,
                   id == grid ? std::vector<uint8_t>{'g', 'r', 'i', 'd'} : std::vector<uint8_t>{'h', 'v', 'c', '1'});
            infe.push_back(0);
            // Flag 1 marks the tiles as hidden items, which are parts of the grid and not pictures
            // to show by themselves.
            Append(iinf, Box("infe", infe, 2, id == grid ? 0 : 1));
        }
        Append(body, Box("iinf", iinf, 0));
        std::vector<uint8_t> iref;
        // This inner box is written by hand: header, the grid's id, the count and n tile ids, so 8
        // + 2 + 2 + 8 = 20 bytes for four tiles. The order of the ids decides the place of each
        // tile.
        Be(iref, 8 + 2 + 2 + 2 * n, 4);
        Append(iref, {'d', 'i', 'm', 'g'});
        Be(iref, grid, 2);
        Be(iref, n, 2);
        for (uint32_t id = 1; id <= n; ++id)
            Be(iref, id, 2);
        Append(body, Box("iref", iref, 0));
        // Properties are referred to by their position here, counted from 1. With four tiles the
        // configurations are 1 to 4, the tile size is 5 and the grid size is 6; a change of order
        // must be carried over to ipma below.
        std::vector<uint8_t> ipco;
        for (auto& c : configs)
            Append(ipco, c);
        std::vector<uint8_t> ispe;
        Be(ispe, 64, 4);
        Be(ispe, 64, 4);
        Append(ipco, Box("ispe", ispe, 0));
        std::vector<uint8_t> gridSize;
        Be(gridSize, W, 4);
        Be(gridSize, H, 4);
        Append(ipco, Box("ispe", gridSize, 0));
        std::vector<uint8_t> ipma;
        // Links items to properties: the number of entries, then for each item its id, its number
        // of properties and one byte per property.
        Be(ipma, grid, 4);
        for (uint32_t id = 1; id <= grid; ++id)
        {
            Be(ipma, id, 2);
            if (id == grid)
            {
                ipma.push_back(1);
                ipma.push_back(uint8_t(n + 2));
            }
            else
            {
                ipma.push_back(2);
                // The top bit marks the configuration as essential, the lower seven hold its
                // index: tile 3 gets 0x83, then 5 for the common tile size.
                ipma.push_back(uint8_t(0x80 | id));
                ipma.push_back(uint8_t(n + 1));
            }
        }
        std::vector<uint8_t> iprp = Box("ipco", ipco);
        Append(iprp, Box("ipma", ipma, 0));
        Append(body, Box("iprp", iprp));
        // Offsets and lengths take four bytes each; the two zero halves of the second byte leave
        // out base offsets and extent indexes, so neither is written below.
        std::vector<uint8_t> iloc = {0x44, 0x00};
        Be(iloc, grid, 2);
        // Skips the mdat header. The tiles follow one another in id order, which must match the
        // order in which their data is joined into mdat.
        uint64_t offset = mdatStart + 8;
        for (uint32_t id = 1; id <= grid; ++id)
        {
            Be(iloc, id, 2);
            Be(iloc, id == grid ? 1 : 0, 2);  // construction method: grid data in idat
            Be(iloc, 0, 2);
            Be(iloc, 1, 2);
            Be(iloc, id == grid ? 0 : offset, 4);
            Be(iloc, id == grid ? gridData.size() : data[id - 1].size(), 4);
            if (id != grid)
                offset += data[id - 1].size();
        }
        Append(body, Box("iloc", iloc, 1));
        Append(body, Box("idat", gridData));
        return Box("meta", body, 0);
    };
    std::vector<uint8_t> file = Box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
    // The offset passed here is only a filler, as just the length is wanted. The mdat box then
    // starts after the 24 bytes of ftyp and this length.
    size_t metaSize = meta(0).size();
    Append(file, meta(file.size() + metaSize));
    std::vector<uint8_t> mdat;
    for (auto& d : data)
        Append(mdat, d);
    Append(file, Box("mdat", mdat));
    std::string path = dir.file("grid.heic");
    fixtures::WriteAll(path, file);
    return path;
}

TEST(HeifPicture, GridTilesArePlacedRowByRow)
{
    TempDir dir;
    const std::vector<cv::Scalar> colours = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    std::string path = MakeGrid(dir, colours, 100, 70);
    ASSERT_FALSE(path.empty());
    int w = 0, h = 0;
    CHeifPicture::GetDimensions(path, w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 70);
    int rotation = 0;
    cv::Mat picture = CHeifPicture::GetPicture(path, rotation);
    ASSERT_EQ(picture.cols, 100);
    ASSERT_EQ(picture.rows, 70);
    // One point in each tile. The second row starts at y = 64 and the picture ends at 70, so only
    // six of its rows are visible and the lower points lie at 67.
    const cv::Point probes[4] = {{10, 10}, {90, 10}, {10, 67}, {90, 67}};
    for (int i = 0; i < 4; ++i)
    {
        cv::Vec4b p = picture.at<cv::Vec4b>(probes[i]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], colours[i][c], 12) << "tile " << i << " channel " << c;
    }
    // Damaged copies of the grid fail cleanly too.
    for (auto& d : fixtures::MakeDamagedCopies(path, dir.path()))
    {
        SCOPED_TRACE(d.name);
        testing::internal::CaptureStderr();
        cv::Mat m = CHeifPicture::GetPicture(d.path, rotation);
        testing::internal::GetCapturedStderr();
        // A refused copy gives an empty matrix with 0 columns and passes; a copy that still
        // decodes must not come out wider than the grid.
        EXPECT_LE(m.cols, 100);
    }
}

TEST(HeifPicture, ConversionsOfOddSizesStayInsideThePicture)
{
    struct Case
    {
        int w, h;
    } cases[] = {{1, 1}, {3, 3}, {5, 2}, {2, 7}};
    for (auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Planes of exactly the size the layout needs, so a read past them
        // shows under the address checker.
        const int cw = (c.w + 1) / 2, ch = (c.h + 1) / 2;
        // Flat planes with a neutral U and a raised V, so only red and green move away from grey.
        // A 5 x 2 picture gets 3 x 1 chroma samples.
        std::vector<uint8_t> y(size_t(c.w) * c.h, 126), u(size_t(cw) * ch, 128), v(size_t(cw) * ch, 200);
        cv::Mat out;
        CHeifPicture::ConvertYuv420ToRgbx(y.data(), c.w, u.data(), v.data(), cw, c.w, c.h, cw, ch, out);
        ASSERT_EQ(out.cols, c.w);
        ASSERT_EQ(out.rows, c.h);
        // The last pixel depends on the rounded-up chroma sample. Red is channel 0 here, unlike in
        // the pictures GetPicture returns, which have blue first.
        cv::Vec4b last = out.at<cv::Vec4b>(c.h - 1, c.w - 1);
        // The formula comes to 128.0 + 114.9, about 243, which is still within the allowed 239 to
        // 243.
        EXPECT_NEAR(last[0], 241, 2);  // (126-16)*1.164 + (200-128)*1.596 in red
        EXPECT_NEAR(last[2], 128, 2);  // blue without U offset
        // Four bytes hold two pixels as Y, U, Y, V, and an odd width still takes a whole group: 5
        // pixels need 3 groups or 12 bytes a row, of which the last Y has no pixel.
        std::vector<uint8_t> yuyv(size_t(cw) * 4 * c.h);
        for (size_t i = 0; i < yuyv.size(); i += 4)
        {
            yuyv[i] = 126;
            yuyv[i + 1] = 128;
            yuyv[i + 2] = 126;
            yuyv[i + 3] = 200;
        }
        CHeifPicture::ConvertYuyvToRgbx(yuyv.data(), cw * 4, c.w, c.h, out);
        ASSERT_EQ(out.cols, c.w);
        last = out.at<cv::Vec4b>(c.h - 1, c.w - 1);
        EXPECT_NEAR(last[0], 241, 2);
        EXPECT_NEAR(last[2], 128, 2);
    }
}

TEST(HeifPicture, WritesAndReadsBack)
{
    TempDir dir;
    // Both sides even, both odd, and one of each, since chroma is halved in each direction
    // separately.
    const cv::Size sizes[] = {{80, 60}, {65, 49}, {130, 71}};
    for (const cv::Size& size : sizes)
    {
        SCOPED_TRACE(size);
        cv::Mat source = fixtures::MakePicture(size.width, size.height);
        std::string file = dir.file("round.heic");
        CHeifPicture::SavePicture(file, source, nullptr, 0, 90, false);
        int rotation = 0;
        cv::Mat back = CHeifPicture::GetPicture(file, rotation);
        // SavePicture's outcome is not looked at, so a failed write shows here as a picture of the
        // wrong size.
        ASSERT_EQ(back.cols, size.width);
        ASSERT_EQ(back.rows, size.height);
        EXPECT_LT(fixtures::MeanDifference(back, source), 4.0);
    }
    // Nothing is written for an empty picture.
    CHeifPicture::SavePicture(dir.file("empty.heic"), cv::Mat(), nullptr, 0, 90, false);
    EXPECT_TRUE(fixtures::ReadAll(dir.file("empty.heic")).empty());
}

// heif-enc keeps a PNG's alpha as an alpha item: it comes back with the
// colours, which a page lays on white (243,230,12 at 60 % is 247,239,110).
TEST(HeifPicture, AlphaComesBackWithTheColours)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        // The faint case is 153 / 255 = 0.6, the share of the colour when it is laid on white.
        int alpha;
    };
    for (const Case c : {Case{"faint", 153}, Case{"opaque", 255}, Case{"clear", 0}})
    {
        SCOPED_TRACE(c.name);
        const std::string png = dir.file(std::string(c.name) + ".png");
        ASSERT_TRUE(cv::imwrite(png, cv::Mat(48, 64, CV_8UC4, cv::Scalar(12, 230, 243, c.alpha))));
        const std::string file = dir.file(std::string(c.name) + ".heic");
        // Runs the encoder directly because EncodeWithHeifEnc passes --no-alpha.
        ASSERT_EQ(fixtures::Run({"heif-enc", "-q", "95", "-o", file, png}), 0);
        int rotation = 0;
        const cv::Mat picture = CHeifPicture::GetPicture(file, rotation);
        ASSERT_EQ(picture.type(), CV_8UC4);
        const cv::Vec4b centre = picture.at<cv::Vec4b>(24, 32);
        EXPECT_NEAR(centre[3], c.alpha, 3);
        // The colour under a fully clear pixel has no visible effect, so for alpha 0 only the
        // alpha and the white result are checked.
        if (c.alpha > 0)
        {
            EXPECT_NEAR(centre[0], 12, 8);
            EXPECT_NEAR(centre[1], 230, 8);
            EXPECT_NEAR(centre[2], 243, 8);
        }
        const cv::Mat paper = Lumivex::Picture::FlattenOnWhite(picture);
        const cv::Vec3b onWhite = paper.at<cv::Vec3b>(24, 32);
        const double share = c.alpha / 255.0;
        // Blue of the faint case: 12 * 0.6 + 255 * 0.4 = 109.2. With alpha 0 the three channels
        // must come to about 255.
        EXPECT_NEAR(onWhite[0], 12 * share + 255 * (1 - share), 6);
        EXPECT_NEAR(onWhite[1], 230 * share + 255 * (1 - share), 6);
        EXPECT_NEAR(onWhite[2], 243 * share + 255 * (1 - share), 6);
    }
}

TEST(HeifPicture, TenBitPictureDecodesLikeEightBit)
{
    TempDir dir;
    cv::Mat source8 = fixtures::MakePicture(64, 48);
    cv::Mat source16;
    // 257 maps the 8-bit range exactly onto 16 bits, 255 * 257 = 65535, so the decoded picture can
    // be compared with the 8-bit source.
    Bgr(source8).convertTo(source16, CV_16UC3, 257.0);
    std::string png = dir.file("deep.png");
    cv::imwrite(png, source16);
    std::string out = dir.file("deep.heic");
    ASSERT_EQ(fixtures::Run({"heif-enc", "-q", "90", "-b", "10", "-o", out, png}), 0);
    int rotation = 0;
    cv::Mat picture = CHeifPicture::GetPicture(out, rotation);
    ASSERT_EQ(picture.cols, 64);
    EXPECT_LT(fixtures::MeanDifference(picture, source8), 4.0);
}

TEST(HeifPicture, MirroredPictureComesMirrored)
{
    TempDir dir;
    cv::Mat source = fixtures::MakePicture(64, 48);
    std::string plain = EncodeWithHeifEnc(dir, "plain", source, {});
    ASSERT_FALSE(plain.empty());
    // The same file with a mirror property (imir) in place of its pixi box.
    std::vector<uint8_t> bytes = fixtures::ReadAll(plain);
    // The box is 16 bytes long: header, version and flags, the channel count and three bit depths.
    const uint8_t pixi[] = {0, 0, 0, 16, 'p', 'i', 'x', 'i'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(pixi), std::end(pixi));
    ASSERT_NE(at, bytes.end());
    // Padded to the same 16 bytes, so no box size or data offset in the file changes, and the
    // item's link to this property position now reaches the mirror instead.
    const uint8_t imir[] = {0, 0, 0, 16, 'i', 'm', 'i', 'r', 1, 0, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(imir), std::end(imir), at);
    std::string mirrored = dir.file("mirrored.heic");
    fixtures::WriteAll(mirrored, bytes);
    // libheif's own converter shows the reference.
    std::string shown = dir.file("mirrored-shown.png");
    ASSERT_EQ(fixtures::Run({"heif-convert", mirrored, shown}), 0);
    const cv::Mat reference = cv::imread(shown);
    // Starts at -1, so the 0 expected below shows that the call set it: a mirror is applied to the
    // pixels and not reported as a rotation.
    int rotation = -1;
    cv::Mat picture = CHeifPicture::GetPicture(mirrored, rotation);
    ASSERT_EQ(picture.size(), reference.size());
    EXPECT_EQ(rotation, 0);
    EXPECT_LT(fixtures::MeanDifference(picture, reference), 1.0);
    // Guards against a patch without effect: the mirrored picture must differ clearly from the
    // plain one.
    EXPECT_GT(fixtures::MeanDifference(picture, CHeifPicture::GetPicture(plain, rotation)), 10.0);
}

// The size is what the picture decodes to: an ispe box claiming 9000 x
// 9000 over a coded 1024 x 768 picture is reported as 1024 x 768, the size
// every reader then gives.
TEST(HeifPicture, TheSizeIsThePicturesNotTheClaimOfItsIspeBox)
{
    TempDir dir;
    std::string plain = EncodeWithHeifEnc(dir, "claimed", fixtures::MakePicture(1024, 768), {"-q", "10"});
    ASSERT_FALSE(plain.empty());
    std::vector<uint8_t> bytes = fixtures::ReadAll(plain);
    const uint8_t ispe[] = {'i', 's', 'p', 'e'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(ispe), std::end(ispe));
    ASSERT_NE(at, bytes.end());
    const size_t box = static_cast<size_t>(at - bytes.begin()) + 4;  // version and flags, width, height
    // Overwrites the width and then the height, past the four bytes of version and flags. 9000 is
    // stored as 0, 0, 35, 40, since 35 * 256 + 40 = 9000.
    for (int i = 0; i < 2; ++i)
    {
        const uint32_t claim = 9000;
        for (int b = 0; b < 4; ++b)
            bytes[box + 4 + 4 * i + b] = static_cast<uint8_t>(claim >> (24 - 8 * b));
    }
    const std::string claiming = dir.file("claiming.heic");
    fixtures::WriteAll(claiming, bytes);
    int width = 0;
    int height = 0;
    CHeifPicture::GetDimensions(claiming, width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    int rotation = -1;
    // Decoding must give the same size as the query, or callers that lay out by the query would be
    // wrong.
    EXPECT_EQ(CHeifPicture::GetPicture(claiming, rotation).size(), cv::Size(1024, 768));
    // A file as written still gives its own size.
    CHeifPicture::GetDimensions(plain, width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
}

TEST(HeifPicture, ThumbnailIsTheSmallItem)
{
    TempDir dir;
    cv::Mat source = fixtures::MakePicture(128, 96);
    std::string file = EncodeWithHeifEnc(dir, "thumb", source, {"-t", "32"});
    ASSERT_FALSE(file.empty());
    int rotation = -1;
    cv::Mat thumb = CHeifPicture::GetThumbnail(file, rotation);
    ASSERT_FALSE(thumb.empty());
    EXPECT_LE(thumb.cols, 32);
    EXPECT_EQ(rotation, 0);
    cv::Mat expected;
    // The source is reduced to the thumbnail's own size for comparison. The limit of 8.0 is wide
    // because the thumbnail was scaled by another tool and then coded with loss.
    cv::resize(source, expected, thumb.size(), 0, 0, cv::INTER_AREA);
    EXPECT_LT(fixtures::MeanDifference(thumb, expected), 8.0);

    // Without a thumbnail item there is none.
    std::string plain = EncodeWithHeifEnc(dir, "plain", source, {});
    // The result is empty; the main picture is not scaled down in its place.
    EXPECT_TRUE(CHeifPicture::GetThumbnail(plain, rotation).empty());
}

TEST(HeifPicture, ExifBlockComesBackAsJpeg)
{
    TempDir dir;
    std::string file = dir.file("exif.heic");
    std::vector<uint8_t> exif = fixtures::MakeExif(996);
    CHeifPicture::SavePicture(file, fixtures::MakePicture(32, 32), exif.data(), unsigned(exif.size()), 80, true);
    unsigned size = 0;
    // A null buffer asks for the size only; the second call below fills a buffer of that size.
    CHeifPicture::GetExif(file, nullptr, size);
    ASSERT_EQ(size, 996u + 4 + 512);  // the item holds a 4-byte offset before the block
    std::vector<uint8_t> buffer(size);
    unsigned given = size;
    CHeifPicture::GetExif(file, buffer.data(), given);
    EXPECT_EQ(given, size);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0xD8);
    EXPECT_EQ(buffer[2], 0xFF);
    EXPECT_EQ(buffer[3], 0xE1);
    // The segment length counts its own two bytes, so 996 + 2 = 998. The block itself starts at
    // byte 6, after two markers and this length, without the item's four-byte offset.
    EXPECT_EQ((buffer[4] << 8) | buffer[5], 998);
    EXPECT_EQ(0, std::memcmp(buffer.data() + 6, exif.data(), exif.size()));
    EXPECT_EQ(buffer[6 + 996], 0xFF);  // the picture body follows
    EXPECT_EQ(buffer[6 + 997], 0xDB);
    // The buffer opens as a JPEG picture.
    cv::Mat jpeg = cv::imdecode(buffer, cv::IMREAD_GRAYSCALE);
    // The picture in the buffer is 64 x 64 although the saved one is 32 x 32: it merely carries
    // the Exif block for readers that expect a JPEG.
    EXPECT_EQ(jpeg.cols, 64);
    EXPECT_EQ(jpeg.rows, 64);
}

TEST(HeifPicture, ExifBlockTooLongForOneSegmentIsRefused)
{
    TempDir dir;
    std::string file = dir.file("bigexif.heic");
    // A JPEG segment has a 16-bit length that includes itself, which leaves at most 65533 bytes
    // for the block; 70000 cannot fit.
    std::vector<uint8_t> exif = fixtures::MakeExif(70000);
    CHeifPicture::SavePicture(file, fixtures::MakePicture(32, 32), exif.data(), unsigned(exif.size()), 80, true);
    unsigned size = 0;
    testing::internal::CaptureStderr();
    CHeifPicture::GetExif(file, nullptr, size);
    std::string err = testing::internal::GetCapturedStderr();
    // The refusal comes on reading: a size of 0 and a message, so a caller allocates nothing.
    EXPECT_EQ(size, 0u);
    EXPECT_NE(err.find("too long"), std::string::npos);
}

// An image sequence written by the MP4 muxer: same boxes, HEVC samples.
std::string MakeSequence(const TempDir& dir, int frames)
{
    std::string out = dir.file("sequence.heics");
    // A key frame interval of 1 codes each frame on its own, and the hvc1 tag sets the sample
    // entry type. The format is named outright, so the output does not depend on the .heics
    // extension.
    int rc = fixtures::Run({"ffmpeg",
                            "-y",
                            "-loglevel",
                            "error",
                            "-f",
                            "lavfi",
                            "-i",
                            "testsrc=size=64x48:rate=10",
                            "-frames:v",
                            std::to_string(frames),
                            "-c:v",
                            "libx265",
                            "-x265-params",
                            "keyint=1:log-level=none",
                            "-pix_fmt",
                            "yuv420p",
                            "-tag:v",
                            "hvc1",
                            "-f",
                            "mp4",
                            out});
    return rc == 0 ? out : std::string();
}

TEST(HeifPicture, SequenceFramesAndDelay)
{
    TempDir dir;
    std::string file = MakeSequence(dir, 4);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(CHeifPicture::GetFrameCount(file), 4);
    bool sequence = false;
    int delay = -1;
    std::vector<cv::Mat> frames = CHeifPicture::GetAllFrames(file, sequence, delay);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(sequence);
    // Four frames at 100 ms apart have the time stamps 0, 100, 200 and 300.
    EXPECT_EQ(delay, 300);  // time stamp of the last sample at 10 frames a second
    for (auto& f : frames)
    {
        EXPECT_EQ(f.cols, 64);
        EXPECT_EQ(f.rows, 48);
    }
    sequence = false;
    // The index counts from 0, so 2 is the third frame, as the comparison with frames[2] confirms.
    // The flag was reset just before to show that this call sets it too.
    cv::Mat second = CHeifPicture::GetFrame(file, sequence, delay, 2);
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(sequence);
    EXPECT_EQ(delay, 0);  // first time stamp
    EXPECT_LT(fixtures::MeanDifference(second, frames[2]), 0.01);
    EXPECT_GT(fixtures::MeanDifference(frames[0], frames[2]), 1.0);  // the frames differ
    // An index past the four frames gives an empty matrix, not the last frame.
    EXPECT_TRUE(CHeifPicture::GetFrame(file, sequence, delay, 7).empty());
}

TEST(HeifPicture, MissingFile)
{
    // The sizes start at 5, so the zeros below prove that a failed query clears them.
    int w = 5, h = 5, rotation = 0;
    EXPECT_EQ(CHeifPicture::GetFrameCount("/nonexistent.heic"), 0);
    CHeifPicture::GetDimensions("/nonexistent.heic", w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_TRUE(CHeifPicture::GetPicture("/nonexistent.heic", rotation).empty());
}

TEST(HeifPicture, DamagedFilesFailCleanly)
{
    TempDir dir;
    cv::Mat source = fixtures::MakePicture(64, 48);
    // A still with a thumbnail, a sequence of three frames and, added below, a file with an Exif
    // block, so that the damage reaches the different reading paths.
    std::vector<std::string> originals = {EncodeWithHeifEnc(dir, "still", source, {"-t", "32"}), MakeSequence(dir, 3)};
    std::vector<uint8_t> exif = fixtures::MakeExif(300);
    originals.push_back(dir.file("exif.heic"));
    CHeifPicture::SavePicture(originals.back(), source, exif.data(), unsigned(exif.size()), 80, true);
    for (auto& original : originals)
    {
        ASSERT_FALSE(original.empty());
        for (auto& d : fixtures::MakeDamagedCopies(original, dir.path()))
        {
            SCOPED_TRACE(d.path);
            int rotation = 0, w = -1, h = -1, delay = 0;
            bool sequence = false;
            testing::internal::CaptureStderr();
            cv::Mat picture = CHeifPicture::GetPicture(d.path, rotation);
            std::string err = testing::internal::GetCapturedStderr();
            if (picture.empty())
            {
                // A picture that could not be read must leave a message on stderr; silent failure
                // is an error here.
                EXPECT_FALSE(err.empty());
            }
            else
            {
                // A damaged file that still decodes gives a picture of its size.
                EXPECT_EQ(picture.type(), CV_8UC4);
            }
            // The results of the thumbnail and frame calls are not compared with anything: they
            // have to return at all. Size and frame count must not exceed those of the originals,
            // 64 wide and 3 frames.
            CHeifPicture::GetThumbnail(d.path, rotation);
            CHeifPicture::GetDimensions(d.path, w, h);
            EXPECT_LE(w, 64);
            CHeifPicture::GetAllFrames(d.path, sequence, delay);
            CHeifPicture::GetFrame(d.path, sequence, delay, 1);
            EXPECT_LE(CHeifPicture::GetFrameCount(d.path), 3);
            unsigned size = 0;
            CHeifPicture::GetExif(d.path, nullptr, size);
            // Same two steps as in the Exif test; with a size of 0 there is nothing to fetch.
            if (size > 0)
            {
                std::vector<uint8_t> buffer(size);
                CHeifPicture::GetExif(d.path, buffer.data(), size);
            }
        }
    }
}

}  // namespace
