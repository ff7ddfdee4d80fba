// The engine's rules one by one: queues, clocks, picture timing, sound
// synchronisation, the sound device's tables, seek requests, subtitle
// pictures, stream rotation and the hardware format negotiation.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "video/FFmfcPlayer.h"
#include "video/VideoSeek.h"
#include "video/tests/PlayerTestSupport.h"

using namespace video_test;

namespace
{
// A packet of size bytes and a duration, with a reference kept by the test.
AVPacket* MakePacket(int size, int64_t duration = 0)
{
    // The caller owns the packet and frees it with av_packet_free. The payload is reference
    // counted, so once a queue has taken the content, freeing the emptied shell leaves the payload
    // alone.
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, size);
    packet->duration = duration;
    return packet;
}

TEST(PacketQueue, StartsAbortedAndRefusesPackets)
{
    // Init alone leaves the queue aborted, and in that state Put answers -1; the other tests call
    // Start before they queue anything.
    PlayerPacketQueue queue;
    ASSERT_EQ(queue.Init(), 0);
    EXPECT_TRUE(queue.IsAborted());
    AVPacket* packet = MakePacket(100);
    // The second reference raises the count to 2. A count of 1 after the refused Put therefore
    // shows that the queue let go of the packet's reference and did not leak it.
    AVBufferRef* kept = av_buffer_ref(packet->buf);
    EXPECT_EQ(queue.Put(packet), -1);
    // The queue released its reference: only ours is left.
    EXPECT_EQ(av_buffer_get_ref_count(kept), 1);
    EXPECT_EQ(queue.PacketCount(), 0);
    av_buffer_unref(&kept);
    av_packet_free(&packet);
}

TEST(PacketQueue, CountsServesInOrderAndFlushMovesTheSerialOn)
{
    PlayerPacketQueue queue;
    queue.Init();
    queue.Start();
    EXPECT_EQ(queue.Serial(), 1);
    for (int size : {10, 20, 30})
    {
        AVPacket* packet = MakePacket(size, 40);
        ASSERT_EQ(queue.Put(packet), 0);
        EXPECT_EQ(packet->data, nullptr) << "the content moved into the queue";
        av_packet_free(&packet);
    }
    EXPECT_EQ(queue.PacketCount(), 3);
    // The byte size charges a fixed overhead for each entry on top of the payload: 10 + 20 + 30 =
    // 60 bytes plus three entries.
    EXPECT_EQ(queue.ByteSize(), 60 + 3 * PlayerPacketQueue::kEntryBytes);
    EXPECT_EQ(queue.Duration(), 120);

    AVPacket* out = av_packet_alloc();
    int serial = 0;
    // With false, Get does not wait: it answers 1 with a packet and 0 when the queue is empty. The
    // packet handed out belongs to the caller, who must unreference it before using the shell
    // again.
    ASSERT_EQ(queue.Get(out, false, &serial), 1);
    EXPECT_EQ(out->size, 10);
    EXPECT_EQ(serial, 1);
    av_packet_unref(out);
    // The 10-byte packet left with its overhead, so 20 + 30 = 50 bytes and two entries remain.
    EXPECT_EQ(queue.ByteSize(), 50 + 2 * PlayerPacketQueue::kEntryBytes);

    // Flush empties the queue and moves the serial from 1 to 2 in one call. Whoever holds data
    // with serial 1 can tell from the mismatch that it dates from before the flush.
    queue.Flush();
    EXPECT_EQ(queue.Serial(), 2);
    EXPECT_EQ(queue.PacketCount(), 0);
    EXPECT_EQ(queue.ByteSize(), 0);
    EXPECT_EQ(queue.Duration(), 0);
    EXPECT_EQ(queue.Get(out, false, &serial), 0);

    AVPacket* later = MakePacket(5);
    queue.Put(later);
    ASSERT_EQ(queue.Get(out, false, &serial), 1);
    EXPECT_EQ(serial, 2) << "packets after the flush carry the new serial";
    av_packet_unref(out);

    // The end marker is an empty packet of the stream.
    queue.PutNullPacket(later, 3);
    // The shell of the previous packet can carry the marker because Put moved its content out. The
    // marker keeps the stream index given, so the reader knows which stream has ended.
    ASSERT_EQ(queue.Get(out, false, &serial), 1);
    EXPECT_EQ(out->size, 0);
    EXPECT_EQ(out->stream_index, 3);
    av_packet_free(&later);
    av_packet_free(&out);
}

TEST(PacketQueue, AbortWakesABlockedReader)
{
    PlayerPacketQueue queue;
    queue.Init();
    queue.Start();
    int result = 0;
    // The result is a plain int: the reader writes it and the test reads it after join, which puts
    // the two in order.
    std::thread reader([&] {
        AVPacket* out = av_packet_alloc();
        result = queue.Get(out, true, nullptr);
        av_packet_free(&out);
    });
    // The pause gives the reader time to enter the blocking Get, so that Abort has a waiting
    // thread to wake. Without the wake-up, join would hang.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.Abort();
    reader.join();
    EXPECT_EQ(result, -1);
}

