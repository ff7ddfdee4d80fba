// Reading a page from devices scripted by the tests: every frame layout the
// reader accepts, and the descriptions and behaviours it must refuse.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/sane/PageReader.h"
#include "platform/sane/tests/SaneTestSupport.h"

using namespace Lumivex::Platform::Sane;
using namespace SaneTest;

namespace
{
// Samples at full scale of each depth, different in every pixel and channel.
int FullScale(int depth, int x, int y, int c)
{
    // Gives a pattern of ones and zeros that shifts with each line and channel: at pixel (0, 0)
    // the channels are 1, 0, 0, so swapped channels or a line read from the wrong place show up.
    if (depth == 1)
        return (x + 2 * y + c) % 3 == 0 ? 1 : 0;
    // Both bytes carry information: x = 0, y = 0, c = 1 gives 4099 + 17 = 0x1014, of which the
    // reader must keep 0x10. Taking the low byte would give 0x14 and fail the comparison.
    if (depth == 16)
        return (x * 997 + y * 131 + c * 4099 + 17) & 0xffff;
    return (x * 37 + y * 11 + c * 71) & 0xff;
}

// The picture a reader must make of such samples, written out independently
// of the reader: the high byte of 16 bits; for bitmaps, a set grey bit is
// black and a set colour bit is full intensity.
Picture8 Expected(bool grey, int depth, int width, int height)
{
    Picture8 picture;
    picture.width = width;
    picture.height = height;
    picture.channels = grey ? 1 : 3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < picture.channels; ++c)
            {
                const int value = FullScale(depth, x, y, c);
                int eight = depth == 16 ? value >> 8 : value;
                // The two kinds of bitmap have opposite meanings, so a set bit becomes 0 in grey
                // and 255 in colour. Treating both alike would turn one of them into a negative.
                if (depth == 1)
                    eight = grey ? (value ? 0 : 255) : (value ? 255 : 0);
                picture.pixels.push_back(static_cast<std::uint8_t>(eight));
            }
    return picture;
}

// One way a device may lay out its data. Frame order, padding and read size vary on their own, but
// none of them may change the resulting picture.
struct LayoutCase
{
    const char* name;
    std::vector<SANE_Frame> frames;  // one, or three single colours in their order
    int depth;
    int width;
    int lines;
    int padding;     // bytes beyond what a line needs
    SANE_Int chunk;  // bytes per Read, 0: as asked
    bool unknownHeight;
};

class Layouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(Layouts, BecomeTheExpectedPicture)
{
    const LayoutCase& layout = GetParam();
    // Three single-colour frames count as colour: together they must give the same three-channel
    // picture as one RGB frame.
    const bool grey = layout.frames.size() == 1 && layout.frames[0] == SANE_FRAME_GRAY;
    FakeScanDevice device;
    device.readChunk = layout.chunk;
    for (std::size_t i = 0; i < layout.frames.size(); ++i)
    {
        const SANE_Frame format = layout.frames[i];
        const int samples = format == SANE_FRAME_RGB ? 3 : 1;
        // Bits are rounded up to whole bytes: 13 grey pixels of 1 bit need (13 + 7) / 8 = 2 bytes,
        // and 11 RGB pixels of 1 bit need (33 + 7) / 8 = 5. A single-colour frame has one sample
        // per pixel.
        const int needed = (layout.width * samples * layout.depth + 7) / 8;
        FakeFrame frame = MakeFrame(
            format, layout.depth, layout.width, layout.lines,
            [&](int x, int y, int c) { return FullScale(layout.depth, x, y, c); }, needed + layout.padding,
            i + 1 == layout.frames.size());
        // Only the announced height is withdrawn; the data still holds all the lines, so the
        // reader has to find the height from where the frame ends.
        if (layout.unknownHeight)
            frame.parameters.lines = -1;
        device.frames.push_back(frame);
    }
    ScanPage page;
    const ReadOutcome outcome = ReadPage(device, page);
    ASSERT_EQ(outcome.result, ReadResult::Page) << outcome.detail;
    EXPECT_EQ(Difference(Expected(grey, layout.depth, layout.width, layout.lines), FromPage(page)), "");
    // Each frame needs a Start of its own, but the whole page gets one Cancel, as its last call. A
    // Cancel between the frames of a three-pass scan would end the scan after the first colour.
    EXPECT_EQ(device.Count("start"), static_cast<int>(layout.frames.size()));
    ASSERT_FALSE(device.calls.empty());
    EXPECT_EQ(device.calls.back(), "cancel");
    EXPECT_EQ(device.Count("cancel"), 1);
}

