#include "converter/tests/ConverterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace convtest
{
namespace
{
struct FixtureFolder
{
    std::string path;
    FixtureFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-converter-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~FixtureFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

// "a=b" lines of ffprobe's flat writer.
std::map<std::string, std::string> ParseFlat(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t equal = line.find('=');
        if (equal == std::string::npos)
            continue;
        std::string value = line.substr(equal + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        values[line.substr(0, equal)] = value;
    }
    return values;
}

long Number(const std::map<std::string, std::string>& values, const std::string& key, long fallback)
{
    const auto found = values.find(key);
    if (found == values.end() || found->second.empty() || found->second == "N/A")
        return fallback;
    return std::strtol(found->second.c_str(), nullptr, 10);
}

double Seconds(const std::map<std::string, std::string>& values, const std::string& key, double fallback)
{
    const auto found = values.find(key);
    if (found == values.end() || found->second.empty() || found->second == "N/A")
        return fallback;
    return std::strtod(found->second.c_str(), nullptr);
}
}

const std::string& Folder()
{
    static FixtureFolder folder;
    return folder.path;
}

std::string PathIn(const std::string& name)
{
    return Folder() + "/" + name;
}

int Execute(const std::vector<std::string>& argv, std::string* output, bool withErrors)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child < 0)
    {
        close(channel[0]);
        close(channel[1]);
        return -1;
    }
    if (child == 0)
    {
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(output != nullptr ? channel[1] : nothing, 1);
        dup2(withErrors && output != nullptr ? channel[1] : nothing, 2);
        close(channel[0]);
        close(channel[1]);
        std::vector<char*> arguments;
        for (const std::string& a : argv)
            arguments.push_back(const_cast<char*>(a.c_str()));
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    close(channel[1]);
    char buffer[65536];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof(buffer))) > 0)
        if (output != nullptr)
            output->append(buffer, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    if (waitpid(child, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Clip(const std::string& name, const std::vector<std::string>& arguments)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const std::string path = PathIn(name);
    if (FileExists(path))
        return path;
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(path);
    std::string errors;
    const int status = Execute(argv, &errors, true);
    EXPECT_EQ(status, 0) << "ffmpeg could not make " << name << ": " << errors;
    return path;
}

void PrintTo(const ClipCase& clip, std::ostream* out)
{
    *out << clip.name;
}

std::string Clip(const ClipCase& clip)
{
    return Clip(clip.file, clip.arguments);
}

std::string BasicClip()
{
    return Clip("basic.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-bf", "3",
                              "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k"});
}

const StreamInfo* MediaInfo::First(const std::string& type) const
{
    for (const StreamInfo& s : streams)
        if (s.type == type)
            return &s;
    return nullptr;
}

int MediaInfo::Count(const std::string& type) const
{
    return static_cast<int>(
        std::count_if(streams.begin(), streams.end(), [&](const StreamInfo& s) { return s.type == type; }));
}

MediaInfo Probe(const std::string& path, bool countFrames)
{
    MediaInfo info;
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "flat"};
    if (countFrames)
        argv.push_back("-count_frames");
    argv.push_back(path);
    std::string text;
    if (Execute(argv, &text) != 0)
        return info;
    const auto values = ParseFlat(text);
    info.ok = true;
    const auto duration = values.find("format.duration");
    if (duration != values.end() && duration->second != "N/A")
        info.duration = std::atof(duration->second.c_str());
    for (int i = 0;; ++i)
    {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        const auto type = values.find(prefix + "codec_type");
        if (type == values.end())
            break;
        StreamInfo s;
        s.type = type->second;
        const auto codec = values.find(prefix + "codec_name");
        s.codec = codec != values.end() ? codec->second : "";
        const auto format = values.find(prefix + "pix_fmt");
        s.pixelFormat = format != values.end() ? format->second : "";
        s.width = static_cast<int>(Number(values, prefix + "width", 0));
        s.height = static_cast<int>(Number(values, prefix + "height", 0));
        s.sampleRate = static_cast<int>(Number(values, prefix + "sample_rate", 0));
        s.channels = static_cast<int>(Number(values, prefix + "channels", 0));
        s.frames = Number(values, prefix + "nb_read_frames", -1);
        s.startTime = Seconds(values, prefix + "start_time", 0);
        s.duration = Seconds(values, prefix + "duration", -1);
        const auto language = values.find(prefix + "tags.language");
        s.language = language != values.end() ? language->second : "";
        for (int d = 0; d < 8; ++d)
        {
            const std::string key = prefix + "side_data_list.side_data." + std::to_string(d) + ".rotation";
            if (values.count(key) != 0)
                s.rotation = static_cast<int>(Number(values, key, 0));
        }
        info.streams.push_back(s);
    }
    return info;
}

std::vector<double> VideoTimes(const std::string& path)
{
    std::string text;
    Execute({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,duration_time",
             "-of", "csv=p=0", path},
            &text);
    std::vector<double> times;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line.compare(0, 3, "N/A") != 0)
            times.push_back(std::atof(line.c_str()));
    std::sort(times.begin(), times.end());
    return times;
}

