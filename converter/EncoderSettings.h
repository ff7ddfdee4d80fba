#pragma once
// Codec names of the conversion record to FFmpeg codec ids, the encoder of a
// codec for each hardware family, and the encoder options that the record's
// quality, bit rate, preset, profile and level become. Pure functions: the
// transcoder opens the encoders with them.
#include <vector>

#include <wx/string.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

class CCompressionParameter;

namespace Lumivex::Converter
{
// Kind 1 is audio, any other video; unknown names give AV_CODEC_ID_NONE.
int CodecIdFromName(int kind, const wxString& name);

// The encoder that a family ("" for software) uses for a codec id; empty for
// ids without one.
wxString EncoderNameFor(int codecId, const wxString& family);
// The software encoder of the id (the name of the empty family).
wxString SoftwareEncoderName(int codecId);
// A family whose encoder for this codec is the software one.
bool IsSoftwareFamily(int codecId, const wxString& family);
// Codec prefix followed by the family ("h264_" + "nvenc"); empty for codecs
// without a prefix.
wxString HardwareEncoderName(int codecId, const wxString& family);

// The hardware families tried in order when the record asks for hardware
// encoding. "vaapi" needs frames in a VA-API frames context.
const std::vector<wxString>& HardwareFamilies();

// Level names of H.264 and HEVC in order, and their numbers for "amf".
const std::vector<wxString>& H264LevelNames();
const std::vector<int>& H264AmfLevels();
const std::vector<wxString>& HevcLevelNames();
const std::vector<int>& HevcAmfLevels();

// The record's quality scales (its qualityChoice).
inline constexpr int kRateFactorScale = 0;
inline constexpr int kQuantizerScale = 1;
// False for codecs whose encoder has one scale only (the MPEG encoders
// code at a fixed quantiser).
bool HasQualityScales(int codecId);

// A preset of the VP8 and VP9 encoders: libvpx's deadline and its speed
// within it.
struct VpxPreset
{
    const char* name;
    const char* deadline;  // "realtime", "good" or "best"
    int cpuUsed;
};
// Fastest first; every one codes differently.
const std::vector<VpxPreset>& VpxPresets();

// Fills the encoder's context fields from the record and returns the
// private options for avcodec_open2 (the caller frees them). globalHeader:
// the container wants the codec headers in the extradata.
AVDictionary* MakeEncoderOptions(const CCompressionParameter& settings, int codecId, AVCodecContext* context,
                                 const wxString& family, bool globalHeader);

// The sample aspect ratio that MPEG-4 part 2 can store: reduced, and scaled
// into terms below 255.
AVRational FitMpeg4AspectRatio(AVRational ratio);
}
