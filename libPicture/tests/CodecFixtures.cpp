/*
 * Supplies the codec tests with files and pictures to work on and with a measure to compare the
 * results. Pictures and EXIF blocks are computed from their size alone, and the random damage
 * comes from a fixed seed, so a failure can be repeated. Damaged copies are built by reading the
 * whole original into memory, altering the bytes and writing each variant under its own name.
 * External programs run in a child process whose exit status is handed back.
 */
#include "libPicture/tests/CodecFixtures.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include <webp/encode.h>
#include <webp/mux.h>

namespace fixtures
{

TempDir::TempDir()
{
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the
    // real folder name is known only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-codec-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code does not report failures by throwing, which a destructor
    // must avoid.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

int Run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer. The other pointers refer into
    // argv, which outlives the call.
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(args[0], args.data());
        // Reached only when execvp fails, so a program that cannot be executed gives 127; -1
        // stands for a failed fork or wait, or a child ended by a signal. _exit leaves out the
        // exit handlers and buffered output copied from the parent, which would otherwise run or
        // appear twice.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

cv::Mat MakePicture(int width, int height)
{
    cv::Mat m(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            cv::Vec4b& p = m.at<cv::Vec4b>(y, x);
            // Blue runs from 40 to 200 across and green from 60 to 200 down, while red steps from
            // 200 to 70 at the middle. The max keeps a picture one pixel wide or high from
            // dividing by zero.
            p[0] = uint8_t(40 + 160 * x / std::max(1, width - 1));
            p[1] = uint8_t(60 + 140 * y / std::max(1, height - 1));
            p[2] = uint8_t(x < width / 2 ? 200 : 70);
            p[3] = 255;
        }
    }
    return m;
}

double MeanDifference(const cv::Mat& a, const cv::Mat& b)
{
    // Pictures that cannot be compared get a value far above any real difference, so a check for a
    // small difference fails.
    if (a.size() != b.size() || a.empty())
        return 1e9;
    cv::Mat a3, b3;
    // Converted to float first, because subtracting 8-bit matrices stops at 0 and would lose the
    // negative differences. Either picture may have three or four channels; a fourth is ignored.
    a.convertTo(a3, CV_32F);
    b.convertTo(b3, CV_32F);
    std::vector<cv::Mat> pa, pb;
    cv::split(a3, pa);
    cv::split(b3, pb);
    double sum = 0;
    for (int c = 0; c < 3; ++c)
        sum += cv::mean(cv::abs(pa[c] - pb[c]))[0];
    return sum / 3;
}

std::vector<uint8_t> MakeExif(size_t n)
{
    // At least 14 bytes are allocated so that the header copy fits even for a smaller n; the final
    // resize then cuts the block to the length asked for.
    std::vector<uint8_t> exif(std::max<size_t>(n, 14), 0);
    const char head[] = "Exif\0\0II*\0\x08\0\0\0";
    std::memcpy(exif.data(), head, 14);
    for (size_t i = 14; i < exif.size(); ++i)
        exif[i] = uint8_t(i * 7);
    exif.resize(n);
    return exif;
}

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<Damaged> MakeDamagedCopies(const std::string& path, const std::string& folder)
{
    std::vector<unsigned char> bytes = ReadAll(path);
    std::string base = std::filesystem::path(path).filename().string();
    std::mt19937 random(1234);
    std::vector<Damaged> out;
    auto add = [&](const std::string& name, std::vector<unsigned char> data) {
        // The original name goes last, so the extension survives: "cut12" of still.avif becomes
        // cut12_still.avif.
        Damaged d{name, folder + "/" + name + "_" + base};
        WriteAll(d.path, data);
        out.push_back(d);
    };
    add("empty", {});
    add("cut12", std::vector<unsigned char>(bytes.begin(), bytes.begin() + std::min<size_t>(12, bytes.size())));
    add("cut_third", std::vector<unsigned char>(bytes.begin(), bytes.begin() + bytes.size() / 3));
    add("cut_last", std::vector<unsigned char>(bytes.begin(), bytes.end() - (bytes.empty() ? 0 : 1)));
    std::vector<unsigned char> noise(bytes.size());
    for (auto& b : noise)
        b = uint8_t(random());
    add("random", noise);
    std::vector<unsigned char> keepMagic = noise;
    for (size_t i = 0; i < std::min<size_t>(16, bytes.size()); ++i)
        keepMagic[i] = bytes[i];
    add("random_body", keepMagic);
    std::vector<unsigned char> header = bytes;
    for (size_t i = 8; i < std::min<size_t>(64, header.size()); ++i)
        header[i] = uint8_t(random());
    add("bad_header", header);
    // Every length field set to its largest value.
    std::vector<unsigned char> huge = bytes;
    // Goes by position and not by format: 7F FF FF is written at offsets 16, 28, 40 and so on
    // within the first 256 bytes.
    for (size_t i = 16; i + 4 <= std::min<size_t>(256, huge.size()); i += 12)
    {
        huge[i] = 0x7f;
        huge[i + 1] = 0xff;
        huge[i + 2] = 0xff;
    }
    add("huge_fields", huge);
    return out;
}

// The first frame sets the canvas size, so frames must not be empty, and durations needs an entry
// for each frame. Rows are read as cols * 4 bytes apart, which requires continuous four-channel
// matrices.
bool WriteAnimatedWebp(const std::string& path, const std::vector<cv::Mat>& frames, const std::vector<int>& durations)
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* enc = WebPAnimEncoderNew(frames[0].cols, frames[0].rows, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        WebPPicture pic;
        WebPPictureInit(&pic);
        pic.use_argb = 1;
        pic.width = frames[i].cols;
        pic.height = frames[i].rows;
        WebPPictureImportBGRA(&pic, frames[i].data, frames[i].cols * 4);
        WebPAnimEncoderAdd(enc, &pic, timestamp, &config);
        WebPPictureFree(&pic);
        timestamp += durations[i];
    }
    // Frames are added with their start times, so the last one's length is known only from this
    // closing call. Durations of 100 and 200 give starts at 0 and 100 and an end at 300.
    WebPAnimEncoderAdd(enc, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    bool ok = WebPAnimEncoderAssemble(enc, &data) != 0;
    WebPAnimEncoderDelete(enc);
    if (ok)
        WriteAll(path, std::vector<unsigned char>(data.bytes, data.bytes + data.size));
    WebPDataClear(&data);
    return ok;
}
}  // namespace fixtures
