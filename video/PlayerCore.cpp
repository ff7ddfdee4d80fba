// The player core: options, opening and closing a file, the process-wide
// stop flag and registered control, the refresh thread's loop, and small
// frame helpers.
#include "video/FFmfcPlayer.h"

#include <pthread.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include <wx/event.h>

extern "C" {
#include <libavutil/time.h>
}

#include "libWindow/MasterWindow.h"
#include "video/FFmfc.h"
#include "video/PlayerThreads.h"
#include "video/VideoEvents.h"

namespace
{
// A static inside the function is constructed on first use, so the lock exists even for a caller
// that runs during another file's static initialisation.
std::mutex& StopFlagLock()
{
    static std::mutex lock;
    return lock;
}
bool stopFlag = false;
std::atomic<CVideoControlInterface*> registeredControl{nullptr};
// Made at start-up so that the first player finds it ready.
const bool stopFlagReady = (StopFlagLock(), true);
}

void SetPlayerStopFlag()
{
    std::lock_guard<std::mutex> hold(StopFlagLock());
    stopFlag = true;
}

void ClearPlayerStopFlag()
{
    std::lock_guard<std::mutex> hold(StopFlagLock());
    stopFlag = false;
}

bool IsPlayerStopFlagSet()
{
    std::lock_guard<std::mutex> hold(StopFlagLock());
    return stopFlag;
}

// libav polls this during blocking input calls; a nonzero result makes the call give up, which is
// how CloseFile gets a stuck reader back.
int DecodeInterruptCallback(void* opaque)
{
    const auto* state = static_cast<const PlayerState*>(opaque);
    return state != nullptr && state->abortRequest.load() != 0 ? 1 : 0;
}

void RegisterVideoControl(CVideoControlInterface* control)
{
    registeredControl = control;
}

CVideoControlInterface* GetRegisteredVideoControl()
{
    return registeredControl.load();
}

// One value for the whole process, not one per player: the format that hardware setup chose, or
// AV_PIX_FMT_NONE when pictures are decoded in software.
std::atomic<int>& HardwarePixelFormat()
{
    static std::atomic<int> format{AV_PIX_FMT_NONE};
    return format;
}

namespace Lumivex::Video
{
// The thread object must not already be running, because assigning to a joinable std::thread ends
// the program. A refusal by the system comes back as false, not as an exception.
bool StartPlayerThread(std::thread& thread, const char* name, const std::function<void()>& body)
{
    try
    {
        // Copied into the thread together with the body, so neither has to outlive this call.
        std::string threadName = name;
        thread = std::thread([threadName, body] {
            // Linux keeps 15 characters of a thread name.
            pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
            body();
        });
        return true;
    }
    catch (const std::system_error& error)
    {
        av_log(nullptr, AV_LOG_FATAL, "Cannot start thread %s: %s\n", name, error.what());
        return false;
    }
}
}

void PlayerWakeUp::Notify()
{
    std::lock_guard<std::mutex> hold(lock);
    // The flag remembers a wake-up that comes before anyone waits; with the condition variable
    // alone it would be lost.
    raised = true;
    changed.notify_all();
}

void PlayerWakeUp::WaitFor(int milliseconds)
{
    std::unique_lock<std::mutex> hold(lock);
    // Returns at once if a wake-up is already stored, and otherwise after the notification or the
    // timeout, whichever comes first. The caller is not told which it was.
    changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return raised; });
    // One wait uses up the wake-up, however many times Notify was called before it.
    raised = false;
}

int PlayerDecoder::Init(AVCodecContext* context, PlayerPacketQueue* packets, PlayerWakeUp* wake)
{
    // The decoder owns the context from here on, even when the packet allocation below fails, so
    // the caller must not free it.
    codec.reset(context);
    packet.reset(av_packet_alloc());
    if (!packet)
        return AVERROR(ENOMEM);
    queue = packets;
    emptyQueue = wake;
    // Differs from the serial of the first packet taken, unless that is -1 too, so TakePacket
    // calls BeginSerial before decoding starts.
    packetSerial = -1;
    finished = 0;
    packetPending = false;
    startTime = AV_NOPTS_VALUE;
    startTimeBase = AVRational{0, 1};
    nextTime = AV_NOPTS_VALUE;
    nextTimeBase = AVRational{0, 1};
    return 0;
}

int PlayerDecoder::Start(void (*body)(PlayerState*), const char* name, PlayerState* state)
{
    queue->Start();
    if (!Lumivex::Video::StartPlayerThread(thread, name, [body, state] { body(state); }))
        return AVERROR(ENOMEM);
    return 0;
}

// Stops the decoder thread and waits for it. The thread may be blocked on packets or on a free
// frame slot, so both queues are woken before the join; joining first could wait for ever.
void PlayerDecoder::Abort(PlayerFrameQueue* frames)
{
    if (queue == nullptr)
        return;
    queue->Abort();
    frames->Signal();
    if (thread.joinable())
        thread.join();
    // Only after the join, when the decoder thread can no longer take packets.
    queue->Flush();
}

