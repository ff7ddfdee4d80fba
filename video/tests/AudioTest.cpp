// Sound through SDL's disk driver: what the device was given, sample by
// sample, against the ffmpeg command's decoding of the same file.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include <SDL.h>
extern "C" {
#include <libavutil/log.h>
}

#include "tests/guiharness/GuiTest.h"
#include "video/FFmfc.h"
#include "video/FFmfcPlayer.h"
#include "video/VideoEvents.h"
#include "video/tests/PlayerTestSupport.h"

using namespace video_test;

namespace
{
// Reads bytes as 16-bit samples, starting at byte offset from. An offset past the end gives an
// empty result, and an odd byte left at the end is dropped.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes, size_t from = 0)
{
    std::vector<int16_t> samples((bytes.size() - std::min(from, bytes.size())) / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data() + from, samples.size() * 2);
    return samples;
}

// The decoded sound as the ffmpeg command gives it: 16-bit, interleaved.
std::vector<int16_t> ReferenceSamples(const std::string& clip, int stream, int channels, int rate)
{
    // The final "-" sends the raw samples to standard output, which RunCommand collects here; two
    // bytes make one sample.
    std::string output;
    RunCommand({"ffmpeg", "-v", "error", "-nostdin", "-i", clip, "-map", "0:a:" + std::to_string(stream), "-f", "s16le",
                "-ac", std::to_string(channels), "-ar", std::to_string(rate), "-"},
               &output);
    std::vector<int16_t> samples(output.size() / 2);
    std::memcpy(samples.data(), output.data(), samples.size() * 2);
    return samples;
}

// Tone frequency of one channel from its zero crossings.
double ToneOf(const std::vector<int16_t>& interleaved, int channels, int channel, int rate)
{
    // A sine changes sign twice a period, so the crossings are halved and divided by the length in
    // seconds: 220 crossings in 12000 frames at 48000 Hz are 110 periods in 0.25 s, or 440 Hz.
    int crossings = 0;
    size_t frames = interleaved.size() / channels;
    for (size_t i = 1; i < frames; ++i)
    {
        const int a = interleaved[(i - 1) * channels + channel];
        const int b = interleaved[i * channels + channel];
        // Zero counts as positive here, so a stretch of silence adds no crossings of its own but
        // still lengthens the time, which pulls the result down.
        crossings += (a < 0) != (b < 0);
    }
    return frames > 1 ? crossings / 2.0 / (static_cast<double>(frames) / rate) : 0;
}

// Mean absolute sample value of one channel. Pure silence gives exactly 0, while an unscaled
// ToneClip sine, with its peak at 0.4 of full scale, averages about 8300; the thresholds in the
// tests lie between the two.
double Loudness(const std::vector<int16_t>& interleaved, int channels, int channel)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = channel; i < interleaved.size(); i += channels, ++count)
        sum += std::fabs(static_cast<double>(interleaved[i]));
    return count > 0 ? sum / count : 0;
}

// Every test writes what the device plays to a file of its own.
class DiskAudioTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        output = folder.Path("played.raw");
        // Restarting audio on the disk driver is what the test listens to, so it stays here.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // SDL chooses its driver while the audio subsystem starts, so the variables have to be set
        // after the quit and before the init below.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
        PlayerTest::SetUp();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the player fixture goes first, while the audio subsystem is
        // still up, and then the dummy driver takes over so that later tests do not write to this
        // file.
        PlayerTest::TearDown();
        // ChannelsTest may have set this; left in place it would change the channel count for the
        // tests that follow.
        unsetenv("SDL_AUDIO_CHANNELS");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_InitSubSystem(SDL_INIT_AUDIO);
    }
    std::vector<uint8_t> Played() { return ReadAll(output); }
    size_t PlayedBytes() { return Played().size(); }
    // Waits until at least `seconds` more of sound were written.
    bool WaitForSound(double seconds, int bytesPerSecond)
    {
        // The target starts from the present file size, so sound written before the call does not
        // count towards it.
        const size_t target = PlayedBytes() + static_cast<size_t>(seconds * bytesPerSecond);
        // The time limit grows with the request: half a second of sound may take up to 11 seconds.
        return WaitFor([&] { return PlayedBytes() >= target; }, 10000 + static_cast<int>(seconds * 2000));
    }

    TempFolder folder;
    std::string output;
};

