#pragma once
// Converts one input file into one output file on the FFmpeg libraries:
// demux, decode (in software, or on a hardware device when effects are on and
// the settings name one), per-frame effects, pixel format and audio
// conversion, encode and mux; streams chosen for copying are remuxed as they
// are. Progress goes to a CompressVideo dialog from short-lived threads.
// A transcoder serves one run.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <wx/string.h>

#include "converter/FrameQueue.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

class CompressVideo;
class CCompressionParameter;
class CFiltreEffetCPU;
class CVideoStabilization;
namespace Lumivex::Converter
{
class CFrameReader;
}

class CVideoTranscoder
{
public:
    CVideoTranscoder();
    ~CVideoTranscoder();
    CVideoTranscoder(const CVideoTranscoder&) = delete;
    CVideoTranscoder& operator=(const CVideoTranscoder&) = delete;

    // Full conversion. 0 on success and after a cancel (the file then holds
    // what was converted so far); a negative FFmpeg error code on failure,
    // in which case the destination is removed. The dialog may be null (no
    // progress, no cancel).
    int Run(const wxString& source, const wxString& destination, CompressVideo* dialog,
            CCompressionParameter* settings);
    // The next run writes into this open file (the caller's, never closed
    // nor removed here) instead of opening the destination by name, which
    // then only names the container and the messages; -1: by name.
    void SetOutputDescriptor(int descriptor) { outputDescriptor = descriptor; }
    // One processed frame at the position, encoded as the one frame of the
    // destination (a container chosen by its extension). A picture that is
    // copied is not encoded: the source frame is the preview, and no file
    // is written.
    int RunPreview(CompressVideo* dialog, const wxString& source, const wxString& destination, int position,
                   CCompressionParameter* settings);
    // The preview's frames, shared: read them, never write into them.
    cv::Mat GetProcessedFrame();
    cv::Mat GetSourceFrame();
    // The largest picture the preview makes: full HD (upright: its sides
    // exchanged); larger sources are previewed made smaller.
    static constexpr int PreviewLongSide = 1920;
    static constexpr int PreviewShortSide = 1080;

    // Encoder choice (the settings of the current run).
    int GetCodecId(int kind) const;
    static wxString GetEncoderName(int codecId, const wxString& family);
    static wxString GetHardwareEncoderName(int codecId, const wxString& family);
    // An opened encoder for the codec, or null. With a decoder context it is
    // set up for a conversion of that stream, without one for the preview.
    AVCodecContext* OpenEncoder(int codecId, AVCodecContext* decoder, AVStream* stream, const wxString& family);
    AVDictionary* SetEncoderOptions(int codecId, AVCodecContext* context, const wxString& family);
    // The hardware encoder a run with these settings would use for its
    // video codec (whether they ask for hardware or not); empty when none
    // opens here and the video would be encoded in software.
    static wxString UsableHardwareEncoder(const CCompressionParameter& settings);
    // Why the last run or preview failed, in words for the user; empty when
    // the error code says it all.
    wxString GetFailure() const
    {
        std::lock_guard<std::mutex> hold(failureLock);
        return failure;
    }
    // The name of the video encoder the last run opened (empty before).
    wxString GetVideoEncoderName() const { return videoEncoderName; }
    // Whether the last run's effects ran on OpenCL.
    bool UsedOpenCL() const { return useOpenCL; }
    // Frames of the last run that could not be decoded and were left out.
    int GetDamagedFrames() const { return framesDamaged.load(); }
    // The hardware device the decoder of the last run used ("" software).
    wxString GetHardwareDeviceInUse() const { return hardwareDevice; }

    // "HH:MM:SS" followed by a line break.
    static wxString FormatTime(int seconds);