TEST(FrameQueue, KeepLastShowsTheFrameAgainAndWaitsEndOnAbort)
{
    PlayerPacketQueue packets;
    packets.Init();
    packets.Start();
    PlayerFrameQueue frames;
    // The frame queue is tied to the packet queue, from which it learns of aborts and of the
    // current serial. It holds 3 frames, and true makes it keep the last shown one.
    ASSERT_EQ(frames.Init(&packets, 3, true), 0);
    EXPECT_EQ(frames.MaxSize(), 3);
    for (int i = 0; i < 3; ++i)
    {
        PlayerFrame* slot = frames.PeekWritable();
        ASSERT_NE(slot, nullptr);
        slot->time = i;
        slot->position = 100 + i;
        // The slot records the serial its picture was decoded under; LastPosition compares it with
        // the packet queue's serial later on.
        slot->serial = packets.Serial();
        frames.Push();
    }
    EXPECT_EQ(frames.Remaining(), 3);
    EXPECT_EQ(frames.LastPosition(), -1) << "nothing shown yet";
    // The first Next only marks the frame as shown.
    frames.Next();
    // Remaining leaves out the shown frame while Size still counts it: 3 frames held, 1 shown, 2
    // to come. PeekLast, Peek and PeekNext then look at times 0, 1 and 2 without moving the queue.
    EXPECT_EQ(frames.Remaining(), 2);
    EXPECT_EQ(frames.Size(), 3);
    EXPECT_EQ(frames.PeekLast()->time, 0);
    EXPECT_EQ(frames.Peek()->time, 1);
    EXPECT_EQ(frames.PeekNext()->time, 2);
    EXPECT_EQ(frames.LastPosition(), 100);
    // From the second Next on, the frame shown before is released: frame 0 goes, frame 1 becomes
    // the last shown, and the size drops from 3 to 2.
    frames.Next();
    EXPECT_EQ(frames.PeekLast()->time, 1);
    EXPECT_EQ(frames.Size(), 2);

    // A full queue makes the producer wait until a slot is free.
    PlayerFrame* slot = frames.PeekWritable();
    ASSERT_NE(slot, nullptr);
    // This push brings the size back to 3, so the next PeekWritable has no free slot and must
    // block.
    frames.Push();
    std::atomic<bool> got{false};
    std::thread producer([&] { got = frames.PeekWritable() != nullptr; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got);
    // A frame has been shown already, so this Next releases its slot at once and wakes the
    // producer.
    frames.Next();
    producer.join();
    EXPECT_TRUE(got);

    // After a flush the shown frame no longer gives a position.
    packets.Flush();
    // Flush touched the packet queue alone. The shown frame is still held, but its serial 1 no
    // longer matches the queue's 2, so its position counts as stale.
    EXPECT_EQ(frames.LastPosition(), -1);

    std::atomic<bool> returned{false};
    // The start value is a non-null marker that is not dereferenced. Finding nullptr at the end
    // proves that PeekReadable returned it, not that the variable was left untouched.
    PlayerFrame* waited = reinterpret_cast<PlayerFrame*>(1);
    PlayerFrameQueue empty;
    PlayerPacketQueue emptyPackets;
    emptyPackets.Init();
    emptyPackets.Start();
    empty.Init(&emptyPackets, 16, false);
    std::thread consumer([&] {
        waited = empty.PeekReadable();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);
    // The order matters: the consumer waits on the frame queue, so Signal has to wake it, and the
    // abort must be set by then. Woken earlier, it would find no frame and no abort and go on
    // waiting.
    emptyPackets.Abort();
    empty.Signal();
    consumer.join();
    EXPECT_EQ(waited, nullptr);
}

TEST(Clock, StaleSerialPauseSpeedAndSync)
{
    // The clock keeps the address of this serial and compares it with the serial of its last Set.
    // A mismatch turns the time into NaN, with no call on the clock itself.
    std::atomic<int> queueSerial{1};
    PlayerClock clock;
    clock.Init(&queueSerial);
    EXPECT_TRUE(std::isnan(clock.Get())) << "no time yet";
    clock.Set(5.0, 1);
    EXPECT_NEAR(clock.Get(), 5.0, 0.05);
    queueSerial = 2;
    EXPECT_TRUE(std::isnan(clock.Get())) << "a seek made it stale";
    clock.Set(7.0, 2);
    clock.SetPaused(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The comparison is exact although some time passes between Set and SetPaused: a paused clock
    // answers the time it was last set to, with no running time added.
    EXPECT_DOUBLE_EQ(clock.Get(), 7.0);
    clock.SetPaused(false);

    // A clock at half speed gains half the time.
    const double now = PlayerClock::Now();
    // Setting the time as of one second ago gives a clock that is already under way. What is
    // checked is the gain from here on: 200 ms at half speed make 0.1 s, and the 0.04 tolerance
    // allows for about 80 ms of oversleeping.
    clock.SetAt(0.0, 2, now - 1.0);
    clock.SetSpeed(0.5);
    const double before = clock.Get();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NEAR(clock.Get() - before, 0.1, 0.04);

    PlayerClock external;
    // Without a queue serial to watch, this clock does not go stale through a flush. The later
    // calls pass its own serial back to Set for that reason.
    external.Init(nullptr);
    external.SyncToSlave(clock);
    EXPECT_NEAR(external.Get(), clock.Get(), 0.05) << "no time: takes the other's";
    // 5 s lies below the 10 s limit, so the external clock keeps its own time; the 11 s further
    // down exceed the limit and make it jump to the other clock.
    external.Set(clock.Get() + 5.0, external.GetSerial());
    external.SyncToSlave(clock);
    EXPECT_GT(external.Get() - clock.Get(), 4.0) << "5 s apart: left alone";
    external.Set(clock.Get() + 11.0, external.GetSerial());
    external.SyncToSlave(clock);
    EXPECT_NEAR(external.Get(), clock.Get(), 0.05) << "beyond 10 s: re-synchronised";
}

// A state whose master clock is chosen by the open streams given.
struct TimingState
{
    PlayerState state;
    // The streams are zeroed stand-alone objects. The state needs their addresses, since a
    // non-null pointer is what marks a stream as open when the master clock is chosen.
    AVStream audio{};
    AVStream video{};
    CFFmfcPlayer player;
    TimingState(bool withAudio, bool withVideo, int syncType)
    {
        state.player = &player;
        state.syncType = syncType;
        state.videoPackets.Init();
        state.audioPackets.Init();
        // Each clock watches the serial of its own packet queue. Tests must set a clock with that
        // queue's serial, or it reads NaN and no difference can be worked out.
        state.videoClock.Init(state.videoPackets.SerialAddress());
        state.audioClock.Init(state.audioPackets.SerialAddress());
        state.externalClock.Init(nullptr);
        if (withAudio)
            state.audioStream = &audio;
        if (withVideo)
            state.videoStream = &video;
    }
};

TEST(Timing, MasterClockFollowsSyncTypeAndStreams)
{
    struct Case
    {
        bool audio, video;
        int syncType, master;
    };
    // Sync types and masters share their numbers: 0 audio, 1 video, 2 external. A missing stream
    // changes the answer: audio wanted without audio gives the external clock, and video wanted
    // without video gives audio.
    const Case cases[] = {{true, true, 0, 0},  {false, true, 0, 2}, {true, true, 1, 1},
                          {true, false, 1, 0}, {true, true, 2, 2},  {false, false, 0, 2}};
    for (const Case& c : cases)
    {
        TimingState t(c.audio, c.video, c.syncType);
        EXPECT_EQ(t.player.GetMasterSyncType(&t.state), c.master) << c.audio << c.video << " sync " << c.syncType;
    }
}

TEST(Timing, FrameDelayFollowsTheAudioClock)
{
    struct Case
    {
        double videoAhead;  // video clock minus audio clock
        double nominal;
        double maxFrameDuration;
        double expected;
    };
    // Behind, the difference is added and the result stops at zero: 0.2 - 0.15 = 0.05, while 0.04
    // - 0.2 gives 0. Ahead, a long picture is lengthened by the difference, 0.5 + 0.2 = 0.7, but a
    // short one is doubled to 0.08 and not stretched to 0.24. At -12 s the maximum frame duration
    // decides: beyond 10 the gap counts as a break in the timestamps and the nominal delay stays.
    const Case cases[] = {
        {-0.2, 0.04, 3600, 0.0},   // behind: shown at once
        {0.2, 0.04, 3600, 0.08},   // ahead: doubled
        {0.2, 0.5, 3600, 0.7},     // ahead with a long picture: lengthened
        {0.02, 0.04, 3600, 0.04},  // within the tolerance
        {-12.0, 0.04, 3600, 0.0},  // far off, ordinary file: corrected
        {-12.0, 0.04, 10, 0.04},   // timestamp discontinuities: not corrected
        {-0.06, 0.2, 3600, 0.2},   // within the tolerance, which stops at 0.1
        {-0.15, 0.2, 3600, 0.05},  // behind by more than it
    };
    for (const Case& c : cases)
    {
        TimingState t(true, true, 0);
        t.state.maxFrameDuration = c.maxFrameDuration;
        // Both clocks are set as of one moment, so they differ by exactly the case's amount. Two
        // separate readings of the time would add the gap between the calls to it.
        const double moment = PlayerClock::Now();
        t.state.audioClock.SetAt(100.0, t.state.audioPackets.Serial(), moment);
        t.state.videoClock.SetAt(100.0 + c.videoAhead, t.state.videoPackets.Serial(), moment);
        EXPECT_NEAR(t.player.ComputeFrameDelay(&t.state, c.nominal), c.expected, 1e-3)
            << "ahead " << c.videoAhead << " nominal " << c.nominal;
    }
    // With the video clock as master nothing is corrected.
    TimingState master(true, true, 1);
    // The clocks are a full second apart, far outside the tolerance, and the nominal delay still
    // comes back unchanged, because the video clock has nothing to follow but itself.
    master.state.audioClock.Set(100.0, master.state.audioPackets.Serial());
    master.state.videoClock.Set(101.0, master.state.videoPackets.Serial());
    EXPECT_DOUBLE_EQ(master.player.ComputeFrameDelay(&master.state, 0.04), 0.04);
}

TEST(Timing, FrameDurationOfConsecutivePictures)
{
    TimingState t(false, true, 0);
    t.state.maxFrameDuration = 10.0;
    struct Case
    {
        double time, nextTime;
        int serial, nextSerial;
        double expected;
    };
    // The time between two pictures is used when it is plausible: 1.04 - 1.0 = 0.04. An unknown
    // next time, a step back of 0.1 or a gap of 11 s, over the limit of 10, falls back to the
    // picture's own 0.5. Pictures of different serials lie on two sides of a seek and get no
    // duration.
    const Case cases[] = {{1.0, 1.04, 1, 1, 0.04},
                          {1.0, NAN, 1, 1, 0.5},
                          {1.0, 0.9, 1, 1, 0.5},
                          {1.0, 12.0, 1, 1, 0.5},
                          {1.0, 1.04, 1, 2, 0.0}};
    for (const Case& c : cases)
    {
        PlayerFrame picture;
        PlayerFrame next;
        picture.time = c.time;
        picture.duration = 0.5;
        picture.serial = c.serial;
        next.time = c.nextTime;
        next.serial = c.nextSerial;
        EXPECT_NEAR(t.player.FrameDuration(&t.state, &picture, &next), c.expected, 1e-9) << c.nextTime;
    }
}

TEST(Timing, EnoughPacketsNeedsCountAndLength)
{
    AVStream stream{};
    // Packet durations count in units of this time base, here milliseconds, so a duration of 80 is
    // 0.08 s.
    stream.time_base = AVRational{1, 1000};
    PlayerPacketQueue queue;
    queue.Init();
    // True means that the reader need not fetch more for this stream. An aborted queue, a stream
    // index of -1 and cover art all answer it even with nothing queued, otherwise reading would go
    // on for a stream that takes no more packets.
    EXPECT_TRUE(CFFmfcPlayer::HasEnoughPackets(0, &stream, queue)) << "aborted queue";
    queue.Start();
    EXPECT_TRUE(CFFmfcPlayer::HasEnoughPackets(-1, &stream, queue)) << "no stream";
    for (int i = 0; i < 25; ++i)
    {
        AVPacket* packet = MakePacket(10, 80);
        queue.Put(packet);
        av_packet_free(&packet);
    }
    // 25 packets already last 25 x 80 ms = 2 s, yet they are one too few; the 26th tips the
    // answer.
    EXPECT_FALSE(CFFmfcPlayer::HasEnoughPackets(0, &stream, queue)) << "25 packets";
    AVPacket* packet = MakePacket(10, 80);
    queue.Put(packet);
    av_packet_free(&packet);
    EXPECT_TRUE(CFFmfcPlayer::HasEnoughPackets(0, &stream, queue)) << "26 packets of 2 s";
    stream.disposition = AV_DISPOSITION_ATTACHED_PIC;
    // The flush leaves the queue running but empty, so the answer that follows can come from the
    // cover art flag alone.
    queue.Flush();
    EXPECT_TRUE(CFFmfcPlayer::HasEnoughPackets(0, &stream, queue)) << "cover art";
}

TEST(Sound, SamplesStretchTowardsTheVideoClockByAtMostATenth)
{
    struct Case
    {
        double audioAhead;
        int expected;
    };
    // The raw correction would be 0.1 s x 48000 = 4800 samples, far more than a block of 1024 may
    // change. The limits are 110 % and 90 %: 1126.4 is cut to 1126 and 921.6 to 921. A difference
    // of 0.001 s is below the threshold and leaves 1024.
    for (const Case& c : {Case{0.1, 1126}, Case{-0.1, 921}, Case{0.001, 1024}})
    {
        TimingState t(true, true, 1);
        // The coefficient is about 0.794, and its 20th power is 0.01: a difference measured 20
        // blocks ago weighs one hundredth of a new one.
        t.state.diffCoefficient = std::exp(std::log(0.01) / 20.0);
        // This comes to about 0.043 s, the playing time of 2048 samples at 48000 Hz. The 0.1 s
        // cases lie above it and the 0.001 s case below.
        t.state.diffThreshold = 2048.0 * 4 / 192000.0;
        t.state.sourceFormat.frequency = 48000;
        int wanted = 0;
        // The state carries the running average from block to block, so one TimingState serves the
        // whole loop. The first 20 blocks just collect differences, and the 21st is the first that
        // may be corrected.
        for (int block = 0; block < 21; ++block)
        {
            const double moment = PlayerClock::Now();
            t.state.videoClock.SetAt(50.0, t.state.videoPackets.Serial(), moment);
            t.state.audioClock.SetAt(50.0 + c.audioAhead, t.state.audioPackets.Serial(), moment);
            wanted = t.player.SynchronizeAudioSamples(&t.state, 1024);
            if (block < 20)
            {
                EXPECT_EQ(wanted, 1024) << "averaging first";
            }
        }
        EXPECT_EQ(wanted, c.expected) << c.audioAhead;
    }
    // The averaging fields are left unset here: with audio as master the sample count is returned
    // as it came.
    TimingState audioMaster(true, true, 0);
    EXPECT_EQ(audioMaster.player.SynchronizeAudioSamples(&audioMaster.state, 1024), 1024);
}

TEST(Sound, DeviceBufferFallbacksAndVolumes)
{
    // The buffers are powers of two that play for roughly the same time: 2048 samples last 43 ms
    // at 48000 Hz, and 1024 last 46 ms at 22050 Hz. At 8000 Hz, 512 samples last 64 ms.
    EXPECT_EQ(CFFmfcPlayer::AudioBufferSamples(48000), 2048);
    EXPECT_EQ(CFFmfcPlayer::AudioBufferSamples(44100), 2048);
    EXPECT_EQ(CFFmfcPlayer::AudioBufferSamples(22050), 1024);
    EXPECT_EQ(CFFmfcPlayer::AudioBufferSamples(8000), 512);

    // A device that refuses everything from 6 channels at 48000 Hz.
    int channels = 6;
    int rate = 48000;
    int position = CFFmfcPlayer::FallbackRatePosition(rate);
    // NextAudioAttempt changes channels, rate and position in place and answers false when nothing
    // is left to try. The pair asked for first is not one of its answers, so the list starts with
    // it.
    std::vector<std::pair<int, int>> tried = {{channels, rate}};
    while (CFFmfcPlayer::NextAudioAttempt(channels, rate, position, 6))
        tried.emplace_back(channels, rate);
    // The channels run out before the rate moves: 6, 4, 2, 1 at 48000, then the next lower rate
    // begins again with the 6 channels first wanted.
    const std::vector<std::pair<int, int>> expected = {{6, 48000}, {4, 48000}, {2, 48000}, {1, 48000},
                                                       {6, 44100}, {4, 44100}, {2, 44100}, {1, 44100}};
    EXPECT_EQ(tried, expected);
    // Above every fallback rate: all of them, downwards.
    channels = 2;
    rate = 200000;
    position = CFFmfcPlayer::FallbackRatePosition(rate);
    std::vector<int> rates;
    // Each rate is tried with 2 channels and then with 1. Counting the 2-channel attempts lists a
    // fallback rate once.
    while (CFFmfcPlayer::NextAudioAttempt(channels, rate, position, 2))
        if (channels == 2)
            rates.push_back(rate);
    EXPECT_EQ(rates, (std::vector<int>{192000, 96000, 48000, 44100}));

    const int applied[] = {0, 10, 30, 50, 70, 90, 100};
    // The percentages scale to 0..128 with the fraction dropped: 10 gives 12.8 and plays at 12, 70
    // gives 89.6 and plays at 89.
    const int played[] = {0, 12, 38, 64, 89, 115, 128};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(CFFmfcPlayer::CallbackVolume(applied[i]), played[i]) << applied[i];
    EXPECT_EQ(CFFmfcPlayer::StateVolume(50), 64);
    EXPECT_EQ(CFFmfcPlayer::StateVolume(100), 128);
    // Values over 100 are held at full volume; scaled freely, 150 would give 192.
    EXPECT_EQ(CFFmfcPlayer::StateVolume(150), 128);
    EXPECT_EQ(CFFmfcPlayer::ComputeVolumeCurve(100, 128), 128);
    // The curve meets both ends, 0 and 128, but bends in between: the middle gives 39 where a
    // straight line would give 64.
    EXPECT_EQ(CFFmfcPlayer::ComputeVolumeCurve(50, 128), 39);
    EXPECT_EQ(CFFmfcPlayer::ComputeVolumeCurve(0, 128), 0);
}

TEST(Seek, RequestsOfTheSeekCommands)
{
    using namespace Lumivex::Video;
    struct Case
    {
        int seconds;
        double clock;
        int64_t start;
        int64_t target, relative, lowest, highest;
    };
    // Times are microseconds. Going forward 10 s from 30 s, the lowest place allowed is target -
    // relative + 2 = 30000002, just past the place being left; going back, the highest is 2 below
    // it. In the fourth case 5 s - 10 s would be negative, so the target is raised to the start,
    // 1400000, while relative stays at -10 s and the upper bound becomes 1400000 + 10000000 - 2.
    const Case cases[] = {
        {10, 30.0, 0, 40000000, 10000000, 30000002, INT64_MAX},
        {-10, 30.0, 0, 20000000, -10000000, INT64_MIN, 29999998},
        {30, 30.0, 0, 40000000, 10000000, 30000002, INT64_MAX},        // not a step: 10 s
        {-10, 5.0, 1400000, 1400000, -10000000, INT64_MIN, 11399998},  // never before the start
        {600, 1.0, AV_NOPTS_VALUE, 601000000, 600000000, 1000002, INT64_MAX},
    };
    for (const Case& c : cases)
    {
        const SeekRequest request = RelativeTimeSeek(c.seconds, c.clock, 0.0, c.start);
        EXPECT_EQ(request.target, c.target) << c.seconds << " from " << c.clock;
        EXPECT_EQ(request.relative, c.relative);
        EXPECT_FALSE(request.byBytes);
        int64_t lowest = 0, highest = 0;
        CFFmfcPlayer::SeekBounds(request.target, request.relative, lowest, highest);
        EXPECT_EQ(lowest, c.lowest);
        EXPECT_EQ(highest, c.highest);
    }
    // Without a clock, from the last target.
    EXPECT_EQ(RelativeTimeSeek(10, NAN, 12.5, 0).target, 22500000);

    // The first argument is in thousandths: 500 of 120 s is 60 s, and a stream that starts at 1.4
    // s has that added. Without a known length the same share is taken of the file size: 250
    // thousandths of 4000 bytes are 1000.
    EXPECT_EQ(FractionSeek(500, false, 120000000, 0, 0).target, 60000000);
    EXPECT_EQ(FractionSeek(500, false, 120000000, 1400000, 0).target, 61400000);
    const SeekRequest unknownLength = FractionSeek(250, false, AV_NOPTS_VALUE, 0, 4000);
    EXPECT_TRUE(unknownLength.byBytes);
    EXPECT_EQ(unknownLength.target, 1000);
    EXPECT_EQ(AbsoluteSeek(5000000, 1400000), 6400000);
    // An unknown start must be recognised and left out of the sum, as AV_NOPTS_VALUE is a huge
    // negative number.
    EXPECT_EQ(AbsoluteSeek(5000000, AV_NOPTS_VALUE), 5000000);

    // Seconds become bytes through the bit rate: 800000 bits are 100000 bytes a second, so -10 s
    // is -1000000 bytes. The target may come out negative at this stage. With a bit rate of 0, a
    // default of 180000 bytes a second steps in.
    const SeekRequest bytes = RelativeByteSeek(-10, 500000, 800000);
    EXPECT_TRUE(bytes.byBytes);
    EXPECT_EQ(bytes.relative, -1000000);
    EXPECT_EQ(bytes.target, -500000);
    EXPECT_EQ(RelativeByteSeek(10, 0, 0).relative, 1800000);
}

TEST(Seek, APendingRequestIsNotReplaced)
{
    CFFmfcPlayer player;
    PlayerState state;
    player.RequestSeek(&state, 1000, 10, false);
    // The second request differs from the first in each argument, so a single value slipping
    // through would show below. The flags stay 0 because its wish to seek by bytes is dropped too.
    player.RequestSeek(&state, 2000, 20, true);
    EXPECT_TRUE(state.seekRequested.load());
    EXPECT_EQ(state.seekTarget.load(), 1000);
    EXPECT_EQ(state.seekRelative.load(), 10);
    EXPECT_EQ(state.seekFlags.load(), 0);
}

// A bitmap rectangle of one palette colour (index 1) over index 0.
struct Rect
{
    std::vector<uint8_t> indexes;
    uint32_t palette[4];
    AVSubtitleRect rect{};
    // The AVSubtitleRect points into this object's own vector and palette. The object must outlive
    // the subtitle that uses it, and a copy would still point at the original's data.
    Rect(int x, int y, int w, int h, int lineSize, uint32_t argb)
    {
        indexes.assign(static_cast<size_t>(lineSize) * h, 0);
        // The top row and left column get index 2, opaque white, so a test can find the exact
        // corner; the inside gets the colour under test.
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
                indexes[row * lineSize + column] = (row == 0 || column == 0) ? 2 : 1;
        // Padding past w holds an index that must never show.
        for (int row = 0; row < h; ++row)
            for (int column = w; column < lineSize; ++column)
                indexes[row * lineSize + column] = 3;
        // Palette entries are 32-bit ARGB values: 0xC0FF0000 is red with alpha 0xC0. Entry 3 is
        // opaque green, a colour that no visible pixel has, which makes drawn padding easy to
        // find.
        palette[0] = 0x00000000;
        palette[1] = argb;
        palette[2] = 0xFFFFFFFF;
        palette[3] = 0xFF00FF00;
        rect.x = x;
        rect.y = y;
        rect.w = w;
        rect.h = h;
        rect.nb_colors = 4;
        rect.type = SUBTITLE_BITMAP;
        rect.data[0] = indexes.data();
        rect.data[1] = reinterpret_cast<uint8_t*>(palette);
        rect.linesize[0] = lineSize;
    }
};

TEST(Subtitles, RectanglesGoOverAsOnePictureEachAtItsPlace)
{
    // The first covers columns 10 to 39 and rows 5 to 12, with 18 padding bytes in each row; the
    // second covers columns 60 to 79 and rows 40 to 45 and has no padding.
    Rect top(10, 5, 30, 8, 48, 0xC0FF0000);      // translucent red
    Rect bottom(60, 40, 20, 6, 20, 0xFF0000FF);  // blue
    AVSubtitleRect* rects[2] = {&top.rect, &bottom.rect};
    AVSubtitle subtitle{};
    subtitle.num_rects = 2;
    // The subtitle borrows the array and the rectangles from the stack, so it must not go through
    // avsubtitle_free, which would try to free them.
    subtitle.rects = rects;
    const cv::Mat picture = CFFmfcPlayer::ComposeSubtitle(subtitle, 100, 50);
    ASSERT_EQ(picture.size(), cv::Size(100, 50));
    ASSERT_EQ(picture.type(), CV_8UC4);
    // The indices are row, then column. Palette ARGB has to come out in OpenCV's byte order, so
    // red lands in the third byte and the alpha is kept as it is.
    EXPECT_EQ(picture.at<cv::Vec4b>(6, 11), cv::Vec4b(0, 0, 255, 0xC0)) << "blue, green, red, alpha";
    EXPECT_EQ(picture.at<cv::Vec4b>(5, 10), cv::Vec4b(255, 255, 255, 255));
    EXPECT_EQ(picture.at<cv::Vec4b>(12, 39), cv::Vec4b(0, 0, 255, 0xC0)) << "last pixel of the top region";
    EXPECT_EQ(picture.at<cv::Vec4b>(12, 40), cv::Vec4b(0, 0, 0, 0)) << "row padding is not drawn";
    EXPECT_EQ(picture.at<cv::Vec4b>(45, 79), cv::Vec4b(255, 0, 0, 255));
    EXPECT_EQ(picture.at<cv::Vec4b>(30, 50), cv::Vec4b(0, 0, 0, 0));
    int green = 0;
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            green += picture.at<cv::Vec4b>(y, x) == cv::Vec4b(0, 255, 0, 255);
    EXPECT_EQ(green, 0);
    // No canvas size: the rectangles' extent, places kept.
    const cv::Mat fitted = CFFmfcPlayer::ComposeSubtitle(subtitle, 0, 0);
    // The extent runs from the origin to the farthest edges: 60 + 20 = 80 wide and 40 + 6 = 46
    // high.
    EXPECT_EQ(fitted.size(), cv::Size(80, 46));
    EXPECT_EQ(fitted.at<cv::Vec4b>(45, 79), cv::Vec4b(255, 0, 0, 255));
    // A rectangle reaching past the canvas is cut, not written out of it.
    const cv::Mat small = CFFmfcPlayer::ComposeSubtitle(subtitle, 70, 43);
    // Of the blue rectangle, columns 60 to 69 and rows 40 to 42 still fit. The last of these
    // pixels must be drawn although the rest is cut.
    EXPECT_EQ(small.at<cv::Vec4b>(42, 69), cv::Vec4b(255, 0, 0, 255));
    // A subtitle with nothing to draw clears instead of drawing a blank.
    AVSubtitle empty{};
    EXPECT_TRUE(CFFmfcPlayer::ComposeSubtitle(empty, 100, 50).empty());
}

TEST(Streams, RotationFromTheDisplayMatrix)
{
    struct Case
    {
        double matrixAngle;
        double reported;
    };
    AVFormatContext* context = avformat_alloc_context();
    // The reported angle is the matrix angle negated and brought into 0 to 360: 90 becomes -90 and
    // then 270. The -45 case shows that angles between quarter turns pass through unrounded.
    for (const Case& c : {Case{-90, 90}, Case{90, 270}, Case{180, 180}, Case{0, 0}, Case{-45, 45}})
    {
        // The streams belong to the context, which frees them with their side data at the end.
        AVStream* stream = avformat_new_stream(context, nullptr);
        auto* matrix =
            reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        ASSERT_NE(matrix, nullptr);
        // The setter takes the clockwise angle; the matrix's own angle (what
        // the getter answers) is counter-clockwise.
        av_display_rotation_set(matrix, -c.matrixAngle);
        EXPECT_NEAR(CFFmfcPlayer::GetRotation(stream), c.reported, 1e-6) << c.matrixAngle;
    }
    AVStream* plain = avformat_new_stream(context, nullptr);
    EXPECT_EQ(CFFmfcPlayer::GetRotation(plain), 0.0);
    avformat_free_context(context);
    // The dot in the folder name must not be taken for the extension. A name without a dot gives
    // an empty string and not null, so callers can compare it directly.
    EXPECT_STREQ(CFFmfcPlayer::GetFileExtension("/a/b.c/clip.mkv"), ".mkv");
    EXPECT_STREQ(CFFmfcPlayer::GetFileExtension("noext"), "");
}

TEST(Hardware, AnOfferWithoutTheHardwareFormatIsReportedOnce)
{
    RecordingControl control;
    // The control is registered by address and lives on this stack, so the registration is taken
    // back at the end of the test.
    RegisterVideoControl(&control);
    HardwarePixelFormat() = AV_PIX_FMT_VAAPI;
    // FFmpeg ends a list of offered formats with AV_PIX_FMT_NONE; the selection stops there.
    const AVPixelFormat withIt[] = {AV_PIX_FMT_VAAPI, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    EXPECT_EQ(CFFmfcPlayer::SelectHardwarePixelFormat(nullptr, withIt), AV_PIX_FMT_VAAPI);
    EXPECT_EQ(control.hardwareFailures.load(), 0);

    // A real decoder negotiating without the format (none of Linux's
    // decoders offers Direct3D 11 surfaces), packet after packet.
    HardwarePixelFormat() = AV_PIX_FMT_D3D11;
    const std::string clip = StandardClip(2.0, true);
    AVFormatContext* input = nullptr;
    ASSERT_EQ(avformat_open_input(&input, clip.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
    AVStream* stream = input->streams[0];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    // The callback has to be in place before the decoder is opened. The decoder then asks it for a
    // format when it sets up its output.
    codec->get_format = &CFFmfcPlayer::SelectHardwarePixelFormat;
    // With one thread the negotiation runs inside the calls below, in packet order, and not on
    // frame threads of the decoder.
    codec->thread_count = 1;
    ASSERT_EQ(avcodec_open2(codec, decoder, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int decoded = 0;
    for (int i = 0; i < 30 && av_read_frame(input, packet) >= 0; ++i)
    {
        // The result is ignored on purpose: decoding is expected to fail, and the loop goes on to
        // give the decoder further chances to negotiate.
        avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        while (avcodec_receive_frame(codec, frame) >= 0)
            ++decoded;
    }
    // Up to 30 packets lead to a single report, and the wanted format is reset to none.
    EXPECT_EQ(control.hardwareFailures.load(), 1);
    EXPECT_EQ(HardwarePixelFormat().load(), AV_PIX_FMT_NONE);
    EXPECT_EQ(decoded, 0) << "no format, no picture: the control reopens in software";
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&input);
    RegisterVideoControl(nullptr);
}
}

namespace
{
TEST(Display, APictureWithoutATimeSendsNoPosition)
{
    RecordingControl control;
    RegisterVideoControl(&control);
    for (const double time : {1.5, static_cast<double>(NAN)})
    {
        SCOPED_TRACE(time);
        control.Clear();
        CFFmfcPlayer player;
        PlayerState state;
        state.player = &player;
        state.videoPackets.Init();
        state.videoPackets.Start();
        ASSERT_EQ(state.pictureQueue.Init(&state.videoPackets, 3, true), 0);
        PlayerFrame* slot = state.pictureQueue.PeekWritable();
        // av_frame_get_buffer works out the plane sizes from format, width and height, so these
        // three come first.
        slot->frame->format = AV_PIX_FMT_GRAY8;
        slot->frame->width = 16;
        slot->frame->height = 8;
        ASSERT_EQ(av_frame_get_buffer(slot->frame, 32), 0);
        slot->time = time;
        slot->serial = state.videoPackets.Serial();
        state.pictureQueue.Push();
        // The display draws the last shown frame. Next marks the pushed picture as that frame and,
        // being the first call, does not release it.
        state.pictureQueue.Next();
        player.DisplayCurrentFrame(&state);
        EXPECT_EQ(control.FrameCount(), 1u) << "the picture goes over in any case";
        const std::vector<int64_t> clocks = control.Clocks();
        if (std::isnan(time))
        {
            EXPECT_TRUE(clocks.empty());
        }
        else
        {
            ASSERT_EQ(clocks.size(), 1u);
            // Times are seconds in the queue and milliseconds for the control: 1.5 becomes 1500.
            EXPECT_EQ(clocks[0], 1500);
        }
        // Paused: no position either.
        control.Clear();
        state.paused = 1;
        player.DisplayCurrentFrame(&state);
        // The same picture with the same time is displayed again, so for the 1.5 s case the pause
        // alone accounts for the missing position.
        EXPECT_TRUE(control.Clocks().empty());
        // Without a subtitle stream the control's subtitle picture goes.
        const std::vector<SubtitleEvent> subtitles = control.Subtitles();
        ASSERT_FALSE(subtitles.empty());
        EXPECT_FALSE(subtitles.back().shown);
    }
    RegisterVideoControl(nullptr);
}
}
