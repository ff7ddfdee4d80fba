#pragma once
// The seek requests of the player window's seek commands, worked out from
// the position and the container's figures.
#include <cstdint>

namespace Lumivex::Video
{
struct SeekRequest
{
    int64_t target = 0;    // microseconds (the file's start time included) or bytes
    int64_t relative = 0;  // how far from the old position; 0 for an absolute seek
    bool byBytes = false;
};

// Seconds a relative seek moves: 10, 60, 600 and their negatives as given,
// 10 for anything else.
int SeekIncrement(int seconds);
// From the master clock in seconds (or, when it has no value, the target of
// the last request), never before the container's start time (AV_NOPTS_VALUE
// when unknown).
SeekRequest RelativeTimeSeek(int seconds, double clockSeconds, double lastTargetSeconds, int64_t startTime);
// From a byte position, at the container's bit rate (180000 bytes a second
// when it gives none).
SeekRequest RelativeByteSeek(int seconds, int64_t position, int64_t bitRate);
// A position from the file's start as a target: the container's start time
// added when it is known.
int64_t AbsoluteSeek(int64_t position, int64_t startTime);
// Thousandths of the file: by time when the duration is known and seeking by
// bytes is off, else by bytes of the input size.
SeekRequest FractionSeek(int thousandths, bool seekByBytes, int64_t duration, int64_t startTime, int64_t inputSize);
}