const SANE_Frame R = SANE_FRAME_RED;
const SANE_Frame G = SANE_FRAME_GREEN;
const SANE_Frame B = SANE_FRAME_BLUE;

// The chunk sizes are chosen to miss line ends: colour8_reads_across_lines has lines of 31 * 3 + 2
// = 95 bytes read 7 at a time, so the fourteenth read takes the last 4 bytes of one line and the
// first 3 of the next. The three-pass cases use different colour orders, so a reader that took the
// first frame for red would fail.
INSTANTIATE_TEST_SUITE_P(
    Frames, Layouts,
    ::testing::Values(LayoutCase{"grey8", {SANE_FRAME_GRAY}, 8, 31, 9, 0, 0, false},
                      LayoutCase{"grey16", {SANE_FRAME_GRAY}, 16, 31, 9, 0, 0, false},
                      LayoutCase{"grey1_width_not_a_byte", {SANE_FRAME_GRAY}, 1, 13, 9, 0, 0, false},
                      LayoutCase{"colour8", {SANE_FRAME_RGB}, 8, 31, 9, 0, 0, false},
                      LayoutCase{"colour16", {SANE_FRAME_RGB}, 16, 31, 9, 0, 0, false},
                      LayoutCase{"colour1", {SANE_FRAME_RGB}, 1, 11, 9, 0, 0, false},
                      LayoutCase{"three_pass_rgb8", {R, G, B}, 8, 31, 9, 0, 0, false},
                      LayoutCase{"three_pass_bgr16", {B, G, R}, 16, 31, 9, 0, 0, false},
                      LayoutCase{"three_pass_gbr1", {G, B, R}, 1, 13, 9, 0, 0, false},
                      LayoutCase{"grey8_padded", {SANE_FRAME_GRAY}, 8, 31, 9, 3, 0, false},
                      LayoutCase{"colour16_padded", {SANE_FRAME_RGB}, 16, 31, 9, 10, 0, false},
                      LayoutCase{"grey8_one_byte_per_read", {SANE_FRAME_GRAY}, 8, 31, 9, 1, 1, false},
                      LayoutCase{"colour8_reads_across_lines", {SANE_FRAME_RGB}, 8, 31, 9, 2, 7, false},
                      LayoutCase{"colour8_five_bytes_per_read", {SANE_FRAME_RGB}, 8, 31, 40, 0, 5, false},
                      LayoutCase{"grey16_unknown_height", {SANE_FRAME_GRAY}, 16, 31, 40, 2, 0, true},
                      LayoutCase{"three_pass_unknown_height", {R, B, G}, 8, 31, 40, 0, 0, true}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Parameters a reader must refuse, before it reads or allocates anything.
struct RefusedCase
{
    const char* name;
    SANE_Parameters parameters;
};

class Refused : public ::testing::TestWithParam<RefusedCase>
{
};

// A refusal comes after Start, since the parameters are known only then, so the scan must still be
// cancelled once. The page passed in must not be touched.
TEST_P(Refused, BeforeAnyRead)
{
    FakeScanDevice device;
    FakeFrame frame;
    frame.parameters = GetParam().parameters;
    // There is data to read, so a read count of 0 shows that the parameters alone led to the
    // refusal.
    frame.data.assign(64, 0);
    device.frames.push_back(frame);
    ScanPage page;
    page.width = 7;  // must stay as it was
    const ReadOutcome outcome = ReadPage(device, page);
    EXPECT_EQ(outcome.result, ReadResult::BadParameters);
    EXPECT_FALSE(outcome.detail.empty());
    // CheckParameters is asked directly as well, so that the reader and the check cannot disagree
    // about a case. An empty text means accepted.
    EXPECT_FALSE(CheckParameters(GetParam().parameters).empty());
    EXPECT_EQ(device.Count("read"), 0);
    EXPECT_EQ(device.Count("cancel"), 1);
    EXPECT_EQ(page.width, 7);
}

// The format as a plain code: a device may send codes the enumeration does
// not name, which only a copy of the bytes can put in the record.
SANE_Parameters P(int format, int bytesPerLine, int pixels, int lines, int depth)
{
    SANE_Parameters parameters{SANE_FRAME_GRAY, SANE_TRUE, bytesPerLine, pixels, lines, depth};
    // Converting an int outside the enumeration's range to SANE_Frame would be undefined
    // behaviour, while copying the bytes keeps codes such as -1 as they are.
    std::memcpy(&parameters.format, &format, sizeof(format));
    return parameters;
}

// Each case is meant to break one rule with the rest in order: depth_12 has 20 bytes for 10
// pixels, more than the 15 they need, so the depth itself must be refused. The short lines miss by
// one byte: RGB needs 10 * 3 = 30 and gets 29, 16-bit grey needs 20 and gets 19. The largest sizes
// overflow 32-bit products, so a check that multiplied in int could let them pass.
INSTANTIATE_TEST_SUITE_P(
    Parameters, Refused,
    ::testing::Values(RefusedCase{"no_pixels", P(SANE_FRAME_GRAY, 10, 0, 10, 8)},
                      RefusedCase{"negative_pixels", P(SANE_FRAME_GRAY, 10, -5, 10, 8)},
                      RefusedCase{"no_lines", P(SANE_FRAME_GRAY, 10, 10, 0, 8)},
                      RefusedCase{"lines_below_unknown", P(SANE_FRAME_GRAY, 10, 10, -2, 8)},
                      RefusedCase{"depth_2", P(SANE_FRAME_GRAY, 10, 10, 10, 2)},
                      RefusedCase{"depth_12", P(SANE_FRAME_GRAY, 20, 10, 10, 12)},
                      RefusedCase{"unknown_format", P(11, 10, 10, 10, 8)},
                      RefusedCase{"format_code_far_past_the_last", P(0x7fffffff, 10, 10, 10, 8)},
                      RefusedCase{"negative_format_code", P(-1, 10, 10, 10, 8)},
                      RefusedCase{"line_shorter_than_pixels", P(SANE_FRAME_RGB, 29, 10, 10, 8)},
                      RefusedCase{"sixteen_bit_line_too_short", P(SANE_FRAME_GRAY, 19, 10, 10, 16)},
                      RefusedCase{"bitmap_line_too_short", P(SANE_FRAME_GRAY, 1, 10, 10, 1)},
                      RefusedCase{"negative_line", P(SANE_FRAME_GRAY, -1, 10, 10, 8)},
                      RefusedCase{"line_far_beyond_pixels", P(SANE_FRAME_GRAY, 1 << 30, 10, 10, 8)},
                      RefusedCase{"page_too_large", P(SANE_FRAME_RGB, 300000, 100000, 100000, 8)},
                      RefusedCase{"largest_int_sizes", P(SANE_FRAME_RGB, 0x7fffffff, 0x7fffffff, 0x7fffffff, 16)},
                      RefusedCase{"one_line_too_wide", P(SANE_FRAME_GRAY, 0x7fffffff, 0x7fffffff, -1, 8)}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The lines here have exactly the bytes they need: 13 pixels of 1 bit take 2, 10 RGB pixels take
// 60 at 16 bits and 30 at 8 bits. A height of -1 means unknown and is valid, unlike the -2 refused
// above.
TEST(Parameters, SizesWithinTheLimitsAreAccepted)
{
    EXPECT_EQ(CheckParameters(P(SANE_FRAME_GRAY, 2, 13, 10, 1)), "");
    EXPECT_EQ(CheckParameters(P(SANE_FRAME_RGB, 60, 10, 10, 16)), "");
    EXPECT_EQ(CheckParameters(P(SANE_FRAME_RGB, 30, 10, -1, 8)), "");
    // A4 at 600 dpi in colour and 16 bits per sample is an ordinary page.
    EXPECT_EQ(CheckParameters(P(SANE_FRAME_RGB, 4960 * 6, 4960, 7016, 16)), "");
    // The limit counts three bytes per pixel even for a grey page: 100 * 100 * 3 = 30000 is
    // accepted, while 29999 is refused although the grey data is just 10000 bytes.
    EXPECT_NE(CheckParameters(P(SANE_FRAME_GRAY, 100, 100, 100, 8), 100 * 100 * 3 - 1), "");
    EXPECT_EQ(CheckParameters(P(SANE_FRAME_GRAY, 100, 100, 100, 8), 100 * 100 * 3), "");
}

// Each sample depends only on its position, so a shorter frame equals the first lines of a longer
// one; the tests on dropped lines rely on this. The frame is the last of its page unless told
// otherwise.
FakeFrame Grey(int width, int lines, bool last = true)
{
    return MakeFrame(
        SANE_FRAME_GRAY, 8, width, lines, [](int x, int y, int) { return (x + y) & 0xff; }, 0, last);
}

TEST(UnknownHeight, GrowsOnlyWithinTheLimit)
{
    FakeScanDevice device;
    device.frames.push_back(Grey(10, 4));
    device.frames[0].parameters.lines = -1;
    // The device goes on sending data after its four lines. With no announced height to stop at,
    // only the limit can end this read.
    device.endless = true;
    ScanPage page;
    const std::uint64_t limit = 10 * 3 * 50;  // 50 lines
    const ReadOutcome outcome = ReadPage(device, page, nullptr, limit);
    EXPECT_EQ(outcome.result, ReadResult::BadParameters);
    // The lines gathered before the limit was passed are not handed over: the page stays as it was
    // made.
    EXPECT_EQ(page.height, 0);
    EXPECT_TRUE(page.pixels.empty());
    EXPECT_EQ(device.calls.back(), "cancel");

    // Exactly at the limit the page is complete.
    FakeScanDevice exact;
    // 50 lines of 10 pixels at three bytes each make 1500 bytes, which is the limit itself. This
    // guards against an off-by-one that would refuse the last line allowed.
    exact.frames.push_back(Grey(10, 50));
    exact.frames[0].parameters.lines = -1;
    ASSERT_EQ(ReadPage(exact, page, nullptr, limit).result, ReadResult::Page);
    EXPECT_EQ(page.height, 50);
}

TEST(Lines, BeyondThoseAnnouncedAreDroppedAndAnEndlessDeviceIsStopped)
{
    FakeScanDevice device;
    device.frames.push_back(Grey(12, 15));
    // Fifteen lines are sent but ten announced. The page must keep the announced height and hold
    // the first ten lines, not the last.
    device.frames[0].parameters.lines = 10;
    ScanPage page;
    ASSERT_EQ(ReadPage(device, page).result, ReadResult::Page);
    FakeFrame ten = Grey(12, 10);
    EXPECT_EQ(page.height, 10);
    EXPECT_TRUE(std::equal(ten.data.begin(), ten.data.end(), page.pixels.begin()));

    // Dropping surplus data has its bounds too: a device that never reports the end of its frame
    // must be refused, or the reader would loop for ever.
    FakeScanDevice endless;
    endless.frames.push_back(Grey(12, 10));
    endless.endless = true;
    EXPECT_EQ(ReadPage(endless, page).result, ReadResult::BadParameters);
    EXPECT_EQ(endless.calls.back(), "cancel");
}

TEST(Lines, AFrameEndingEarlyKeepsItsCompleteLines)
{
    FakeScanDevice device;
    FakeFrame frame = Grey(12, 10);
    // 12 * 7 + 5 = 89 bytes arrive of the 120 announced. The 5 bytes of the eighth line are
    // dropped, leaving a height of 7 and 84 pixels.
    frame.data.resize(12 * 7 + 5);  // seven lines and part of an eighth
    device.frames.push_back(frame);
    ScanPage page;
    ASSERT_EQ(ReadPage(device, page).result, ReadResult::Page);
    EXPECT_EQ(page.height, 7);
    EXPECT_EQ(page.pixels.size(), 12u * 7);
    EXPECT_TRUE(std::equal(page.pixels.begin(), page.pixels.end(), frame.data.begin()));

    FakeScanDevice empty;
    // Five bytes are less than one line of 12, so no complete line is left and there is no page to
    // return. The first device has its own copy of the frame and is not affected.
    frame.data.resize(5);
    empty.frames.push_back(frame);
    EXPECT_EQ(ReadPage(empty, page).result, ReadResult::BadParameters);
}

struct ThreePassCase
{
    const char* name;
    std::vector<FakeFrame> frames;
};

class BrokenThreePass : public ::testing::TestWithParam<ThreePassCase>
{
};

// The frames are well formed one by one, and the fault shows only when a later one is compared
// with those before it. The colours already read must not reach the page, so its width stays 0.
TEST_P(BrokenThreePass, IsRefused)
{
    FakeScanDevice device;
    device.frames = GetParam().frames;
    ScanPage page;
    const ReadOutcome outcome = ReadPage(device, page);
    EXPECT_EQ(outcome.result, ReadResult::BadParameters);
    EXPECT_FALSE(outcome.detail.empty());
    EXPECT_EQ(page.width, 0);
    EXPECT_EQ(device.calls.back(), "cancel");
}

// Unlike Grey, a frame made here is not the last one by default, since a colour pass is normally
// followed by others.
FakeFrame Colour(SANE_Frame format, int width = 8, int lines = 4, bool last = false)
{
    return MakeFrame(
        format, 8, width, lines, [](int x, int, int c) { return x + c; }, 0, last);
}

// The frames differ from the first in one respect each: a width of 9 instead of 8, or 5 lines
// instead of 4. In last_frame_after_two the second frame says that it is the last, so the third
// colour would never come.
INSTANTIATE_TEST_SUITE_P(
    Frames, BrokenThreePass,
    ::testing::Values(ThreePassCase{"grey_after_red", {Colour(R), Grey(8, 4)}},
                      ThreePassCase{"red_twice", {Colour(R), Colour(R), Colour(B, 8, 4, true)}},
                      ThreePassCase{"widths_differ", {Colour(R), Colour(G, 9), Colour(B, 8, 4, true)}},
                      ThreePassCase{"heights_differ", {Colour(R), Colour(G, 8, 5), Colour(B, 8, 4, true)}},
                      ThreePassCase{"last_frame_after_two", {Colour(R), Colour(G, 8, 4, true)}}),
    [](const ::testing::TestParamInfo<ThreePassCase>& info) { return std::string(info.param.name); });

// One page serves all the failing reads below, so a width of 0 at the end of each round also shows
// that no earlier failure left anything in it.
TEST(Statuses, OfTheDeviceEndTheScanWithCancel)
{
    ScanPage page;
    {
        FakeScanDevice busy;
        busy.frames.push_back(Grey(8, 4));
        busy.startStatuses = {SANE_STATUS_DEVICE_BUSY};
        const ReadOutcome outcome = ReadPage(busy, page);
        EXPECT_EQ(outcome.result, ReadResult::DeviceError);
        EXPECT_EQ(outcome.status, SANE_STATUS_DEVICE_BUSY);
        // After a failed Start there are no parameters to ask for, yet Cancel is still called.
        EXPECT_EQ(busy.Count("parameters"), 0);
        EXPECT_EQ(busy.calls.back(), "cancel");
    }
    for (SANE_Status status : {SANE_STATUS_JAMMED, SANE_STATUS_NO_DOCS, SANE_STATUS_COVER_OPEN, SANE_STATUS_IO_ERROR})
    {
        FakeScanDevice device;
        device.frames.push_back(Grey(8, 40));
        device.readStatus = status;
        // The frame has 8 * 40 = 320 bytes, so the status comes in the middle of it, after part of
        // the page was read. That part must be discarded.
        device.readStatusAfter = 100;
        const ReadOutcome outcome = ReadPage(device, page);
        EXPECT_EQ(outcome.result, ReadResult::DeviceError) << StatusText(status);
        EXPECT_EQ(outcome.status, status);
        EXPECT_EQ(device.calls.back(), "cancel");
        EXPECT_EQ(page.width, 0);
    }
    // A cancel reported by the device is a result of its own, so a caller can tell a scan stopped
    // on purpose from a fault.
    FakeScanDevice cancelled;
    cancelled.frames.push_back(Grey(8, 40));
    cancelled.readStatus = SANE_STATUS_CANCELLED;
    cancelled.readStatusAfter = 10;
    EXPECT_EQ(ReadPage(cancelled, page).result, ReadResult::Cancelled);
}

// The byte count runs on across frames. Three frames of 8 * 4 = 32 bytes end at 96; a count that
// began again with each frame would end at 32 and would not be sorted.
TEST(Progress, CountsTheBytesOfAllFramesAndCancelsAtOnce)
{
    FakeScanDevice device;
    device.readChunk = 10;
    device.frames = {Colour(B, 8, 4), Colour(R, 8, 4), Colour(G, 8, 4, true)};
    std::vector<std::int64_t> done;
    std::int64_t total = 0;
    ScanPage page;
    ASSERT_EQ(ReadPage(device, page,
                       [&](std::int64_t bytes, std::int64_t all) {
                           done.push_back(bytes);
                           total = all;
                           return true;
                       })
                  .result,
              ReadResult::Page);
    EXPECT_EQ(total, 8 * 4 * 3);
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back(), total);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));

    FakeScanDevice unknown;
    unknown.frames.push_back(Grey(8, 4));
    // With an unknown height no total can be worked out, so the callback gets -1 and the reading
    // goes on as usual.
    unknown.frames[0].parameters.lines = -1;
    ASSERT_EQ(ReadPage(unknown, page, [&](std::int64_t, std::int64_t all) { return (total = all), true; }).result,
              ReadResult::Page);
    EXPECT_EQ(total, -1);

    FakeScanDevice stopped;
    stopped.readChunk = 10;
    stopped.frames.push_back(Grey(8, 40));
    ScanPage untouched;
    EXPECT_EQ(ReadPage(stopped, untouched, [](std::int64_t, std::int64_t) { return false; }).result,
              ReadResult::Cancelled);
    // The callback refuses at its first call, and no other read may follow: the next device call
    // is Cancel, and the page stays empty.
    EXPECT_EQ(stopped.calls, (std::vector<std::string>{"start", "parameters", "read", "cancel"}));
    EXPECT_TRUE(untouched.pixels.empty());
}

TEST(Feeder, OnePageIsReadAndTheScanEndsRightAfterIt)
{
    FakeScanDevice feeder;
    feeder.settings = TypicalSettings("Gray", 150, true);
    feeder.settings.source->text = "Automatic Document Feeder";
    feeder.frames.push_back(Grey(16, 8));
    ScanPage page;
    ASSERT_EQ(ReadPage(feeder, page).result, ReadResult::Page);
    // The exact list of calls shows that there is no second Start, which on a feeder could draw in
    // the next sheet.
    EXPECT_EQ(feeder.calls, (std::vector<std::string>{"start", "parameters", "read", "cancel"}));
    EXPECT_EQ(page.resolution, 150);
}

TEST(Resolution, ComesFromTheDeviceSetting)
{
    ScanPage page;
    FakeScanDevice device;
    device.frames.push_back(Grey(8, 4));
    // The page holds a whole number of dpi, so 299.6 must be rounded to 300 and not cut to 299.
    device.settings = TypicalSettings("Gray", 299.6);
    ASSERT_EQ(ReadPage(device, page).result, ReadResult::Page);
    EXPECT_EQ(page.resolution, 300);

    // The same page is filled again, so the 300 of the first read must be replaced by 0, which
    // stands for a device without a resolution setting.
    device.settings.resolution.reset();
    ASSERT_EQ(ReadPage(device, page).result, ReadResult::Page);
    EXPECT_EQ(page.resolution, 0);
}

// A device that hands back more than it was asked for.
class Overflowing : public FakeScanDevice
{
public:
    SANE_Status Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int& length) override
    {
        // The base class is asked for no more than maxLength, and its status is ignored; only the
        // reported length is one too large. The status stays good, so nothing but a check of the
        // length can reveal it.
        FakeScanDevice::Read(data, maxLength, length);
        length = maxLength + 1;
        return SANE_STATUS_GOOD;
    }
};

// A reader that trusted the length would go on to use a byte past the end of what it asked for.
TEST(Reads, LongerThanAskedAreRefused)
{
    Overflowing device;
    device.frames.push_back(Grey(8, 4));
    ScanPage page;
    EXPECT_EQ(ReadPage(device, page).result, ReadResult::BadParameters);
    EXPECT_EQ(device.calls.back(), "cancel");
}
}
