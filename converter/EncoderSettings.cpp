/*
 * Maps compression settings to an FFmpeg encoder name and to the context fields and options that
 * encoder is opened with. A constant table gives the name for a codec and an encoder family, and a
 * family without an entry falls back to the software encoder. MakeEncoderOptions relies on that
 * fallback to decide which option names apply. It sets up quality or bit rate control first, then
 * the speed, threading, profile and level settings, writing partly to the context and partly to a
 * dictionary. The tables are built on first use and do not change afterwards.
 */
#include "converter/EncoderSettings.h"

#include <algorithm>
#include <map>

#include "converter/CompressionParameter.h"
#include "libUtility/utility.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/mathematics.h>
}

namespace Lumivex::Converter
{
namespace
{
// One row of the encoder table: the software name and the names of the
// families that have their own encoder for the codec.
struct EncoderRow
{
    const char* software;
    std::map<wxString, const char*> families;
};

// Keyed by codec id. The family keys are matched exactly, and a family missing from a row means
// that the software name is used, so a new hardware encoder has to be entered here before
// EncoderNameFor can return it.
const std::map<int, EncoderRow>& EncoderTable()
{
    static const std::map<int, EncoderRow> table = {
        {AV_CODEC_ID_H264,
         {"libx264",
          {{"nvenc", "h264_nvenc"},
           {"amf", "h264_amf"},
           {"mf", "h264_mf"},
           {"videotoolbox", "h264_videotoolbox"},
           {"qsv", "h264_qsv"},
           {"vaapi", "h264_vaapi"}}}},
        {AV_CODEC_ID_HEVC,
         {"libx265",
          {{"nvenc", "hevc_nvenc"},
           {"amf", "hevc_amf"},
           {"mf", "hevc_mf"},
           {"videotoolbox", "hevc_videotoolbox"},
           {"qsv", "hevc_qsv"},
           {"vaapi", "hevc_vaapi"}}}},
        {AV_CODEC_ID_AV1,
         {"libsvtav1",
          {{"nvenc", "av1_nvenc"},
           {"amf", "av1_amf"},
           {"mf", "av1_mf"},
           {"videotoolbox", "av1_videotoolbox"},
           {"qsv", "av1_qsv"},
           {"vaapi", "av1_vaapi"}}}},
        {AV_CODEC_ID_VP9, {"libvpx-vp9", {{"qsv", "vp9_qsv"}, {"vaapi", "vp9_vaapi"}}}},
        {AV_CODEC_ID_VP8, {"libvpx", {{"vaapi", "vp8_vaapi"}}}},
        {AV_CODEC_ID_MPEG4, {"mpeg4", {}}},
        {AV_CODEC_ID_MPEG2VIDEO, {"mpeg2video", {{"qsv", "mpeg2_qsv"}, {"vaapi", "mpeg2_vaapi"}}}},
    };
    return table;
}

bool IsH264OrHevc(int codecId)
{
    return codecId == AV_CODEC_ID_H264 || codecId == AV_CODEC_ID_HEVC;
}

// av_dict_set copies key and value, so the temporary UTF-8 string may go away after the call.
// Setting a key again replaces its earlier value.
void SetOption(AVDictionary** options, const char* key, const wxString& value)
{
    av_dict_set(options, key, ConvertToUTF8(value).c_str(), 0);
}

// "baseline", "main" or "high" in any case, lower-cased; empty otherwise,
// since the H.264 encoders refuse every other profile name ("Auto").
wxString H264Profile(const wxString& profile)
{
    const wxString lower = profile.Lower();
    if (lower == "baseline" || lower == "main" || lower == "high")
        return lower;
    return wxString();
}

// The position of an exact, case-sensitive match, or -1. MakeEncoderOptions takes -1 as "no such
// level" and uses the position to index the matching list of AMF numbers.
int IndexOf(const std::vector<wxString>& names, const wxString& name)
{
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// A denominator of 0 would make the division meaningless, so such a rate counts as 0.
double FrameRateOf(const AVCodecContext* context)
{
    return context->framerate.den != 0 ? av_q2d(context->framerate) : 0.0;
}

// VP9 tiles are at least 256 pixels wide; the encoder takes their count as
// a power of two, at most 64.
int Vp9TileColumnsLog2(int width)
{
    // Doubles the column count while each column would still be at least 256 pixels wide. A width
    // of 1920 gives 960, then 480, and stops before 240, so the result is 2, which stands for four
    // columns. Widths below 512 give 0, a single column.
    int log2 = 0;
    while (log2 < 6 && (width >> (log2 + 1)) >= 256)
        ++log2;
    return log2;
}
}

// Kind 1 looks among the audio names, any other kind among the video names. The match is exact and
// case-sensitive: "H265" gives HEVC, "h265" gives AV_CODEC_ID_NONE.
int CodecIdFromName(int kind, const wxString& name)
{
    static const std::map<wxString, int> audio = {
        {"AAC", AV_CODEC_ID_AAC},   {"MP3", AV_CODEC_ID_MP3},       {"WAV", AV_CODEC_ID_PCM_S16LE},
        {"FLAC", AV_CODEC_ID_FLAC}, {"VORBIS", AV_CODEC_ID_VORBIS},
    };
    static const std::map<wxString, int> video = {
        {"H264", AV_CODEC_ID_H264},        {"H265", AV_CODEC_ID_HEVC},   {"VP8", AV_CODEC_ID_VP8},
        {"VP9", AV_CODEC_ID_VP9},          {"MPEG4", AV_CODEC_ID_MPEG4}, {"AV1", AV_CODEC_ID_AV1},
        {"MPEG2", AV_CODEC_ID_MPEG2VIDEO},
    };
    const auto& table = kind == 1 ? audio : video;
    const auto found = table.find(name);
    return found == table.end() ? AV_CODEC_ID_NONE : found->second;
}

// Empty only when the codec has no row at all. VP9 with "vaapi" gives "vp9_vaapi", while VP9 with
// "nvenc" has no entry and gives "libvpx-vp9".
wxString EncoderNameFor(int codecId, const wxString& family)
{
    const auto row = EncoderTable().find(codecId);
    if (row == EncoderTable().end())
        return wxString();
    const auto named = row->second.families.find(family);
    return named == row->second.families.end() ? wxString(row->second.software) : wxString(named->second);
}

wxString SoftwareEncoderName(int codecId)
{
    return EncoderNameFor(codecId, wxString());
}

// Compares the resolved names rather than the family text, so a hardware family that lacks this
// codec counts as software as well: MPEG-4 with "nvenc" is true, since both sides give "mpeg4".
bool IsSoftwareFamily(int codecId, const wxString& family)
{
    return EncoderNameFor(codecId, family) == SoftwareEncoderName(codecId);
}

// Joins prefix and family without looking in EncoderTable, so there is no fallback to software and
// the result does not prove that such an encoder exists: VP8 with "nvenc" gives "vp8_nvenc", which
// the table lacks. A codec without a prefix here gives an empty name.
wxString HardwareEncoderName(int codecId, const wxString& family)
{
    static const std::map<int, const char*> prefixes = {
        {AV_CODEC_ID_H264, "h264_"}, {AV_CODEC_ID_VP8, "vp8_"}, {AV_CODEC_ID_VP9, "vp9_"},
        {AV_CODEC_ID_HEVC, "hevc_"}, {AV_CODEC_ID_AV1, "av1_"},
    };
    const auto found = prefixes.find(codecId);
    return found == prefixes.end() ? wxString() : wxString(found->second) + family;
}

// Narrower than EncoderTable, which also resolves "amf", "mf" and "videotoolbox".
const std::vector<wxString>& HardwareFamilies()
{
    static const std::vector<wxString> families = {"nvenc", "qsv", "vaapi"};
    return families;
}

const std::vector<wxString>& H264LevelNames()
{
    static const std::vector<wxString> names = {"1.0", "1b",  "1.1", "1.2", "1.3", "2.0", "2.1", "2.2", "3.0",
                                                "3.1", "3.2", "4.0", "4.1", "4.2", "5.0", "5.1", "5.2"};
    return names;
}

// Runs parallel to H264LevelNames: an entry added to or moved in one list has to be changed in the
// other, or levels shift. "4.1" is at position 12 in the names, and position 12 here is 41; "1b"
// has the special number 9.
const std::vector<int>& H264AmfLevels()
{
    static const std::vector<int> levels = {10, 9, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 52};
    return levels;
}

const std::vector<wxString>& HevcLevelNames()
{
    static const std::vector<wxString> names = {"1.0", "2.0", "2.1", "3.0", "3.1", "4.0", "4.1",
                                                "5.0", "5.1", "5.2", "6.0", "6.1", "6.2"};
    return names;
}

// Parallel to HevcLevelNames in the same way. HEVC numbers its levels as thirty times the level,
// so "4.1" at position 6 pairs with 123.
const std::vector<int>& HevcAmfLevels()
{
    static const std::vector<int> levels = {30, 60, 63, 90, 93, 120, 123, 150, 153, 156, 180, 183, 186};
    return levels;
}

// False just for the three MPEG codecs named here; any other id gives true, including
// AV_CODEC_ID_NONE.
bool HasQualityScales(int codecId)
{
    return codecId != AV_CODEC_ID_MPEG4 && codecId != AV_CODEC_ID_MPEG2VIDEO && codecId != AV_CODEC_ID_MPEG1VIDEO;
}

const std::vector<VpxPreset>& VpxPresets()
{
    // In "best" libvpx ignores its speed, so that deadline ends the list.
    static const std::vector<VpxPreset> presets = {
        {"VeryFast", "realtime", 8}, {"Faster", "good", 4}, {"Fast", "good", 3},     {"Medium", "good", 2},
        {"Slow", "good", 1},         {"Slower", "good", 0}, {"VerySlow", "best", 0},
    };
    return presets;
}

// MPEG-4 stores each term of the pixel aspect ratio in eight bits, so larger terms are scaled
// down, at the cost of a slight rounding. A ratio with a term of zero or less, as in an unset one,
// comes back unchanged.
AVRational FitMpeg4AspectRatio(AVRational ratio)
{
    int num = ratio.num;
    int den = ratio.den;
    if (num <= 0 || den <= 0)
        return ratio;
    // Reducing first keeps many ratios exact: 1000:300 becomes 10:3 and needs no scaling.
    av_reduce(&num, &den, num, den, INT_MAX);
    if (num >= 255 || den >= 255)
    {
        // The larger term becomes 255 and the other shrinks in proportion, rounded down: 1001:500
        // gives 255:127. The product is taken in 64 bits because a term may be near the int limit.
        const int larger = std::max(num, den);
        if (num == larger)
        {
            den = static_cast<int>(static_cast<int64_t>(den) * 255 / larger);
            num = 255;
        }
        else
        {
            num = static_cast<int>(static_cast<int64_t>(num) * 255 / larger);
            den = 255;
        }
    }
    return AVRational{num, den};
}

// The context's size, frame rate and sample aspect ratio have to be set before the call, since
// values are derived from them here. The returned dictionary belongs to the caller, who frees it
// with av_dict_free. It is null when no option was set, as for MPEG-4, and FFmpeg takes null as an
// empty dictionary.
AVDictionary* MakeEncoderOptions(const CCompressionParameter& settings, int codecId, AVCodecContext* context,
                                 const wxString& family, bool globalHeader)
{
    AVDictionary* options = nullptr;
    const bool software = IsSoftwareFamily(codecId, family);

    // Containers that keep codec headers once, outside the packets, need this flag before the
    // encoder is opened.
    if (globalHeader)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    if (codecId == AV_CODEC_ID_MPEG2VIDEO)
        context->max_b_frames = 2;
    else if (codecId == AV_CODEC_ID_MPEG1VIDEO)
        context->mb_decision = 2;
    else if (codecId == AV_CODEC_ID_H264 && software && !settings.videoPreset.IsEmpty())
    {
        SetOption(&options, "preset", settings.videoPreset);
        SetOption(&options, "tune", "zerolatency");
        const wxString profile = H264Profile(settings.videoProfile);
        if (!profile.IsEmpty())
            SetOption(&options, "profile", profile);
    }

    // One of two rate controls is set up. In the quality half the order of the tests matters: for
    // H.264 and HEVC, "nvenc", "amf" and software are taken out first, so the general branch after
    // them is left with the remaining hardware families.
    if (settings.useVideoQuality)
    {
        const int q = settings.videoQuality;
        // FFmpeg's lambda scale has 118 units to a quantiser step, so q 5 becomes 590.
        const int lambda = static_cast<int>(q * FF_QP2LAMBDA + 0.5);
        const bool quantizer = settings.qualityChoice == kQuantizerScale;
        // The quality decides; a bit rate typed for the other mode would
        // otherwise turn the encoders to average-bit-rate coding.
        context->bit_rate = 0;
        if (IsH264OrHevc(codecId) && family == "nvenc")
        {
            SetOption(&options, "rc", "vbr_hq");
            SetOption(&options, "cq", wxString::Format("%.2d", q));
            SetOption(&options, "init_qpP", wxString::Format("%.2d", q));
            SetOption(&options, "init_qpB", wxString::Format("%.2f", static_cast<double>(std::min(q + 2, 51))));
            SetOption(&options, "init_qpI", wxString::Format("%.2f", static_cast<double>(std::max(q - 2, 0))));
        }
        else if (IsH264OrHevc(codecId) && family == "amf")
        {
            SetOption(&options, "rc", "cqp");
            SetOption(&options, "qp_i", wxString::Format("%.2d", q));
            SetOption(&options, "qp_p", wxString::Format("%.2d", q));
            if (codecId == AV_CODEC_ID_H264)
                SetOption(&options, "qp_b", wxString::Format("%.2f", static_cast<double>(q + 2)));
        }
        else if (IsH264OrHevc(codecId) && software)
        {
            // x264 and x265 read neither the context's quality nor the
            // frames': a rate factor or a constant quantiser of their own.
            // Quantiser 0 is lossless, which only the encoder's own profile
            // choice allows.
            int value = q;
            // With the quantiser scale, q 0 and profile "high" the value becomes 1; with "Auto" no
            // profile is passed on and 0 stays. The rate factor is not raised.
            if (quantizer && codecId == AV_CODEC_ID_H264 && !H264Profile(settings.videoProfile).IsEmpty())
                value = std::max(value, 1);
            SetOption(&options, quantizer ? "qp" : "crf", wxString::Format("%d", value));
        }
        else if (IsH264OrHevc(codecId))
        {
            context->flags |= AV_CODEC_FLAG_QSCALE;
            context->global_quality = q;
        }
        else if (codecId == AV_CODEC_ID_AV1 && software)
        {
            // SVT-AV1 takes 0 as "not set" for both.
            SetOption(&options, quantizer ? "qp" : "crf", wxString::Format("%d", std::max(q, 1)));
        }
        else if (codecId == AV_CODEC_ID_AV1)
        {
            SetOption(&options, "rc", "SVT_AV1_RC_MODE_CQP_OR_CRF");
            SetOption(&options, "qp", wxString::Format("%.2d", q));
            SetOption(&options, "force_key_frames", "1");
            context->flags |= AV_CODEC_FLAG_QSCALE;
            context->global_quality = lambda;
        }
        else if (codecId == AV_CODEC_ID_VP8 || codecId == AV_CODEC_ID_VP9)
        {
            context->flags |= AV_CODEC_FLAG_QSCALE;
            context->global_quality = lambda;
            // libvpx's quality levels need a bit rate as their ceiling
            // (VP9 without one codes at constant quality, VP8 refuses).
            if (context->framerate.den != 0)
                context->bit_rate = static_cast<int64_t>(context->framerate.num) * context->width * context->height /
                                    context->framerate.den;
            if (software)
            {
                // The level has to lie inside the quantiser range; the
                // quantiser scale pins every frame to it.
                SetOption(&options, "crf", wxString::Format("%d", q));
                // With the quantiser scale both limits equal q, so no frame can leave it.
                // Otherwise the full libvpx range of 0 to 63 stays open around the level.
                context->qmin = quantizer ? q : 0;
                context->qmax = quantizer ? q : 63;
                // Dropping the ceiling set above puts VP9 in its constant quality mode; VP8 keeps
                // its bit rate because it refuses to work without one.
                if (quantizer && codecId == AV_CODEC_ID_VP9)
                    context->bit_rate = 0;
            }
        }
        else
        {
            // The MPEG encoders code each frame at the quantiser its
            // quality gives (the transcoder sets it on every frame).
            context->flags |= AV_CODEC_FLAG_QSCALE;
            context->global_quality = lambda;
        }
    }
    else
    {
        // The setting is in thousands of bits per second: 8000 becomes 8000000. Holding it in 64
        // bits keeps the multiplication from overflowing an int.
        const int64_t b = settings.videoBitrate;
        context->bit_rate = b * 1000;
        context->bit_rate_tolerance = static_cast<int>(FrameRateOf(context) * static_cast<double>(b) + 1.0);
        if (IsH264OrHevc(codecId) && family == "amf")
            SetOption(&options, "rc", "vbr_peak");
        if (codecId == AV_CODEC_ID_AV1)
            SetOption(&options, "rc", "SVT_AV1_RC_MODE_VBR");
    }

    if (codecId == AV_CODEC_ID_MPEG4)
        context->sample_aspect_ratio = FitMpeg4AspectRatio(context->sample_aspect_ratio);

    if ((codecId == AV_CODEC_ID_VP8 || codecId == AV_CODEC_ID_VP9) && software)
    {
        // Names are compared without regard to case: "medium" sets deadline "good" and cpu-used 2.
        // A name outside the list sets neither option, which leaves libvpx its defaults.
        for (const VpxPreset& preset : VpxPresets())
            if (settings.videoPreset.CmpNoCase(preset.name) == 0)
            {
                SetOption(&options, "deadline", preset.deadline);
                SetOption(&options, "cpu-used", wxString::Format("%d", preset.cpuUsed));
            }
    }

    // libvpx spreads a VP9 frame over threads only by tile columns and, with
    // row multithreading, by rows inside them; by default it keeps to one
    // thread per tile.
    if (codecId == AV_CODEC_ID_VP9 && software)
    {
        SetOption(&options, "row-mt", "1");
        SetOption(&options, "tile-columns", wxString::Format("%d", Vp9TileColumnsLog2(context->width)));
        // FFmpeg reads a thread count of 0 as a request to choose by itself, hence the lower limit
        // of 1.
        context->thread_count = std::max(1, av_cpu_count());
    }

    const wxString lowerProfile = settings.videoProfile.Lower();
    if (codecId == AV_CODEC_ID_H264 && software)
    {
        // The block near the top sets the profile only when a preset is given; this one also
        // covers an empty preset. When both run, the second call replaces the entry with the same
        // value.
        const wxString profile = H264Profile(settings.videoProfile);
        if (!profile.IsEmpty())
            SetOption(&options, "profile", profile);
        // Only a listed level is passed on; any other text leaves the level to the encoder.
        if (IndexOf(H264LevelNames(), settings.videoLevel) >= 0)
            SetOption(&options, "level", settings.videoLevel);
        context->max_b_frames = 16;
    }
    if (codecId == AV_CODEC_ID_HEVC && software)
    {
        // HEVC has its own profile names, so H264Profile is not used: "main10" passes, while
        // "high" is dropped and x265 chooses for itself.
        if (lowerProfile == "main" || lowerProfile == "main10")
            SetOption(&options, "profile", lowerProfile);
        context->max_b_frames = 16;
    }
    if (codecId == AV_CODEC_ID_AV1)
    {
        // The AV1 encoders take "main" but refuse "auto": leave the
        // encoder's own choice for everything else.
        if (lowerProfile == "main")
            SetOption(&options, "profile", "main");
        context->max_b_frames = 16;
    }
    if (codecId == AV_CODEC_ID_H264 && family == "amf")
    {
        static const std::map<wxString, int> profiles = {
            {"baseline", FF_PROFILE_H264_BASELINE}, {"main", FF_PROFILE_H264_MAIN}, {"high", FF_PROFILE_H264_HIGH}};
        const auto profile = profiles.find(settings.videoProfile);
        context->profile = profile == profiles.end() ? FF_PROFILE_UNKNOWN : profile->second;
        // AMF gets its level as a number in the context: the position of the name selects the
        // entry in the parallel list, so "3.1" at position 9 gives 31. An unlisted name leaves the
        // level unknown.
        const int level = IndexOf(H264LevelNames(), settings.videoLevel);
        context->level = level < 0 ? FF_LEVEL_UNKNOWN : H264AmfLevels()[level];
    }
    if (codecId == AV_CODEC_ID_HEVC && family == "amf")
    {
        context->profile = settings.videoProfile == "main" ? FF_PROFILE_HEVC_MAIN : FF_PROFILE_UNKNOWN;
        const int level = IndexOf(HevcLevelNames(), settings.videoLevel);
        context->level = level < 0 ? FF_LEVEL_UNKNOWN : HevcAmfLevels()[level];
    }
    if (IsH264OrHevc(codecId) && family == "nvenc")
    {
        // Makes NVENC code key frames that are forced from outside as IDR frames, at which a
        // decoder can start afresh.
        SetOption(&options, "forced-idr", "1");
        const wxString profile = H264Profile(settings.videoProfile);
        if (!profile.IsEmpty())
            SetOption(&options, "profile", profile);
        if (IndexOf(H264LevelNames(), settings.videoLevel) >= 0)
            SetOption(&options, "level", settings.videoLevel);
        if (codecId == AV_CODEC_ID_HEVC)
            SetOption(&options, "gops_per_idr", "1");
    }
    return options;
}
}
