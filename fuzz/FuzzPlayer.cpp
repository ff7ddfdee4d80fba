// The playback engine's demux and decode path on an untrusted file, run on
// this thread instead of the engine's own (whose pace is the picture's
// clock): the input opened and probed as the reader opens it, the chosen
// streams' decoders made as the engine makes them, every packet through
// the engine's packet queues and its decode step, then what the engine
// does with each result: pictures through its picture step, sound through
// its resampler into the device format, subtitles composed into a picture.
// The first byte of the input picks the extension the file name claims.
#include <cstdlib>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "fuzz/FuzzSupport.h"
#include "fuzz/Harnesses.h"
#include "video/FFmfcPlayer.h"

namespace lumivexfuzz
{
namespace
{
// Enough for every stream kind to reach its decoder and a few seconds of
// pictures, without a long input taking long.
constexpr int kMostPackets = 600;
constexpr int kMostFrames = 200;

struct Stream
{
    PlayerDecoder* decoder;
    PlayerPacketQueue* packets;
    AVStream* stream = nullptr;
};

// The decoder of the stream as the engine opens one (software, its packet
// time base, the engine's per-codec options), bound to the queue.
bool OpenDecoder(PlayerState& state, AVFormatContext* input, int index, Stream& target)
{
    AVStream* stream = input->streams[index];
    Lumivex::Video::CodecContextPointer context(avcodec_alloc_context3(nullptr));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return false;
    context->pkt_timebase = stream->time_base;
    const AVCodec* codec = avcodec_find_decoder(context->codec_id);
    if (codec == nullptr)
        return false;
    context->codec_id = codec->id;
    Lumivex::Video::Dictionary options =
        CFFmfcPlayer::FilterCodecOptions(nullptr, context->codec_id, input, stream, codec);
    // One thread: a run gives the same result every time.
    av_dict_set(options.Address(), "threads", "1", 0);
    if (avcodec_open2(context.get(), codec, options.Address()) < 0)
        return false;
    if (target.decoder->Init(context.release(), target.packets, &state.continueRead) < 0)
        return false;
    target.packets->Start();
    target.stream = stream;
    return true;
}

void DecodeAll(CFFmfcPlayer& player, PlayerState& state, Stream& stream, AVMediaType kind)
{
    Lumivex::Video::FramePointer frame(av_frame_alloc());
    if (!frame)
        return;
    for (int count = 0; count < kMostFrames; ++count)
    {
        AVSubtitle subtitle{};
        int got = 0;
        if (kind == AVMEDIA_TYPE_VIDEO)
            got = player.GetVideoFrame(&state, frame.get());
        else
            got = player.DecodeFrame(&state, stream.decoder, frame.get(),
                                     kind == AVMEDIA_TYPE_SUBTITLE ? &subtitle : nullptr);
        if (got < 0 || (got == 0 && stream.decoder->finished.load() != 0))
            break;
        if (got == 0)
            continue;
        if (kind == AVMEDIA_TYPE_VIDEO)
        {
            player.CopyFrame(frame.get());
            av_frame_unref(frame.get());
        }
        else if (kind == AVMEDIA_TYPE_AUDIO)
        {
            PlayerFrame* slot = state.sampleQueue.PeekWritable();
            if (slot == nullptr)
                break;
            av_frame_move_ref(slot->frame, frame.get());
            slot->Describe(NAN, 0, -1, stream.decoder->packetSerial);
            state.sampleQueue.Push();
            player.AudioResampleFrame(&state);
        }
        else
        {
            const int width = stream.decoder->codec->width;
            const int height = stream.decoder->codec->height;
            cv::Mat picture = CFFmfcPlayer::ComposeSubtitle(subtitle, width, height);
            avsubtitle_free(&subtitle);
        }
    }
}
}

void FuzzPlayer(const uint8_t* data, size_t size)
{
    static const char* const extensions[] = {"mp4", "mkv", "avi", "mov", "webm", "ts", "flv", "mpg", "ogv", "wmv"};
    if (size < 1)
        return;
    StartLibraries();
    static const bool quiet = [] {
        if (std::getenv("LUMIVEX_FUZZ_VERBOSE") == nullptr)
            av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    const char* extension = extensions[data[0] % (sizeof(extensions) / sizeof(extensions[0]))];
    const std::string path = WriteInput(std::string("input.") + extension, data + 1, size - 1);

    CFFmfcPlayer player;
    PlayerState state;
    state.player = &player;
    state.fileName = path;
    state.syncType = player.syncType;
    if (state.pictureQueue.Init(&state.videoPackets, 3, true) != 0 ||
        state.subtitleQueue.Init(&state.subtitlePackets, 16, false) != 0 ||
        state.sampleQueue.Init(&state.audioPackets, 9, true) != 0 || state.videoPackets.Init() != 0 ||
        state.audioPackets.Init() != 0 || state.subtitlePackets.Init() != 0)
        return;
    state.videoClock.Init(state.videoPackets.SerialAddress());
    state.audioClock.Init(state.audioPackets.SerialAddress());
    state.externalClock.Init(nullptr);
    // The device format the engine asks SDL for.
    state.targetFormat.frequency = 48000;
    state.targetFormat.channels = 2;
    state.targetFormat.channelLayout = AV_CH_LAYOUT_STEREO;
    state.targetFormat.format = AV_SAMPLE_FMT_S16;
    state.targetFormat.frameSize = 4;
    state.targetFormat.bytesPerSecond = 48000 * 4;
    state.hardwareBufferSize = 4096;

    AVFormatContext* input = avformat_alloc_context();
    if (input == nullptr)
        return;
    input->interrupt_callback.callback = DecodeInterruptCallback;
    input->interrupt_callback.opaque = &state;
    AVDictionary* formatOptions = nullptr;
    av_dict_set(&formatOptions, "scan_all_pmts", "1", 0);
    const int opened = avformat_open_input(&input, path.c_str(), nullptr, &formatOptions);
    av_dict_free(&formatOptions);
    if (opened < 0)
        return;
    state.formatContext = input;
    {
        std::vector<Lumivex::Video::Dictionary> perStream = CFFmfcPlayer::SetupFindStreamInfoOptions(input, nullptr);
        std::vector<AVDictionary*> handles;
        for (Lumivex::Video::Dictionary& options : perStream)
            handles.push_back(options.Get());
        const int probed = avformat_find_stream_info(input, handles.empty() ? nullptr : handles.data());
        for (size_t i = 0; i < handles.size(); ++i)
            if (handles[i] != perStream[i].Get())
                av_dict_free(&handles[i]);
        if (probed < 0)
        {
            state.formatContext = nullptr;
            avformat_close_input(&input);
            return;
        }
    }

    Stream video{&state.videoDecoder, &state.videoPackets};
    Stream audio{&state.audioDecoder, &state.audioPackets};
    Stream subtitles{&state.subtitleDecoder, &state.subtitlePackets};
    const int videoIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audioIndex = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
    const int subtitleIndex =
        av_find_best_stream(input, AVMEDIA_TYPE_SUBTITLE, -1, audioIndex >= 0 ? audioIndex : videoIndex, nullptr, 0);
    if (videoIndex >= 0 && OpenDecoder(state, input, videoIndex, video))
    {
        state.videoStreamIndex = videoIndex;
        state.videoStream = video.stream;
        CFFmfcPlayer::GetRotation(video.stream);
    }
    if (audioIndex >= 0 && OpenDecoder(state, input, audioIndex, audio))
    {
        state.audioStreamIndex = audioIndex;
        state.audioStream = audio.stream;
        state.sourceFormat = state.targetFormat;
    }
    if (subtitleIndex >= 0 && OpenDecoder(state, input, subtitleIndex, subtitles))
    {
        state.subtitleStreamIndex = subtitleIndex;
        state.subtitleStream = subtitles.stream;
    }

    // The reader's loop: packets to their stream's queue, a cover picture
    // once, then the end markers that let each decoder drain.
    Lumivex::Video::PacketPointer packet(av_packet_alloc());
    if (packet && video.stream != nullptr && (video.stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 &&
        av_packet_ref(packet.get(), &video.stream->attached_pic) >= 0)
        state.videoPackets.Put(packet.get());
    for (int count = 0; packet && count < kMostPackets && av_read_frame(input, packet.get()) >= 0; ++count)
    {
        const int index = packet->stream_index;
        if (index == state.videoStreamIndex.load() && (video.stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            state.videoPackets.Put(packet.get());
        else if (index == state.audioStreamIndex.load())
            state.audioPackets.Put(packet.get());
        else if (index == state.subtitleStreamIndex.load())
            state.subtitlePackets.Put(packet.get());
        else
            av_packet_unref(packet.get());
    }
    for (Stream* stream : {&video, &audio, &subtitles})
        if (stream->stream != nullptr && packet)
        {
            // Two markers: a subtitle decoder that drains takes the second.
            stream->packets->PutNullPacket(packet.get(), stream->stream->index);
            stream->packets->PutNullPacket(packet.get(), stream->stream->index);
        }

    if (video.stream != nullptr)
        DecodeAll(player, state, video, AVMEDIA_TYPE_VIDEO);
    if (audio.stream != nullptr)
        DecodeAll(player, state, audio, AVMEDIA_TYPE_AUDIO);
    if (subtitles.stream != nullptr)
        DecodeAll(player, state, subtitles, AVMEDIA_TYPE_SUBTITLE);

    for (Stream* stream : {&video, &audio, &subtitles})
    {
        stream->packets->Abort();
        stream->decoder->Destroy();
    }
    state.videoPackets.Destroy();
    state.audioPackets.Destroy();
    state.subtitlePackets.Destroy();
    state.pictureQueue.Destroy();
    state.sampleQueue.Destroy();
    state.subtitleQueue.Destroy();
    state.formatContext = nullptr;
    avformat_close_input(&input);
}
}
