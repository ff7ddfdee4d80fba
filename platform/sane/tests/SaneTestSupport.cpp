#include "platform/sane/tests/SaneTestSupport.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

// POSIX leaves this declaration to the program. Spawn passes it on, which is how SANE_CONFIG_DIR
// reaches scanimage.
extern char** environ;

namespace SaneTest
{
using namespace Lumivex::Platform::Sane;

namespace
{
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The clock's origin is arbitrary, so only differences between two results mean anything; changes
// of the system time do not affect them.
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int FormatChannel(SANE_Frame format)
{
    return format == SANE_FRAME_GREEN ? 1 : format == SANE_FRAME_BLUE ? 2 : 0;
}

// Forwards to a fake device the test keeps.
class SharedDevice : public IScanDevice
{
public:
    // The code under test owns and destroys this wrapper, while the shared pointer keeps the fake
    // alive, so its log and settings can still be read after the device was closed.
    explicit SharedDevice(std::shared_ptr<FakeScanDevice> device) : device(std::move(device)) {}
    DeviceSettings ReadSettings() override { return device->ReadSettings(); }
    SANE_Status SetMode(const std::string& mode) override { return device->SetMode(mode); }
    SANE_Status SetSource(const std::string& source) override { return device->SetSource(source); }
    SANE_Status SetResolution(double dpi) override { return device->SetResolution(dpi); }
    SANE_Status Start() override { return device->Start(); }
    SANE_Status GetParameters(SANE_Parameters& parameters) override { return device->GetParameters(parameters); }
    SANE_Status Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int& length) override
    {
        return device->Read(data, maxLength, length);
    }
    void Cancel() override { device->Cancel(); }

private:
    std::shared_ptr<FakeScanDevice> device;
};

// Logs the calls made on a real device.
class RecordingDevice : public IScanDevice
{
public:
    // Keeps a reference to the session, which must therefore outlive the device. The log belongs
    // to the session, so devices opened from it write into one common sequence.
    RecordingDevice(std::unique_ptr<IScanDevice> inner, RecordingSession& session)
        : inner(std::move(inner)), session(session)
    {
    }
    DeviceSettings ReadSettings() override { return inner->ReadSettings(); }
    SANE_Status SetMode(const std::string& mode) override
    {
        // Logged before forwarding, so a setting the device refuses appears in the log too.
        session.calls.push_back("mode=" + mode);
        return inner->SetMode(mode);
    }
    SANE_Status SetSource(const std::string& source) override
    {
        session.calls.push_back("source=" + source);
        return inner->SetSource(source);
    }
    SANE_Status SetResolution(double dpi) override
    {
        session.calls.push_back("resolution=" + std::to_string(static_cast<int>(dpi)));
        return inner->SetResolution(dpi);
    }
    SANE_Status Start() override
    {
        session.calls.push_back("start");
        return inner->Start();
    }
    SANE_Status GetParameters(SANE_Parameters& parameters) override
    {
        session.calls.push_back("parameters");
        return inner->GetParameters(parameters);
    }
    SANE_Status Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int& length) override
    {
        // Consecutive reads make a single entry, so the log does not grow with the size of the
        // transfer. Count("read") therefore gives the number of uninterrupted runs of reads, not
        // of Read calls.
        if (session.calls.empty() || session.calls.back() != "read")
            session.calls.push_back("read");
        const SANE_Status status = inner->Read(data, maxLength, length);
        // Counts every Read whatever its status, the one that ends the frame included, and starts
        // from zero for each opened device. The hook runs before the caller gets the data or the
        // status.
        ++reads;
        if (session.afterRead)
            session.afterRead(reads);
        return status;
    }
    void Cancel() override
    {
        session.calls.push_back("cancel");
        inner->Cancel();
    }

private:
    std::unique_ptr<IScanDevice> inner;
    RecordingSession& session;
    int reads = 0;
};
}

std::string TestConf(const std::string& changes)
{
    return "number_of_devices 1\n"
           "mode Gray\ndepth 8\nhand-scanner false\nthree-pass false\nthree-pass-order RGB\n"
           "resolution_min 1.0\nresolution_max 1200.0\nresolution_quant 1.0\nresolution 50.0\n"
           "test-picture \"Solid black\"\ninvert-endianess false\n"
           "read-limit false\nread-limit-size 1\nread-delay false\nread-delay-duration 1000\n"
           "read-status-code \"Default\"\nfuzzy-parameters false\nppl-loss 0\nnon-blocking false\n"
           "select-fd false\nenable-test-options false\n"
           "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\n"
           "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n" +
           changes;
}

