// Runs successful, failing and stopped command lines one after the other in
// one process, for a leak checker to watch. Arguments: a clip, a folder.
#include <cstdio>
#include <string>
#include <vector>

#include "Otherlib/libffmpeg/ffmpeg_tool.h"

namespace
{

int throwing_exit(int code)
{
    throw code;
}

int countdown;
int stop_after_countdown(int, wxProgressDialog*)
{
    return --countdown <= 0;
}

int run(std::vector<std::string> args, ffmpeg_progress_callback progress = nullptr)
{
    args.insert(args.begin(), "ffmpeg");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int code;
    try
    {
        code = ffmpeg_tool_main((int)args.size(), argv.data(), throwing_exit, progress, nullptr);
    }
    catch (int c)
    {
        code = c;
    }
    tool_cleanup(code);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::string clip = argv[1], dir = argv[2];
    int failures = 0;
    auto expect = [&](int want, int got, const char* what) {
        if (want != got)
        {
            fprintf(stderr, "%s: exit code %d, expected %d\n", what, got, want);
            failures++;
        }
    };
    const std::vector<std::string> quiet = {"-v", "error", "-y"};
    auto line = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = quiet;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    expect(0, run(line({"-i", clip, "-c:v", "mpeg4", "-c:a", "aac", dir + "/transcoded.mkv"})), "transcode");
    expect(0, run(line({"-i", clip, "-c", "copy", dir + "/copied.mkv"})), "stream copy");
    expect(1, run(line({"-i", clip, "-c", "copy", dir + "/refused.mp4"})), "header the muxer refuses");
    expect(0,
           run(line({"-i", clip, "-filter_complex", "[0:v]split[a][b];[b]nullsink", "-map", "[a]", "-map", "0:a",
                     "-c:v", "mpeg4", "-c:a", "pcm_s16le", dir + "/graph.mkv"})),
           "complex graph");
    std::string matrix;
    for (int i = 0; i < 64; i++)
        matrix += i ? ",16" : "16";
    expect(0,
           run(line({"-i", clip, "-an", "-c:v", "mpeg4", "-intra_matrix", matrix, "-chroma_intra_matrix", matrix,
                     "-pass", "1", "-passlogfile", dir + "/pass", dir + "/pass1.mkv"})),
           "first pass");
    expect(0,
           run(line({"-i", clip, "-an", "-c:v", "mpeg4", "-b:v", "50k", "-pass", "2", "-passlogfile", dir + "/pass",
                     dir + "/pass2.mkv"})),
           "second pass");
    countdown = 5;
    expect(0, run(line({"-i", clip, "-c:v", "mpeg4", "-c:a", "aac", dir + "/stopped.mkv"}), stop_after_countdown),
           "stopped run");
    expect(1, run(line({"-i", dir + "/missing.mp4", dir + "/never.mp4"})), "missing input");
    expect(1, run(line({"-i", clip, "-c:v", "no_such_encoder", dir + "/never.mp4"})), "unknown encoder");
    expect(1, run(line({"-vsync", "3"})), "bad option value");
    expect(1, run(line({"-i", clip, "-c:v", "mpeg2video", "-r", "7", "-force_fps", dir + "/refused.mpg"})),
           "encoder that cannot be opened");
    expect(0, run({"-version"}), "listing");
    return failures ? 3 : 0;
}