    // What one progress report shows: the four text lines and the gauge.
    struct ProgressReport
    {
        wxString progress;
        wxString elapsed;
        wxString rate;
        wxString remaining;
        int range = 0;
        int value = 0;
    };
    // The rate of the work and the time it still takes, from the work done
    // since the start-up (the first `warmUp` units, which a conversion does
    // slower while its decoders' and encoder's threads fill up) over at most
    // the last `windowSeconds`, and only once enough is done to tell: at
    // least `leastDone` units over at least `leastSeconds`.
    class ProgressEstimate
    {
    public:
        explicit ProgressEstimate(double warmUp = 0.0, double leastDone = 0.0, double windowSeconds = 30.0,
                                  double leastSeconds = 2.0)
            : warm(warmUp), leastWork(leastDone), window(windowSeconds), least(leastSeconds)
        {
        }
        // At `seconds` since the start, `done` units of work were done.
        void Add(double seconds, double done);
        bool Ready() const;
        double Rate() const;                   // units a second
        double Remaining(double total) const;  // seconds

    private:
        struct Sample
        {
            double seconds;
            double done;
        };
        std::deque<Sample> samples;
        double warm;
        double leastWork;
        double window;
        double least;
    };
    // A video's estimate counts frames: the first ones, the start-up, do
    // not count, and a second's worth at least tells the rate.
    static constexpr double StartUpFrames = 25;
    static constexpr double LeastFrames = 25;
    // fraction: the part done (0 ... 1); elapsed in whole seconds. The rate
    // and the time left stay empty while the estimate is not ready.
    static ProgressReport ComposeProgress(double duration, double totalFrames, double fraction, int elapsed,
                                          bool hasVideo, const ProgressEstimate& estimate);

private:
    struct StreamContext;

    // Forgets the last run and takes this one's dialog, paths and settings.
    void Begin(CompressVideo* progress, const wxString& source, const wxString& destination,
               CCompressionParameter* parameters);
    // The muxer a destination's extension asks for by name (null: guessed
    // from the file name).
    static const char* ContainerFor(const wxString& destination);
    int OpenInput(const wxString& source);
    int OpenInputHardware(const wxString& source, const wxString& deviceName);
    int OpenDecoders(const wxString& deviceName);
    bool SetUpHardwareDecoder(StreamContext& stream, const wxString& deviceName);
    void ProbeInput();
    int OpenOutput(const wxString& destination);
    // even: the size rounded up to even numbers, for subsampled chroma.
    AVCodecContext* OpenEncoderSized(int codecId, AVCodecContext* decoder, AVStream* stream, const wxString& family,
                                     bool even);
    int OpenVideoEncoder(StreamContext& stream, AVStream* output);
    // The first hardware family's encoder that opens, or null.
    AVCodecContext* OpenHardwareEncoder(int codecId, AVCodecContext* decoder, AVStream* out);
    // The first reason given stays: later ones follow from it.
    void SetFailure(const wxString& text)
    {
        std::lock_guard<std::mutex> hold(failureLock);
        if (failure.empty())
            failure = text;
    }
    // A subsampled picture that fits no 4:2:0 encoder as it is: its last
    // column and row are repeated up to the frame's size.
    static void PadEdges(AVFrame* frame, int contentWidth, int contentHeight);
    // The reason of a failed write: where, and what the system said.
    void WriteFailure(int error);
    // Closes the output's file (by name or descriptor); the write error of
    // its last bytes, or 0.
    int CloseOutputFile();
    // A failed run's file goes (one opened by name; a descriptor's file is
    // its owner's).
    void RemoveDestination();
    int OpenAudioEncoder(StreamContext& stream, AVStream* output);
    // Subtitles stored in another text format: their decoder and the
    // encoder of that format.
    int OpenSubtitleEncoder(StreamContext& stream, int codecId);
    // The subtitle packet being processed, written again in that format.
    int TranscodeSubtitle(StreamContext& stream);
    int OpenHardwareFrames(AVCodecContext* context);
    void SetRotationMetadata();
    // The kept span of the settings: seeks to it and fixes the origin that
    // every output time stamp is measured from.
    void SetUpSpan();
    void SetOrigin(int64_t time);
    // Puts the input on a key frame of the main picture at or before
    // `start` (in files without an index a seek lands anywhere before it):
    // further back step by step until the first key frame read is early
    // enough, or from the file's beginning. The packets read to find out
    // are handed out first.
    void SeekToKeyFrame(int64_t start, int64_t fileStart);
    // Whether the destination's container holds times before 0 (an edit
    // list then hides what a copied picture needs before the span).
    bool HoldsNegativeTimes() const;
    // The next packet into `packet`: the read-ahead first, then the input.
    int ReadPacket();
    void FreeReadAhead();
    // A frame of a stream being encoded did not decode: it is left out.
    void NoteDamaged(const StreamContext& stream, int error);
    // The reason a run that decoded no picture fails.
    wxString NoPictureReason() const;
    // Time of a packet or frame stamp, in AV_TIME_BASE units.
    static int64_t ToAbsolute(int64_t stamp, const AVStream* stream);
    bool AllStreamsFinished() const;
    // One packet read from the input, in the span's terms; the packet
    // being processed is `packet`.
    int HandlePacket();
    int ReadLoop();
    int Drain();
    int TranscodePacket(int streamIndex, bool encode, const AVPacket* packet);
    int ProcessVideoFrame(StreamContext& stream, AVFrame* frame, bool encode);
    // The encoder's part of a video frame: time stamp, progress, encoding.
    int EncodeVideoFrame(StreamContext& stream, AVFrame* picture, const cv::Mat& processed);

