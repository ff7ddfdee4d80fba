#pragma once
// The playback engine: one open file at a time, read on a reader thread,
// decoded on one thread per stream, heard through SDL's audio callback and
// timed on a refresh thread that hands each due picture to the video control
// (CVideoControlInterface). It draws nothing itself. The player window
// (CFFmfc) owns the player and calls it only on the UI thread.
//
// Threads of one file, in the order they start: the reader ("read_thread"),
// which opens the audio, video and subtitle decoders ("audio_decoder",
// "video_decoder", "subtitle_decoder") and the SDL audio device, then starts
// the refresh thread ("video_refresh"). CloseFile stops them in the opposite
// order and joins every one of them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <opencv2/core.hpp>
#include <wx/string.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
}

#include "video/FFmpegHandles.h"
#include "video/PlayerClock.h"
#include "video/PlayerQueues.h"

class CFFmfc;
class CFFmfcPlayer;
class CVideoControlInterface;
struct PlayerState;

// Decoders whose packet queue ran dry wake the reader through this; the
// reader waits on it at most a few milliseconds at a time.
class PlayerWakeUp
{
public:
    void Notify();
    void WaitFor(int milliseconds);

private:
    std::mutex lock;
    std::condition_variable changed;
    bool raised = false;
};

struct PlayerAudioParams
{
    int frequency = 0;
    int channels = 0;
    uint64_t channelLayout = 0;  // channel mask, 0 when none is known
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int frameSize = 0;  // bytes of one sample of every channel
    int bytesPerSecond = 0;
};

class PlayerDecoder
{
public:
    int Init(AVCodecContext* context, PlayerPacketQueue* packets, PlayerWakeUp* emptyQueue);
    // Starts the packet queue, then the thread running body on the state.
    int Start(void (*body)(PlayerState*), const char* name, PlayerState* state);
    // Aborts the packet queue, wakes the frame queue, joins the thread and
    // flushes what is left.
    void Abort(PlayerFrameQueue* frames);
    void Destroy();
    // A packet of a new serial arrived: what the codec holds is stale and
    // the end of the stream not reached.
    void BeginSerial();

    Lumivex::Video::PacketPointer packet;
    PlayerPacketQueue* queue = nullptr;
    Lumivex::Video::CodecContextPointer codec;
    int packetSerial = -1;
    // The serial at which the decoder reached the end of its stream; 0 while
    // it has not.
    std::atomic<int> finished{0};
    bool packetPending = false;
    PlayerWakeUp* emptyQueue = nullptr;
    int64_t startTime = AV_NOPTS_VALUE;
    AVRational startTimeBase{0, 1};
    int64_t nextTime = AV_NOPTS_VALUE;
    AVRational nextTimeBase{0, 1};
    std::thread thread;
};

// Everything about the open file. Made for each file by OpenFile, freed by
// CloseFile. Fields that threads share without a lock are atomics.
struct PlayerState
{
    std::thread refreshThread;
    std::thread readThread;

    const AVInputFormat* inputFormat = nullptr;
    // Set by the reader once the input is open; closed by CloseFile.
    std::atomic<AVFormatContext*> formatContext{nullptr};
    bool realtime = false;
    std::string fileName;
    std::atomic<int> eof{0};
    double maxFrameDuration = 3600.0;

    std::atomic<int> abortRequest{0};
    std::atomic<int> forceRefresh{0};
    std::atomic<int> paused{0};
    std::atomic<int> lastPaused{0};
    std::atomic<int> readPauseResult{0};
    std::atomic<int> attachmentsRequest{0};
    std::atomic<int> step{0};

    // Written whole before seekRequested is raised (release), read after it
    // is seen (acquire).
    std::atomic<bool> seekRequested{false};
    std::atomic<int> seekFlags{0};
    std::atomic<int64_t> seekTarget{0};
    std::atomic<int64_t> seekRelative{0};

    PlayerClock audioClock;
    PlayerClock videoClock;
    PlayerClock externalClock;

    PlayerFrameQueue pictureQueue;
    PlayerFrameQueue subtitleQueue;
    PlayerFrameQueue sampleQueue;

