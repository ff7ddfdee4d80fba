/*
 * Works out targets and distances for seeking, without seeking itself. Relative seeks first pass
 * their step through SeekIncrement and then count in microseconds or bytes, while the fraction
 * seek chooses between the two units on its own. A start time of AV_NOPTS_VALUE is left out of the
 * sums.
 */
#include "video/VideoSeek.h"

#include <cmath>

extern "C" {
#include <libavutil/avutil.h>
}

namespace Lumivex::Video
{
int SeekIncrement(int seconds)
{
    switch (seconds)
    {
    case 10:
    case 60:
    case 600:
    case -10:
    case -60:
    case -600:
        return seconds;
    default:
        return 10;
    }
}

SeekRequest RelativeTimeSeek(int seconds, double clockSeconds, double lastTargetSeconds, int64_t startTime)
{
    const int increment = SeekIncrement(seconds);
    // A NaN clock would turn the whole sum into NaN, so the last target stands in for it.
    double position = std::isnan(clockSeconds) ? lastTargetSeconds : clockSeconds;
    position += increment;
    if (startTime != AV_NOPTS_VALUE && position < static_cast<double>(startTime) / AV_TIME_BASE)
        position = static_cast<double>(startTime) / AV_TIME_BASE;
    SeekRequest request;
    request.target = static_cast<int64_t>(position * AV_TIME_BASE);
    request.relative = static_cast<int64_t>(increment) * AV_TIME_BASE;
    return request;
}

SeekRequest RelativeByteSeek(int seconds, int64_t position, int64_t bitRate)
{
    const int increment = SeekIncrement(seconds);
    // Bits become bytes: 8000000 bits a second and a step of 10 give 10000000 bytes.
    const double bytes = bitRate > 0 ? increment * (static_cast<double>(bitRate) / 8.0) : increment * 180000.0;
    SeekRequest request;
    request.byBytes = true;
    request.relative = static_cast<int64_t>(bytes);
    request.target = position + request.relative;
    return request;
}

int64_t AbsoluteSeek(int64_t position, int64_t startTime)
{
    return startTime != AV_NOPTS_VALUE ? position + startTime : position;
}

SeekRequest FractionSeek(int thousandths, bool seekByBytes, int64_t duration, int64_t startTime, int64_t inputSize)
{
    SeekRequest request;
    // AV_NOPTS_VALUE is negative, so a duration with that value also takes the byte path.
    if (seekByBytes || duration <= 0)
    {
        request.byBytes = true;
        // Multiplying first keeps the fraction, since 250 / 1000 alone would be 0 in integers.
        request.target = inputSize * thousandths / 1000;
        return request;
    }
    request.target = static_cast<int64_t>(thousandths * 0.001 * static_cast<double>(duration));
    if (startTime != AV_NOPTS_VALUE)
        request.target += startTime;
    return request;
}
}