// Makes a clip with one audio stream per tone, preceded by a video stream when asked. With video
// and the tones 440 and 1000, stream 0 is the picture, 1 the first tone and 2 the second; the
// stream tests depend on these indexes.
std::string ToneClip(const std::string& name, const std::vector<int>& tones, int channels, bool withVideo,
                     double seconds)
{
    const std::string path = FixtureFolder() + "/" + name;
    // A clip is made once and then found by name alone, so calls with other tones, channels or
    // lengths need another name.
    std::ifstream exists(path);
    if (exists.good())
        return path;
    const std::string length = std::to_string(seconds);
    std::vector<std::string> arguments;
    if (withVideo)
        arguments = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=" + length};
    // Every channel carries the tone (an up-mix would leave some silent).
    for (int tone : tones)
    {
        std::string exprs;
        // aevalsrc takes one expression per channel, split by "|": two channels of 440 give
        // 0.4*sin(2*PI*440*t)|0.4*sin(2*PI*440*t).
        for (int c = 0; c < channels; ++c)
            exprs += (c > 0 ? "|" : "") + std::string("0.4*sin(2*PI*") + std::to_string(tone) + "*t)";
        arguments.insert(arguments.end(),
                         {"-f", "lavfi", "-i", "aevalsrc=exprs=" + exprs + ":sample_rate=48000:duration=" + length});
    }
    // Without explicit maps ffmpeg would keep just one audio stream, and the second tone would be
    // lost.
    for (size_t i = 0; i < tones.size() + (withVideo ? 1 : 0); ++i)
        arguments.insert(arguments.end(), {"-map", std::to_string(i)});
    if (withVideo)
        arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "0"});
    // Uncompressed sound keeps the samples exact, which the sample by sample comparison in
    // VolumeTest needs.
    arguments.insert(arguments.end(), {"-c:a", "pcm_s16le"});
    if (channels == 6)
        arguments.insert(arguments.end(), {"-channel_layout", "5.1"});
    // ffmpeg applies options to the file named after them, so the output path goes last;
    // MakeWithFfmpeg also takes the last argument as the name in its failure message.
    arguments.push_back(path);
    MakeWithFfmpeg(arguments);
    return path;
}

// What was played without the silence the callback puts in when no sound
// is ready in time (runs of many zero samples; the tones have none).
std::vector<int16_t> WithoutGaps(const std::vector<int16_t>& played)
{
    // Counted in samples over all channels, so in stereo this is 16 frames. Shorter runs of zeros
    // stay, because a sine passes through zero on its own.
    constexpr size_t kGap = 32;
    std::vector<int16_t> kept;
    size_t i = 0;
    while (i < played.size())
    {
        size_t run = 0;
        while (i + run < played.size() && played[i + run] == 0)
            ++run;
        if (run >= kGap)
            i += run;
        else
        {
            // A short run is kept together with the sample that ends it. With a run of 0 nothing
            // is inserted here, and the push below still moves i forward, so the loop always ends.
            kept.insert(kept.end(), played.begin() + static_cast<long>(i), played.begin() + static_cast<long>(i + run));
            i += run;
            if (i < played.size())
                kept.push_back(played[i++]);
        }
    }
    return kept;
}

// The samples from the first sound on (a pure tone repeats, so its shape
// alone cannot align two recordings; where each starts can).
std::vector<int16_t> FromFirstSound(const std::vector<int16_t>& samples)
{
    // When all samples are zero this finds the end and the result is empty, which the volume test
    // reports as nothing heard.
    const auto found = std::find_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; });
    return std::vector<int16_t>(found, samples.end());
}

class VolumeTest : public DiskAudioTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(VolumeTest, DeviceGetsFfmpegsSamplesScaledByTheVolume)
{
    const int volume = GetParam();
    const std::string clip = ToneClip("stereo440.mkv", {440}, 2, false, 2.0);
    // The count is taken before SetFile, so a stop caused by this playback cannot slip into it.
    stopsBeforeOpen = canvas->Count(wxEVENT_VIDEOSTOPPED);
    player->SetFile(&control, wxString::FromUTF8(clip), "none", 0, volume);
    ASSERT_TRUE(WaitForStop(15000));
    LumivexTest::RunFor(300);
    QuitAndWait();

    const std::vector<int16_t> reference = ReferenceSamples(clip, 0, 2, 48000);
    const int scale = CFFmfcPlayer::CallbackVolume(volume);
    std::vector<int16_t> expected(reference.size());
    // The same integer scaling on SDL's 0 to 128 range, worked out on the reference: at a scale of
    // 64, a sample of 1001 becomes 500.
    for (size_t i = 0; i < reference.size(); ++i)
        expected[i] = static_cast<int16_t>(reference[i] * scale / SDL_MIX_MAXVOLUME);
    const std::vector<int16_t> played = FromFirstSound(WithoutGaps(Samples(Played())));
    // Both recordings are cut at their first non-zero sample, so index i means the same moment in
    // each.
    expected = FromFirstSound(expected);
    ASSERT_FALSE(played.empty()) << "nothing was heard";
    size_t wrong = 0;
    const size_t compared = std::min(played.size(), expected.size());
    // At full scale the samples must match exactly; at lower scales a difference of 1 is allowed
    // for rounding.
    for (size_t i = 0; i < compared; ++i)
        wrong += std::abs(played[i] - expected[i]) > (scale == SDL_MIX_MAXVOLUME ? 0 : 1);
    // The loop above covers only the common length, so a recording that broke off early would pass
    // without this check. Two seconds of stereo are about 192000 samples, of which more than
    // 172800 must have been compared.
    EXPECT_GT(compared, expected.size() * 9 / 10) << "most of the file was heard";
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeTest, ::testing::Values(100, 50, 30));

