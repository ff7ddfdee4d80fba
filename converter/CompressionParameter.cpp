/*
 * Builds the record with "main" as its video profile and assigns it field by field.
 */
#include "converter/CompressionParameter.h"

CCompressionParameter::CCompressionParameter() : videoProfile("main")
{
}

// A field added to the class must be added here too, or assignment leaves the target's old value;
// the defaulted copy constructor picks it up by itself. At present each declared field is listed.
CCompressionParameter& CCompressionParameter::operator=(const CCompressionParameter& other)
{
    if (this == &other)
        return *this;
    audioBitrate = other.audioBitrate;
    audioQuality = other.audioQuality;
    audioCodec = other.audioCodec;
    useAudioQuality = other.useAudioQuality;
    startTime = other.startTime;
    endTime = other.endTime;
    duration = other.duration;
    videoBitrate = other.videoBitrate;
    hardwareEncoding = other.hardwareEncoding;
    videoCodec = other.videoCodec;
    videoPreset = other.videoPreset;
    qualityChoice = other.qualityChoice;
    videoQuality = other.videoQuality;
    useVideoQuality = other.useVideoQuality;
    videoProfile = other.videoProfile;
    videoLevel = other.videoLevel;
    copyAudio = other.copyAudio;
    copyVideo = other.copyVideo;
    spareFlag = other.spareFlag;
    videoEffect = other.videoEffect;
    return *this;
}
