#pragma once
// A thread that is joined when it goes, as C++20's std::jthread is. Declared
// as the last member of what it works on, it is joined before any other
// member is destroyed.

#include <thread>
#include <utility>

namespace Lumivex
{
class CJoiningThread
{
public:
    CJoiningThread() = default;
    template <class Function, class... Arguments>
    explicit CJoiningThread(Function&& function, Arguments&&... arguments)
        : thread(std::forward<Function>(function), std::forward<Arguments>(arguments)...)
    {
    }
    CJoiningThread(CJoiningThread&&) noexcept = default;
    CJoiningThread& operator=(CJoiningThread&& other) noexcept
    {
        Join();
        thread = std::move(other.thread);
        return *this;
    }
    ~CJoiningThread() { Join(); }

    void Join()
    {
        if (thread.joinable())
            thread.join();
    }

private:
    std::thread thread;
};
}
