// The decode step shared by the three decoders and their thread bodies.
#include "video/FFmfcPlayer.h"

#include <cmath>

namespace
{
// Takes the next packet of the queue's current serial into the decoder's
// packet (or keeps the pending one); false once the queue is aborted.
bool TakePacket(PlayerDecoder* decoder)
{
    for (;;)
    {
        // Tells the reader that this decoder is running dry before the wait for a packet below.
        if (decoder->queue->PacketCount() == 0)
            decoder->emptyQueue->Notify();
        // The packet and its serial are still in place from the last round, so nothing is fetched;
        // the serial check below still applies to it.
        if (decoder->packetPending)
            decoder->packetPending = false;
        else
        {
            const int previous = decoder->packetSerial;
            if (decoder->queue->Get(decoder->packet.get(), true, &decoder->packetSerial) < 0)
                return false;
            // The codec has to be reset before it sees the first packet of the new serial.
            if (previous != decoder->packetSerial)
                decoder->BeginSerial();
        }
        // A seek may have moved the queue on since the packet was queued or kept. A packet of
        // serial 4 in a queue now at 5 is dropped and the next one is tried.
        if (decoder->packetSerial == decoder->queue->Serial())
            return true;
        av_packet_unref(decoder->packet.get());
    }
}

// A sound block's time counted in samples: its own time, or else the end of
// the block before it; the end of this block then serves the next.
void SetAudioFrameTime(PlayerDecoder* decoder, AVFrame* frame)
{
    const AVRational samples{1, frame->sample_rate};
    int64_t when = AV_NOPTS_VALUE;
    // With a packet time base of 1/1000 and 48000 samples a second, a time of 500 becomes 24000. A
    // block of 1024 samples then ends at 25024, which the next block takes if it has no time of
    // its own.
    if (frame->pts != AV_NOPTS_VALUE)
        when = av_rescale_q(frame->pts, decoder->codec->pkt_timebase, samples);
    else if (decoder->nextTime != AV_NOPTS_VALUE)
        when = av_rescale_q(decoder->nextTime, decoder->nextTimeBase, samples);
    frame->pts = when;
    // With neither a time nor a prediction the block stays untimed, and the stored prediction is
    // left as it was.
    if (when == AV_NOPTS_VALUE)
        return;
    decoder->nextTimeBase = samples;
    decoder->nextTime = when + frame->nb_samples;
}
}

