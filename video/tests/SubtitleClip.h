#pragma once
// Clips with a bitmap (DVB) subtitle stream, written by the tests with the
// FFmpeg libraries: the video of a clip made by the ffmpeg command, copied,
// and subtitles encoded by FFmpeg's DVB subtitle encoder.
#include <cstdint>
#include <string>
#include <vector>

namespace video_test
{
struct SubtitleRegion
{
    int x, y, width, height;
    uint32_t argb;  // the region's colour (palette entry 1 over a clear 0)
};

struct SubtitleCue
{
    double start;     // seconds
    double duration;  // seconds; the cue is cleared at start + duration
    std::vector<SubtitleRegion> regions;
};

// Writes the clip; an empty string when it could not be made (the failure
// is reported on standard error).
// clearAtEnd: an empty subtitle follows each cue at its end, as DVB
// subtitles are sent (their own display time is the page time-out, 30 s).
std::string WriteDvbSubtitleClip(const std::string& videoClip, const std::string& path,
                                 const std::vector<SubtitleCue>& cues, bool clearAtEnd = true);
// DVD subtitles end by their own display time.
std::string WriteDvdSubtitleClip(const std::string& videoClip, const std::string& path,
                                 const std::vector<SubtitleCue>& cues);
}
