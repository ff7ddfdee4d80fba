// Sound output: the SDL device, its callback, the resampling of decoded
// blocks to the device's format and the small stretches that keep sound in
// step when it is not the master clock.
#include "video/FFmfcPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
}

namespace
{
// The device always plays signed 16-bit samples in the machine's order.
constexpr SDL_AudioFormat kDeviceFormat = AUDIO_S16SYS;
// Lower bound, in samples per channel, of the buffer AudioBufferSamples asks the device for.
constexpr int kSmallestDeviceBuffer = 512;
constexpr int kCallbacksPerSecond = 30;
// SynchronizeAudioSamples collects this many distances before it starts to correct.
constexpr int kAveragedBlocks = 20;
constexpr int kLargestCorrectionPercent = 10;
// Room added to the computed output count, because the resampler can also hand out samples held
// back from earlier blocks.
constexpr int kSpareResampleSamples = 256;
// Bytes of silence played when nothing is ready.
constexpr int kSilenceBytes = 512;

// Channel counts to try after a refused opening, by the count refused
// (above 7: as 7); 0: no further count at this rate.
constexpr int kNextChannels[8] = {0, 0, 1, 6, 2, 6, 4, 6};
// Rates to fall back to, tried downwards from the highest below the wanted
// one; 0 ends the search.
constexpr int kFallbackRates[5] = {0, 44100, 48000, 96000, 192000};

// Gives 0 when FFmpeg has no native default layout for the count; OpenAudioDevice takes 0 as a
// count it cannot use.
uint64_t DefaultMask(int channels)
{
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    const uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    av_channel_layout_uninit(&layout);
    return mask;
}

// mask &= mask - 1 clears the lowest set bit, so the loop runs once per speaker: binary 1011
// becomes 1010, then 1000, then 0, which counts 3.
int ChannelsOf(uint64_t mask)
{
    int count = 0;
    for (; mask != 0; mask &= mask - 1)
        ++count;
    return count;
}

// A zero or rejected mask falls back to the default layout of the count. The caller owns the
// result and has to uninit it.
AVChannelLayout LayoutOf(uint64_t mask, int channels)
{
    AVChannelLayout layout{};
    if (mask == 0 || av_channel_layout_from_mask(&layout, mask) < 0)
        av_channel_layout_default(&layout, channels);
    return layout;
}
}

// Gives a power of two above the samples of one thirtieth of a second. 48000 Hz: 1600 per
// callback, av_log2 is 10, and 2 << 10 is 2048. 8000 Hz: 266, av_log2 is 8, which gives 512.
int CFFmfcPlayer::AudioBufferSamples(int rate)
{
    const int perCallback = rate / kCallbacksPerSecond;
    return std::max(kSmallestDeviceBuffer, 2 << av_log2(static_cast<unsigned>(std::max(perCallback, 1))));
}

// Index of the highest fallback rate strictly below the wanted one, so a refused rate is not tried
// twice: 48000 gives 1 (44100). For 44100 or less it is 0, the entry that ends the search.
int CFFmfcPlayer::FallbackRatePosition(int wantedRate)
{
    int position = 0;
    for (int i = 0; i < static_cast<int>(sizeof(kFallbackRates) / sizeof(kFallbackRates[0])); ++i)
        if (kFallbackRates[i] < wantedRate)
            position = i;
    return position;
}

// Walks the channel counts first and then goes down one rate, starting again from wantedChannels.
// Stereo at 48000 Hz refused gives mono at 48000, stereo at 44100, mono at 44100, then false. The
// caller has to pass the same wantedChannels and keep ratePosition between calls.
bool CFFmfcPlayer::NextAudioAttempt(int& channels, int& rate, int& ratePosition, int wantedChannels)
{
    channels = kNextChannels[std::min(7, std::max(0, channels))];
    if (channels == 0)
    {
        // The rate is read before the position moves down. At position 0 it reads 0, which makes
        // the function return false.
        rate = kFallbackRates[ratePosition];
        if (ratePosition > 0)
            --ratePosition;
        channels = wantedChannels;
    }
    return rate != 0;
}

