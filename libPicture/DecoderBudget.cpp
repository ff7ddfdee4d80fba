// The memory a read may take, and the size the decoders behind the loader's
// fallbacks (OpenCV's, wxWidgets' TIFF reader) would allocate, read from
// the file's header before they run.
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "libPicture/LibPicture.h"
#include "libPicture/LibPictureInternal.h"
#include "libPicture/WebpPicture.h"

namespace Lumivex::Picture
{
namespace
{
constexpr int64_t kLeastBudget = int64_t(2) << 30;
std::atomic<int64_t> chosenBudget{0};
thread_local bool overBudget = false;

// What a container or the machine lets this process have: the cgroup's
// limit where one is set, else the physical memory.
int64_t UsableMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    int64_t memory = pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize : 0;
    if (FILE* limit = std::fopen("/sys/fs/cgroup/memory.max", "re"))
    {
        long long bytes = 0;
        if (std::fscanf(limit, "%lld", &bytes) == 1 && bytes > 0 && (memory == 0 || bytes < memory))
            memory = bytes;
        std::fclose(limit);
    }
    return memory;
}

uint32_t Little(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

uint32_t Big(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

std::vector<uint8_t> ReadHead(const std::string& path, size_t most)
{
    std::vector<uint8_t> head(most);
    size_t length = 0;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        length = std::fread(head.data(), 1, most, file);
        std::fclose(file);
    }
    head.resize(length);
    return head;
}

// Whitespace-separated numbers of a PNM or PFM header after its magic,
// with '#' comments.
bool HeaderNumbers(const std::vector<uint8_t>& head, size_t count, std::vector<int64_t>& numbers)
{
    size_t at = 2;
    while (numbers.size() < count && at < head.size())
    {
        const char c = static_cast<char>(head[at]);
        if (c == '#')
        {
            while (at < head.size() && head[at] != '\n' && head[at] != '\r')
                ++at;
        }
        else if (std::isdigit(static_cast<unsigned char>(c)))
        {
            int64_t value = 0;
            while (at < head.size() && std::isdigit(head[at]) && value < (int64_t(1) << 40))
                value = value * 10 + (head[at++] - '0');
            numbers.push_back(value);
            continue;
        }
        else if (!std::isspace(static_cast<unsigned char>(c)) && c != '-' && c != '.')
            return false;
        ++at;
    }
    return numbers.size() == count;
}

// The PAM header's WIDTH, HEIGHT, DEPTH and MAXVAL lines.
bool PamSize(const std::vector<uint8_t>& head, int64_t& width, int64_t& height, int64_t& bytes)
{
    const std::string text(head.begin(), head.end());
    int64_t depth = 0;
    int64_t maxval = 0;
    for (const auto& [key, value] : {std::make_pair("WIDTH", &width), std::make_pair("HEIGHT", &height),
                                     std::make_pair("DEPTH", &depth), std::make_pair("MAXVAL", &maxval)})
    {
        const size_t at = text.find(key);
        if (at == std::string::npos)
            return false;
        *value = std::atoll(text.c_str() + at + std::strlen(key));
    }
    bytes = std::max<int64_t>(3, depth * (maxval > 255 ? 2 : 1));
    return depth > 0;
}

// Radiance HDR: the resolution line after the header's empty line, as
// "-Y <height> +X <width>" or one of the other orientations.
bool HdrSize(const std::vector<uint8_t>& head, int64_t& width, int64_t& height)
{
    const std::string text(head.begin(), head.end());
    const size_t blank = text.find("\n\n");
    if (blank == std::string::npos)
        return false;
    char first[3] = {0};
    char second[3] = {0};
    long long a = 0;
    long long b = 0;
    if (std::sscanf(text.c_str() + blank + 2, "%2s %lld %2s %lld", first, &a, second, &b) != 4)
        return false;
    const bool rowsFirst = first[1] == 'Y';
    height = rowsFirst ? a : b;
    width = rowsFirst ? b : a;
    return true;
}

// libtiff's notes on a damaged directory are not the user's business here:
// the reader that runs next reports what it makes of the file.
int QuietHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}
}

int64_t PictureMemoryBudget()
{
    const int64_t chosen = chosenBudget.load();
    if (chosen > 0)
        return chosen;
    // Half of what the machine holds, and never less than 2 GB: a picture
    // the machine can hold is read.
    static const int64_t budget = std::max(kLeastBudget, UsableMemory() / 2);
    return budget;
}

void SetPictureMemoryBudget(int64_t bytes)
{
    chosenBudget.store(bytes);
}

int64_t CLibPicture::GetMemoryBudget()
{
    return PictureMemoryBudget();
}

void CLibPicture::SetMemoryBudget(int64_t bytes)
{
    SetPictureMemoryBudget(bytes);
}

bool PictureFitsBudget(int64_t width, int64_t height, int64_t bytesPerPixel)
{
    if (!PictureSizeAllowed(width, height) || bytesPerPixel <= 0 ||
        width * height > PictureMemoryBudget() / bytesPerPixel)
    {
        // A size the header gives but a read cannot afford; a missing or
        // negative size is damage, not size.
        if (width > 0 && height > 0)
            overBudget = true;
        return false;
    }
    return true;
}

bool LastReadOverBudget()
{
    return overBudget;
}

void ClearOverBudget()
{
    overBudget = false;
}