// Returns 1 with a frame or subtitle, 0 when the stream has been drained to its end, and -1 once
// the queue is aborted. Output is collected before input is fed, because a codec may hold several
// frames per packet and refuses new packets while it is full. The caller passes a frame for
// pictures and sound, or a subtitle for subtitles.
int CFFmfcPlayer::DecodeFrame(PlayerState* state, PlayerDecoder* decoder, AVFrame* frame, AVSubtitle* subtitle)
{
    AVCodecContext* codec = decoder->codec.get();
    const bool forPictures = codec->codec_type == AVMEDIA_TYPE_VIDEO;
    const bool forSound = codec->codec_type == AVMEDIA_TYPE_AUDIO;
    for (;;)
    {
        // First whatever the codec can give without more input.
        if (decoder->packetSerial == decoder->queue->Serial() && (forPictures || forSound))
        {
            for (;;)
            {
                if (decoder->queue->IsAborted())
                    return -1;
                const int received = avcodec_receive_frame(codec, frame);
                // The codec wants another packet, so control goes on to TakePacket.
                if (received == AVERROR(EAGAIN))
                    break;
                if (received == AVERROR_EOF)
                {
                    // Records which serial was played to its end; BeginSerial resets it when a new
                    // serial starts.
                    decoder->finished = decoder->packetSerial;
                    // A codec that has reported its end takes no more packets until it is flushed,
                    // so decoding after a later seek depends on this.
                    avcodec_flush_buffers(codec);
                    return 0;
                }
                // A damaged frame is not fatal: the codec is asked again until it gives a frame,
                // wants input or ends.
                if (received < 0)
                    continue;
                if (forSound)
                {
                    SetAudioFrameTime(decoder, frame);
                    return 1;
                }
                // Pictures in any other format are already in system memory, as when the codec
                // falls back to software, and go on unchanged.
                const int hardwareFormat = HardwarePixelFormat().load();
                if (hardwareDecodingActive.load() && hardwareFormat != AV_PIX_FMT_NONE &&
                    state->transferHook != nullptr && frame->format == hardwareFormat)
                {
                    // A surface the rest of the engine cannot read: moved to
                    // system memory first, or dropped.
                    if (state->transferHook(codec, frame) < 0)
                    {
                        av_frame_unref(frame);
                        continue;
                    }
                }
                // With -1 libav's best estimate is used, with 0 the decoding time of the packet;
                // any other value keeps the time the codec gave.
                if (timestampChoice == -1)
                    frame->pts = frame->best_effort_timestamp;
                else if (timestampChoice == 0)
                    frame->pts = frame->pkt_dts;
                return 1;
            }
        }

        if (!TakePacket(decoder))
            return -1;
        AVPacket* packet = decoder->packet.get();

        // Subtitles do not use the send and receive calls: one call takes the packet and may
        // return a subtitle at once.
        if (codec->codec_type == AVMEDIA_TYPE_SUBTITLE)
        {
            int got = 0;
            // A packet without data marks the end of the stream and asks the codec for what it
            // still holds.
            const bool draining = packet->data == nullptr;
            const int used = avcodec_decode_subtitle2(codec, subtitle, &got, packet);
            av_packet_unref(packet);
            if (used >= 0 && got)
            {
                // Draining goes on with the same empty packet.
                if (draining)
                    decoder->packetPending = true;
                return 1;
            }
            if (used >= 0 && draining)
            {
                decoder->finished = decoder->packetSerial;
                avcodec_flush_buffers(codec);
                return 0;
            }
            // A failed packet, or one that completed no subtitle, is simply followed by the next.
            continue;
        }

        // An empty packet sent here starts draining, and the receive loop later sees the end. A
        // refused packet is kept for the next round; in every other case, errors included, it is
        // released.
        if (avcodec_send_packet(codec, packet) == AVERROR(EAGAIN))
        {
            av_log(codec, AV_LOG_ERROR,
                   "Receive_frame and send_packet both returned EAGAIN, which is an API violation.\n");
            decoder->packetPending = true;
        }
        else
            av_packet_unref(packet);
    }
}

// A positive setting always allows dropping and zero never does; a negative one leaves it to the
// sync type and allows it unless that is 1.
bool CFFmfcPlayer::IsFrameDroppingAllowed(PlayerState* state)
{
    return frameDropping > 0 || (frameDropping != 0 && GetMasterSyncType(state) != 1);
}

// Zero means that no picture is to be queued, either because the stream ended or because the
// picture was dropped as late; the caller just asks again.
int CFFmfcPlayer::GetVideoFrame(PlayerState* state, AVFrame* frame)
{
    const int got = DecodeFrame(state, &state->videoDecoder, frame, nullptr);
    if (got <= 0)
        return got;
    AVFormatContext* input = state->formatContext.load();
    AVStream* stream = state->videoStream.load();
    frame->sample_aspect_ratio = av_guess_sample_aspect_ratio(input, stream, frame);

    if (frame->pts != AV_NOPTS_VALUE && IsFrameDroppingAllowed(state))
    {
        const double time = av_q2d(stream->time_base) * static_cast<double>(frame->pts);
        // Negative when the picture is behind. With a time base of 1/90000, a time of 900000 is 10
        // seconds; against a master clock at 10.2 the distance is -0.2. Without a master time it
        // is not-a-number and nothing is dropped.
        const double distance = time - GetMasterClock(state);
        // Late by less than the synchronisation range while more pictures
        // wait: never queued.
        const bool late = !std::isnan(distance) && std::fabs(distance) < PlayerClock::kNoSyncRange && distance < 0 &&
                          state->videoDecoder.packetSerial == state->videoClock.GetSerial() &&
                          state->videoPackets.PacketCount() > 0;
        if (late)
        {
            av_frame_unref(frame);
            return 0;
        }
    }
    return 1;
}

int CFFmfcPlayer::EnqueuePicture(PlayerState* state, AVFrame* source, double time, double duration, int64_t position,
                                 int serial)
{
    // Null means the queue was stopped while waiting for room; the source then still belongs to
    // the caller.
    PlayerFrame* slot = state->pictureQueue.PeekWritable();
    if (slot == nullptr)
        return -1;
    // Hands over the buffers without copying and leaves the source blank for the next decode, so
    // the size and format below are read from the slot.
    av_frame_move_ref(slot->frame, source);
    const AVFrame* picture = slot->frame;
    slot->Describe(time, duration, position, serial);
    slot->width = picture->width;
    slot->height = picture->height;
    slot->format = picture->format;
    slot->sampleAspect = slot->displayAspect = picture->sample_aspect_ratio;
    // Comes last, since the reading side may use the slot from here on.
    state->pictureQueue.Push();
    return 0;
}

