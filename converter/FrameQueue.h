#pragma once
// A bounded queue between the threads of a conversion: a producer waits
// while it is full, a consumer while it is empty; once closed, pushes fail
// and pops return what is left, then nothing.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace Lumivex::Converter
{
template <class T>
class BoundedQueue
{
public:
    explicit BoundedQueue(size_t capacity) : capacity(capacity > 0 ? capacity : 1) {}
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // False, and the item left with the caller, once the queue is closed.
    bool Push(T& item)
    {
        std::unique_lock<std::mutex> hold(lock);
        notFull.wait(hold, [this] { return closed || items.size() < capacity; });
        if (closed)
            return false;
        items.push_back(std::move(item));
        notEmpty.notify_one();
        return true;
    }

    // The next item; nothing once the queue is closed and empty.
    std::optional<T> Pop()
    {
        std::unique_lock<std::mutex> hold(lock);
        notEmpty.wait(hold, [this] { return closed || !items.empty(); });
        if (items.empty())
            return std::nullopt;
        T item = std::move(items.front());
        items.pop_front();
        notFull.notify_one();
        return item;
    }

    void Close()
    {
        std::lock_guard<std::mutex> hold(lock);
        closed = true;
        notFull.notify_all();
        notEmpty.notify_all();
    }

    // Items still queued, handed back (for a pipeline that stopped).
    std::deque<T> TakeAll()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::deque<T> left;
        left.swap(items);
        notFull.notify_all();
        return left;
    }

private:
    const size_t capacity;
    std::mutex lock;
    std::condition_variable notFull;
    std::condition_variable notEmpty;
    std::deque<T> items;
    bool closed = false;
};
}