    // The video of a conversion goes through threads of its own: decoded on
    // the worker, through the effects (when they are on) on one thread and
    // encoded on another, with short queues between them, so that the three
    // overlap. Sound, copied streams and muxing stay on the worker (the
    // muxer under muxLock).
    struct PipelineFrame
    {
        int stream = -1;           // input stream index; -1: the end
        AVFrame* frame = nullptr;  // owned reference
        cv::Mat processed;         // the effects' picture, for the progress
    };
    using FrameQueue = Lumivex::Converter::BoundedQueue<PipelineFrame>;
    void StartPipeline();
    // Sends the end through, waits for the threads (the video encoders are
    // flushed) and returns the first error they met.
    int StopPipeline();
    void EffectsLoop();
    void EncodeLoop();
    int QueueVideoFrame(StreamContext& stream, AVFrame* frame);
    void FailPipeline(int error);
    static void FreeLeft(FrameQueue* queue);
    int ProcessAudioFrame(StreamContext& stream, AVFrame* frame);
    int SendAudioSamples(StreamContext& stream, bool final);
    int FlushResampler(StreamContext& stream);
    int WriteCopiedPacket(StreamContext& stream);
    AVFrame* FilterFrame(StreamContext& stream, AVFrame* frame, int& error);
    AVFrame* EncoderFrame(StreamContext& stream, int& error);
    // A frame of the pool that nobody else holds, made when there is none.
    static AVFrame* PoolFrame(std::vector<AVFrame*>& pool, int format, int frameWidth, int frameHeight, int& error);
    // The picture turned by the stream's turn into a frame of the
    // encoder's size.
    AVFrame* TurnFrame(StreamContext& stream, AVFrame* picture, int& error);
    // The frame as the encoder takes it (format and size): the frame itself,
    // or the encoder's frame converted from it.
    AVFrame* ConvertForEncoder(StreamContext& stream, AVFrame* frame, int& error);
    cv::Mat ConvertFrameToBGRA(AVFrame* frame, int& error);
    cv::Mat ApplyVideoEffect(const cv::Mat& frame, bool stabilise);
    // engine: the stream's own, made on first use and kept for its frames.
    cv::Mat ApplyVideoEffect(const cv::Mat& frame, bool stabilise, std::unique_ptr<CFiltreEffetCPU>& engine);
    // Denoise alone works on the luma of the frame as it comes, without a
    // picture of it: the result in the encoder's frame, or null when the
    // frame's format does not allow it.
    AVFrame* DenoiseFrame(StreamContext& stream, AVFrame* frame, int& error);
    AVFrame* FilterFrameOpenCL(StreamContext& stream, AVFrame* frame, int& error);
    static bool OpenCLAvailable();
    int EncodeWriteFrame(AVFrame* frame, int streamIndex);
    int64_t NextVideoPts(StreamContext& stream, const AVFrame* frame);
    // A report with the picture or the frame (null: the texts alone), unless
    // one runs or the last started moments ago; whether it started.
    bool StartProgressThread(const cv::Mat& picture, AVFrame* frame);
    void ReportProgress();
    void JoinProgressThread();
    cv::Mat ProgressPictureOf(const AVFrame* frame);
    double DoneFraction() const;
    int EncodePreviewFrame(const wxString& destination, int position);
    int EncodeRawFrame(AVCodecContext* encoder, AVFrame* frame, AVFormatContext* output);
    int Fail(int error);
    void Close();
    static enum AVPixelFormat GetHardwareFormat(AVCodecContext* context, const enum AVPixelFormat* formats);

    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    std::vector<StreamContext*> streams;
    AVPacket* packet = nullptr;
    bool opened = false;
    bool outputFileOpened = false;
    int outputDescriptor = -1;
    int inputRotation = 0;
    // Clockwise degrees the encoded pictures are turned by, for a container
    // that cannot carry the display matrix (0: none).
    int pictureTurn = 0;

