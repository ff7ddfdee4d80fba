#pragma once
// Shared helpers of the codec tests: a scratch folder, fixture commands run
// from an argument vector, test pictures, and damaged copies of a file.

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace fixtures
{

// A fresh folder under the temporary folder, removed with its contents.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs a program with its arguments (no shell); its output is discarded.
// Returns the exit status, or -1 when it could not be started.
int Run(const std::vector<std::string>& argv);

// A smooth blue-green-red-alpha picture (gradients and a few blocks of
// colour), friendly to lossy codecs; alpha is 255.
cv::Mat MakePicture(int width, int height);

// Mean absolute difference of the first three channels (0..255).
double MeanDifference(const cv::Mat& a, const cv::Mat& b);

struct Damaged
{
    std::string name;
    std::string path;
};

// Damaged copies of a file beside it: empty, cut after a few bytes, cut at
// a third, cut one byte short, random bytes of the same length, random
// bytes behind the original first 16 bytes, and the header's bytes 8..63
// scrambled.
std::vector<Damaged> MakeDamagedCopies(const std::string& path, const std::string& folder);

// An EXIF block of n bytes: the "Exif" header and a little-endian TIFF
// header, then filler bytes.
std::vector<uint8_t> MakeExif(size_t n);

// An animated WebP through libwebp's animation encoder (lossless); frame
// i is a blue-green-red-alpha picture lasting durations[i] milliseconds.
bool WriteAnimatedWebp(const std::string& path, const std::vector<cv::Mat>& frames, const std::vector<int>& durations);

std::vector<unsigned char> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace fixtures
