/*
 * Tests get two ways to run a command here: run_tool calls the tool inside this process and
 * returns its exit code with the log text, while run_program spawns a child and collects its
 * standard output. The clip makers build on run_program and cache their results in the fixture
 * folder, and probe uses it to read a media file back into plain structs. The log text passes
 * through one static string that is cleared at the start of each in-process run, so a result holds
 * only its own messages.
 */
#include "Otherlib/libffmpeg/tests/tool_test_support.h"

extern "C" {
#include <libavutil/log.h>
}
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static std::string captured;

// A custom callback replaces the library's own level filter, so the check has to be made here.
// Text beyond the 4096-byte buffer is cut off by av_log_format_line.
static void capture_log(void* avcl, int level, const char* fmt, va_list vl)
{
    if (level > av_log_get_level())
        return;
    char line[4096];
    int print_prefix = 1;
    av_log_format_line(avcl, level, fmt, vl, line, sizeof(line), &print_prefix);
    captured += line;
}

// Throwing unwinds out of ffmpeg_tool_main to the catch in run_tool, so an exit request ends the
// run and not the test process.
static int throwing_exit(int code)
{
    throw code;
}

tool_run run_tool(const std::vector<std::string>& args, ffmpeg_progress_callback progress)
{
    static bool installed = false;
    if (!installed)
    {
        av_log_set_callback(capture_log);
        ffmpeg_tool_set_host_log_callback(capture_log);
        // no terminal on standard input, as in the converter
        int fd = open("/dev/null", O_RDONLY);
        if (fd >= 0)
        {
            // Descriptor 0 stays redirected for the rest of the process, not just for this run.
            dup2(fd, 0);
            close(fd);
        }
        installed = true;
    }
    std::vector<std::string> all = {"ffmpeg"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in all, so that vector must not change until the tool has
    // returned.
    for (auto& a : all)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    captured.clear();
    int code;
    try
    {
        // The count leaves out the closing null: two arguments give a count of 3 and four
        // pointers.
        code = ffmpeg_tool_main((int)all.size(), argv.data(), throwing_exit, progress, nullptr);
    }
    catch (int c)
    {
        code = c;
    }
    // Reached after a normal return and after a throw alike; the log is copied afterwards, so
    // messages from the cleanup are included.
    tool_cleanup(code);
    return {code, captured};
}

// Needs at least one argument, the program name, which is looked up on PATH. Standard error is not
// captured, and -1 means the program could not be started or did not exit normally.
int run_program(const std::vector<std::string>& args, std::string* out)
{
    int pipefd[2];
    if (pipe(pipefd) < 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its write end, or the read loop below would never see end of file.
    close(pipefd[1]);
    if (rc != 0)
    {
        close(pipefd[0]);
        return -1;
    }
    std::string data;
    char buf[4096];
    ssize_t n;
    // Drain the pipe before waiting: a child that fills it would block on write and never exit.
    while ((n = read(pipefd[0], buf, sizeof(buf))) > 0)
        data.append(buf, (size_t)n);
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out)
        *out = data;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string& fixture_dir()
{
    static std::string dir;
    if (dir.empty())
    {
        char tmpl[] = "/tmp/lvffmpeg-test.XXXXXX";
        // mkdtemp writes the final name over the X characters, which is why the template is a
        // local array and not a literal pointer.
        const char* d = mkdtemp(tmpl);
        dir = d ? d : "/tmp";
    }
    return dir;
}

std::string fixture_path(const std::string& name)
{
    return fixture_dir() + "/" + name;
}

// The name alone is the cache key, so a second call with other arguments returns the first clip.
// An empty string means the command failed.
std::string make_clip(const std::string& name, const std::vector<std::string>& ffmpeg_args)
{
    std::string path = fixture_path(name);
    if (file_exists(path))
        return path;
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), ffmpeg_args.begin(), ffmpeg_args.end());
    argv.push_back(path);
    if (run_program(argv) != 0)
        return "";
    return path;
}

std::string basic_clip()
{
    // At 25 fps, -g 25 allows at most one second between key frames, and -bf 0 turns off B-frames
    // so packets are stored in display order.
    return make_clip("basic.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "libx264", "-g", "25",
                                   "-bf", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

std::string two_audio_clip()
{
    return make_clip("two_audio.mkv", {"-f",
                                       "lavfi",
                                       "-i",
                                       "testsrc=size=160x120:rate=10:duration=1",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "sine=duration=1",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "sine=frequency=300:duration=1",
                                       "-map",
                                       "0:v",
                                       "-map",
                                       "1:a",
                                       "-map",
                                       "2:a",
                                       "-c:v",
                                       "libx264",
                                       "-c:a",
                                       "aac",
                                       "-ac:a:0",
                                       "2",
                                       "-ac:a:1",
                                       "6",
                                       "-disposition:a:0",
                                       "0",
                                       "-disposition:a:1",
                                       "0"});
}

// A text search, not a JSON parser: it takes the first match of the key and knows no escapes. Both
// "channels": 2, and "channels": "2" give 2; a missing key gives an empty string.
static std::string json_value(const std::string& obj, const std::string& key)
{
    std::string k = "\"" + key + "\":";
    size_t p = obj.find(k);
    if (p == std::string::npos)
        return "";
    p += k.size();
    while (p < obj.size() && obj[p] == ' ')
        p++;
    if (p < obj.size() && obj[p] == '"')
    {
        size_t e = obj.find('"', p + 1);
        return obj.substr(p + 1, e - p - 1);
    }
    size_t e = obj.find_first_of(",}\n", p);
    return obj.substr(p, e - p);
}

probe_info probe(const std::string& file)
{
    probe_info info;
    std::string out;
    int rc = run_program({"ffprobe", "-v", "error", "-show_entries",
                          "stream=codec_type,codec_name,channels,width,height,sample_rate", "-show_entries",
                          "format=duration", "-of", "json=compact=1", file},
                         &out);
    if (rc != 0)
        return info;
    info.ok = true;
    size_t fpos = out.find("\"format\"");
    // Cutting before the format section keeps its braces out of the stream loop; if it is absent,
    // npos takes the whole text.
    std::string streams_part = out.substr(0, fpos);
    size_t p = 0;
    // Starting at index 1 steps over the outer brace of the document.
    while ((p = streams_part.find('{', p + 1)) != std::string::npos)
    {
        size_t e = streams_part.find('}', p);
        std::string obj = streams_part.substr(p, e - p + 1);
        std::string type = json_value(obj, "codec_type");
        if (type.empty())
            continue;
        probe_stream s;
        s.type = type;
        s.codec = json_value(obj, "codec_name");
        std::string ch = json_value(obj, "channels");
        s.channels = ch.empty() ? 0 : atoi(ch.c_str());
        // atoi turns an empty string into 0, so an audio stream gets width and height 0.
        s.width = atoi(json_value(obj, "width").c_str());
        s.height = atoi(json_value(obj, "height").c_str());
        s.sample_rate = atoi(json_value(obj, "sample_rate").c_str());
        info.streams.push_back(s);
    }
    if (fpos != std::string::npos)
    {
        std::string d = json_value(out.substr(fpos), "duration");
        if (!d.empty())
            info.duration = atof(d.c_str());
    }
    return info;
}

bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string read_text(const std::string& path)
{
    std::string s;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

bool write_file(const std::string& path, const std::string& data)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first so the file is closed even after a short write, and its result counts
    // because buffered data may only fail at that point.
    return fclose(f) == 0 && ok;
}
