#pragma once
// A playback clock: a time that runs on from its last setting at the
// clock's speed, valid only while its serial matches the serial of the
// queue it follows (a seek moves that serial on, and the clock reads as
// not-a-number until it is set again). Each field is written by one thread
// and read by others without a lock.
#include <atomic>
#include <cstdint>

class PlayerClock
{
public:
    // Clocks further apart than this are re-synchronised instead of
    // corrected.
    static constexpr double kNoSyncRange = 10.0;

    // Seconds of the monotonic clock.
    static double Now();

    // Bound to the serial it follows (null: its own), speed 1, not paused,
    // no time yet.
    void Init(const std::atomic<int>* queueSerial);
    double Get() const;
    void SetAt(double value, int valueSerial, double moment);
    void Set(double value, int valueSerial);
    void SetSpeed(double newSpeed);
    // Takes the other clock's time and serial when this one has none or is
    // more than kNoSyncRange away from it.
    void SyncToSlave(const PlayerClock& other);

    double GetSpeed() const { return speed.load(); }
    int GetSerial() const { return serial.load(); }
    double GetLastUpdated() const { return lastUpdated.load(); }
    double GetTime() const { return time.load(); }
    bool IsPaused() const { return paused.load() != 0; }
    void SetPaused(bool value) { paused = value ? 1 : 0; }
    const std::atomic<int>* SerialAddress() const { return &serial; }

private:
    std::atomic<double> time{0.0};
    std::atomic<double> drift{0.0};
    std::atomic<double> lastUpdated{0.0};
    std::atomic<double> speed{1.0};
    std::atomic<int> serial{-1};
    std::atomic<int> paused{0};
    const std::atomic<int>* queueSerial = nullptr;
};
