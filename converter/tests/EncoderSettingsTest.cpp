// Codec names, encoder names per family and the options that the record
// becomes, case by case; the record itself; the progress texts.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "converter/CompressionParameter.h"
#include "converter/EncoderSettings.h"
#include "converter/VideoTranscoder.h"

extern "C" {
#include <libavutil/cpu.h>
}

using namespace Lumivex::Converter;

namespace
{
using Options = std::map<std::string, std::string>;

// Lets unique_ptr own a codec context. avcodec_free_context also frees what hangs on the context,
// such as its private options, which a plain delete would miss.
struct ContextDeleter
{
    // The FFmpeg call wants the address of a pointer so that it can null it. The parameter is a
    // copy, so what gets nulled is the local one; unique_ptr drops its own pointer itself.
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using Context = std::unique_ptr<AVCodecContext, ContextDeleter>;

// A context as the option code finds it before the encoder is opened: no codec attached, FFmpeg's
// general defaults, and the picture size and frame rate that some settings are computed from.
Context MakeContext(int width = 640, int height = 480, AVRational rate = {25, 1})
{
    Context context(avcodec_alloc_context3(nullptr));
    context->width = width;
    context->height = height;
    context->framerate = rate;
    return context;
}

// MakeEncoderOptions answers in two ways: through the dictionary it returns and through fields it
// sets in the context. This helper turns the first into a map, which can be compared and needs no
// freeing; tests read the second from the context they passed in.
Options Apply(const CCompressionParameter& settings, int codec, AVCodecContext* context, const char* family,
              bool globalHeader = false)
{
    // The caller owns the dictionary. It is copied and freed here, before a test checks anything,
    // so a failing check cannot leak it.
    AVDictionary* dictionary = MakeEncoderOptions(settings, codec, context, family, globalHeader);
    Options options;
    const AVDictionaryEntry* entry = nullptr;
    // With AV_DICT_IGNORE_SUFFIX the key counts as a prefix, and handing back the previous entry
    // resumes the search after it. The walk therefore ends with null, at once if the dictionary is
    // null.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        options[entry->key] = entry->value;
    av_dict_free(&dictionary);
    return options;
}

TEST(EncoderSettings, CodecNamesMapToIds)
{
    // Names match by exact case, so "aac" is unknown although "AAC" is known. WAV names a
    // container, and maps to the 16-bit little-endian PCM it usually carries. A video name asked
    // for as audio gives AV_CODEC_ID_NONE.
    const std::pair<const char*, int> audio[] = {{"AAC", AV_CODEC_ID_AAC},       {"MP3", AV_CODEC_ID_MP3},
                                                 {"WAV", AV_CODEC_ID_PCM_S16LE}, {"FLAC", AV_CODEC_ID_FLAC},
                                                 {"VORBIS", AV_CODEC_ID_VORBIS}, {"aac", AV_CODEC_ID_NONE},
                                                 {"H264", AV_CODEC_ID_NONE},     {"", AV_CODEC_ID_NONE}};
    for (const auto& [name, id] : audio)
        EXPECT_EQ(CodecIdFromName(1, name), id) << name;
    // The same rules hold for pictures, looked up with 0 as the first argument: "h264" fails by
    // its case, and "AAC" because it belongs to the audio names.
    const std::pair<const char*, int> video[] = {
        {"H264", AV_CODEC_ID_H264},        {"H265", AV_CODEC_ID_HEVC},   {"VP8", AV_CODEC_ID_VP8},
        {"VP9", AV_CODEC_ID_VP9},          {"MPEG4", AV_CODEC_ID_MPEG4}, {"AV1", AV_CODEC_ID_AV1},
        {"MPEG2", AV_CODEC_ID_MPEG2VIDEO}, {"h264", AV_CODEC_ID_NONE},   {"AAC", AV_CODEC_ID_NONE}};
    for (const auto& [name, id] : video)
        EXPECT_EQ(CodecIdFromName(0, name), id) << name;
    // A first argument of 2 finds VP9 just as 0 does.
    EXPECT_EQ(CodecIdFromName(2, "VP9"), AV_CODEC_ID_VP9);
}

TEST(EncoderSettings, EncoderNamesPerFamily)
{
    struct NameCase
    {
        int codec;
        const char* family;
        const char* name;
    };
    // A family changes the name only where it has an encoder for that codec. Otherwise the
    // software encoder is named: VP9 with nvenc gives libvpx-vp9, MPEG-2 with amf gives
    // mpeg2video. Words that are no encoder family here, such as opencl or none, fall back in the
    // same way. An audio codec gets an empty name.
    const NameCase cases[] = {
        {AV_CODEC_ID_H264, "", "libx264"},
        {AV_CODEC_ID_H264, "nvenc", "h264_nvenc"},
        {AV_CODEC_ID_H264, "amf", "h264_amf"},
        {AV_CODEC_ID_H264, "mf", "h264_mf"},
        {AV_CODEC_ID_H264, "qsv", "h264_qsv"},
        {AV_CODEC_ID_H264, "vaapi", "h264_vaapi"},
        {AV_CODEC_ID_H264, "videotoolbox", "h264_videotoolbox"},
        {AV_CODEC_ID_H264, "libmfx", "libx264"},
        {AV_CODEC_ID_H264, "opencl", "libx264"},
        {AV_CODEC_ID_H264, "none", "libx264"},
        {AV_CODEC_ID_HEVC, "", "libx265"},
        {AV_CODEC_ID_HEVC, "nvenc", "hevc_nvenc"},
        {AV_CODEC_ID_AV1, "", "libsvtav1"},
        {AV_CODEC_ID_AV1, "qsv", "av1_qsv"},
        {AV_CODEC_ID_VP9, "nvenc", "libvpx-vp9"},
        {AV_CODEC_ID_VP9, "qsv", "vp9_qsv"},
        {AV_CODEC_ID_VP8, "nvenc", "libvpx"},
        {AV_CODEC_ID_MPEG4, "qsv", "mpeg4"},
        {AV_CODEC_ID_MPEG2VIDEO, "qsv", "mpeg2_qsv"},
        {AV_CODEC_ID_MPEG2VIDEO, "amf", "mpeg2video"},
        {AV_CODEC_ID_AAC, "", ""},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(CVideoTranscoder::GetEncoderName(c.codec, c.family), c.name) << c.codec << " " << c.family;
    // The hardware lookup on its own does not fall back. For MPEG-4 with qsv it returns an empty
    // name where GetEncoderName above returns "mpeg4", so a caller can tell that the family has no
    // such encoder.
    EXPECT_EQ(CVideoTranscoder::GetHardwareEncoderName(AV_CODEC_ID_VP8, "qsv"), "vp8_qsv");
    EXPECT_EQ(CVideoTranscoder::GetHardwareEncoderName(AV_CODEC_ID_MPEG4, "qsv"), "");
}

TEST(EncoderSettings, NvencQualityOptions)
{
    struct QualityCase
    {
        int quality;
        const char* cq;
        const char* qpB;
        const char* qpI;
    };
    for (const QualityCase& c : {QualityCase{30, "30", "32.00", "28.00"}, QualityCase{50, "50", "51.00", "48.00"},
                                 QualityCase{5, "05", "7.00", "3.00"}, QualityCase{1, "01", "3.00", "0.00"}})
    {
        CCompressionParameter settings;
        settings.useVideoQuality = true;
        settings.videoQuality = c.quality;
        // Both the record and the context start with a bit rate, so the zero expected at the end
        // shows that quality mode clears it and does not merely leave it unset.
        settings.videoBitrate = 4000;
        Context context = MakeContext();
        context->bit_rate = 4000;
        const Options options = Apply(settings, AV_CODEC_ID_H264, context.get(), "nvenc");
        EXPECT_EQ(options.at("rc"), "vbr_hq");
        EXPECT_EQ(options.at("cq"), c.cq);
        EXPECT_EQ(options.at("init_qpP"), c.cq);
        EXPECT_EQ(options.at("init_qpB"), c.qpB);
        EXPECT_EQ(options.at("init_qpI"), c.qpI);
        EXPECT_EQ(options.at("forced-idr"), "1");
        // No profile was set above: "main" is the value a new record starts with.
        EXPECT_EQ(options.at("profile"), "main");
        EXPECT_EQ(context->bit_rate, 0);
    }
}

TEST(EncoderSettings, SoftwareH264TakesOnlyProfilesItKnows)
{
    // Profiles are compared without regard to case and passed on in lower case. A name that x264
    // does not know would make the encoder fail to open, so "Main Still Picture", an HEVC profile,
    // must be left out, as "Auto" is.
    struct ProfileCase
    {
        const char* profile;
        const char* passed;  // null: no profile option
    };
    for (const ProfileCase& c :
         {ProfileCase{"Auto", nullptr}, ProfileCase{"Main", "main"}, ProfileCase{"High", "high"},
          ProfileCase{"baseline", "baseline"}, ProfileCase{"Main Still Picture", nullptr}, ProfileCase{"", nullptr}})
    {
        SCOPED_TRACE(c.profile);
        CCompressionParameter settings;
        settings.videoPreset = "Medium";
        settings.videoProfile = c.profile;
        settings.videoBitrate = 2000;
        Context context = MakeContext();
        const Options options = Apply(settings, AV_CODEC_ID_H264, context.get(), "");
        // The preset keeps the spelling of the record, unlike the profile. Using at() makes a
        // missing option fail the test by an exception, where operator[] could not be used on a
        // const map.
        EXPECT_EQ(options.at("preset"), "Medium");
        EXPECT_EQ(options.at("tune"), "zerolatency");
        if (c.passed == nullptr)
            EXPECT_EQ(options.count("profile"), 0u);
        else
            EXPECT_EQ(options.at("profile"), c.passed);
        EXPECT_EQ(context->max_b_frames, 16);
        // The record counts in kilobits and the context in bits: 2000 becomes 2000000.
        EXPECT_EQ(context->bit_rate, 2000000);
        EXPECT_EQ(context->bit_rate_tolerance, 50001);
    }
}

TEST(EncoderSettings, LevelsAndAmfNumbers)
{
    // One record serves the whole test and is changed between the runs, so each block depends on
    // the values left by the one before. The contexts are new each time, because a level or
    // profile set earlier would otherwise hide one that was not set.
    CCompressionParameter settings;
    settings.videoLevel = "4.1";
    settings.videoProfile = "high";
    Context h264 = MakeContext();
    const Options options = Apply(settings, AV_CODEC_ID_H264, h264.get(), "amf");
    // For amf the level goes into the context as the number the codec's standard uses. H.264
    // counts tenths, so 4.1 is 41; HEVC counts thirtieths, so the same 4.1 is 30 * 4.1 = 123
    // below.
    EXPECT_EQ(h264->level, 41);
    EXPECT_EQ(h264->profile, FF_PROFILE_H264_HIGH);
    EXPECT_EQ(options.at("rc"), "vbr_peak");
    Context hevc = MakeContext();
    settings.videoProfile = "main";
    Apply(settings, AV_CODEC_ID_HEVC, hevc.get(), "amf");
    EXPECT_EQ(hevc->level, 123);
    EXPECT_EQ(hevc->profile, FF_PROFILE_HEVC_MAIN);
    // Neither value has a number. The context must then keep FFmpeg's "unknown" constants, which
    // leave the choice to the encoder, and not some nearby level.
    settings.videoLevel = "9.9";
    settings.videoProfile = "Auto";
    Context none = MakeContext();
    Apply(settings, AV_CODEC_ID_H264, none.get(), "amf");
    EXPECT_EQ(none->level, FF_LEVEL_UNKNOWN);
    EXPECT_EQ(none->profile, FF_PROFILE_UNKNOWN);
    settings.videoLevel = "4.1";
    Context software = MakeContext();
    // The software encoder gets the level as an option, in the text of the record, not as a
    // number.
    EXPECT_EQ(Apply(settings, AV_CODEC_ID_H264, software.get(), "").at("level"), "4.1");
    settings.videoLevel = "";
    Context noLevel = MakeContext();
    EXPECT_EQ(Apply(settings, AV_CODEC_ID_H264, noLevel.get(), "").count("level"), 0u);
}

TEST(EncoderSettings, QualityModeOfOtherCodecs)
{
    // The bit rate of 3000 is set although quality mode is on, so the checks show what each codec
    // makes of it. The record leaves qualityChoice at its default, which leads to the "crf"
    // option.
    CCompressionParameter settings;
    settings.useVideoQuality = true;
    settings.videoQuality = 20;
    settings.videoBitrate = 3000;
    settings.videoProfile = "main";
    Context vp9 = MakeContext(320, 240, {25, 1});
    const Options vp9Options = Apply(settings, AV_CODEC_ID_VP9, vp9.get(), "");
    EXPECT_EQ(vp9Options.at("crf"), "20");
    // libvpx reads a crf together with a bit rate as quality with a ceiling. The ceiling is one
    // bit per pixel and frame, 25 * 320 * 240 = 1920000, and replaces the record's 3000. x264
    // below gets 0 instead, as its crf needs no rate.
    EXPECT_EQ(vp9->bit_rate, 25 * 320 * 240);
    Context x264 = MakeContext();
    EXPECT_EQ(Apply(settings, AV_CODEC_ID_H264, x264.get(), "").at("crf"), "20");
    EXPECT_EQ(x264->bit_rate, 0);
    Context av1 = MakeContext();
    const Options av1Options = Apply(settings, AV_CODEC_ID_AV1, av1.get(), "");
    EXPECT_EQ(av1Options.at("crf"), "20");
    EXPECT_EQ(av1Options.at("profile"), "main");
    // "Auto" is a word of the record and no profile name, so it must not reach the encoder as one.
    settings.videoProfile = "Auto";
    Context av1Auto = MakeContext();
    EXPECT_EQ(Apply(settings, AV_CODEC_ID_AV1, av1Auto.get(), "").count("profile"), 0u);
    Context mpeg2 = MakeContext();
    Apply(settings, AV_CODEC_ID_MPEG2VIDEO, mpeg2.get(), "");
    EXPECT_EQ(mpeg2->max_b_frames, 2);
    EXPECT_TRUE(mpeg2->flags & AV_CODEC_FLAG_QSCALE);
    // FFmpeg's own MPEG-2 encoder has no crf. It takes a fixed quantiser from global_quality when
    // the QSCALE flag is set, in lambda units of 118 (FF_QP2LAMBDA) to the step: 20 * 118 = 2360.
    EXPECT_EQ(mpeg2->global_quality, 2360);
}

// A constant quantiser of 0 is lossless, which x264 codes only in a profile
// of its own choice.
TEST(EncoderSettings, H264QuantiserZeroOnlyWithoutAProfile)
{
    CCompressionParameter settings;
    settings.useVideoQuality = true;
    settings.videoQuality = 0;
    // This choice sends the quality as "qp", where the tests above got "crf".
    settings.qualityChoice = kQuantizerScale;
    for (const char* profile : {"Main", "Auto"})
    {
        SCOPED_TRACE(profile);
        settings.videoProfile = profile;
        Context x264 = MakeContext();
        const Options options = Apply(settings, AV_CODEC_ID_H264, x264.get(), "");
        // With a named profile 0 is raised to 1, the nearest value that is not lossless; with
        // "Auto" it stays 0, as no profile option stands in its way.
        EXPECT_EQ(options.at("qp"), std::string(profile) == "Auto" ? "0" : "1");
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        ASSERT_NE(codec, nullptr);
        // Comparing texts cannot show that x264 accepts the combination, so the encoder is really
        // opened. A small picture is enough, but the size, time base and pixel format must be set,
        // or opening fails for reasons that have nothing to do with the options.
        Context opened(avcodec_alloc_context3(codec));
        opened->width = 64;
        opened->height = 64;
        opened->time_base = {1, 25};
        opened->pix_fmt = AV_PIX_FMT_YUV420P;
        AVDictionary* dictionary = MakeEncoderOptions(settings, AV_CODEC_ID_H264, opened.get(), "", false);
        EXPECT_GE(avcodec_open2(opened.get(), codec, &dictionary), 0);
        // avcodec_open2 takes out the options it used and leaves the others in the dictionary, so
        // it still has to be freed here.
        av_dict_free(&dictionary);
    }
}

TEST(EncoderSettings, Vp9RunsOnEveryCoreByTilesAndRows)
{
    // A tile is at least 256 pixels wide; the count is a power of two.
    const struct
    {
        // The option holds the exponent, not the count. 1280 / 256 allows 5 tiles, rounded down to
        // 4, which is 2 to the power 2, so "2"; 511 allows one tile, so "0"; 8192 allows 32, so
        // "5".
        int width;
        const char* tiles;
    } cases[] = {{176, "0"}, {511, "0"}, {512, "1"}, {640, "1"}, {1280, "2"}, {1920, "2"}, {3840, "3"}, {8192, "5"}};
    CCompressionParameter settings;
    for (const auto& c : cases)
    {
        Context vp9 = MakeContext(c.width, 240);
        const Options options = Apply(settings, AV_CODEC_ID_VP9, vp9.get(), "");
        EXPECT_EQ(options.at("tile-columns"), c.tiles) << c.width;
        EXPECT_EQ(options.at("row-mt"), "1");
        // Compared with the call and not with a number, since the count depends on the machine
        // that runs the test.
        EXPECT_EQ(vp9->thread_count, av_cpu_count());
    }
    // The VP9 encoder of a hardware family threads itself.
    Context qsv = MakeContext(1280, 720);
    EXPECT_EQ(Apply(settings, AV_CODEC_ID_VP9, qsv.get(), "qsv").count("row-mt"), 0u);
}

TEST(EncoderSettings, GlobalHeaderWhenTheContainerWantsIt)
{
    // With this flag the encoder puts its headers into extradata, where a container such as MP4
    // stores them once, and not into the stream. Both directions are checked, so a flag that is
    // set regardless fails too.
    CCompressionParameter settings;
    Context with = MakeContext();
    Apply(settings, AV_CODEC_ID_MPEG4, with.get(), "", true);
    EXPECT_TRUE(with->flags & AV_CODEC_FLAG_GLOBAL_HEADER);
    Context without = MakeContext();
    Apply(settings, AV_CODEC_ID_MPEG4, without.get(), "", false);
    EXPECT_FALSE(without->flags & AV_CODEC_FLAG_GLOBAL_HEADER);
}

TEST(EncoderSettings, Mpeg4AspectRatioFitsItsFields)
{
    struct RatioCase
    {
        AVRational in;
        AVRational out;
    };
    // MPEG-4 writes each side of the ratio in 8 bits, so 255 is the limit. 640:270 fits once
    // divided by 10. 1000:999 has no common divisor: its larger side becomes 255 and the other 999
    // * 255 / 1000 = 254.7, cut to 254. The closest small fraction would be 1:1, which is not what
    // is expected. 0:1, FFmpeg's "unknown", passes unchanged.
    for (const RatioCase& c :
         {RatioCase{{640, 270}, {64, 27}}, RatioCase{{1000, 999}, {255, 254}}, RatioCase{{999, 1000}, {254, 255}},
          RatioCase{{1, 1}, {1, 1}}, RatioCase{{0, 1}, {0, 1}}})
    {
        const AVRational fitted = FitMpeg4AspectRatio(c.in);
        EXPECT_EQ(fitted.num, c.out.num) << c.in.num << ":" << c.in.den;
        EXPECT_EQ(fitted.den, c.out.den) << c.in.num << ":" << c.in.den;
    }
    // The same fitting has to happen inside MakeEncoderOptions, which writes the result back into
    // the context.
    CCompressionParameter settings;
    Context context = MakeContext();
    context->sample_aspect_ratio = AVRational{640, 270};
    Apply(settings, AV_CODEC_ID_MPEG4, context.get(), "");
    EXPECT_EQ(context->sample_aspect_ratio.num, 64);
    EXPECT_EQ(context->sample_aspect_ratio.den, 27);
}

TEST(CompressionParameter, StartsEmptyAndCopiesEveryField)
{
    CCompressionParameter fresh;
    EXPECT_EQ(fresh.audioBitrate, 0);
    EXPECT_EQ(fresh.videoProfile, "main");
    EXPECT_TRUE(fresh.videoCodec.IsEmpty());
    EXPECT_FALSE(fresh.copyVideo);
    EXPECT_EQ(fresh.videoEffect.effectEnable, 0);

    // The numbers differ from one another, so a field that the assignment forgets or mixes up with
    // another shows. A field added to the record needs a line here and one in the checks below.
    CCompressionParameter source;
    source.audioBitrate = 192;
    source.audioQuality = 4;
    source.audioCodec = "MP3";
    source.useAudioQuality = true;
    source.startTime = 3;
    source.endTime = 9;
    source.duration = 12;
    source.videoBitrate = 2500;
    source.hardwareEncoding = true;
    source.videoCodec = "VP9";
    source.videoPreset = "Slow";
    source.qualityChoice = 2;
    source.videoQuality = 31;
    source.useVideoQuality = true;
    source.videoProfile = "high";
    source.videoLevel = "4.0";
    source.copyAudio = true;
    source.copyVideo = true;
    source.spareFlag = true;
    source.videoEffect.effectEnable = 1;
    source.videoEffect.sharpness = 2.5f;
    source.videoEffect.zoomLevels.push_back(32.0f);
    CCompressionParameter copy;
    // Assigned to an object that already exists, so this runs operator= and not the copy
    // constructor.
    copy = source;
    EXPECT_EQ(copy.audioBitrate, 192);
    EXPECT_EQ(copy.audioQuality, 4);
    EXPECT_EQ(copy.audioCodec, "MP3");
    EXPECT_TRUE(copy.useAudioQuality);
    EXPECT_EQ(copy.startTime, 3);
    EXPECT_EQ(copy.endTime, 9);
    EXPECT_EQ(copy.duration, 12);
    EXPECT_EQ(copy.videoBitrate, 2500);
    EXPECT_TRUE(copy.hardwareEncoding);
    EXPECT_EQ(copy.videoCodec, "VP9");
    EXPECT_EQ(copy.videoPreset, "Slow");
    EXPECT_EQ(copy.qualityChoice, 2);
    EXPECT_EQ(copy.videoQuality, 31);
    EXPECT_TRUE(copy.useVideoQuality);
    EXPECT_EQ(copy.videoProfile, "high");
    EXPECT_EQ(copy.videoLevel, "4.0");
    EXPECT_TRUE(copy.copyAudio);
    EXPECT_TRUE(copy.copyVideo);
    EXPECT_TRUE(copy.spareFlag);
    EXPECT_EQ(copy.videoEffect.effectEnable, 1);
    EXPECT_FLOAT_EQ(copy.videoEffect.sharpness, 2.5f);
    EXPECT_EQ(copy.videoEffect.zoomLevels, source.videoEffect.zoomLevels);
    EXPECT_EQ(copy.videoEffect.aspectRatios, source.videoEffect.aspectRatios);
}

// An estimate fed once a second with the work done by then.
CVideoTranscoder::ProgressEstimate
Fed(std::initializer_list<double> doneEachSecond,
    CVideoTranscoder::ProgressEstimate estimate = CVideoTranscoder::ProgressEstimate())
{
    // The first value belongs to second 0, so six values span five seconds. The estimate is taken
    // by value: the caller's object stays as it was and can start another series.
    double second = 0;
    for (const double done : doneEachSecond)
        estimate.Add(second++, done);
    return estimate;
}

TEST(ProgressReport, TextsAndGauge)
{
    // 10 s at 25 frames a second, 125 frames after 5 s, 25 a second.
    const CVideoTranscoder::ProgressReport half =
        CVideoTranscoder::ComposeProgress(10.0, 250.0, 0.5, 5, true, Fed({0, 25, 50, 75, 100, 125}));
    EXPECT_EQ(half.progress, "Progress : 50 percent - Total Second : 5 / 10");
    EXPECT_EQ(half.range, 10);
    EXPECT_EQ(half.value, 5);
    EXPECT_EQ(half.rate, "25 fps");
    // 125 of 250 frames are left, at 25 a second: 5 s. The line break is part of the text.
    EXPECT_EQ(half.remaining, "00:00:05\n");
    EXPECT_EQ(half.elapsed, "00:00:05\n");

    // Too early to tell: neither rate nor time left, the elapsed time only.
    const CVideoTranscoder::ProgressReport start =
        CVideoTranscoder::ComposeProgress(10.0, 250.0, 0.04, 1, true, Fed({0, 10}));
    EXPECT_EQ(start.rate, "");
    EXPECT_EQ(start.remaining, "");
    EXPECT_EQ(start.elapsed, "00:00:01\n");
    // Nothing done yet over seconds: still nothing to tell.
    const CVideoTranscoder::ProgressReport stuck =
        CVideoTranscoder::ComposeProgress(10.0, 250.0, 0.0, 3, true, Fed({0, 0, 0, 0}));
    EXPECT_EQ(stuck.rate, "");
    EXPECT_EQ(stuck.remaining, "");

    // A slow start (the encoder's threads filling up) does not weigh on the
    // rate: the frames of the start-up do not count.
    const CVideoTranscoder::ProgressEstimate video(CVideoTranscoder::StartUpFrames, CVideoTranscoder::LeastFrames);
    const CVideoTranscoder::ProgressReport settled =
        CVideoTranscoder::ComposeProgress(10.0, 250.0, 0.6, 8, true, Fed({0, 1, 2, 25, 50, 75, 100, 125, 150}, video));
    // From frame 25 at 3 s to frame 150 at 8 s there are 125 frames in 5 s. Counted from the very
    // start it would be 150 / 8 = 18.75 a second, and the time left 5.3 s instead of the 4 s
    // expected below.
    EXPECT_EQ(settled.rate, "25 fps");
    EXPECT_EQ(settled.remaining, "00:00:04\n");
    // Two seconds past the start-up, but too few frames to tell yet.
    EXPECT_FALSE(Fed({0, 10, 25, 30, 35}, video).Ready());

    // Sound alone: the time left from the media seconds done a second.
    const CVideoTranscoder::ProgressReport sound =
        CVideoTranscoder::ComposeProgress(8.0, 0.0, 0.25, 2, false, Fed({0, 1, 2}));
    EXPECT_EQ(sound.progress, "Progress : 25 percent - Total Second : 2 / 8");
    EXPECT_EQ(sound.rate, "");
    // One media second is done per second and 6 of the 8 remain. The frame rate stays empty, as
    // there are no frames to count.
    EXPECT_EQ(sound.remaining, "00:00:06\n");

    EXPECT_EQ(CVideoTranscoder::FormatTime(3725), "01:02:05\n");
    EXPECT_EQ(CVideoTranscoder::FormatTime(0), "00:00:00\n");
}

// Seconds since the start and frames done, as a 4K conversion of 125 frames
// reported them on this machine; it ended at 16.72 s. Its frames come in
// bursts (the encoder's frame threads), slowly at first.
const std::vector<std::pair<double, double>> Conversion4K = {
    {0.55, 1},    {0.70, 3},    {0.82, 5},    {0.95, 8},    {1.09, 11},   {1.22, 14},   {1.36, 17},   {1.52, 18},
    {2.76, 19},   {2.92, 21},   {3.07, 24},   {4.22, 25},   {4.37, 27},   {4.52, 29},   {4.63, 30},   {4.74, 31},
    {4.91, 33},   {5.05, 35},   {5.22, 37},   {5.40, 39},   {5.56, 41},   {5.68, 42},   {6.73, 44},   {6.86, 46},
    {6.97, 48},   {7.64, 50},   {7.79, 52},   {7.95, 54},   {8.09, 56},   {8.26, 58},   {8.38, 60},   {8.50, 62},
    {8.63, 64},   {8.76, 66},   {9.61, 69},   {9.78, 71},   {10.06, 72},  {10.21, 74},  {10.43, 75},  {10.55, 77},
    {10.71, 79},  {10.86, 81},  {10.99, 83},  {11.12, 85},  {11.24, 87},  {11.38, 89},  {11.52, 91},  {11.63, 93},
    {12.54, 94},  {12.68, 95},  {12.81, 97},  {13.14, 99},  {13.31, 101}, {13.44, 102}, {13.56, 104}, {13.70, 106},
    {13.85, 108}, {13.95, 110}, {14.09, 112}, {14.23, 115}, {14.38, 118}, {14.85, 119}, {15.10, 121}, {15.28, 123},
    {15.50, 125}};

// The time left shown in the first part of a conversion is what remains,
// within a quarter, from the first time it is shown.
TEST(ProgressReport, TimeLeftEarlyIsCloseToWhatRemains)
{
    constexpr double End = 16.72;
    constexpr double Total = 125;
    CVideoTranscoder::ProgressEstimate estimate(CVideoTranscoder::StartUpFrames, CVideoTranscoder::LeastFrames);
    int shown = 0;
    for (const auto& [seconds, done] : Conversion4K)
    {
        // Each reading is added, also those that are not checked, because the estimate is built
        // from the readings so far.
        estimate.Add(seconds, done);
        if (seconds > End / 2 || !estimate.Ready())
            continue;
        ++shown;
        const double left = End - seconds;
        // The margin shrinks with the time left. At 8.26 s, the last reading in the first half,
        // 8.46 s remain and the estimate may be off by 2.1 s.
        EXPECT_NEAR(estimate.Remaining(Total), left, 0.25 * left) << "at " << seconds << " s";
    }
    // Without this the test would pass if the estimate never became ready, since the loop would
    // then check nothing.
    EXPECT_GT(shown, 3);
}
}