// Maps the player's volume scale to SDL's: 100 becomes 128, which is SDL_MIX_MAXVOLUME, and 50
// becomes 64.
int CFFmfcPlayer::CallbackVolume(int applied)
{
    return static_cast<int>(static_cast<float>(applied) * 1.28f);
}

// Returns the size of the device buffer in bytes, or -1. The audioDevice members are set only on
// success, while target may already be filled when a late check fails. SDL opens a device paused,
// so the callback does not run until the device is unpaused.
int CFFmfcPlayer::OpenAudioDevice(PlayerState* state, uint64_t wantedLayout, int wantedChannels, int wantedRate,
                                  PlayerAudioParams& target)
{
    uint64_t layout = wantedLayout;
    int channels = wantedChannels;
    // The environment variable overrides the count and the layout together, so the two still
    // agree. Text that is not a number reads as 0 and is rejected below.
    if (const char* forced = SDL_getenv("SDL_AUDIO_CHANNELS"))
    {
        channels = std::atoi(forced);
        layout = DefaultMask(channels);
    }
    // A layout that contradicts the channel count is dropped in favour of the count: a stereo mask
    // with 6 channels becomes the default 6-channel layout.
    if (layout == 0 || ChannelsOf(layout) != channels)
        layout = DefaultMask(channels) & ~static_cast<uint64_t>(AV_CH_LAYOUT_STEREO_DOWNMIX);
    // Counted again from the final mask. A count without a default layout turns into 0 here and is
    // refused by the next check.
    channels = ChannelsOf(layout);
    int rate = wantedRate;
    if (rate <= 0 || channels <= 0)
    {
        av_log(nullptr, AV_LOG_ERROR, "Invalid sample rate or channel count!\n");
        return -1;
    }
    // channels changes during the attempts, and every lower rate has to start again from this
    // count.
    const int asked = channels;
    int ratePosition = FallbackRatePosition(rate);

    SDL_AudioSpec wanted{};
    SDL_AudioSpec obtained{};
    wanted.format = kDeviceFormat;
    wanted.silence = 0;
    // Set once from the first rate; the attempts at lower rates keep this buffer length.
    wanted.samples = static_cast<Uint16>(AudioBufferSamples(rate));
    wanted.callback = AudioDeviceCallback;
    wanted.userdata = state;
    // The program started without sound when no device opened then; the
    // playback that needs it says so, once, and plays its pictures.
    const auto withoutSound = [state](const char* reason) {
        av_log(nullptr, AV_LOG_ERROR, "%s: playing without sound: no sound device could be opened (%s)\n",
               state->fileName.c_str(), reason);
        return -1;
    };
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return withoutSound(SDL_GetError());
    SDL_AudioDeviceID device = 0;
    for (;;)
    {
        wanted.freq = rate;
        wanted.channels = static_cast<Uint8>(channels);
        // The device may answer with another rate or channel count, and the resampler then
        // converts to it. A format change is not allowed, so SDL converts the samples itself if
        // the hardware differs.
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (device != 0)
            break;
        // Copied at once, because the text belongs to SDL and the calls that follow may overwrite
        // it.
        const std::string reason = SDL_GetError();
        // No device at all: other formats would fail the same way.
        if (SDL_GetNumAudioDevices(0) == 0)
            return withoutSound(reason.c_str());
        av_log(nullptr, AV_LOG_WARNING, "SDL_OpenAudio (%d channels, %d Hz): %s\n", channels, rate, reason.c_str());
        if (!NextAudioAttempt(channels, rate, ratePosition, asked))
            return withoutSound(reason.c_str());
        layout = DefaultMask(channels);
    }
    // A device that cannot serve is closed again, not left open.
    const auto refuse = [device]() {
        SDL_CloseAudioDevice(device);
        return -1;
    };
    if (obtained.format != kDeviceFormat)
    {
        av_log(nullptr, AV_LOG_ERROR, "SDL advised audio format %d is not supported!\n", obtained.format);
        return refuse();
    }
    // The device chose its own channel count, so the layout has to be replaced to match it before
    // the resampler is set up from target.
    if (obtained.channels != channels)
    {
        layout = DefaultMask(obtained.channels);
        if (layout == 0)
        {
            av_log(nullptr, AV_LOG_ERROR, "SDL advised channel count %d is not supported!\n", obtained.channels);
            return refuse();
        }
    }
    target.format = AV_SAMPLE_FMT_S16;
    target.frequency = obtained.freq;
    target.channelLayout = layout;
    target.channels = obtained.channels;
    // Bytes of one sample for all channels, then bytes of one second, both with alignment 1 so
    // that no padding is counted. Stereo at 48000 Hz gives 4 and 192000.
    target.frameSize = av_samples_get_buffer_size(nullptr, target.channels, 1, target.format, 1);
    target.bytesPerSecond = av_samples_get_buffer_size(nullptr, target.channels, target.frequency, target.format, 1);
    if (target.frameSize <= 0 || target.bytesPerSecond <= 0)
    {
        av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size failed\n");
        return refuse();
    }
    state->audioDevice = device;
    audioDevice = device;
    return static_cast<int>(obtained.size);
}