namespace
{
// SANE reads SANE_CONFIG_DIR once per process (at the first sane_init), so
// each test program has one such folder for all its cases; the files in it
// are read again at every sane_init.
struct ConfigFolder
{
    // Members are initialised before the constructor body runs, so the path is ready when setenv
    // uses it.
    std::string path = MakeTempFolder("sane");
    ConfigFolder() { setenv("SANE_CONFIG_DIR", path.c_str(), 1); }
    ~ConfigFolder()
    {
        // With an error code the removal reports failure without throwing a filesystem error out
        // of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& ProcessConfigFolder()
{
    // Created by the first call and destroyed at normal program exit, so every SaneConfig gets the
    // same path.
    static ConfigFolder folder;
    return folder.path;
}
}

SaneConfig::SaneConfig(const std::string& testConf, const std::string& dllConf) : folder(ProcessConfigFolder())
{
    // The test backend stays mapped when SANE unloads it at sane_exit: what
    // its reader threads leave behind is then reported under the backend's
    // own name (the sanitized build's leak list names it), not as code of an
    // unknown module.
    static void* const keptBackend = dlopen(LUMIVEX_SANE_BACKEND_DIR "/libsane-test.so.1", RTLD_LAZY | RTLD_NODELETE);
    (void)keptBackend;
    // Both files must be written before the case calls sane_init, since that is when they are
    // read.
    WriteText(folder + "/dll.conf", dllConf);
    WriteText(folder + "/test.conf", testConf);
}

SaneConfig::~SaneConfig()
{
    // No backend for whatever runs next without a configuration of its own.
    WriteText(folder + "/dll.conf", "");
    // The files are emptied and the folder stays, because the next SaneConfig writes to the same
    // place.
    WriteText(folder + "/test.conf", "");
}

std::string MakeTempFolder(const std::string& name)
{
    // An empty TMPDIR counts as unset; otherwise the folder would be created in the root
    // directory.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumivex-" + name + ".XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable copy with its own
    // terminating null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // An empty string tells the caller that no folder could be created.
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

namespace
{
// Starts a program without waiting for it. The caller must collect the returned pid with waitpid;
// -1 means it could not be started. argv needs at least the program's name, as its first entry is
// what gets run.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outputFile)
{
    std::vector<char*> args;
    // These pointers refer to the strings in argv, which stay in place until the spawn call has
    // returned.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected; standard error still goes where the test's own goes.
    if (!outputFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    pid_t child = 0;
    // Searches PATH for the program. Failure comes back as an error number in the result, not
    // through errno.
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

// A program ended by a signal has no exit status and gives -1: exit(3) yields 3, a SIGKILL yields
// -1.
int ExitStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}

int Run(const std::vector<std::string>& argv, const std::string& outputFile)
{
    const pid_t child = Spawn(argv, outputFile);
    int status = 0;
    // The pid is checked first because waitpid(-1) would wait for any child of the test. There is
    // no time limit here, so a program that hangs also holds up the test.
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return ExitStatus(status);
}

// Polls the child about once a millisecond so that it can watch both the process and its output.
// Gives -1 when scanimage cannot be started, is ended by a signal or exceeds 120 s. When it cannot
// be started, seconds is left untouched.
int RunScanimage(const std::vector<std::string>& arguments, const std::string& outputFile,
                 const std::function<bool()>& complete, double* seconds)
{
    std::vector<std::string> argv = {"scanimage"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const double start = SteadySeconds();
    const pid_t child = Spawn(argv, outputFile);
    if (child < 0)
        return -1;
    // Zero stands for "page not complete yet".
    double completed = 0;
    for (;;)
    {
        int status = 0;
        // Checked before the time limits, so a scanimage that ended by itself gives its real exit
        // status even if a limit has just passed.
        if (waitpid(child, &status, WNOHANG) == child)
        {
            if (seconds)
                *seconds = SteadySeconds() - start;
            return ExitStatus(status);
        }
        const double now = SteadySeconds();
        // Once the page is found complete its time is kept and the callback is not asked again.
        if (completed == 0 && complete && complete())
            completed = now;
        // With the page complete at 2.0 s and scanimage still running at 5.1 s, it is killed, the
        // result is 0 and seconds gets 2.0, so the wait for the hang is not measured.
        const bool stuck = completed > 0 && now - completed > 3;
        if (stuck || now - start > 120)
        {
            kill(child, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie until the test
            // program ends.
            waitpid(child, &status, 0);
            if (seconds)
                *seconds = (stuck ? completed : now) - start;
            return stuck ? 0 : -1;
        }
        usleep(1000);
    }
}

Picture8 ScanimageReference(const std::vector<std::string>& arguments)
{
    const std::string folder = MakeTempFolder("scanimage");
    const std::string file = folder + "/reference.pnm";
    std::vector<std::string> all = {"-d", "test:0", "--format=pnm"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Complete once the file holds the whole picture its header announces
    // and has stopped growing.
    std::uintmax_t lastSize = 0;
    // Called on each poll by RunScanimage and remembers the size between calls. It needs the same
    // non-zero size twice in a row; a file that does not exist yet resets the memory to 0.
    auto complete = [&] {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        const bool steady = !error && size > 0 && size == lastSize;
        lastSize = error ? 0 : size;
        // The size test comes first, so the whole file is parsed only when it has stopped growing.
        // ReadPnm gives width 0 while samples are missing, which keeps a mere pause in writing
        // from passing as the end.
        return steady && ReadPnm(file).width > 0;
    };
    Picture8 picture;
    // Must be read before the folder is removed below; on any other status the picture stays
    // empty.
    if (RunScanimage(all, file, complete) == 0)
        picture = ReadPnm(file);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return picture;
}

// Loads the whole file, parses the header with a moving position and then converts row by row.
// Every rejection returns before the picture is filled, so width 0 is the sign of failure. A file
// that cannot be opened yields no bytes and is rejected the same way.
Picture8 ReadPnm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    // A comment runs from '#' to the end of its line; the newline is then skipped as ordinary
    // space.
    auto skipSpace = [&] {
        while (at < bytes.size())
        {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            else if (std::isspace(static_cast<unsigned char>(bytes[at])))
                ++at;
            else
                break;
        }
    };
    // Where no digit follows, the value is 0, which the check of the header values rejects.
    auto number = [&] {
        skipSpace();
        long value = 0;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])))
            value = value * 10 + (bytes[at++] - '0');
        return value;
    };
    Picture8 picture;
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '4' && bytes[1] != '5' && bytes[1] != '6'))
        return picture;
    const char kind = bytes[1];
    at = 2;
    const long width = number();
    const long height = number();
    // A P4 header has no maximum. Reading one would take sample bytes for header text.
    const long maximum = kind == '4' ? 1 : number();
    ++at;  // the one whitespace before the samples
    if (width <= 0 || height <= 0 || maximum <= 0 || maximum > 65535)
        return picture;
    const int channels = kind == '6' ? 3 : 1;
    // The maximum only decides the size of a sample; the values are not rescaled to it.
    const std::size_t sampleBytes = maximum > 255 ? 2 : 1;
    // Bitmap rows are packed and filled up to whole bytes: 10 pixels take 2 bytes in P4, 10 in
    // 8-bit P5 and 60 in 16-bit P6.
    const std::size_t rowBytes = kind == '4' ? std::size_t(width + 7) / 8 : std::size_t(width) * channels * sampleBytes;
    // Rejects a picture whose samples are not all there, which ScanimageReference relies on to
    // recognise an unfinished page.
    if (bytes.size() < at + rowBytes * std::size_t(height))
        return picture;
    // scanimage writes the lines as the device sends them, padding and all,
    // under a header of the pixels per line: the lines are then longer.
    std::size_t stride = rowBytes;
    const std::size_t data = bytes.size() - at;
    // For 10 grey 8-bit pixels and 4 lines, 48 bytes of data give a stride of 12. With 42 bytes
    // the surplus does not divide evenly among the lines, so the stride stays 10 and the last 2
    // bytes are ignored.
    if (data > rowBytes * std::size_t(height) && data % std::size_t(height) == 0)
        stride = data / std::size_t(height);
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.channels = channels;
    picture.pixels.resize(std::size_t(width) * height * channels);
    for (long y = 0; y < height; ++y)
    {
        const auto* row = reinterpret_cast<const std::uint8_t*>(bytes.data() + at + stride * std::size_t(y));
        std::uint8_t* out = picture.pixels.data() + std::size_t(y) * width * channels;
        for (long s = 0; s < width * channels; ++s)
        {
            // The highest bit is the leftmost pixel, and a set bit is black in PNM. Pixel 10 is in
            // byte 1, shifted right by 5.
            if (kind == '4')
                out[s] = ((row[s >> 3] >> (7 - (s & 7))) & 1) ? 0 : 255;
            else
                out[s] = row[s * sampleBytes];  // big-endian: the first byte is the high one
        }
    }
    return picture;
}

Picture8 FromPage(const ScanPage& page)
{
    Picture8 picture;
    picture.width = page.width;
    picture.height = page.height;
    picture.channels = page.channels;
    picture.pixels = page.pixels;
    return picture;
}

Picture8 AsRgb(const Picture8& picture)
{
    // Anything but a single channel comes back unchanged, an empty picture with 0 channels
    // included.
    if (picture.channels != 1)
        return picture;
    Picture8 rgb = picture;
    rgb.channels = 3;
    rgb.pixels.resize(picture.pixels.size() * 3);
    // Sample i fills places 3i to 3i + 2, so the greys 10, 200 become 10, 10, 10, 200, 200, 200.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        std::fill_n(rgb.pixels.begin() + std::ptrdiff_t(i * 3), 3, picture.pixels[i]);
    return rgb;
}

std::string Difference(const Picture8& expected, const Picture8& actual)
{
    auto shape = [](const Picture8& p) {
        return std::to_string(p.width) + "x" + std::to_string(p.height) + "x" + std::to_string(p.channels);
    };
    // Comparing the shapes and sizes first lets the loop below use one index for both pictures.
    // Two empty pictures pass as equal, so a caller that needs a real picture has to check for
    // that itself.
    if (expected.width != actual.width || expected.height != actual.height || expected.channels != actual.channels ||
        expected.pixels.size() != actual.pixels.size())
        return "expected " + shape(expected) + ", got " + shape(actual);
    std::size_t differing = 0;
    std::size_t first = 0;
    // The counter is only reached for a differing sample, so first is set once while the counting
    // goes on to the end.
    for (std::size_t i = 0; i < expected.pixels.size(); ++i)
        if (expected.pixels[i] != actual.pixels[i] && differing++ == 0)
            first = i;
    if (differing == 0)
        return {};
    // Turns the sample index back into a position: at width 4 with 3 channels, sample 17 is pixel
    // 5, which is x 1, y 1, channel 2.
    const std::size_t pixel = first / std::size_t(expected.channels);
    return std::to_string(differing) + " samples differ; first at x " +
           std::to_string(pixel % std::size_t(expected.width)) + ", y " +
           std::to_string(pixel / std::size_t(expected.width)) + ", channel " +
           std::to_string(first % std::size_t(expected.channels)) + ": expected " +
           std::to_string(expected.pixels[first]) + ", got " + std::to_string(actual.pixels[first]);
}

FakeFrame MakeFrame(SANE_Frame format, int depth, int width, int lines, const SampleFunction& sample, int bytesPerLine,
                    bool lastFrame)
{
    const int samples = format == SANE_FRAME_RGB ? 3 : 1;
    // Bits rounded up to whole bytes: 10 pixels of depth 1 need 2 bytes, 10 RGB pixels of depth 8
    // need 30.
    const int needed = (width * samples * depth + 7) / 8;
    // A bytesPerLine smaller than the samples need, such as the default 0, is raised to the needed
    // length.
    const int lineBytes = std::max(bytesPerLine, needed);
    FakeFrame frame;
    frame.parameters.format = format;
    frame.parameters.last_frame = lastFrame ? SANE_TRUE : SANE_FALSE;
    frame.parameters.bytes_per_line = lineBytes;
    frame.parameters.pixels_per_line = width;
    frame.parameters.lines = lines;
    frame.parameters.depth = depth;
    // Padding that is not zero, so that a reader using it shows.
    frame.data.assign(std::size_t(lineBytes) * std::size_t(lines), 0xA5);
    for (int y = 0; y < lines; ++y)
    {
        std::uint8_t* line = frame.data.data() + std::size_t(y) * std::size_t(lineBytes);
        // Bits are only ever set below, so the sample bytes must start at zero instead of the fill
        // value. Only the needed bytes are cleared; the padding after them keeps its pattern.
        if (depth == 1)
            std::memset(line, 0, std::size_t(needed));
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < samples; ++c)
            {
                // An RGB frame interleaves its three channels, whereas a single-colour frame asks
                // the sample function for the one channel its format names.
                const int channel = samples == 3 ? c : FormatChannel(format);
                const int value = sample(x, y, channel);
                const std::size_t s = std::size_t(x) * samples + c;
                if (depth == 8)
                    line[s] = static_cast<std::uint8_t>(value);
                else if (depth == 16)
                {
                    const auto wide = static_cast<std::uint16_t>(value);
                    std::memcpy(line + 2 * s, &wide, sizeof wide);  // host byte order
                }
                else if (value)
                    line[s >> 3] |= static_cast<std::uint8_t>(0x80 >> (s & 7));
            }
    }
    return frame;
}