// Runs when the first packet of a new serial is taken, on the decoder's own thread. Predicted
// sound times restart from the stream's start time, and the codec drops its buffered data so that
// no picture or sound from before a seek comes out after it.
void PlayerDecoder::BeginSerial()
{
    nextTimeBase = startTimeBase;
    nextTime = startTime;
    finished = 0;
    if (codec)
        avcodec_flush_buffers(codec.get());
}

void PlayerDecoder::Destroy()
{
    packet.reset();
    codec.reset();
}

CFFmfcPlayer::CFFmfcPlayer() : spareFrame(av_frame_alloc())
{
}

CFFmfcPlayer::~CFFmfcPlayer()
{
    // Taken out before closing, so other threads that look up the current file no longer find it
    // while it is torn down.
    PlayerState* state = currentState.exchange(nullptr);
    if (state != nullptr)
        CloseFile(state, false);
    av_buffer_unref(&hardwareDevice);
    av_frame_free(&spareFrame);
}

void CFFmfcPlayer::PostToTarget(int eventType, int value)
{
    if (eventTarget == nullptr)
        return;
    wxCommandEvent event(eventType);
    event.SetId(0);
    event.SetInt(value);
    // The event is copied into the target's queue and handled later on its own thread, so this may
    // be called from player threads.
    eventTarget->GetEventHandler()->AddPendingEvent(event);
}

int CFFmfcPlayer::StateVolume(int applied)
{
    // Turns percent into a scale of 0 to 128: 50 gives 64, and 150 gives 192, which is cut to 128.
    return std::max(0, std::min(128, applied * 128 / 100));
}

// Prepares a state with its queues and clocks and starts the reader; the input itself is not
// opened here. The result is null on failure and otherwise belongs to the caller until CloseFile.
PlayerState* CFFmfcPlayer::OpenFile(const char* fileName, const AVInputFormat* format)
{
    PlayerState* state = nullptr;
    try
    {
        state = new PlayerState();
        state->fileName = fileName != nullptr ? fileName : "";
    }
    catch (const std::bad_alloc&)
    {
        // Still null if the state itself could not be allocated, set if copying the name failed;
        // delete accepts both.
        delete state;
        return nullptr;
    }
    state->player = this;
    state->inputFormat = format;
    state->fileNumber = ++filesOpened;

    // The chain stops at the first failure, so CloseFile below may get a state whose later queues
    // were never initialised.
    bool made = state->pictureQueue.Init(&state->videoPackets, 3, true) == 0 &&
                state->subtitleQueue.Init(&state->subtitlePackets, 16, false) == 0 &&
                state->sampleQueue.Init(&state->audioPackets, 9, true) == 0;
    made = made && state->videoPackets.Init() == 0 && state->audioPackets.Init() == 0 &&
           state->subtitlePackets.Init() == 0;

    state->videoClock.Init(state->videoPackets.SerialAddress());
    state->audioClock.Init(state->audioPackets.SerialAddress());
    // Follows its own serial, so a change in a packet queue never makes it invalid.
    state->externalClock.Init(nullptr);
    state->audioTimeSerial = -1;
    state->volume = StateVolume(appliedVolume.load());
    state->muted = false;
    state->syncType = syncType;

    // Last, because the reader may use everything set up above as soon as it runs.
    made =
        made && Lumivex::Video::StartPlayerThread(state->readThread, "read_thread", [state] { ReadThreadMain(state); });
    if (!made)
    {
        // This path also posts the closed event, so the target hears of a file that failed to
        // start.
        CloseFile(state, true);
        return nullptr;
    }
    return state;
}

// Tears down in order of dependence: threads, then components, then the input, then the queues,
// and finally the state. It joins the reader and the refresh thread, so neither of them may call
// it. The state is deleted on return.
void CFFmfcPlayer::CloseFile(PlayerState* state, bool notify)
{
    if (state == nullptr)
        return;
    // The reader leaves its loop (a blocking read is interrupted), then the
    // refresh thread, which also ends on the abort.
    state->abortRequest = 1;
    // Without this a reader waiting for queue space would notice the abort only when its wait
    // times out.
    state->continueRead.Notify();
    if (state->readThread.joinable())
        state->readThread.join();
    if (state->refreshThread.joinable())
        state->refreshThread.join();

    {
        std::lock_guard<std::mutex> hold(state->componentLock);
        if (state->audioStreamIndex.load() >= 0)
            CloseComponent(state, state->audioStreamIndex.load());
        if (state->videoStreamIndex.load() >= 0)
            CloseComponent(state, state->videoStreamIndex.load());
        if (state->subtitleStreamIndex.load() >= 0)
            CloseComponent(state, state->subtitleStreamIndex.load());
    }
    // Closed after the components, since the streams they decode belong to this context.
    AVFormatContext* input = state->formatContext.exchange(nullptr);
    if (input != nullptr)
        avformat_close_input(&input);

    state->videoPackets.Destroy();
    state->audioPackets.Destroy();
    state->subtitlePackets.Destroy();
    state->pictureQueue.Destroy();
    state->sampleQueue.Destroy();
    state->subtitleQueue.Destroy();

    PlayerState* expected = state;
    // Clears the current file only if it is this one; another file opened meanwhile stays current.
    currentState.compare_exchange_strong(expected, nullptr);
    delete state;
    if (notify)
        PostToTarget(wxEVENT_PLAYERCLOSED);
    ClearPlayerStopFlag();
}