    PlayerDecoder audioDecoder;
    PlayerDecoder videoDecoder;
    PlayerDecoder subtitleDecoder;

    std::atomic<int> audioStreamIndex{-1};
    std::atomic<AVStream*> audioStream{nullptr};
    PlayerPacketQueue audioPackets;
    int lastAudioStream = -1;
    std::atomic<int> videoStreamIndex{-1};
    std::atomic<AVStream*> videoStream{nullptr};
    PlayerPacketQueue videoPackets;
    int lastVideoStream = -1;
    std::atomic<int> subtitleStreamIndex{-1};
    std::atomic<AVStream*> subtitleStream{nullptr};
    PlayerPacketQueue subtitlePackets;
    int lastSubtitleStream = -1;

    // Audio output, used by the SDL audio thread once the device runs.
    int syncType = 0;
    double audioTime = NAN;
    int audioTimeSerial = -1;
    double diffAccumulator = 0;
    double diffCoefficient = 0;
    double diffThreshold = 0;
    int diffCount = 0;
    int hardwareBufferSize = 0;
    const uint8_t* playBuffer = nullptr;
    int playBufferSize = 0;
    int playBufferIndex = 0;
    int unplayedBytes = 0;
    std::vector<uint8_t> resampleBuffer;
    int volume = 0;
    bool muted = false;
    PlayerAudioParams sourceFormat;
    PlayerAudioParams targetFormat;
    Lumivex::Video::ResamplerPointer resampler;
    SDL_AudioDeviceID audioDevice = 0;

    // -1 none yet, 0 video, 2 no video picture.
    std::atomic<int> displayMode{-1};
    double lastDisplayTime = 0;
    std::atomic<double> frameTimer{0.0};
    std::atomic<int> displayWidth{0};
    std::atomic<int> displayHeight{0};

    PlayerWakeUp continueRead;
    CFFmfcPlayer* player = nullptr;
    // Which file of the player this is: the reader's end event carries it,
    // so that the end of a file already closed is not taken for this one's.
    int fileNumber = 0;
    int (*transferHook)(AVCodecContext*, AVFrame*) = nullptr;

    // One refresh step at a time: the refresh thread's and the refresh
    // event's.
    std::mutex refreshLock;
    // Stream components open and close one at a time: the reader opens them
    // while the UI thread's stream commands may switch them.
    std::mutex componentLock;
    // The control shows a subtitle of this file (refresh thread only).
    bool subtitleOnScreen = false;
};

// Stream kinds of SwitchStream and CycleStream.
enum PlayerStreamKind
{
    kPlayerVideo = 0,
    kPlayerAudio = 1,
    kPlayerSubtitle = 3
};

class CFFmfcPlayer
{
public:
    CFFmfcPlayer();
    CFFmfcPlayer(const CFFmfcPlayer&) = delete;
    CFFmfcPlayer& operator=(const CFFmfcPlayer&) = delete;
    ~CFFmfcPlayer();

    // Opening and closing a file (UI thread).
    PlayerState* OpenFile(const char* fileName, const AVInputFormat* format);
    // Stops and joins every thread of the state and frees it; notify posts
    // wxEVENT_PLAYERCLOSED to the event target afterwards.
    void CloseFile(PlayerState* state, bool notify = true);
    void Exit(PlayerState* state);
    void FreeOptions();
    int GetClockMs(PlayerState* state);

    // Streams (reader thread, or UI thread for the stream commands).
    int OpenComponent(PlayerState* state, int streamIndex);
    void CloseComponent(PlayerState* state, int streamIndex);
    int SwitchStream(PlayerState* state, int kind, int streamIndex);
    void CycleStream(PlayerState* state, int kind);
    void RequestSeek(PlayerState* state, int64_t target, int64_t relative, bool byBytes);
    static bool IsRealtimeSource(const AVFormatContext* context, const char* fileName);
    static double GetRotation(const AVStream* stream);
    static int CheckStreamSpecifier(AVFormatContext* context, AVStream* stream, const char* specifier);
    static Lumivex::Video::Dictionary FilterCodecOptions(const AVDictionary* options, AVCodecID codecId,
                                                         AVFormatContext* context, AVStream* stream,
                                                         const AVCodec* codec);
    static std::vector<Lumivex::Video::Dictionary> SetupFindStreamInfoOptions(AVFormatContext* context,
                                                                              const AVDictionary* options);
    // The bounds of a seek to target moved by relative from the old position.
    static void SeekBounds(int64_t target, int64_t relative, int64_t& lowest, int64_t& highest);