// Matches whole entries, so a setting must be given with its value, as in "mode=Gray". Runs of
// reads count once, because Read logs them as one entry.
int FakeScanDevice::Count(const std::string& call) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// Gives a copy that includes the values set so far, and leaves no entry in the log.
DeviceSettings FakeScanDevice::ReadSettings()
{
    return settings;
}

SANE_Status FakeScanDevice::SetMode(const std::string& mode)
{
    calls.push_back("mode=" + mode);
    // A setting the test left out is unsupported, and this takes precedence over setStatus.
    if (!settings.mode)
        return SANE_STATUS_UNSUPPORTED;
    if (setStatus != SANE_STATUS_GOOD)
        return setStatus;
    // Stored only on success and without comparing it with the choices, so a later ReadSettings
    // shows exactly what was asked for.
    settings.mode->text = mode;
    return SANE_STATUS_GOOD;
}

SANE_Status FakeScanDevice::SetSource(const std::string& source)
{
    calls.push_back("source=" + source);
    if (!settings.source)
        return SANE_STATUS_UNSUPPORTED;
    if (setStatus != SANE_STATUS_GOOD)
        return setStatus;
    settings.source->text = source;
    return SANE_STATUS_GOOD;
}

SANE_Status FakeScanDevice::SetResolution(double dpi)
{
    // The log drops the fraction while the setting keeps it: 150.5 is logged as "resolution=150"
    // and stored as 150.5.
    calls.push_back("resolution=" + std::to_string(static_cast<int>(dpi)));
    if (!settings.resolution)
        return SANE_STATUS_UNSUPPORTED;
    if (setStatus != SANE_STATUS_GOOD)
        return setStatus;
    settings.resolution->number = dpi;
    return SANE_STATUS_GOOD;
}