void AudioDecoderThreadMain(PlayerState* state)
{
    CFFmfcPlayer* player = state->player;
    Lumivex::Video::FramePointer frame(av_frame_alloc());
    if (!frame)
        return;
    for (;;)
    {
        const int got = player->DecodeFrame(state, &state->audioDecoder, frame.get(), nullptr);
        if (got < 0)
            break;
        // The end of the stream does not end the thread; a seek can still bring new packets.
        if (got == 0)
            continue;
        PlayerFrame* slot = state->sampleQueue.PeekWritable();
        if (slot == nullptr)
            break;
        av_frame_move_ref(slot->frame, frame.get());
        const AVFrame* block = slot->frame;
        const double rate = block->sample_rate;
        // DecodeFrame has already turned the time into samples, so dividing by the rate gives
        // seconds: 24000 / 48000 = 0.5, and 1024 samples last about 0.021.
        slot->Describe(block->pts == AV_NOPTS_VALUE ? NAN : static_cast<double>(block->pts) / rate,
                       block->nb_samples / rate, block->pkt_pos, state->audioDecoder.packetSerial);
        state->sampleQueue.Push();
    }
}

void VideoDecoderThreadMain(PlayerState* state)
{
    CFFmfcPlayer* player = state->player;
    Lumivex::Video::FramePointer frame(av_frame_alloc());
    if (!frame)
        return;
    AVStream* stream = state->videoStream.load();
    const AVRational timeBase = stream->time_base;
    const AVRational frameRate = av_guess_frame_rate(state->formatContext.load(), stream, nullptr);
    // The length of a picture is the inverse of the frame rate: 25/1 gives 0.04 seconds. An
    // unknown rate gives 0 instead of a division by zero.
    const double duration = frameRate.num != 0 && frameRate.den != 0 ? av_q2d(av_inv_q(frameRate)) : 0.0;
    for (;;)
    {
        const int got = player->GetVideoFrame(state, frame.get());
        if (got < 0)
            break;
        if (got == 0)
            continue;
        // An untimed picture is queued as not-a-number, which cannot be mistaken for a real
        // position.
        const double time = frame->pts == AV_NOPTS_VALUE ? NAN : av_q2d(timeBase) * static_cast<double>(frame->pts);
        if (player->EnqueuePicture(state, frame.get(), time, duration, frame->pkt_pos,
                                   state->videoDecoder.packetSerial) < 0)
            break;
    }
}

void SubtitleDecoderThreadMain(PlayerState* state)
{
    CFFmfcPlayer* player = state->player;
    for (;;)
    {
        if (IsPlayerStopFlagSet())
            break;
        // The slot is claimed before decoding because the subtitle is decoded straight into it.
        // Until Push it is not published, so the paths that continue below get the same slot
        // again.
        PlayerFrame* slot = state->subtitleQueue.PeekWritable();
        if (slot == nullptr)
            break;
        const int got = player->DecodeFrame(state, &state->subtitleDecoder, nullptr, &slot->subtitle);
        if (got < 0)
            break;
        if (got == 0)
            continue;
        slot->hasSubtitle = true;
        // Only bitmap subtitles are shown.
        if (slot->subtitle.format != 0)
        {
            PlayerFrameQueue::FreeItemSubtitle(slot);
            continue;
        }
        // Subtitle times are in microseconds, so 2500000 becomes 2.5 seconds; one without a time
        // is placed at 0.
        slot->time = slot->subtitle.pts != AV_NOPTS_VALUE ? static_cast<double>(slot->subtitle.pts) * 0.000001 : 0.0;
        slot->serial = state->subtitleDecoder.packetSerial;
        // Bitmap positions refer to the codec's canvas, so its size is stored for scaling them to
        // the picture.
        slot->width = state->subtitleDecoder.codec->width;
        slot->height = state->subtitleDecoder.codec->height;
        state->subtitleQueue.Push();
    }
}
