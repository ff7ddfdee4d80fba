#pragma once
// Every choice of one conversion, carried from the options dialog to the job,
// the transcoder and the preview. A plain record: all fields are public and
// read directly.
#include <cstdint>

#include <wx/string.h>

#include "filters/VideoEffectParameter.h"

class CCompressionParameter
{
public:
    CCompressionParameter();
    CCompressionParameter(const CCompressionParameter& other) = default;
    CCompressionParameter& operator=(const CCompressionParameter& other);
    ~CCompressionParameter() = default;

    int32_t audioBitrate = 0;  // kbit/s, used unless useAudioQuality
    int32_t audioQuality = 0;
    wxString audioCodec;  // "AAC", "MP3", "WAV", "FLAC", "VORBIS"
    bool useAudioQuality = false;
    int64_t startTime = 0;     // kept span, whole seconds
    int64_t endTime = 0;       // 0: up to the end of the file
    int64_t duration = 0;      // input duration, truncated
    int32_t videoBitrate = 0;  // kbit/s, used unless useVideoQuality
    bool hardwareEncoding = false;
    wxString videoCodec;  // "H264", "H265", "AV1", "MPEG4", "MPEG2", "VP8", "VP9"
    wxString videoPreset;
    int32_t qualityChoice = 0;
    int32_t videoQuality = 0;
    bool useVideoQuality = false;
    wxString videoProfile;
    wxString videoLevel;  // empty: no level
    bool copyAudio = false;
    bool copyVideo = false;
    bool spareFlag = false;
    CVideoEffectParameter videoEffect;
};