    // A short report (no loop): joined before the next one starts and
    // by Close.
    std::thread progressThread;
    CompressVideo* dialog = nullptr;
    std::mutex readyLock;
    std::mutex pictureLock;
    std::mutex textLock;
    bool ready = true;

    std::unique_ptr<FrameQueue> effectsQueue;
    std::unique_ptr<FrameQueue> encodeQueue;
    std::thread effectsThread;
    std::thread encodeThread;
    std::atomic<int> pipelineError{0};
    std::mutex muxLock;
    mutable std::mutex failureLock;

    wxString sourcePath;
    wxString destinationPath;
    CCompressionParameter* settings = nullptr;
    wxString hardwareDevice;
    AVBufferRef* hardwareContext = nullptr;
    enum AVPixelFormat hardwarePixelFormat = AV_PIX_FMT_NONE;
    wxString videoEncoderName;
    wxString failure;
    wxString encoderFailure;   // the last encoder that did not open, and why
    wxString lastEncoderSize;  // set when it may open at an even size

    double duration = 0;  // seconds
    double totalFrames = 0;
    std::atomic<int> framesDone{0};
    std::atomic<double> audioSecondsDone{0};
    int fps = 0;
    int orientation = 0;
    std::chrono::steady_clock::time_point startTime;
    ProgressEstimate estimate;  // guarded by the text lock

    // What the next report shows: the effects' picture, or a reference to
    // the frame (converted by the report itself); guarded by pictureLock.
    cv::Mat progressPicture;
    AVFrame* progressFrame = nullptr;
    SwsContext* progressScaler = nullptr;
    // Reports start at most this often.
    static constexpr std::chrono::milliseconds ReportInterval{100};
    std::chrono::steady_clock::time_point lastReport;
    int width = 0;
    int height = 0;
    int videoStreamIndex = -1;

    // Span, in AV_TIME_BASE units of the input's clock. Output stamps are
    // measured from the origin: the span's start, the key frame before it
    // for a copied picture, or the input's own start time.
    int64_t origin = 0;
    bool originKnown = true;
    int64_t dropBefore = AV_NOPTS_VALUE;  // nothing earlier is kept
    int64_t spanEnd = AV_NOPTS_VALUE;     // nothing from here on is kept
    // Packets read while the origin waits for the first copied key frame.
    std::deque<AVPacket*> pending;
    // Packets read while looking for the key frame the span starts from.
    std::deque<AVPacket*> readAhead;
    // The main picture, encoded, starts at its first key frame (after a
    // seek that found one): what comes before it cannot be decoded.
    bool waitForKey = false;
    std::atomic<int> framesDamaged{0};

    // Decoded to blue-green-red-alpha, and back to the encoder's format.
    SwsContext* toBgra = nullptr;
    SwsContext* fromBgra = nullptr;
    CVideoStabilization* stabilizer = nullptr;
    // Effects on the OpenCL device: the settings allow it and one is there.
    bool useOpenCL = false;
    std::vector<uint8_t> nv12Buffer;

    cv::Mat processedFrame;
    cv::Mat sourceFrame;
    std::unique_ptr<Lumivex::Converter::CFrameReader> reader;
};
