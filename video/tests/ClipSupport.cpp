/*
 * Supplies the player tests with clips, reference data and a control that records what the player
 * hands it. RecordingControl stores frames, clocks and subtitle events under one lock, and its
 * getters return copies, so a test can read while playback goes on. Clips come from the ffmpeg
 * command and are kept in one folder for the whole run. Frame hashes made here can be compared
 * with those ffmpeg reports for the same clip, and thread names read from /proc show which player
 * threads are alive.
 */
#include "video/tests/PlayerTestSupport.h"

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
}

namespace video_test
{
std::string Md5Of(const AVFrame* frame)
{
    const auto format = static_cast<AVPixelFormat>(frame->format);
    // Alignment 1 packs the rows without padding, so the hash does not depend on linesize; a
    // 320x240 yuv420p frame gives 115200 bytes.
    const int size = av_image_get_buffer_size(format, frame->width, frame->height, 1);
    if (size <= 0)
        return std::string();
    std::vector<uint8_t> packed(static_cast<size_t>(size));
    av_image_copy_to_buffer(packed.data(), size, frame->data, frame->linesize, format, frame->width, frame->height, 1);
    uint8_t digest[16];
    av_md5_sum(digest, packed.data(), size);
    char text[33];
    // Each call writes two digits and a terminator that the next call overwrites; the last
    // terminator takes the 33rd character.
    for (int i = 0; i < 16; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return std::string(text, 32);
}

void RecordingControl::SetCurrentClock(const int64_t& clockMs)
{
    std::lock_guard<std::mutex> hold(lock);
    clocks.push_back(clockMs);
}

void RecordingControl::SetData(AVFrame* frame, const float&)
{
    ShownFrame shown;
    shown.pts = frame->pts;
    shown.seconds = static_cast<double>(frame->pts) * timeBase;
    shown.width = frame->width;
    shown.height = frame->height;
    shown.format = frame->format;
    // Hashing is optional and done before the lock is taken, so readers do not wait for it.
    if (hashFrames)
        shown.md5 = Md5Of(frame);
    std::lock_guard<std::mutex> hold(lock);
    // The Mat only wraps the frame's first plane, so copyTo takes pixels that outlive the frame.
    // It reads one byte per sample, which suits 8-bit planar formats such as yuv420p.
    if (frames.empty() && frame->data[0] != nullptr)
        cv::Mat(frame->height, frame->width, CV_8UC1, frame->data[0], frame->linesize[0]).copyTo(firstLuma);
    frames.push_back(shown);
}

void RecordingControl::SetSubtitulePicture(cv::Mat& picture)
{
    std::lock_guard<std::mutex> hold(lock);
    // Copies of a cv::Mat share their pixels, so clone keeps the event apart from later changes to
    // the picture. The time is the last clock reported, or 0 before the first.
    subtitles.push_back(SubtitleEvent{true, picture.clone(), clocks.empty() ? 0 : clocks.back()});
}

void RecordingControl::DeleteSubtitulePicture()
{
    std::lock_guard<std::mutex> hold(lock);
    subtitles.push_back(SubtitleEvent{false, cv::Mat(), clocks.empty() ? 0 : clocks.back()});
}

void RecordingControl::SetVideoDuration(const int64_t& duration, const int64_t& startTime)
{
    reportedDuration = duration;
    reportedStart = startTime;
    ++durationReports;
}

std::vector<ShownFrame> RecordingControl::Frames()
{
    std::lock_guard<std::mutex> hold(lock);
    return frames;
}

size_t RecordingControl::FrameCount()
{
    std::lock_guard<std::mutex> hold(lock);
    return frames.size();
}

std::vector<int64_t> RecordingControl::Clocks()
{
    std::lock_guard<std::mutex> hold(lock);
    return clocks;
}

std::vector<SubtitleEvent> RecordingControl::Subtitles()
{
    std::lock_guard<std::mutex> hold(lock);
    return subtitles;
}

// Reduces the events to visible changes: show A, show A, delete, delete, show B becomes show A,
// delete, show B. Deletes before the first picture are dropped, as nothing was on screen.
std::vector<SubtitleEvent> RecordingControl::SubtitleChanges()
{
    std::vector<SubtitleEvent> changes;
    for (const SubtitleEvent& event : Subtitles())
    {
        if (!changes.empty())
        {
            const SubtitleEvent& last = changes.back();
            // Sizes are compared first because cv::norm needs equal ones; an infinity norm of 0
            // means that no pixel differs.
            const bool samePicture = event.shown && last.shown && event.picture.size() == last.picture.size() &&
                                     cv::norm(event.picture, last.picture, cv::NORM_INF) == 0;
            if ((!event.shown && !last.shown) || samePicture)
                continue;
        }
        else if (!event.shown)
            continue;
        changes.push_back(event);
    }
    return changes;
}

cv::Mat RecordingControl::FirstLuma()
{
    std::lock_guard<std::mutex> hold(lock);
    return firstLuma.clone();
}

void RecordingControl::Clear()
{
    std::lock_guard<std::mutex> hold(lock);
    // With frames emptied as well, the next frame to arrive supplies a new first luma.
    firstLuma.release();
    frames.clear();
    clocks.clear();
    subtitles.clear();
}

const std::string& FixtureFolder()
{
    // Created on first use and kept until the program ends, which lets tests share clips.
    static TempFolder folder;
    return folder.Get();
}

void MakeWithFfmpeg(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {"ffmpeg", "-v", "error", "-y", "-nostdin"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // A fatal assertion leaves only this function, so the caller still runs on and returns its
    // path.
    ASSERT_EQ(RunCommand(command), 0) << "ffmpeg could not make " << arguments.back();
}

std::string StandardClip(double seconds, bool noAudio, const std::string& name)
{
    // A 2 second clip without sound is named clip20v.mkv. An existing file is returned as it is,
    // so a name given by the caller must stand for one set of arguments.
    const std::string path =
        FixtureFolder() + "/" +
        (name.empty() ? "clip" + std::to_string(static_cast<int>(seconds * 10)) + (noAudio ? "v" : "av") + ".mkv"
                      : name);
    std::ifstream exists(path);
    if (exists.good())
        return path;
    const std::string length = std::to_string(seconds);
    std::vector<std::string> arguments = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=" + length};
    if (!noAudio)
    {
        arguments.insert(arguments.end(),
                         {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + length});
    }
    // No B-frames, so frames are stored in display order, and a key frame at least every 25
    // frames, which is one second.
    arguments.insert(arguments.end(),
                     {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-g", "25", "-pix_fmt", "yuv420p"});
    if (!noAudio)
        arguments.insert(arguments.end(), {"-c:a", "pcm_s16le"});
    arguments.push_back(path);
    MakeWithFfmpeg(arguments);
    return path;
}

std::vector<std::pair<double, std::string>> ReferenceHashes(const std::string& clip)
{
    std::string output;
    // Original timestamps and passthrough keep each decoded frame once at its own time, with none
    // repeated or dropped to hold a rate.
    RunCommand({"ffmpeg", "-v", "error", "-nostdin", "-copyts", "-i", clip, "-map", "0:v:0", "-fps_mode", "passthrough",
                "-f", "framemd5", "-"},
               &output);
    std::vector<std::pair<double, std::string>> hashes;
    std::istringstream lines(output);
    std::string line;
    double timeBase = 0;
    while (std::getline(lines, line))
    {
        // The header line "#tb 0: 1/1000" sets the unit for the rows after it, so a pts of 40
        // becomes 0.04 seconds.
        if (line.rfind("#tb 0:", 0) == 0)
        {
            int num = 0, den = 1;
            if (sscanf(line.c_str(), "#tb 0: %d/%d", &num, &den) == 2 && den != 0)
                timeBase = static_cast<double>(num) / den;
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        // stream, dts, pts, duration, size, hash
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ','))
        {
            // The columns are padded with spaces, which would otherwise become part of the hash
            // and spoil comparisons.
            const size_t start = field.find_first_not_of(' ');
            fields.push_back(start == std::string::npos ? "" : field.substr(start));
        }
        if (fields.size() == 6)
            hashes.emplace_back(std::stoll(fields[2]) * timeBase, fields[5]);
    }
    return hashes;
}

std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return names;
    while (const dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        // A thread can end between the listing and this read; its name then stays empty but is
        // still added.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(tasks);
    return names;
}

std::vector<std::string> EngineThreads()
{
    std::vector<std::string> engine;
    for (const std::string& name : ThreadNames())
        for (const char* ours :
             {"read_thread", "video_decoder", "audio_decoder", "subtitle_decode", "video_refresh", "SDLAudio"})
            if (name.rfind(ours, 0) == 0)
                engine.push_back(name);
    return engine;
}

}