// Returns how many samples the block should last, counted at its own rate. The caller turns a
// difference from sampleCount into resampler compensation.
int CFFmfcPlayer::SynchronizeAudioSamples(PlayerState* state, int sampleCount)
{
    if (GetMasterSyncType(state) == 0)
        return sampleCount;
    int wanted = sampleCount;
    const double distance = state->audioClock.Get() - GetMasterClock(state);
    if (std::isnan(distance) || std::fabs(distance) >= PlayerClock::kNoSyncRange)
    {
        // Too far apart to correct: start averaging again.
        state->diffAccumulator = 0;
        state->diffCount = 0;
        return sampleCount;
    }
    // A weighted sum in which older distances fade by diffCoefficient. A constant distance d sums
    // to d / (1 - coefficient), so the multiplication by (1 - coefficient) below gives d back.
    state->diffAccumulator = distance + state->diffCoefficient * state->diffAccumulator;
    if (state->diffCount < kAveragedBlocks)
    {
        ++state->diffCount;
        return sampleCount;
    }
    const double average = state->diffAccumulator * (1.0 - state->diffCoefficient);
    if (std::fabs(average) >= state->diffThreshold)
    {
        // The average decides whether to correct, the latest distance decides how much. Sound that
        // is ahead gets more samples and so plays slower. With 1024 samples at 48000 Hz and 0.05 s
        // ahead, 1024 + 2400 = 3424 is limited to 1126; the lower limit would be 921.
        wanted = sampleCount + static_cast<int>(distance * state->sourceFormat.frequency);
        const int fewest = sampleCount * (100 - kLargestCorrectionPercent) / 100;
        const int most = sampleCount * (100 + kLargestCorrectionPercent) / 100;
        wanted = std::max(fewest, std::min(most, wanted));
    }
    av_log(nullptr, AV_LOG_TRACE, "diff=%f adiff=%f sample_diff=%d apts=%0.3f %f\n", distance, average,
           wanted - sampleCount, state->audioTime, state->diffThreshold);
    return wanted;
}