TEST_F(DiskAudioTest, PauseWritesSilenceAndPlayGoesOn)
{
    const std::string clip = ToneClip("stereo440long.mkv", {440}, 2, true, 6.0);
    Open(clip);
    // Two channels of 16 bits make 4 bytes a frame, so 192000 bytes a second.
    const int bytesPerSecond = 48000 * 4;
    ASSERT_TRUE(WaitForSound(0.5, bytesPerSecond));
    player->Pause();
    // Sound already on its way to the device may still be written after Pause, so the silent part
    // is measured only from here on.
    LumivexTest::RunFor(400);
    const size_t pausedAt = PlayedBytes();
    ASSERT_TRUE(WaitForSound(0.5, bytesPerSecond)) << "the device keeps running";
    const std::vector<uint8_t> whilePaused = Played();
    const std::vector<int16_t> silence = Samples(whilePaused, pausedAt);
    ASSERT_FALSE(silence.empty());
    // Exactly 0, not merely quiet: the mean of absolute values is 0 only when every sample of that
    // channel is 0.
    EXPECT_EQ(Loudness(silence, 2, 0), 0.0);
    player->Play();
    LumivexTest::RunFor(300);
    const size_t resumedAt = PlayedBytes();
    ASSERT_TRUE(WaitForSound(0.4, bytesPerSecond));
    EXPECT_GT(Loudness(Samples(Played(), resumedAt), 2, 0), 1000.0);
    QuitAndWait();
}

TEST_F(DiskAudioTest, ChangeAudioStreamPlaysTheSecondTrackAndRefusesAVideoIndex)
{
    const std::string clip = ToneClip("twotones.mkv", {440, 1000}, 2, true, 6.0);
    Open(clip);
    const int bytesPerSecond = 48000 * 4;
    ASSERT_TRUE(WaitForSound(0.6, bytesPerSecond));
    PlayerState* state = player->GetState();
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->videoStreamIndex.load(), 0);
    ASSERT_EQ(state->audioStreamIndex.load(), 1);
    const size_t first = PlayedBytes();
    // Looks at the last quarter second before the switch, which is 48000 bytes or 12000 frames;
    // the 0.6 s waited for above makes sure that much exists.
    EXPECT_NEAR(ToneOf(Samples(Played(), first - bytesPerSecond / 4), 2, 0, 48000), 440, 30);

    player->ChangeAudioStream(2);
    ASSERT_TRUE(WaitFor([&] { return state->audioStreamIndex.load() == 2; }, 3000));
    // The index changes before the last of the old tone has been written, so time passes before
    // the new tone is measured.
    LumivexTest::RunFor(300);
    const size_t switched = PlayedBytes();
    ASSERT_TRUE(WaitForSound(0.6, bytesPerSecond));
    EXPECT_NEAR(ToneOf(Samples(Played(), switched), 2, 0, 48000), 1000, 50);

    // A video index given as sound is refused: nothing changes.
    player->ChangeAudioStream(0);
    // The clip has the streams 0 to 2, so 7 lies outside it altogether.
    player->ChangeAudioStream(7);
    LumivexTest::RunFor(300);
    EXPECT_EQ(state->audioStreamIndex.load(), 2);
    EXPECT_EQ(state->videoStreamIndex.load(), 0);
    const auto names = ThreadNames();
    // One decoder thread of each kind shows that neither the accepted change nor the refused ones
    // left a second decoder running.
    EXPECT_EQ(std::count(names.begin(), names.end(), "video_decoder"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "audio_decoder"), 1);
    const size_t later = PlayedBytes();
    ASSERT_TRUE(WaitForSound(0.4, bytesPerSecond));
    EXPECT_NEAR(ToneOf(Samples(Played(), later), 2, 0, 48000), 1000, 50);
    QuitAndWait();
}

