#pragma once
// The gate of the stand-in MediaInfo (FakeMediaInfo.c): while its file
// exists, every query waits. Should the code under test wait for MediaInfo
// after all, the gate opens by itself after a minute so that the test ends,
// and Released() tells the test it waited.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

class CMediaInfoGate
{
public:
    explicit CMediaInfoGate(std::string file) : path(std::move(file))
    {
        std::ofstream(path) << "closed";
        watchdog = std::thread([this] {
            for (int i = 0; i < 6000 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done)
            {
                released = true;
                Open();
            }
        });
    }
    ~CMediaInfoGate() { Finish(); }
    CMediaInfoGate(const CMediaInfoGate&) = delete;
    CMediaInfoGate& operator=(const CMediaInfoGate&) = delete;

    const std::string& Path() const { return path; }
    // Lets the queries answer.
    void Open() { std::remove(path.c_str()); }
    // Stops the watchdog; the gate stays as it is.
    void Finish()
    {
        done = true;
        if (watchdog.joinable())
            watchdog.join();
    }
    bool Released() const { return released; }

private:
    std::string path;
    std::atomic<bool> released{false};
    std::atomic<bool> done{false};
    std::thread watchdog;
};