SANE_Status FakeScanDevice::Start()
{
    calls.push_back("start");
    startTimes.push_back(SteadySeconds());
    // Each call uses up one scripted status, hence the index one back in the return. With busy and
    // good scripted, the first Start fails, the second goes on to the frame, and later ones find
    // the script used up.
    if (startCalls < startStatuses.size() && startStatuses[startCalls++] != SANE_STATUS_GOOD)
        return startStatuses[startCalls - 1];
    // After the last frame was read to its end, Start reports an empty feeder until Cancel rewinds
    // the page.
    if (frame >= frames.size())
        return SANE_STATUS_NO_DOCS;
    started = true;
    offset = 0;
    return SANE_STATUS_GOOD;
}

SANE_Status FakeScanDevice::GetParameters(SANE_Parameters& parameters)
{
    calls.push_back("parameters");
    // Does not require a Start: it describes the frame that is current, which moves on as soon as
    // Read reports the end of one.
    if (frame >= frames.size())
        return SANE_STATUS_INVAL;
    parameters = frames[frame].parameters;
    return SANE_STATUS_GOOD;
}

SANE_Status FakeScanDevice::Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int& length)
{
    if (calls.empty() || calls.back() != "read")
        calls.push_back("read");
    // Cleared first, so every return without data reports a length of 0.
    length = 0;
    // Each frame needs its own Start; reading before it, or again after the end of a frame, is
    // invalid.
    if (!started || frame >= frames.size())
        return SANE_STATUS_INVAL;
    // Tested before the end of the frame, so a readStatusAfter equal to the frame's size gives
    // this status in place of the end.
    if (readStatus != SANE_STATUS_GOOD && offset >= readStatusAfter)
        return readStatus;
    const std::vector<std::uint8_t>& bytes = frames[frame].data;
    if (offset >= bytes.size())
    {
        // An empty last frame still ends even when endless, as repeating it would never deliver a
        // byte.
        if (endless && frame + 1 == frames.size() && !bytes.empty())
            offset = 0;
        else
        {
            ++frame;
            started = false;
            return SANE_STATUS_EOF;
        }
    }
    // A negative maxLength counts as 0, since converting it directly to an unsigned size would
    // make it huge.
    std::size_t count = std::min(std::size_t(std::max(maxLength, 0)), bytes.size() - offset);
    if (readChunk > 0)
        count = std::min(count, std::size_t(readChunk));
    // Shortens the read so that the status falls at the exact byte: with readStatusAfter 50 and
    // chunks of 40, the reads give 40 and 10 bytes, and the next one gives the status.
    if (readStatus != SANE_STATUS_GOOD)
        count = std::min(count, readStatusAfter - offset);
    std::memcpy(data, bytes.data() + offset, count);
    offset += count;
    length = static_cast<SANE_Int>(count);
    // Only reads that get this far are counted, not those returning an end or an error. The
    // position is already updated, so the hook may call Cancel and its rewinding stays in effect.
    ++reads;
    if (afterRead)
        afterRead(reads);
    return SANE_STATUS_GOOD;
}