double VideoSpan(const std::string& path)
{
    std::string text;
    Execute({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,duration_time",
             "-of", "csv=p=0", path},
            &text);
    double first = 1e30;
    double end = -1e30;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t comma = line.find(',');
        if (line.empty() || line.compare(0, 3, "N/A") == 0)
            continue;
        const double pts = std::atof(line.c_str());
        const double length = comma != std::string::npos ? std::atof(line.c_str() + comma + 1) : 0.0;
        first = std::min(first, pts);
        end = std::max(end, pts + length);
    }
    return end > first ? end - first : 0.0;
}

std::vector<float> DecodeAudio(const std::string& path, int rate)
{
    std::string raw;
    Execute({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", std::to_string(rate),
             "-f", "f32le", "-"},
            &raw);
    std::vector<float> samples(raw.size() / sizeof(float));
    if (!samples.empty())
        memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

double Frequency(const std::vector<float>& samples, int rate)
{
    // Upward zero crossings over the middle of the sound, away from the
    // encoders' start and end.
    if (samples.size() < 4)
        return 0;
    const size_t from = samples.size() / 10;
    const size_t to = samples.size() - samples.size() / 10;
    long crossings = 0;
    size_t firstCrossing = 0;
    size_t lastCrossing = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
        {
            if (crossings == 0)
                firstCrossing = i;
            lastCrossing = i;
            ++crossings;
        }
    if (crossings < 2)
        return 0;
    return static_cast<double>(crossings - 1) * rate / static_cast<double>(lastCrossing - firstCrossing);
}

double Rms(const std::vector<float>& samples)
{
    if (samples.empty())
        return 0;
    const size_t from = samples.size() / 10;
    const size_t to = samples.size() - samples.size() / 10;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

double Psnr(const std::string& first, const std::string& second)
{
    std::string text;
    Execute({"ffmpeg", "-nostdin", "-i", first, "-i", second, "-lavfi", "[0:v:0][1:v:0]psnr", "-f", "null", "-"}, &text,
            true);
    const size_t at = text.rfind("average:");
    if (at == std::string::npos)
        return -1;
    const std::string value = text.substr(at + 8, 8);
    if (value.compare(0, 3, "inf") == 0)
        return 1000;
    return std::atof(value.c_str());
}

cv::Mat FirstFrame(const std::string& path, const std::string& name)
{
    const std::string png = PathIn(name + ".png");
    Execute({"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", path, "-frames:v", "1", png});
    return cv::imread(png, cv::IMREAD_COLOR);
}

CCompressionParameter H264Aac(int videoKbits, int audioKbits)
{
    CCompressionParameter settings;
    settings.videoCodec = "H264";
    settings.audioCodec = "AAC";
    settings.videoBitrate = videoKbits;
    settings.audioBitrate = audioKbits;
    settings.videoPreset = "Medium";
    return settings;
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A subtitle file of one picture subtitle (DVD), written through the
// libraries: the ffmpeg command makes picture subtitles only from others.
std::string DvdSubtitles()
{
    const std::string path = convtest::PathIn("dvdsub-only.mkv");
    if (convtest::FileExists(path))
        return path;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = 320;
    encoder->height = 240;
    encoder->time_base = {1, 1000};
    AVFormatContext* file = nullptr;
    avformat_alloc_output_context2(&file, nullptr, "matroska", path.c_str());
    if (encoder == nullptr || file == nullptr || avcodec_open2(encoder, codec, nullptr) < 0)
    {
        ADD_FAILURE() << "no DVD subtitle encoder";
        return path;
    }
    AVStream* stream = avformat_new_stream(file, nullptr);
    avcodec_parameters_from_context(stream->codecpar, encoder);
    stream->time_base = {1, 1000};
    avio_open(&file->pb, path.c_str(), AVIO_FLAG_WRITE);
    EXPECT_GE(avformat_write_header(file, nullptr), 0);

    std::vector<uint8_t> indexes(64 * 16, 1);
    uint32_t palette[4] = {0x00000000u, 0xffffffffu, 0xff000000u, 0xff808080u};
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_BITMAP;
    rect.x = 100;
    rect.y = 200;
    rect.w = 64;
    rect.h = 16;
    rect.nb_colors = 4;
    rect.data[0] = indexes.data();
    rect.linesize[0] = 64;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle subtitle{};
    subtitle.num_rects = 1;
    subtitle.rects = rects;
    subtitle.pts = 200000;
    subtitle.end_display_time = 700;
    std::vector<uint8_t> buffer(1 << 16);
    const int size = avcodec_encode_subtitle(encoder, buffer.data(), static_cast<int>(buffer.size()), &subtitle);
    EXPECT_GT(size, 0);
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, size);
    memcpy(packet->data, buffer.data(), static_cast<size_t>(size));
    packet->pts = packet->dts = 200;
    packet->duration = 700;
    EXPECT_GE(av_interleaved_write_frame(file, packet), 0);
    av_packet_free(&packet);
    av_write_trailer(file);
    avio_closep(&file->pb);
    avformat_free_context(file);
    avcodec_free_context(&encoder);
    return path;
}
}