void CFFmfcPlayer::Exit(PlayerState* state)
{
    closing = 1;
    if (state != nullptr)
        CloseFile(state, true);
    FreeOptions();
    if (showStatus)
    {
        // The status lines (libav's log, standard error) end with the file.
        fprintf(stderr, "\n");
    }
}

void CFFmfcPlayer::FreeOptions()
{
    formatOptions.Clear();
    codecOptions.Clear();
}

// The master clock in whole milliseconds, so 12.5 seconds gives 12500. Zero also stands for no
// file and for a clock without a time, since converting not-a-number to int is undefined.
int CFFmfcPlayer::GetClockMs(PlayerState* state)
{
    if (state == nullptr)
        return 0;
    const double clock = GetMasterClock(state);
    if (std::isnan(clock))
        return 0;
    return static_cast<int>(clock * 1000);
}

void RefreshThreadMain(PlayerState* state)
{
    CFFmfcPlayer* player = state->player;
    // Zero makes the first pass draw without waiting.
    double remaining = 0.0;
    for (;;)
    {
        if (IsPlayerStopFlagSet() || state->abortRequest.load() != 0)
            break;
        if (remaining > 0.0)
            av_usleep(static_cast<unsigned>(remaining * 1000000.0));
        // Passes are 10 milliseconds apart by default, idle ones included, so the loop never
        // spins.
        remaining = 0.01;
        // A paused file is still drawn when a refresh is forced, for example to repaint a still
        // picture.
        const bool idle =
            state->displayMode.load() == -1 || (state->paused.load() != 0 && state->forceRefresh.load() == 0);
        if (!idle)
        {
            std::lock_guard<std::mutex> hold(state->refreshLock);
            player->RefreshVideo(state, remaining);
        }
        if (Lumivex::Window::CMasterWindow::IsEndProgram())
            break;
    }
}

// Makes a deep copy with its own buffers, which the caller must free; null if any step fails.
AVFrame* CFFmfcPlayer::CloneFrame(const AVFrame* frame)
{
    if (frame == nullptr)
        return nullptr;
    AVFrame* copy = av_frame_alloc();
    if (copy == nullptr)
        return nullptr;
    // The buffer allocation works out its size from these fields, so they have to be set before
    // it.
    copy->format = frame->format;
    copy->width = frame->width;
    copy->height = frame->height;
    copy->nb_samples = frame->nb_samples;
    bool done = av_channel_layout_copy(&copy->ch_layout, &frame->ch_layout) >= 0;
    done = done && av_frame_get_buffer(copy, 32) >= 0;
    done = done && av_frame_copy(copy, frame) >= 0 && av_frame_copy_props(copy, frame) >= 0;
    // Freeing also sets the pointer to null, which is then the result.
    if (!done)
        av_frame_free(&copy);
    return copy;
}

void CFFmfcPlayer::CopyFrame(const AVFrame* frame)
{
    if (frame == nullptr || spareFrame == nullptr)
        return;
    // Copied before the spare frame is touched, so a failed copy leaves the previous picture in
    // place.
    AVFrame* copy = CloneFrame(frame);
    if (copy == nullptr)
        return;
    // Moving into a frame that still holds buffers would leak them.
    av_frame_unref(spareFrame);
    av_frame_move_ref(spareFrame, copy);
    av_frame_free(&copy);
}

// The context is filled from the stream but not opened, and the caller owns it. With an unknown
// codec it is still made, without a decoder attached.
AVCodecContext* CFFmfcPlayer::CreateCodecContext(const AVStream* stream)
{
    if (stream == nullptr)
        return nullptr;
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    if (context != nullptr && avcodec_parameters_to_context(context, stream->codecpar) < 0)
        avcodec_free_context(&context);
    return context;
}

// The result includes the dot, so "film.mkv" gives ".mkv". It points into the given name and is
// valid only as long as that is.
const char* CFFmfcPlayer::GetFileExtension(const char* name)
{
    if (name == nullptr)
        return "";
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? dot : "";
}

int CFFmfcPlayer::ComputeVolumeCurve(int volume, int scale)
{
    // The logarithm of zero is minus infinity and cannot be converted to int.
    if (volume == 0)
        return 0;
    // Volume 100 gives ln(1) + 1 = 1, the full scale. Volume 50 with scale 100 gives (-0.693 + 1)
    // * 100, cut to 30.
    return static_cast<int>((std::log(volume * 0.01) + 1.0) * scale);
}
