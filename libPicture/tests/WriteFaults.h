#pragma once
// A disk that is full for a short spell, for the tests of the write paths:
// while one lives, every write past `limit` bytes of a file fails (EFBIG,
// which the code under test meets exactly as ENOSPC), `failures` times in
// all; then the limit is lifted from the signal handler and writing works
// again. Buffered writers lose the data of the failed writes and go on, so
// a writer that checks only its last flush makes a file with a hole.
#include <signal.h>
#include <sys/resource.h>

#include <atomic>

namespace WriteFaults
{
class WriteFailureSpell
{
public:
    WriteFailureSpell(rlim_t limit, int failures)
    {
        getrlimit(RLIMIT_FSIZE, &Saved());
        Remaining() = failures;
        Seen() = 0;
        struct sigaction action = {};
        action.sa_handler = &WriteFailureSpell::OnFailedWrite;
        sigemptyset(&action.sa_mask);
        sigaction(SIGXFSZ, &action, &previous);
        struct rlimit small = Saved();
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~WriteFailureSpell()
    {
        setrlimit(RLIMIT_FSIZE, &Saved());
        sigaction(SIGXFSZ, &previous, nullptr);
    }
    WriteFailureSpell(const WriteFailureSpell&) = delete;
    WriteFailureSpell& operator=(const WriteFailureSpell&) = delete;

    // Writes that failed while the spell lasted.
    static int Failed() { return Seen(); }

private:
    static void OnFailedWrite(int)
    {
        ++Seen();
        if (--Remaining() == 0)
            setrlimit(RLIMIT_FSIZE, &Saved());
    }
    static struct rlimit& Saved()
    {
        static struct rlimit saved;
        return saved;
    }
    static std::atomic<int>& Remaining()
    {
        static std::atomic<int> remaining{0};
        return remaining;
    }
    static std::atomic<int>& Seen()
    {
        static std::atomic<int> seen{0};
        return seen;
    }

    struct sigaction previous = {};
};
}
