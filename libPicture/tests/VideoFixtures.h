#pragma once
// Small video clips made with the ffmpeg command for the reader tests.
#include <string>

namespace videofixtures
{
// A clip of `seconds` at `fps` frames a second, width x height, the frame
// black with a white block that starts in its top-left corner and moves
// right four pixels a second; `rotation` (degrees,
// 0 for none) is stored as the stream's display rotation. False when
// ffmpeg failed.
bool MakeClip(const std::string& path, double seconds, int fps, int width, int height, int rotation = 0);
// The first frame as ffmpeg shows it (rotation applied), as a PNG file.
bool ExtractFirstFrame(const std::string& clip, const std::string& png);
}
