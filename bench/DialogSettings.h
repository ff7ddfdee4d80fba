#pragma once
// The conversion settings the options dialog gives an MP4 output when only
// OK is pressed: H.264 "Medium", profile "main", quality 23, AAC.
#include "converter/CompressionParameter.h"

namespace bench
{
inline CCompressionParameter DialogDefaultSettings()
{
    CCompressionParameter settings;
    settings.videoCodec = "H264";
    settings.audioCodec = "AAC";
    settings.videoPreset = "Medium";
    settings.videoProfile = "main";
    settings.useVideoQuality = true;
    settings.videoQuality = 23;
    return settings;
}
}