// Rewinds to the first frame so that the page can be scanned again. The log, the settings, the
// read count and the place in startStatuses carry on.
void FakeScanDevice::Cancel()
{
    calls.push_back("cancel");
    frame = 0;
    offset = 0;
    started = false;
}

DeviceSettings TypicalSettings(const std::string& mode, double resolution, bool withSource)
{
    DeviceSettings settings;
    Setting modeSetting;
    modeSetting.settable = true;
    modeSetting.choices = {"Gray", "Color"};
    modeSetting.text = mode;
    settings.mode = modeSetting;
    Setting resolutionSetting;
    resolutionSetting.settable = true;
    resolutionSetting.range = true;
    resolutionSetting.min = 75;
    resolutionSetting.max = 1200;
    resolutionSetting.step = 1;
    resolutionSetting.number = resolution;
    settings.resolution = resolutionSetting;
    // Without a source the setting stays absent, and FakeScanDevice::SetSource answers that it is
    // unsupported.
    if (withSource)
    {
        Setting source;
        source.settable = true;
        source.choices = {"Flatbed", "Automatic Document Feeder"};
        source.text = "Flatbed";
        settings.source = source;
    }
    return settings;
}

int FakeSession::GetDeviceCount() const
{
    return static_cast<int>(devices.size());
}

DeviceInfo FakeSession::GetDevice(int index) const
{
    return {"fake:" + std::to_string(index), "Fake", "Scanner " + std::to_string(index), "flatbed scanner"};
}

std::unique_ptr<IScanDevice> FakeSession::Open(int index, SANE_Status& status)
{
    status = openStatus;
    if (status != SANE_STATUS_GOOD || index < 0 || index >= GetDeviceCount())
        return nullptr;
    // Changed only by a successful open, so it holds the index of the last device opened, or -1
    // before that.
    opened = index;
    // Each open makes a new wrapper around the same fake, so reopening continues with its log and
    // position as they were left.
    return std::make_unique<SharedDevice>(devices[std::size_t(index)]);
}

int RecordingSession::Count(const std::string& call) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

std::unique_ptr<IScanDevice> RecordingSession::Open(int index, SANE_Status& status)
{
    std::unique_ptr<IScanDevice> device = inner.Open(index, status);
    if (!device)
        return nullptr;
    // Logged only after the device was opened; a failed attempt leaves no entry.
    calls.push_back("open " + inner.GetDevice(index).name);
    return std::make_unique<RecordingDevice>(std::move(device), *this);
}
}
