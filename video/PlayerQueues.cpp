/*
 * Implements a packet queue and a ring of decoded frames, each guarded by its own mutex and
 * condition variable. The packet queue owns the packets it holds, keeps its totals in atomics that
 * can be read without the lock, and stamps each entry with the serial current when it goes in. A
 * writer fills the ring with PeekWritable and then Push; a reader uses PeekReadable or Peek and
 * then Next. Aborting the packet queue ends frame waits too, but it notifies just its own
 * condition variable, so Signal must follow to wake threads waiting on the ring.
 */
#include "video/PlayerQueues.h"

#include <algorithm>
#include <new>

extern "C" {
#include <libavutil/error.h>
}

int PlayerPacketQueue::Init()
{
    std::lock_guard<std::mutex> hold(lock);
    DropAllLocked();
    abortRequest = 1;
    return 0;
}

void PlayerPacketQueue::Start()
{
    std::lock_guard<std::mutex> hold(lock);
    abortRequest = 0;
    serial.fetch_add(1);
}

// The caller holds the lock. On -1 the packet was not taken and still belongs to the caller, which
// is why Put frees it.
int PlayerPacketQueue::PutLocked(AVPacket* packet)
{
    if (abortRequest.load() != 0)
        return -1;
    try
    {
        entries.push_back(Entry{packet, serial.load()});
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
    packetCount.fetch_add(1);
    // A 1000-byte packet counts as 1016, and an empty end marker still counts 16. Get subtracts
    // the same sum.
    byteSize.fetch_add(packet->size + kEntryBytes);
    duration.fetch_add(packet->duration);
    changed.notify_one();
    return 0;
}

int PlayerPacketQueue::Put(AVPacket* packet)
{
    AVPacket* owned = av_packet_alloc();
    if (owned == nullptr)
    {
        av_packet_unref(packet);
        return -1;
    }
    av_packet_move_ref(owned, packet);
    int result = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        result = PutLocked(owned);
    }
    if (result < 0)
        av_packet_free(&owned);
    return result;
}

int PlayerPacketQueue::PutNullPacket(AVPacket* packet, int streamIndex)
{
    packet->stream_index = streamIndex;
    return Put(packet);
}

int PlayerPacketQueue::Get(AVPacket* packet, bool block, int* packetSerial)
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;)
    {
        if (abortRequest.load() != 0)
            return -1;
        if (!entries.empty())
        {
            Entry entry = entries.front();
            entries.pop_front();
            packetCount.fetch_sub(1);
            // Size and duration are read before the move below, which resets the source packet.
            byteSize.fetch_sub(entry.packet->size + kEntryBytes);
            duration.fetch_sub(entry.packet->duration);
            av_packet_move_ref(packet, entry.packet);
            av_packet_free(&entry.packet);
            if (packetSerial != nullptr)
                *packetSerial = entry.serial;
            return 1;
        }
        if (!block)
            return 0;
        // The wait gives up the lock; after any wake-up the loop tests abort first and then
        // emptiness, so a spurious wake-up does no harm.
        changed.wait(hold);
    }
}

void PlayerPacketQueue::DropAllLocked()
{
    for (Entry& entry : entries)
        av_packet_free(&entry.packet);
    entries.clear();
    packetCount = 0;
    byteSize = 0;
    duration = 0;
}

void PlayerPacketQueue::Flush()
{
    std::lock_guard<std::mutex> hold(lock);
    DropAllLocked();
    // Raised under the same lock as the drop, so no packet can slip in between with the old
    // serial.
    serial.fetch_add(1);
}

void PlayerPacketQueue::Abort()
{
    std::lock_guard<std::mutex> hold(lock);
    abortRequest = 1;
    changed.notify_all();
}

void PlayerPacketQueue::Destroy()
{
    std::lock_guard<std::mutex> hold(lock);
    DropAllLocked();
}

int PlayerFrameQueue::Init(PlayerPacketQueue* packetQueue, int wanted, bool keepLastFrame)
{
    Destroy();
    packets = packetQueue;
    // Clamped to 1..16: a wanted 0 gives 1 and 40 gives 16, which keeps the modulo below from
    // dividing by zero.
    maxSize = std::max(1, std::min(wanted, kMaxSlots));
    keepLast = keepLastFrame;
    readIndex = 0;
    writeIndex = 0;
    size = 0;
    readShown = 0;
    for (int i = 0; i < maxSize; ++i)
    {
        slots[i] = PlayerFrame();
        slots[i].frame = av_frame_alloc();
        if (slots[i].frame == nullptr)
            return AVERROR(ENOMEM);
    }
    made = true;
    return 0;
}

void PlayerFrameQueue::Destroy()
{
    if (!made)
        return;
    for (int i = 0; i < maxSize; ++i)
    {
        UnrefItem(&slots[i]);
        av_frame_free(&slots[i].frame);
    }
    made = false;
}

void PlayerFrameQueue::Signal()
{
    std::lock_guard<std::mutex> hold(lock);
    changed.notify_all();
}

PlayerFrame* PlayerFrameQueue::Peek()
{
    // Once the slot at readIndex has been shown and kept, readShown is 1 and the next frame lies
    // one slot further.
    return &slots[(readIndex.load() + readShown.load()) % maxSize];
}

PlayerFrame* PlayerFrameQueue::PeekNext()
{
    return &slots[(readIndex.load() + readShown.load() + 1) % maxSize];
}

PlayerFrame* PlayerFrameQueue::PeekLast()
{
    return &slots[readIndex.load()];
}

PlayerFrame* PlayerFrameQueue::PeekWritable()
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return size.load() < maxSize || Aborted(); });
    if (Aborted())
        return nullptr;
    return &slots[writeIndex];
}

PlayerFrame* PlayerFrameQueue::PeekReadable()
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return size.load() - readShown.load() > 0 || Aborted(); });
    if (Aborted())
        return nullptr;
    return &slots[(readIndex.load() + readShown.load()) % maxSize];
}

void PlayerFrameQueue::Push()
{
    writeIndex = (writeIndex + 1) % maxSize;
    std::lock_guard<std::mutex> hold(lock);
    // The slot was filled before this call; raising size under the lock is what makes it visible
    // to PeekReadable.
    size.fetch_add(1);
    changed.notify_all();
}

void PlayerFrameQueue::Next()
{
    // With keepLast, the first call just marks the frame as shown: size 3 stays 3 while Remaining
    // falls to 2. The following call releases that slot, leaving size 2 and Remaining 1.
    if (keepLast && readShown.load() == 0)
    {
        readShown = 1;
        return;
    }
    const int index = readIndex.load();
    UnrefItem(&slots[index]);
    readIndex = (index + 1) % maxSize;
    std::lock_guard<std::mutex> hold(lock);
    size.fetch_sub(1);
    changed.notify_all();
}

int PlayerFrameQueue::Remaining() const
{
    return size.load() - readShown.load();
}

int64_t PlayerFrameQueue::LastPosition()
{
    const PlayerFrame& last = slots[readIndex.load()];
    if (readShown.load() != 0 && packets != nullptr && last.serial == packets->Serial())
        return last.position;
    return -1;
}

void PlayerFrameQueue::UnrefItem(PlayerFrame* item)
{
    if (item->frame != nullptr)
        av_frame_unref(item->frame);
    FreeItemSubtitle(item);
}

void PlayerFrameQueue::FreeItemSubtitle(PlayerFrame* item)
{
    if (item->hasSubtitle)
    {
        avsubtitle_free(&item->subtitle);
        item->hasSubtitle = false;
    }
    item->subtitle = AVSubtitle{};
}