class ChannelsTest : public DiskAudioTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ChannelsTest, SixChannelsPlayInStereoWhenAsked)
{
    const bool forceStereo = GetParam();
    // Has to be in the environment before Open, because the device's channel count is settled when
    // it is opened.
    if (forceStereo)
        setenv("SDL_AUDIO_CHANNELS", "2", 1);
    const std::string clip = ToneClip("surround.mkv", {440}, 6, false, 3.0);
    Open(clip);
    const int channels = forceStereo ? 2 : 6;
    // Bytes a second follow the channels: 192000 in stereo and 576000 with six.
    ASSERT_TRUE(WaitForSound(0.8, 48000 * 2 * channels));
    PlayerState* state = player->GetState();
    ASSERT_NE(state, nullptr);
    // Read as the player keeps them: the device opened under the state's
    // component lock, the resampler made by the audio callback under the
    // device's lock.
    int targetChannels = 0;
    bool resampled = false;
    {
        // Component lock first, device lock second. The values are copied out so that the checks
        // below run with neither lock held, and a failing check cannot leave the device locked.
        std::lock_guard<std::mutex> hold(state->componentLock);
        SDL_LockAudioDevice(state->audioDevice);
        targetChannels = state->targetFormat.channels;
        resampled = static_cast<bool>(state->resampler);
        SDL_UnlockAudioDevice(state->audioDevice);
    }
    EXPECT_EQ(targetChannels, channels);
    EXPECT_EQ(resampled, forceStereo) << "six channels made two by the resampler";
    // Skips the first quarter second, so that the start of playback does not weigh on the tone and
    // loudness figures.
    const std::vector<int16_t> played = Samples(Played(), 48000 * 2 * channels / 4);
    // Channels 0 and 1 exist in both layouts, so one loop serves both cases.
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_GT(Loudness(played, channels, channel), 500.0) << "channel " << channel;
        EXPECT_NEAR(ToneOf(played, channels, channel, 48000), 440, 30);
    }
    QuitAndWait();
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChannelsTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Stereo" : "AsTheFile"); });
}

namespace
{
// Guards logged, because ffmpeg may call the log callback from several threads at once.
std::mutex logLock;
std::string logged;
void CaptureLog(void*, int level, const char* format, va_list arguments)
{
    // ffmpeg's levels fall as messages get more severe, so this keeps warnings and errors and
    // drops informational and debug output.
    if (level > AV_LOG_WARNING)
        return;
    char line[1024];
    // Formatted into a local buffer before the lock is taken, so threads wait for each other only
    // while appending; text beyond 1023 characters is cut.
    std::vsnprintf(line, sizeof(line), format, arguments);
    std::lock_guard<std::mutex> hold(logLock);
    logged += line;
}

// A machine without a sound device: SDL's ALSA driver with nothing to open,
// or no audio part started at all.
class NoSoundDeviceTest : public PlayerTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "alsa", 1);
        // An empty configuration leaves ALSA with no device definitions, not even the default one.
        setenv("ALSA_CONFIG_PATH", "/dev/null", 1);
        // With true the subsystem starts but has nothing to open; with false it stays shut down,
        // so the player meets both kinds of missing sound.
        if (GetParam())
        {
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        }
        {
            std::lock_guard<std::mutex> hold(logLock);
            // The text outlives a single test, so lines from the previous run would upset the
            // check that the message comes once.
            logged.clear();
        }
        // Installed before the player fixture is set up, and put back only after that fixture is
        // torn down, so messages from both ends are caught.
        av_log_set_callback(CaptureLog);
        PlayerTest::SetUp();
    }
    void TearDown() override
    {
        PlayerTest::TearDown();
        av_log_set_callback(av_log_default_callback);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        unsetenv("ALSA_CONFIG_PATH");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_InitSubSystem(SDL_INIT_AUDIO);
    }
    std::string Logged()
    {
        std::lock_guard<std::mutex> hold(logLock);
        return logged;
    }
};

TEST_P(NoSoundDeviceTest, PlaybackSaysSoOnceAndShowsThePictures)
{
    const std::string clip = ToneClip("novoice.mkv", {440}, 2, true, 2.0);
    Open(clip);
    ASSERT_TRUE(WaitForFrames(10, 15000)) << "the pictures play without sound";
    const std::string log = Logged();
    // Ends at the opening bracket, because the reason that follows can differ between the two
    // cases.
    const std::string line = clip + ": playing without sound: no sound device could be opened (";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    // Searching from one past the first match finds only a second occurrence.
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "said once: " << log;
    EXPECT_EQ(log.find("SDL_OpenAudio ("), std::string::npos) << "no attempt per format without a device: " << log;
    PlayerState* state = player->GetState();
    ASSERT_NE(state, nullptr);
    // No audio stream is kept open, although the clip has one.
    EXPECT_EQ(state->audioStream.load(), nullptr);
    QuitAndWait();
}

INSTANTIATE_TEST_SUITE_P(AudioPart, NoSoundDeviceTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Started" : "NeverStarted"); });
}
