// What each container can hold comes through the conversion: the depth of
// the sound, subtitles (converted where a copy cannot be stored), the
// picture's rotation, and copies the container refuses named before
// anything is written.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "converter/CompressionParameter.h"
#include "converter/ConversionFiles.h"
#include "converter/VideoTranscoder.h"
#include "converter/tests/ConverterTestSupport.h"
#include "tests/guiharness/TestResources.h"

namespace
{
// The resource database gives the reasons in words.
LUMIVEX_TEST_WX(None, Toolkit);
// Runs before main for what the call does; the value is not read, hence maybe_unused.
const bool resources [[maybe_unused]] = Lumivex::Test::AskResourceDatabase();

// Takes the first list by value, so the caller's stays as it was. The additions come last, after
// ffmpeg's inputs, where they count as options of the output.
std::vector<std::string> With(std::vector<std::string> first, const std::vector<std::string>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// One second of picture and a tone, as ffmpeg arguments before the codecs.
std::vector<std::string> PictureAndTone(int sampleRate = 48000)
{
    return {
        "-f",   "lavfi",   "-i",       "testsrc2=size=320x240:rate=25:duration=1",
        "-f",   "lavfi",   "-i",       "sine=frequency=440:sample_rate=" + std::to_string(sampleRate) + ":duration=1",
        "-c:v", "libx264", "-pix_fmt", "yuv420p"};
}

// One field of the first audio stream as ffprobe reports it.
std::string AudioField(const std::string& path, const std::string& field)
{
    std::string value;
    // The output format drops the section wrapper and the key, leaving the bare value and a line
    // end that is trimmed below. If ffprobe prints nothing, the result is empty.
    convtest::Execute({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=" + field, "-of",
                       "default=nw=1:nk=1", path},
                      &value);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

// The first audio stream's samples, 32 bits each, as a hash.
std::string SampleHash(const std::string& path)
{
    std::string hash;
    // Samples are widened to 32 bits first, so 24-bit sound hashes the same whether it was stored
    // as PCM or as FLAC. The exit status is not looked at here; the caller checks for an empty
    // hash.
    convtest::Execute(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-c:a", "pcm_s32le", "-f", "md5", "-"},
        &hash);
    return hash;
}

// The depth takes two fields because ffmpeg has no 24-bit sample format: such sound is held as s32
// with 24 bits per raw sample.
struct DepthCase
{
    const char* name;
    convtest::ClipCase source;
    const char* sampleFormat;  // of the FLAC stream written
    const char* bits;          // its bits per raw sample
};

void PrintTo(const DepthCase& c, std::ostream* out)
{
    *out << c.name;
}

class SampleDepth : public ::testing::TestWithParam<DepthCase>
{
};

// FLAC is lossless: every bit of the source's samples comes through, in a
// sample format as wide as they need.
TEST_P(SampleDepth, FlacKeepsEveryBit)
{
    const DepthCase& c = GetParam();
    const std::string source = convtest::Clip(c.source);
    const std::string target = convtest::PathIn(std::string(c.name) + "-flac.mkv");
    CCompressionParameter settings = convtest::H264Aac();
    settings.audioCodec = "FLAC";
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
    EXPECT_EQ(AudioField(target, "codec_name"), "flac");
    EXPECT_EQ(AudioField(target, "sample_fmt"), c.sampleFormat);
    EXPECT_EQ(AudioField(target, "bits_per_raw_sample"), c.bits);
    const std::string expected = SampleHash(source);
    // Two failed decodes could give equal empty hashes and pass the next check.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(SampleHash(target), expected);
}

// Two sources of 24 bits, one PCM and one FLAC at 96000 Hz, and one of 16 bits, which must stay
// s16 rather than be widened.
INSTANTIATE_TEST_SUITE_P(
    Converter, SampleDepth,
    ::testing::Values(
        DepthCase{"pcm24_mov", {"pcm24", "pcm24.mov", With(PictureAndTone(), {"-c:a", "pcm_s24le"})}, "s32", "24"},
        DepthCase{"flac24_mkv",
                  {"flac24", "flac24.mkv", With(PictureAndTone(96000), {"-c:a", "flac", "-sample_fmt", "s32"})},
                  "s32",
                  "24"},
        DepthCase{"pcm16_mkv", {"pcm16", "pcm16.mkv", With(PictureAndTone(), {"-c:a", "pcm_s16le"})}, "s16", "16"}),
    [](const ::testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

// Two events, as SubRip text: what every text format must keep.
std::string SubRipFile()
{
    const std::string path = convtest::PathIn("events.srt");
    // The events lie on either side of the one second mark, so a cut there leaves one of them. The
    // unnamed stream closes at the end of this statement, so the file is complete before a command
    // reads it.
    std::ofstream(path) << "1\n00:00:00,200 --> 00:00:00,900\nFirst words\n\n"
                           "2\n00:00:01,100 --> 00:00:01,800\nSecond words\n\n";
    return path;
}

std::vector<std::string> PictureToneAnd(const std::vector<std::string>& subtitles)
{
    // Two seconds, long enough for both events. Picture and tone are inputs 0 and 1, so the
    // caller's arguments must bring the third input, the one that 2:s maps.
    std::vector<std::string> arguments = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2",
                                          "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2"};
    arguments.insert(arguments.end(), subtitles.begin(), subtitles.end());
    for (const char* more :
         {"-map", "0:v", "-map", "1:a", "-map", "2:s", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"})
        arguments.push_back(more);
    return arguments;
}

convtest::ClipCase TextSubtitles(const char* name, const char* file, const char* codec)
{
    // Writes the SubRip file on the way. googletest builds the parameter table before it runs the
    // tests, so the file is there when a test asks for the clip.
    return convtest::ClipCase{name, file, With(PictureToneAnd({"-i", SubRipFile()}), {"-c:s", codec})};
}

// The first subtitle stream's events: their words, and their times from
// the first picture on (the containers place the streams' start apart).
struct Events
{
    // Words and times come from two separate runs, so their counts can differ when one of the runs
    // fails; the tests check both lists.
    std::vector<std::string> words;
    std::vector<std::pair<double, double>> times;  // start, end
};

Events EventsOf(const std::string& path)
{
    Events events;
    std::string text;
    // Whatever the text codec, it is turned into SubRip, so one way of reading fits each
    // container. Numbers, time lines and blanks fall out because just the event texts contain
    // "words".
    convtest::Execute(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:s:0", "-c:s", "subrip", "-f", "srt", "-"}, &text);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("words") != std::string::npos)
            events.words.push_back(line);
    // An output may place its first picture later than 0, and the subtitles with it: with the
    // picture at 0.08 and an event at 0.28 the start is taken as 0.2. Without pictures nothing is
    // subtracted.
    const std::vector<double> picture = convtest::VideoTimes(path);
    const double first = picture.empty() ? 0.0 : picture.front();
    text.clear();
    convtest::Execute({"ffprobe", "-v", "error", "-select_streams", "s:0", "-show_entries",
                       "packet=pts_time,duration_time,size", "-of", "csv=p=0", path},
                      &text);
    std::istringstream packets(text);
    while (std::getline(packets, line))
    {
        // A line holds start, duration and size: "0.200000,0.700000,13" gives start 0.2 and end
        // 0.2 + 0.7 = 0.9. atof stops at the comma, so the fields need not be cut apart; a line
        // with fewer than two commas is skipped.
        const size_t comma = line.find(',');
        const size_t last = line.rfind(',');
        // MP4 fills the gaps between events with empty ones.
        if (comma == std::string::npos || last == comma || std::atoi(line.c_str() + last + 1) <= 2)
            continue;
        const double start = std::atof(line.c_str()) - first;
        events.times.emplace_back(start, start + std::atof(line.c_str() + comma + 1));
    }
    return events;
}

void ExpectSameTimes(const Events& found, const std::vector<std::pair<double, double>>& expected)
{
    // Guards the indexing below. It leaves just this helper; the calling test goes on, already
    // marked as failed.
    ASSERT_EQ(found.times.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Leaves room for rounding, as Matroska commonly stores times in whole milliseconds.
        EXPECT_NEAR(found.times[i].first, expected[i].first, 0.002) << "event " << i;
        EXPECT_NEAR(found.times[i].second, expected[i].second, 0.002) << "event " << i;
    }
}

struct SubtitleCase
{
    const char* name;
    convtest::ClipCase source;
    const char* extension;
    const char* stored;  // the codec of the output's subtitle stream; "" none
};

void PrintTo(const SubtitleCase& c, std::ostream* out)
{
    *out << c.name;
}

class Subtitles : public ::testing::TestWithParam<SubtitleCase>
{
};

TEST_P(Subtitles, AreKeptWhereTheContainerHoldsThem)
{
    const SubtitleCase& c = GetParam();
    const std::string source = convtest::Clip(c.source);
    const std::string target = convtest::PathIn(std::string(c.name) + "." + c.extension);
    CCompressionParameter settings = convtest::H264Aac();
    // WebM takes neither H.264 nor AAC, so these cases encode to codecs it holds and the subtitles
    // remain the thing tested.
    if (std::string(c.extension) == "webm")
    {
        settings.videoCodec = "VP9";
        settings.audioCodec = "VORBIS";
    }
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
    const convtest::MediaInfo info = convtest::Probe(target);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.Count("video"), 1);
    EXPECT_EQ(info.Count("audio"), 1);
    // Asked for the same source and extension, so what is announced can be compared with what the
    // conversion stored.
    const std::vector<wxString> left = Lumivex::Converter::SubtitlesLeftOut(source, c.extension);
    if (std::string(c.stored).empty())
    {
        EXPECT_EQ(info.Count("subtitle"), 0);
        ASSERT_EQ(left.size(), 1u) << "the dialog names what is left out";
        EXPECT_TRUE(left[0].Contains("dvd_subtitle")) << left[0];
        return;
    }
    EXPECT_TRUE(left.empty());
    ASSERT_EQ(info.Count("subtitle"), 1);
    EXPECT_EQ(info.First("subtitle")->codec, c.stored);
    // DVD subtitles are pictures, with no words for EventsOf to read; for them the codec is as far
    // as the comparison goes.
    if (c.source.arguments.back() == "dvd_subtitle" || std::string(c.stored) == "dvd_subtitle")
        return;
    // The same words at the same times.
    const Events events = EventsOf(target);
    EXPECT_EQ(events.words, (std::vector<std::string>{"First words", "Second words"}));
    ExpectSameTimes(events, {{0.2, 0.9}, {1.1, 1.8}});
}

// A row expects the source's codec where the container takes it, and otherwise a text format that
// it does take: mov_text becomes ass in Matroska and webvtt in WebM. DVD pictures are not text to
// convert, so WebM gets none. Rows with a common source give it the same name and file.
INSTANTIATE_TEST_SUITE_P(
    Converter, Subtitles,
    ::testing::Values(
        SubtitleCase{"movtext_to_mkv", TextSubtitles("movtext", "movtext.mp4", "mov_text"), "mkv", "ass"},
        SubtitleCase{"movtext_to_webm", TextSubtitles("movtext", "movtext.mp4", "mov_text"), "webm", "webvtt"},
        SubtitleCase{"movtext_to_mov", TextSubtitles("movtext", "movtext.mp4", "mov_text"), "mov", "mov_text"},
        SubtitleCase{"ass_to_mp4", TextSubtitles("ass", "ass.mkv", "ass"), "mp4", "mov_text"},
        SubtitleCase{"ass_to_webm", TextSubtitles("ass", "ass.mkv", "ass"), "webm", "webvtt"},
        SubtitleCase{"srt_to_mkv", TextSubtitles("srt", "srt.mkv", "subrip"), "mkv", "subrip"},
        SubtitleCase{"dvdsub_to_mp4",
                     {"dvdsub", "dvdsub.mkv", With(PictureToneAnd({"-i", convtest::DvdSubtitles()}), {"-c:s", "copy"})},
                     "mp4",
                     "dvd_subtitle"},
        SubtitleCase{"dvdsub_to_webm",
                     {"dvdsub", "dvdsub.mkv", With(PictureToneAnd({"-i", convtest::DvdSubtitles()}), {"-c:s", "copy"})},
                     "webm",
                     ""}),
    [](const ::testing::TestParamInfo<SubtitleCase>& info) { return std::string(info.param.name); });

// A cut keeps the events inside the span, from its start on.
TEST(SubtitlesInASpan, StartWithTheSpan)
{
    const std::string source = convtest::Clip(TextSubtitles("movtext", "movtext.mp4", "mov_text"));
    const std::string target = convtest::PathIn("movtext-cut.mkv");
    CCompressionParameter settings = convtest::H264Aac();
    settings.startTime = 1;
    settings.endTime = 2;
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
    const Events events = EventsOf(target);
    // The first event ends at 0.9, before the span, and is gone. The second moves back by the
    // start of the span: 1.1 - 1 = 0.1 and 1.8 - 1 = 0.8.
    EXPECT_EQ(events.words, std::vector<std::string>{"Second words"});
    ExpectSameTimes(events, {{0.1, 0.8}});
}

struct CopyCase
{
    const char* name;
    convtest::ClipCase source;
    const char* extension;
    bool copyVideo;       // else the sound is copied
    const char* refused;  // the codec named; null: the copy is made
};

void PrintTo(const CopyCase& c, std::ostream* out)
{
    *out << c.name;
}

class OneStreamCopied : public ::testing::TestWithParam<CopyCase>
{
};

// A copy beside an encoded stream: one the container cannot hold is named
// before anything is written, in the words of a copy of both streams.
TEST_P(OneStreamCopied, IsRefusedWithItsCauseWhereTheContainerCannotHoldIt)
{
    const CopyCase& c = GetParam();
    const std::string source = convtest::Clip(c.source);
    const std::string target = convtest::PathIn(std::string(c.name) + "." + c.extension);
    CCompressionParameter settings = convtest::H264Aac();
    if (std::string(c.extension) == "webm")
    {
        settings.videoCodec = "VP9";
        settings.audioCodec = "VORBIS";
    }
    settings.copyVideo = c.copyVideo;
    // Exactly one stream is copied and the other encoded, so a refusal concerns the copied one.
    settings.copyAudio = !c.copyVideo;
    CVideoTranscoder transcoder;
    const int result = transcoder.Run(source, target, nullptr, &settings);
    if (c.refused == nullptr)
    {
        ASSERT_EQ(result, 0) << transcoder.GetFailure();
        EXPECT_EQ(convtest::Probe(target).Count("audio"), 1);
        return;
    }
    // A refusal shows as a negative result with no target at all, not even an unfinished one.
    EXPECT_LT(result, 0);
    EXPECT_FALSE(convtest::FileExists(target));
    // The whole sentence is compared, codec name included. It can speak of WebM because the
    // refused rows all write to that container.
    EXPECT_EQ(transcoder.GetFailure(),
              wxString::Format("WebM cannot hold the %s stream of this video as it is. Please choose another file "
                               "type, or convert that stream instead of copying it.",
                               c.refused));
}

// H.264 picture and AC-3 sound: this one clip gives WebM a copy to refuse for either stream, and
// Matroska and MP4 a sound copy they accept.
const convtest::ClipCase kAc3{"ac3", "ac3.mkv", With(PictureAndTone(), {"-c:a", "ac3"})};

INSTANTIATE_TEST_SUITE_P(Converter, OneStreamCopied,
                         ::testing::Values(CopyCase{"ac3_into_webm", kAc3, "webm", false, "ac3"},
                                           CopyCase{"h264_into_webm", kAc3, "webm", true, "h264"},
                                           CopyCase{"ac3_into_mkv", kAc3, "mkv", false, nullptr},
                                           CopyCase{"ac3_into_mp4", kAc3, "mp4", false, nullptr}),
                         [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

struct RotationCase
{
    const char* name;
    const char* rotate;  // the source's rotate tag
    const char* extension;
    const char* size;  // the source's picture, "<w>x<h>"
};

void PrintTo(const RotationCase& c, std::ostream* out)
{
    *out << c.name;
}

class Rotation : public ::testing::TestWithParam<RotationCase>
{
};

// A turned clip plays as its source does: MP4 and QuickTime keep the
// display matrix, the other containers get the pictures turned upright.
TEST_P(Rotation, PlaysAsTheSourceDoes)
{
    const RotationCase& c = GetParam();
    // The clip is encoded once and then copied with the tag added, so the stored pictures are the
    // same and the turn lies in the metadata alone. The low crf keeps coding losses small, which
    // leaves the limits below to the conversion.
    const std::string plain =
        convtest::Clip(std::string("plain-") + c.size + ".mp4",
                       {"-f", "lavfi", "-i", std::string("testsrc2=size=") + c.size + ":rate=25:duration=1", "-c:v",
                        "libx264", "-pix_fmt", "yuv420p", "-crf", "12"});
    const std::string source =
        convtest::Clip(std::string("turned-") + c.rotate + "-" + c.size + ".mp4",
                       {"-i", plain, "-c", "copy", "-metadata:s:v:0", std::string("rotate=") + c.rotate});
    const std::string target = convtest::PathIn(std::string(c.name) + "." + c.extension);
    CCompressionParameter settings = convtest::H264Aac(4000);
    if (std::string(c.extension) == "webm")
    {
        settings.videoCodec = "VP9";
        settings.audioCodec = "VORBIS";
    }
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0) << transcoder.GetFailure();

    const convtest::MediaInfo in = convtest::Probe(source, true);
    const convtest::MediaInfo out = convtest::Probe(target, true);
    ASSERT_NE(in.First("video"), nullptr);
    ASSERT_NE(out.First("video"), nullptr);
    EXPECT_EQ(out.First("video")->frames, in.First("video")->frames);
    const bool matrix = std::string(c.extension) == "mp4" || std::string(c.extension) == "mov";
    // A quarter turn swaps the sides once the pictures themselves are turned: 320x240 comes out as
    // 240x320, and 321x241 as 241x321 with no rounding to even.
    const bool quarter = std::string(c.rotate) == "90" || std::string(c.rotate) == "270";
    // The same turn can be given as -90 or 270, and % keeps the sign in C++: ((-90 % 360) + 360) %
    // 360 is 270, so both compare equal.
    if (matrix)
        EXPECT_EQ(((out.First("video")->rotation % 360) + 360) % 360,
                  ((in.First("video")->rotation % 360) + 360) % 360);
    else
    {
        EXPECT_EQ(out.First("video")->rotation, 0);
        EXPECT_EQ(out.First("video")->width, quarter ? in.First("video")->height : in.First("video")->width);
        EXPECT_EQ(out.First("video")->height, quarter ? in.First("video")->width : in.First("video")->height);
    }
    // As players show them (ffmpeg turns by the matrix).
    const cv::Mat expected = convtest::FirstFrame(source, std::string(c.name) + "-source");
    const cv::Mat shown = convtest::FirstFrame(target, std::string(c.name) + "-shown");
    ASSERT_FALSE(expected.empty());
    // Stops on unequal sizes, which cv::norm does not accept.
    ASSERT_EQ(shown.size(), expected.size());
    const auto difference = [&expected](const cv::Mat& picture) {
        // The mean difference per colour value, so the limit does not depend on the size: a
        // 320x240 picture has 320 * 240 * 3 = 230400 values.
        return cv::norm(picture, expected, cv::NORM_L1) / static_cast<double>(expected.total() * 3);
    };
    EXPECT_LT(difference(shown), 8.0);
    // Far nearer than the picture turned the other way up.
    cv::Mat upsideDown;
    cv::rotate(shown, upsideDown, cv::ROTATE_180);
    // A quarter turn made in the wrong direction is off by 180 degrees, which is what this
    // catches. With a difference of 2, the upside-down picture has to differ by more than 8.
    EXPECT_LT(difference(shown) * 4, difference(upsideDown));
}

// The quarter turn goes through both kinds of container. 270 checks the direction, 180 a turn that
// keeps the sides, and the last row sides that are odd.
INSTANTIATE_TEST_SUITE_P(Converter, Rotation,
                         ::testing::Values(RotationCase{"quarter_mp4", "90", "mp4", "320x240"},
                                           RotationCase{"quarter_mov", "90", "mov", "320x240"},
                                           RotationCase{"quarter_mkv", "90", "mkv", "320x240"},
                                           RotationCase{"quarter_webm", "90", "webm", "320x240"},
                                           RotationCase{"three_quarters_mkv", "270", "mkv", "320x240"},
                                           RotationCase{"half_webm", "180", "webm", "320x240"},
                                           RotationCase{"odd_quarter_mkv", "90", "mkv", "321x241"}),
                         [](const ::testing::TestParamInfo<RotationCase>& info) {
                             return std::string(info.param.name);
                         });
}