    // Decoding (decoder threads).
    int DecodeFrame(PlayerState* state, PlayerDecoder* decoder, AVFrame* frame, AVSubtitle* subtitle);
    int GetVideoFrame(PlayerState* state, AVFrame* frame);
    int EnqueuePicture(PlayerState* state, AVFrame* source, double time, double duration, int64_t position, int serial);
    static bool HasEnoughPackets(int streamIndex, const AVStream* stream, const PlayerPacketQueue& queue);

    // Clocks, picture timing and pause (refresh thread; pause on the UI thread).
    int GetMasterSyncType(PlayerState* state);
    double GetMasterClock(PlayerState* state);
    void AdjustExternalClockSpeed(PlayerState* state);
    double FrameDuration(PlayerState* state, const PlayerFrame* picture, const PlayerFrame* next);
    double ComputeFrameDelay(PlayerState* state, double nominal);
    void UpdateVideoClock(PlayerState* state, double time, int64_t position, int serial);
    void RefreshVideo(PlayerState* state, double& remaining);
    void DisplayCurrentFrame(PlayerState* state);
    void TogglePauseState(PlayerState* state);
    void TogglePause(PlayerState* state);
    void ResumePlayback(PlayerState* state);
    void StepOneFrame(PlayerState* state);
    // Early drop rule of the video decoder and late drop rule of the refresh.
    bool IsFrameDroppingAllowed(PlayerState* state);

    // Audio output (SDL audio thread, opening on the reader or UI thread).
    int OpenAudioDevice(PlayerState* state, uint64_t wantedLayout, int wantedChannels, int wantedRate,
                        PlayerAudioParams& target);
    int AudioResampleFrame(PlayerState* state);
    int SynchronizeAudioSamples(PlayerState* state, int sampleCount);
    // The device buffer asked for at a rate, in samples.
    static int AudioBufferSamples(int rate);
    // The next (channels, rate) to try after a refused opening; false when
    // every combination has been tried. ratePosition starts at the highest
    // fallback rate below the wanted rate.
    static bool NextAudioAttempt(int& channels, int& rate, int& ratePosition, int wantedChannels);
    static int FallbackRatePosition(int wantedRate);
    // The volume the callback plays at (0..128) for an applied volume 0..100.
    static int CallbackVolume(int appliedVolume);
    static int StateVolume(int appliedVolume);

    // Hardware decoding (reader or UI thread; the format callback and the
    // transfer on decoder threads).
    int SetupHardwareDecoder(const wxString& deviceName, AVHWDeviceType& deviceType, AVCodecContext* context,
                             const AVCodec* decoder, AVDictionary** options, PlayerState* state, AVStream* stream);
    static AVPixelFormat SelectHardwarePixelFormat(AVCodecContext* context, const AVPixelFormat* offered);
    static int TransferHardwareFrame(AVCodecContext* context, AVFrame* frame);
    static int CreateHardwareDevice(AVBufferRef** device, AVCodecContext* context, AVHWDeviceType type);
    static int GetHardwareBuffer(AVCodecContext* context, AVFrame* frame, int flags);

    // Frames and small helpers.
    static AVFrame* CloneFrame(const AVFrame* frame);
    void CopyFrame(const AVFrame* frame);
    static AVCodecContext* CreateCodecContext(const AVStream* stream);
    static const char* GetFileExtension(const char* name);
    static int ComputeVolumeCurve(int volume, int scale);

    // The subtitle picture the control receives for a subtitle: its
    // rectangles placed on one canvas of width x height (0: their bounding
    // box), each row read at the rectangle's line size.
    static cv::Mat ComposeSubtitle(const AVSubtitle& subtitle, int width, int height);