// Takes the next current block and leaves playBuffer pointing at device-format bytes. Returns
// their count, or a negative value, for which the callback plays silence. audioTime and its serial
// change only on success.
int CFFmfcPlayer::AudioResampleFrame(PlayerState* state)
{
    if (state->paused.load() != 0)
        return -1;
    PlayerFrameQueue& samples = state->sampleQueue;
    const PlayerAudioParams& device = state->targetFormat;
    PlayerFrame* block = nullptr;
    do
    {
        // Half of the device buffer's playing time is the longest the
        // callback waits before it plays silence instead.
        const int64_t patience =
            static_cast<int64_t>(state->hardwareBufferSize) * 1000000 / std::max(1, device.bytesPerSecond) / 2;
        // The wait counts from the start of the callback, so all blocks fetched in one callback
        // share it. A buffer of 8192 bytes at 192000 bytes per second allows 21333 microseconds.
        while (samples.Remaining() == 0)
        {
            if (av_gettime_relative() - audioCallbackTime.load() > patience)
                return -1;
            av_usleep(1000);
        }
        block = samples.PeekReadable();
        if (block == nullptr)
            return -1;
        // Advances before the serial is compared, so blocks from before a change of the packet
        // queue's serial are used up and skipped.
        samples.Next();
    } while (block->serial != state->audioPackets.Serial());

    AVFrame* frame = block->frame;
    const int channels = frame->ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int dataSize = av_samples_get_buffer_size(nullptr, channels, frame->nb_samples, format, 1);
    const uint64_t layout =
        frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE && ChannelsOf(frame->ch_layout.u.mask) == channels
            ? frame->ch_layout.u.mask
            : DefaultMask(channels);
    const int wanted = SynchronizeAudioSamples(state, frame->nb_samples);

    PlayerAudioParams& source = state->sourceFormat;
    const bool formatChanged =
        format != source.format || layout != source.channelLayout || frame->sample_rate != source.frequency;
    // A block already in the device's format needs no resampler until it has to be stretched,
    // since compensation works only through one. Once made, it is kept for later blocks of the
    // same format.
    if (formatChanged || (wanted != frame->nb_samples && !state->resampler))
    {
        state->resampler.reset();
        AVChannelLayout in = LayoutOf(layout, channels);
        AVChannelLayout out = LayoutOf(device.channelLayout, device.channels);
        SwrContext* made = nullptr;
        const bool ready = swr_alloc_set_opts2(&made, &out, device.format, device.frequency, &in, format,
                                               frame->sample_rate, 0, nullptr) >= 0 &&
                           made != nullptr && swr_init(made) >= 0;
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (!ready)
        {
            // source keeps its old values on this path, so a changed format is seen as changed
            // again with the next block.
            swr_free(&made);
            av_log(nullptr, AV_LOG_ERROR,
                   "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
                   "channels!\n",
                   frame->sample_rate, av_get_sample_fmt_name(format), channels, device.frequency,
                   av_get_sample_fmt_name(device.format), device.channels);
            return -1;
        }
        state->resampler.reset(made);
        source.channelLayout = layout;
        source.channels = channels;
        source.frequency = frame->sample_rate;
        source.format = format;
    }

    int size = 0;
    if (state->resampler)
    {
        SwrContext* resampler = state->resampler.get();
        const int64_t rateRatioNumerator = device.frequency;
        // Computed in 64 bits, as samples times rate can exceed an int. 1126 samples from 44100 to
        // 48000 Hz give 1225, plus 256 spare.
        const int outCount = static_cast<int>(static_cast<int64_t>(wanted) * rateRatioNumerator / frame->sample_rate) +
                             kSpareResampleSamples;
        const int outBytes = av_samples_get_buffer_size(nullptr, device.channels, outCount, device.format, 0);
        if (outBytes < 0)
        {
            av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size() failed\n");
            return -1;
        }
        if (wanted != frame->nb_samples)
        {
            // Both values count output samples: delta is added or removed, spread over span.
            // Stretching 1024 to 1126 from 44100 to 48000 Hz gives 111 over 1225.
            const int delta = static_cast<int>(static_cast<int64_t>(wanted - frame->nb_samples) * device.frequency /
                                               frame->sample_rate);
            const int span = static_cast<int>(static_cast<int64_t>(wanted) * device.frequency / frame->sample_rate);
            if (swr_set_compensation(resampler, delta, span) < 0)
            {
                av_log(nullptr, AV_LOG_ERROR, "swr_set_compensation() failed\n");
                return -1;
            }
        }
        try
        {
            // The buffer only grows, so most blocks need no allocation in the callback.
            if (state->resampleBuffer.size() < static_cast<size_t>(outBytes))
                state->resampleBuffer.resize(static_cast<size_t>(outBytes));
        }
        catch (const std::bad_alloc&)
        {
            return AVERROR(ENOMEM);
        }
        uint8_t* outPlanes[1] = {state->resampleBuffer.data()};
        const int converted = swr_convert(resampler, outPlanes, outCount,
                                          const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (converted < 0)
        {
            av_log(nullptr, AV_LOG_ERROR, "swr_convert() failed\n");
            return -1;
        }
        // A completely filled output suggests that samples stayed behind in the resampler.
        // Initialising it again drops them, so they do not add up as delay.
        if (converted == outCount)
        {
            av_log(nullptr, AV_LOG_WARNING, "audio buffer is probably too small\n");
            if (swr_init(resampler) < 0)
                state->resampler.reset();
        }
        state->playBuffer = state->resampleBuffer.data();
        // Uses the count really produced, not the room offered: 1225 stereo samples of 16 bits
        // make 4900 bytes.
        size = converted * device.channels * av_get_bytes_per_sample(device.format);
    }
    else
    {
        state->playBuffer = frame->data[0];
        size = dataSize;
    }
    // This is the time at the end of the block, from its unstretched length; the callback
    // subtracts what has not been heard yet.
    state->audioTime =
        std::isnan(block->time) ? NAN : block->time + static_cast<double>(frame->nb_samples) / frame->sample_rate;
    state->audioTimeSerial = block->serial;
    return size;
}

// SDL calls this on its audio thread and expects all length bytes to be written. One block may
// serve several callbacks, and one callback may use several blocks; playBufferIndex carries the
// position between them.
void AudioDeviceCallback(void* opaque, Uint8* stream, int length)
{
    auto* state = static_cast<PlayerState*>(opaque);
    CFFmfcPlayer* player = state->player;
    const int64_t startedAt = av_gettime_relative();
    // Stored before any block is fetched, because AudioResampleFrame measures its waiting time
    // from it.
    player->audioCallbackTime = startedAt;
    const int frameSize = std::max(1, state->targetFormat.frameSize);

    while (length > 0)
    {
        if (state->playBufferIndex >= state->playBufferSize)
        {
            const int made = player->AudioResampleFrame(state);
            if (made < 0)
            {
                state->playBuffer = nullptr;
                // Rounded down to whole frames so that the channels stay aligned: with 6 channels
                // a frame has 12 bytes and 504 are played. The null playBuffer marks the stretch
                // as silence.
                state->playBufferSize = kSilenceBytes / frameSize * frameSize;
            }
            else
                state->playBufferSize = made;
            state->playBufferIndex = 0;
        }
        const int volume = CFFmfcPlayer::CallbackVolume(player->appliedVolume.load());
        // A block that gave 0 bytes makes this 0, and the next round fetches another one.
        const int chunk = std::min(length, state->playBufferSize - state->playBufferIndex);
        const uint8_t* from = state->playBuffer != nullptr ? state->playBuffer + state->playBufferIndex : nullptr;
        if (!state->muted && from != nullptr && volume == SDL_MIX_MAXVOLUME)
            std::memcpy(stream, from, static_cast<size_t>(chunk));
        else
        {
            // SDL mixes into what the stream already holds, so it has to be zeroed first. When
            // muted or without data, the zeros are the output.
            std::memset(stream, 0, static_cast<size_t>(chunk));
            if (!state->muted && from != nullptr)
                SDL_MixAudioFormat(stream, from, kDeviceFormat, static_cast<Uint32>(chunk), volume);
        }
        length -= chunk;
        stream += chunk;
        state->playBufferIndex += chunk;
    }
    state->unplayedBytes = state->playBufferSize - state->playBufferIndex;
    if (!std::isnan(state->audioTime))
    {
        // What the device still holds has not been heard yet.
        const double pending = 2.0 * state->hardwareBufferSize + state->unplayedBytes;
        // Two device buffers are counted as pending, plus the unplayed rest of the block. With
        // 8192-byte buffers at 192000 bytes per second and no rest, the clock is set about 0.085 s
        // before audioTime, as of the callback's start in seconds.
        state->audioClock.SetAt(state->audioTime - pending / state->targetFormat.bytesPerSecond, state->audioTimeSerial,
                                static_cast<double>(startedAt) / 1000000.0);
        state->externalClock.SyncToSlave(state->audioClock);
    }
}
