#pragma once
// The two queues every stream of the open file passes through: packets
// from the reader to the stream's decoder, frames from the decoder to the
// display or the audio output. Each packet and frame carries the serial of
// its packet queue at the time it was queued; a seek flushes the packet
// queue, which moves the serial on, and every consumer drops what carries
// an older one.
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

class PlayerPacketQueue
{
public:
    // Bytes counted for each queued packet on top of its data.
    static constexpr int kEntryBytes = 16;

    PlayerPacketQueue() = default;
    PlayerPacketQueue(const PlayerPacketQueue&) = delete;
    PlayerPacketQueue& operator=(const PlayerPacketQueue&) = delete;
    ~PlayerPacketQueue() { Destroy(); }

    // Empty and aborted: nothing goes in until Start.
    int Init();
    // Open for packets: abort cleared, serial + 1.
    void Start();
    // Takes over the packet's content (the packet is left empty); -1 when
    // the queue is aborted or out of memory, the content then released.
    int Put(AVPacket* packet);
    // The end-of-stream marker of a stream: an empty packet.
    int PutNullPacket(AVPacket* packet, int streamIndex);
    // 1 with the oldest packet moved into `packet` (and its serial), 0 when
    // empty and not blocking, -1 when aborted. Blocking waits for a packet.
    int Get(AVPacket* packet, bool block, int* packetSerial);
    void Flush();
    void Abort();
    void Destroy();

    int PacketCount() const { return packetCount.load(); }
    int ByteSize() const { return byteSize.load(); }
    int64_t Duration() const { return duration.load(); }
    int Serial() const { return serial.load(); }
    bool IsAborted() const { return abortRequest.load() != 0; }
    // The clocks of a stream watch its queue's serial.
    const std::atomic<int>* SerialAddress() const { return &serial; }

private:
    struct Entry
    {
        AVPacket* packet;
        int serial;
    };
    int PutLocked(AVPacket* packet);
    void DropAllLocked();

    std::deque<Entry> entries;
    std::atomic<int> packetCount{0};
    std::atomic<int> byteSize{0};
    std::atomic<int64_t> duration{0};
    std::atomic<int> abortRequest{1};
    std::atomic<int> serial{0};
    std::mutex lock;
    std::condition_variable changed;
};

// One slot of a frame queue.
struct PlayerFrame
{
    AVFrame* frame = nullptr;
    AVSubtitle subtitle{};
    bool hasSubtitle = false;
    int serial = 0;
    double time = NAN;      // seconds; NaN when the frame has none
    double duration = 0;    // seconds
    int64_t position = -1;  // byte position of the source packet
    int width = 0;
    int height = 0;
    int format = -1;
    AVRational sampleAspect{0, 1};
    AVRational displayAspect{0, 1};

    void Describe(double itemTime, double itemDuration, int64_t itemPosition, int itemSerial)
    {
        serial = itemSerial;
        position = itemPosition;
        time = itemTime;
        duration = itemDuration;
    }
};

class PlayerFrameQueue
{
public:
    static constexpr int kMaxSlots = 16;

    PlayerFrameQueue() = default;
    PlayerFrameQueue(const PlayerFrameQueue&) = delete;
    PlayerFrameQueue& operator=(const PlayerFrameQueue&) = delete;
    ~PlayerFrameQueue() { Destroy(); }

    // Bound to its packet queue, whose abort ends every wait and whose serial
    // dates the frames. keepLast: the frame last shown stays for redisplay.
    int Init(PlayerPacketQueue* packets, int maxSize, bool keepLast);
    void Destroy();
    void Signal();

    // The next frame to show, the one after it, the one shown last.
    PlayerFrame* Peek();
    PlayerFrame* PeekNext();
    PlayerFrame* PeekLast();
    // Producer: waits for a free slot; null once the packet queue aborts.
    PlayerFrame* PeekWritable();
    // Consumer: waits for an unshown frame; null once the packet queue aborts.
    PlayerFrame* PeekReadable();
    void Push();
    void Next();
    int Remaining() const;
    // Byte position of the frame shown last when it belongs to the current
    // serial, else -1.
    int64_t LastPosition();
    bool HasShownFrame() const { return readShown.load() != 0; }
    int Size() const { return size.load(); }
    int MaxSize() const { return maxSize; }
    // The lock of the queue: the video clock is updated under it.
    std::mutex& Lock() { return lock; }

    static void UnrefItem(PlayerFrame* item);
    static void FreeItemSubtitle(PlayerFrame* item);

private:
    bool Aborted() const { return packets == nullptr || packets->IsAborted(); }

    PlayerFrame slots[kMaxSlots];
    std::atomic<int> readIndex{0};
    int writeIndex = 0;
    std::atomic<int> size{0};
    int maxSize = 0;
    bool keepLast = false;
    std::atomic<int> readShown{0};
    std::mutex lock;
    std::condition_variable changed;
    PlayerPacketQueue* packets = nullptr;
    bool made = false;
};