    // Options and state of this player (values as the player window sets
    // them; see CFFmfc).
    AVBufferRef* hardwareDevice = nullptr;
    std::atomic<int> appliedVolume{100};
    std::atomic<int> requestedVolume{100};
    std::atomic<SDL_AudioDeviceID> audioDevice{0};
    std::atomic<PlayerState*> currentState{nullptr};
    const AVInputFormat* forcedInputFormat = nullptr;
    std::atomic<int> displayWidth{0};
    std::atomic<int> displayHeight{0};
    int audioDisabled = 0;
    int videoDisabled = 0;
    int seekByBytes = 0;
    int displayDisabled = 0;
    int showStatus = 0;
    int syncType = 0;  // master clock: 0 audio, 1 video, 2 external
    int64_t startTime = AV_NOPTS_VALUE;
    int64_t playDuration = AV_NOPTS_VALUE;
    int fastDecoding = 0;
    int generatePts = 0;
    int subtitleDisabled = 0;
    int lowResolution = 0;
    int timestampChoice = -1;
    int exitAtEnd = 0;
    int loopCount = 1;
    int frameDropping = -1;
    int unlimitedBuffering = -1;
    std::string audioCodecName;
    std::string subtitleCodecName;
    std::string videoCodecName;
    int visualisationInterval = 20;
    CFFmfc* eventTarget = nullptr;
    std::atomic<int64_t> audioCallbackTime{0};
    int64_t lastRequestedPosition = 0;
    uint64_t wantedAudioLayout = 0;
    int wantedAudioChannels = 0;
    int wantedAudioRate = 0;
    std::atomic<int> closing{0};
    AVFrame* spareFrame = nullptr;
    wxString hardwareDecoderName = "d3d11va";
    std::atomic<bool> hardwareDecodingActive{false};
    int findStreamInfo = 1;
    Lumivex::Video::Dictionary formatOptions;
    Lumivex::Video::Dictionary codecOptions;
    std::string wantedStreamSpecifier[AVMEDIA_TYPE_NB];
    // Kept for the player window; playback does not read them.
    int spareValues[3] = {0, 0, 0};
    int spareFourth = 24;
    uint8_t flagByte = 0;
    int filesOpened = 0;

private:
    void PostToTarget(int eventType, int value = 0);
    int OpenSoftwareDecoder(AVCodecContext* context, const AVCodec* decoder, AVDictionary** options);
    bool OpenInput(PlayerState* state, Lumivex::Video::PacketPointer& packet);
    void ChooseStreams(PlayerState* state, int (&chosen)[AVMEDIA_TYPE_NB]);
    void ProcessSeekRequest(PlayerState* state);
    bool PlaybackFinished(PlayerState* state);
    void ShowDueSubtitle(PlayerState* state, const PlayerFrame* picture);
    void RetireSubtitles(PlayerState* state);

    friend void ReadThreadMain(PlayerState* state);
    friend void AudioDeviceCallback(void* opaque, Uint8* stream, int length);
};

// The process-wide stop flag, set by the player window's Quit before a close
// is posted and cleared at the end of the close; guarded by one mutex.
void SetPlayerStopFlag();
void ClearPlayerStopFlag();
bool IsPlayerStopFlagSet();
// The format context's interrupt callback: 1 once the state is aborting.
int DecodeInterruptCallback(void* state);

// The control the engine's threads report to (set by CFFmfc::SetFile).
void RegisterVideoControl(CVideoControlInterface* control);
CVideoControlInterface* GetRegisteredVideoControl();
// The pixel format of the hardware decoder, AV_PIX_FMT_NONE for none.
std::atomic<int>& HardwarePixelFormat();

// Thread bodies.
void ReadThreadMain(PlayerState* state);
void RefreshThreadMain(PlayerState* state);
void AudioDecoderThreadMain(PlayerState* state);
void VideoDecoderThreadMain(PlayerState* state);
void SubtitleDecoderThreadMain(PlayerState* state);
void AudioDeviceCallback(void* opaque, Uint8* stream, int length);