bool TiffPageSize(const std::string& path, int page, int64_t& width, int64_t& height, int64_t& bytesPerPixel)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, QuietHandler, nullptr);
    // The directory alone: nothing that its numbers claim is allocated.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, 64 << 20);
    TIFF* tiff = TIFFOpenExt(path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr)
        return false;
    bool found = page == 0 || TIFFSetDirectory(tiff, static_cast<tdir_t>(page)) == 1;
    uint32_t w = 0;
    uint32_t h = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    found =
        found && TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w) == 1 && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h) == 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFClose(tiff);
    if (!found)
        return false;
    width = w;
    height = h;
    // The decoders read what they cannot take as stored through libtiff's
    // RGBA reader: four bytes a pixel at least.
    bytesPerPixel = std::max<int64_t>(4, (int64_t(samples) * bits + 7) / 8);
    return true;
}

bool OpenCVHeaderSize(const std::string& path, int64_t& width, int64_t& height, int64_t& bytesPerPixel)
{
    std::vector<uint8_t> head = ReadHead(path, 4096);
    auto starts = [&](const char* text, size_t size) {
        return head.size() >= size && memcmp(head.data(), text, size) == 0;
    };
    width = 0;
    height = 0;
    bytesPerPixel = 3;
    if (starts("BM", 2) && head.size() >= 30)
    {
        if (Little(&head[14], 4) == 12)
        {
            width = Little(&head[18], 2);
            height = Little(&head[20], 2);
        }
        else
        {
            width = static_cast<int32_t>(Little(&head[18], 4));
            height = std::abs(int64_t(static_cast<int32_t>(Little(&head[22], 4))));
        }
        bytesPerPixel = 4;
        return true;
    }
    if (starts("\x89PNG\r\n\x1A\n", 8) && head.size() >= 26 && memcmp(&head[12], "IHDR", 4) == 0)
    {
        width = Big(&head[16], 4);
        height = Big(&head[20], 4);
        const int type = head[25];
        const int64_t channels = type == 4 ? 2 : type == 6 ? 4 : type == 2 || type == 3 ? 3 : 1;
        bytesPerPixel = std::max<int64_t>(3, channels * (head[24] == 16 ? 2 : 1));
        return true;
    }
    if (starts("\xFF\xD8\xFF", 3))
    {
        // The frame header may come after large metadata segments.
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int w = 0;
        int h = 0;
        if (!ReadJpegHeaderSize(whole.data(), static_cast<int64_t>(whole.size()), w, h))
            return false;
        width = w;
        height = h;
        return true;
    }
    if (starts("\x59\xA6\x6A\x95", 4) && head.size() >= 16)
    {
        width = Big(&head[4], 4);
        height = Big(&head[8], 4);
        return true;
    }
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return TiffPageSize(path, 0, width, height, bytesPerPixel);
    if (!head.empty() && CWebpPicture::IsWebp(head.data(), head.size()))
    {
        int w = 0;
        int h = 0;
        CWebpPicture::GetDimensions(wxString::FromUTF8(path.c_str()), w, h);
        width = w;
        height = h;
        bytesPerPixel = 4;
        return w > 0 && h > 0;
    }
    if (starts("#?", 2))
    {
        bytesPerPixel = 12;
        return HdrSize(head, width, height);
    }
    if (head.size() >= 2 && head[0] == 'P')
    {
        const char kind = static_cast<char>(head[1]);
        if (kind == '7')
            return PamSize(head, width, height, bytesPerPixel);
        std::vector<int64_t> numbers;
        const bool plain = kind == '1' || kind == '4';
        const bool floats = kind == 'F' || kind == 'f';
        if ((kind < '1' || kind > '6') && !floats)
            return false;
        if (!HeaderNumbers(head, plain || floats ? 2 : 3, numbers))
            return false;
        width = numbers[0];
        height = numbers[1];
        bytesPerPixel =
            floats ? 12
                   : std::max<int64_t>(3, (kind == '3' || kind == '6' ? 3 : 1) * (!plain && numbers[2] > 255 ? 2 : 1));
        return true;
    }
    return false;
}

bool OpenCVReadFits(const std::string& path)
{
    if (!ForOpenCV(path))
        return false;
    int64_t width = 0;
    int64_t height = 0;
    int64_t bytes = 0;
    if (!OpenCVHeaderSize(path, width, height, bytes))
    {
        fprintf(stderr, "CLibPicture: %s: no picture size in its header\n", path.c_str());
        return false;
    }
    // The decoder's buffers, its matrix, the conversions and the picture's
    // own copy, as for FreeImage.
    if (PictureFitsBudget(width, height, bytes + 12))
        return true;
    fprintf(stderr, "CLibPicture: %s: %lld x %lld pixels exceed the memory budget\n", path.c_str(),
            static_cast<long long>(width), static_cast<long long>(height));
    return false;
}

bool TiffPageFits(const std::string& path, int page)
{
    int64_t width = 0;
    int64_t height = 0;
    int64_t bytes = 0;
    if (!TiffPageSize(path, page, width, height, bytes))
        return false;
    if (PictureFitsBudget(width, height, bytes + 12))
        return true;
    fprintf(stderr, "CLibPicture TIFF: %s: page %d of %lld x %lld pixels exceeds the memory budget\n", path.c_str(),
            page + 1, static_cast<long long>(width), static_cast<long long>(height));
    return false;
}
}
