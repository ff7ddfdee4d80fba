#pragma once
#include <cstdint>

// The length of a file and its start time, both in microseconds as the
// container gives them (0 when it gives none). Made by the video control on
// the engine's report, carried by wxEVENT_VIDEODURATION, handed to the owner.
struct CVideoDuration
{
    int64_t duration = 0;
    int64_t startTime = 0;
};
