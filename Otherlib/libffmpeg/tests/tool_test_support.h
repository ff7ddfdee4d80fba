// Helpers for running the in-process tool in tests: clips made with the
// ffmpeg command, runs with a throwing exit callback, ffprobe checks.
#pragma once

#include <string>
#include <vector>

#include "Otherlib/libffmpeg/ffmpeg_tool.h"

struct tool_run
{
    int code;
    std::string log;
};

// Runs the tool in process with "ffmpeg" first; the exit callback throws the
// code as an int, the way the converter does, and tool_cleanup follows.
tool_run run_tool(const std::vector<std::string>& args, ffmpeg_progress_callback progress = nullptr);

// Runs an external program with an argument vector; returns its exit code
// and puts its standard output into out (when given).
int run_program(const std::vector<std::string>& argv, std::string* out = nullptr);

// A fresh folder for the fixtures of one test program.
const std::string& fixture_dir();
std::string fixture_path(const std::string& name);

// Makes a clip with the ffmpeg command (lavfi sources) once per process.
std::string make_clip(const std::string& name, const std::vector<std::string>& ffmpeg_args);
// 2 s of 320x240 testsrc at 25 fps (a key frame every second) and a sine.
std::string basic_clip();
// 1 s of video with two audio tracks, stereo then 5.1, neither the default.
std::string two_audio_clip();

struct probe_stream
{
    std::string type, codec;
    int channels = 0;
    int width = 0, height = 0;
    int sample_rate = 0;
};
struct probe_info
{
    bool ok = false;
    double duration = -1;
    std::vector<probe_stream> streams;
};
probe_info probe(const std::string& file);

bool file_exists(const std::string& path);
std::string read_text(const std::string& path);
// Writes data as the whole file; false when it cannot be written.
bool write_file(const std::string& path, const std::string& data);
