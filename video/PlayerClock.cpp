/*
 * Computes a clock's reading on demand instead of counting ticks. Setting it stores the time and
 * its distance from the monotonic clock, and reading adds that distance back, corrected for speed.
 */
#include "video/PlayerClock.h"

#include <cmath>

extern "C" {
#include <libavutil/time.h>
}

double PlayerClock::Now()
{
    return static_cast<double>(av_gettime_relative()) / 1000000.0;
}

void PlayerClock::Init(const std::atomic<int>* followed)
{
    speed = 1.0;
    paused = 0;
    queueSerial = followed != nullptr ? followed : &serial;
    Set(NAN, -1);
}

double PlayerClock::Get() const
{
    if (queueSerial == nullptr || queueSerial->load() != serial.load())
        return NAN;
    if (paused.load() != 0)
        return time.load();
    const double now = Now();
    // Set to 10 when the monotonic clock stood at 100, then read at 103 with speed 2: -90 + 103 -
    // 3 * (1 - 2) = 16.
    return drift.load() + now - (now - lastUpdated.load()) * (1.0 - speed.load());
}

void PlayerClock::SetAt(double value, int valueSerial, double moment)
{
    time = value;
    lastUpdated = moment;
    drift = value - moment;
    serial = valueSerial;
}

void PlayerClock::Set(double value, int valueSerial)
{
    SetAt(value, valueSerial, Now());
}

void PlayerClock::SetSpeed(double newSpeed)
{
    // Re-anchored first, or the new speed would also apply to the time already played.
    Set(Get(), serial.load());
    speed = newSpeed;
}

void PlayerClock::SyncToSlave(const PlayerClock& other)
{
    const double mine = Get();
    const double theirs = other.Get();
    if (!std::isnan(theirs) && (std::isnan(mine) || std::fabs(mine - theirs) > kNoSyncRange))
        Set(theirs, other.GetSerial());
}
