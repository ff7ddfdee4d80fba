/*
 * Turns the raw frames of a scan device into one 8-bit picture. For each frame ReadPage calls
 * Start, GetParameters and CheckParameters, then a FrameReader pulls chunks until end of file,
 * cuts them into lines and has ConvertLine write them into the ScanPage. The first frame fixes the
 * width and channels; later single-colour frames fill their own channel of the same pixels. Inner
 * steps report through ReadOutcome, where Page means carry on. CheckParameters must come first,
 * because the later code sizes buffers and loads the format without testing again.
 */
#include "platform/sane/PageReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Lumivex::Platform::Sane
{
namespace
{
// One sane_read asks at most this much: larger than a pipe holds, small
// enough that Cancel is seen often.
constexpr SANE_Int kChunkBytes = 128 * 1024;

// The frame format as the device sent it. Backends send codes past the
// enumeration (later SANE frame kinds such as JPEG), and loading such a value
// through the enumeration's type is undefined, so it is read as an integer.
int FormatCode(const SANE_Parameters& parameters)
{
    int code = 0;
    // With a size mismatch the copy would read past the field or miss part of it, so the build
    // stops instead.
    static_assert(sizeof(code) == sizeof(parameters.format));
    std::memcpy(&code, &parameters.format, sizeof(code));
    return code;
}

bool SingleColour(SANE_Frame format)
{
    return format == SANE_FRAME_RED || format == SANE_FRAME_GREEN || format == SANE_FRAME_BLUE;
}

int SamplesPerPixel(SANE_Frame format)
{
    return format == SANE_FRAME_RGB ? 3 : 1;
}

// Rounds the bits of a line up to whole bytes: 2550 one-bit grey pixels need (2550 + 7) / 8 = 319.
// The pixel count must already be known to be positive, as a negative one would wrap to a huge
// number.
std::uint64_t NeededBytesPerLine(const SANE_Parameters& parameters)
{
    return (std::uint64_t(parameters.pixels_per_line) * SamplesPerPixel(parameters.format) * parameters.depth + 7) / 8;
}

const char* FormatName(SANE_Frame format)
{
    switch (format)
    {
    case SANE_FRAME_GRAY:
        return "grey";
    case SANE_FRAME_RGB:
        return "colour";
    case SANE_FRAME_RED:
        return "red";
    case SANE_FRAME_GREEN:
        return "green";
    case SANE_FRAME_BLUE:
        return "blue";
    }
    return "unknown";
}

ReadOutcome Outcome(ReadResult result, SANE_Status status, std::string detail = {})
{
    ReadOutcome outcome;
    outcome.result = result;
    outcome.status = status;
    outcome.detail = std::move(detail);
    return outcome;
}

// The device's status is kept in both cases, so a caller can tell an empty feeder from a jam.
ReadOutcome FromStatus(SANE_Status status)
{
    return Outcome(status == SANE_STATUS_CANCELLED ? ReadResult::Cancelled : ReadResult::DeviceError, status);
}

ReadOutcome Bad(std::string detail)
{
    return Outcome(ReadResult::BadParameters, SANE_STATUS_INVAL, std::move(detail));
}

// Sample s of a line of the given depth, as 8 bits. SANE's one exception:
// a grey bit of 1 is black.
inline std::uint8_t Sample(const std::uint8_t* line, std::size_t s, int depth, bool grey)
{
    if (depth == 8)
        return line[s];
    if (depth == 16)
    {
        // Copied because the sample may lie at an odd address. Only the high byte is kept: 0xABCD
        // becomes 0xAB.
        std::uint16_t value;
        std::memcpy(&value, line + 2 * s, sizeof value);
        return static_cast<std::uint8_t>(value >> 8);
    }
    // Bits run from the most significant down: sample 10 is in byte 1, shifted right by 7 - 2 = 5.
    const bool set = (line[s >> 3] >> (7 - (s & 7))) & 1;
    return (set != grey) ? 255 : 0;
}

// One line of the device into one row of the picture: all its channels,
// or channel `colour` of a three-pass frame.
void ConvertLine(const std::uint8_t* line, const SANE_Parameters& parameters, int channels, int colour,
                 std::uint8_t* row)
{
    const std::size_t width = static_cast<std::size_t>(parameters.pixels_per_line);
    const int depth = parameters.depth;
    const bool grey = parameters.format == SANE_FRAME_GRAY;
    if (colour < 0)
    {
        // Counts pixels only, so the padding at the end of a device line never reaches the
        // picture.
        const std::size_t samples = width * static_cast<std::size_t>(channels);
        if (depth == 8)
            std::memcpy(row, line, samples);
        else
            for (std::size_t s = 0; s < samples; ++s)
                row[s] = Sample(line, s, depth, grey);
        return;
    }
    // Writes every third byte and leaves the other two channels as earlier frames set them. Grey
    // is false here because a set bit in a single-colour frame means full intensity.
    for (std::size_t x = 0; x < width; ++x)
        row[x * 3 + static_cast<std::size_t>(colour)] = Sample(line, x, depth, false);
}

// Reads one frame until the device's end of file, line by line into the
// page. `grow`: the page takes as many lines as arrive (unknown height of
// the first frame), within the limit. Sets `rows` to the complete lines
// placed.
class FrameReader
{
public:
    // The page's width and channels must be set before this, since the row size is computed once.
    // Parameters and page are held by reference and must outlive the reader.
    FrameReader(IScanDevice& device, const SANE_Parameters& parameters, ScanPage& page, int colour, bool grow,
                std::uint64_t maxPageBytes)
        : device(device), parameters(parameters), page(page), colour(colour), grow(grow), maxPageBytes(maxPageBytes),
          bytesPerLine(static_cast<std::size_t>(parameters.bytes_per_line)),
          rowBytes(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.channels))
    {
    }

    // Adds to `done` across frames, so progress runs over the whole page. `rows` is set only at
    // end of file; a partial line still waiting in the buffer then is dropped.
    ReadOutcome Run(const ReadProgress& progress, std::int64_t& done, std::int64_t total, int& rows)
    {
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kChunkBytes));
        line.assign(bytesPerLine, 0);
        for (;;)
        {
            SANE_Int length = 0;
            const SANE_Status status = device.Read(chunk.data(), kChunkBytes, length);
            if (status == SANE_STATUS_EOF)
                break;
            if (status != SANE_STATUS_GOOD)
                return FromStatus(status);
            // Tested before the length is used as a size: a negative value would become enormous,
            // and one too large would read past the chunk.
            if (length < 0 || length > kChunkBytes)
                return Bad("the device returned " + std::to_string(length) + " bytes where at most " +
                           std::to_string(kChunkBytes) + " were asked");
            ReadOutcome placed = Place(chunk.data(), static_cast<std::size_t>(length));
            if (placed.result != ReadResult::Page)
                return placed;
            done += length;
            if (progress && !progress(done, total))
                return Outcome(ReadResult::Cancelled, SANE_STATUS_CANCELLED);
        }
        rows = placedRows;
        return Outcome(ReadResult::Page, SANE_STATUS_GOOD);
    }

private:
    // Cuts a chunk into lines, keeping a remainder for the next call. With 1000-byte lines, a
    // chunk of 2500 gives two lines used in place and 500 bytes buffered; the next chunk's first
    // 500 complete the third. Relies on a line being at least one byte long, which CheckParameters
    // ensures.
    ReadOutcome Place(const std::uint8_t* data, std::size_t length)
    {
        while (length > 0)
        {
            const std::size_t take = std::min(length, bytesPerLine - filled);
            const std::uint8_t* complete = nullptr;
            if (filled == 0 && take == bytesPerLine)
                complete = data;  // a whole line in the chunk: no copy
            else
            {
                std::memcpy(line.data() + filled, data, take);
                filled += take;
                if (filled == bytesPerLine)
                    complete = line.data();
            }
            data += take;
            length -= take;
            if (!complete)
                continue;
            // Without this reset the next pass would take 0 bytes and store the same buffered line
            // again.
            filled = 0;
            ReadOutcome stored = StoreLine(complete);
            if (stored.result != ReadResult::Page)
                return stored;
        }
        return Outcome(ReadResult::Page, SANE_STATUS_GOOD);
    }

    ReadOutcome StoreLine(const std::uint8_t* complete)
    {
        const std::size_t row = static_cast<std::size_t>(placedRows);
        if (row >= static_cast<std::size_t>(page.height))
        {
            if (!grow)
            {
                // Lines beyond those announced are dropped; a device that
                // goes on far beyond them is broken, not padded.
                ++extraRows;
                // With 10 lines announced, 16 extra ones are tolerated and the 17th fails; with
                // 3000, it is the 3001st extra.
                if (extraRows > std::max(page.height, 16))
                    return Bad("the device sent far more lines than the " + std::to_string(page.height) +
                               " it announced");
                return Outcome(ReadResult::Page, SANE_STATUS_GOOD);
            }
            // Grey is charged 3 bytes per pixel too, the same count CheckParameters uses; there an
            // unknown height passes as one line, so the real limit is kept here.
            if ((std::uint64_t(page.height) + 1) * std::uint64_t(page.width) * 3 > maxPageBytes)
                return Bad("a page of unknown height grew beyond " + std::to_string(maxPageBytes) + " bytes");
            const std::size_t needed = (row + 1) * rowBytes;
            if (page.pixels.capacity() < needed)
            {
                // Doubling keeps reallocations few, and the cap stops it overshooting the page
                // limit. For grey 1000 pixels wide and a limit of 3,000,000, at most 1000 rows
                // fit, so a capacity of 600,000 grows to 1,000,000, not 1,200,000.
                const std::size_t limit =
                    static_cast<std::size_t>(maxPageBytes / (std::uint64_t(page.width) * 3)) * rowBytes;
                page.pixels.reserve(std::min(std::max(page.pixels.capacity() * 2, needed), std::max(limit, needed)));
            }
            page.pixels.resize(needed);
            ++page.height;
        }
        ConvertLine(complete, parameters, page.channels, colour, page.pixels.data() + row * rowBytes);
        ++placedRows;
        return Outcome(ReadResult::Page, SANE_STATUS_GOOD);
    }

    IScanDevice& device;
    const SANE_Parameters& parameters;
    ScanPage& page;
    const int colour;
    const bool grow;
    const std::uint64_t maxPageBytes;
    const std::size_t bytesPerLine;
    const std::size_t rowBytes;
    std::vector<std::uint8_t> line;
    // Bytes of `line` collected so far; 0 whenever the next byte starts a new line.
    std::size_t filled = 0;
    // Also the index of the next row. Dropped extra lines are not counted, so it never exceeds the
    // page's height.
    int placedRows = 0;
    int extraRows = 0;
};

// Gives 0 for a missing, non-finite or below-1 setting. The cap comes before rounding so that the
// result fits an int.
int PageResolution(IScanDevice& device)
{
    const DeviceSettings settings = device.ReadSettings();
    if (!settings.resolution || !std::isfinite(settings.resolution->number) || settings.resolution->number < 1)
        return 0;
    return static_cast<int>(std::lround(std::min(settings.resolution->number, 1.0e6)));
}

// Ends the scan whichever way the reading ends.
struct EndScan
{
    IScanDevice& device;
    ~EndScan() { device.Cancel(); }
};
}

std::string CheckParameters(const SANE_Parameters& parameters, std::uint64_t maxPageBytes)
{
    const int format = FormatCode(parameters);
    // Relies on the five SANE frame kinds being consecutive, from grey to blue. Once this passes,
    // the format may be read through its enumeration.
    if (format < SANE_FRAME_GRAY || format > SANE_FRAME_BLUE)
        return "unknown frame format " + std::to_string(format);
    if (parameters.depth != 1 && parameters.depth != 8 && parameters.depth != 16)
        return "samples of " + std::to_string(parameters.depth) + " bits";
    if (parameters.pixels_per_line <= 0)
        return std::to_string(parameters.pixels_per_line) + " pixels per line";
    if (parameters.lines == 0 || parameters.lines < -1)
        return std::to_string(parameters.lines) + " lines";
    const std::uint64_t needed = NeededBytesPerLine(parameters);
    if (parameters.bytes_per_line < 0 || std::uint64_t(parameters.bytes_per_line) < needed)
        return std::to_string(parameters.bytes_per_line) + " bytes per line, below the " + std::to_string(needed) +
               " that " + std::to_string(parameters.pixels_per_line) + " pixels need";
    // Padding of a few bytes is usual; a line many times its pixels is not.
    if (std::uint64_t(parameters.bytes_per_line) > 2 * needed + 4096)
        return std::to_string(parameters.bytes_per_line) + " bytes per line for " +
               std::to_string(parameters.pixels_per_line) + " pixels";
    // Computed in 64 bits, where even the largest int width and height do not overflow. At 10,000
    // pixels a line takes 30,000 bytes, so 1 GiB allows 35,791 lines.
    const std::uint64_t rowBytes = std::uint64_t(parameters.pixels_per_line) * 3;
    const std::uint64_t lines = parameters.lines > 0 ? std::uint64_t(parameters.lines) : 1;
    if (rowBytes * lines > maxPageBytes)
        return std::to_string(parameters.pixels_per_line) + " x " + std::to_string(parameters.lines) +
               " pixels, more than a page may take (" + std::to_string(maxPageBytes) + " bytes)";
    return {};
}

ReadOutcome ReadPage(IScanDevice& device, ScanPage& page, const ReadProgress& progress, std::uint64_t maxPageBytes)
{
    // Declared before the first Start, so Cancel also runs when starting fails, and after the
    // frame readers are gone.
    EndScan end{device};
    // Filled in place of the caller's page, which stays untouched on every early return.
    ScanPage result;
    result.resolution = PageResolution(device);

    bool haveColour[3] = {false, false, false};
    bool threePass = false;
    int firstLines = 0;
    int height = -1;  // complete lines of every frame so far
    std::int64_t done = 0;
    std::int64_t total = -1;
    // Ends after three frames at most: each pass returns, breaks or marks a colour not seen
    // before.
    for (int frame = 0;; ++frame)
    {
        // SANE wants a start for each frame, and the parameters are exact only after it.
        SANE_Status status = device.Start();
        if (status != SANE_STATUS_GOOD)
            return FromStatus(status);
        SANE_Parameters parameters{};
        status = device.GetParameters(parameters);
        if (status != SANE_STATUS_GOOD)
            return FromStatus(status);
        const std::string problem = CheckParameters(parameters, maxPageBytes);
        if (!problem.empty())
            return Bad(problem);

        const bool single = SingleColour(parameters.format);
        if (frame == 0)
        {
            threePass = single;
            firstLines = parameters.lines;
            result.width = parameters.pixels_per_line;
            result.channels = parameters.format == SANE_FRAME_GRAY ? 1 : 3;
            if (parameters.lines > 0)
            {
                result.height = parameters.lines;
                result.pixels.assign(
                    std::size_t(result.width) * std::size_t(result.channels) * std::size_t(result.height), 0);
                // Counts raw device bytes, padding included, to match `done`. A three-pass page of
                // 1000-byte lines and 500 lines gives 1,500,000.
                total = std::int64_t(parameters.bytes_per_line) * parameters.lines * (single ? 3 : 1);
            }
        }
        else
        {
            if (!single)
                return Bad(std::string("a ") + FormatName(parameters.format) + " frame after a single-colour frame");
            if (parameters.pixels_per_line != result.width)
                return Bad("frames of " + std::to_string(result.width) + " and " +
                           std::to_string(parameters.pixels_per_line) + " pixels per line");
            // Heights are compared only when both are known; otherwise the shorter frame decides
            // below.
            if (parameters.lines > 0 && firstLines > 0 && parameters.lines != firstLines)
                return Bad("frames of " + std::to_string(firstLines) + " and " + std::to_string(parameters.lines) +
                           " lines");
        }
        int colour = -1;
        if (single)
        {
            colour = parameters.format == SANE_FRAME_RED ? 0 : parameters.format == SANE_FRAME_GREEN ? 1 : 2;
            if (haveColour[colour])
                return Bad(std::string("a second ") + FormatName(parameters.format) + " frame");
            haveColour[colour] = true;
        }

        int rows = 0;
        // Only the first frame may add rows. Later ones must fit the height it left, or the
        // colours would no longer share the same rows.
        FrameReader reader(device, parameters, result, colour, frame == 0 && parameters.lines < 0, maxPageBytes);
        ReadOutcome read = reader.Run(progress, done, total, rows);
        if (read.result != ReadResult::Page)
            return read;
        // Frames of 1000, 998 and 1000 lines give 998, so every row kept has all its colours.
        height = height < 0 ? rows : std::min(height, rows);

        const bool allColours = haveColour[0] && haveColour[1] && haveColour[2];
        if (!threePass || allColours)
            break;
        // Looked at only while colours are missing; a one-frame page has left the loop by now.
        if (parameters.last_frame)
            return Bad("the last frame came before all three colours");
    }
    if (height <= 0)
        return Bad("the device sent no complete line");
    // A frame that ended early leaves the page as high as its complete lines.
    result.height = height;
    // Rows are stored top first, so shrinking cuts off the incomplete ones at the bottom.
    result.pixels.resize(std::size_t(result.width) * std::size_t(result.channels) * std::size_t(height));
    page = std::move(result);
    return Outcome(ReadResult::Page, SANE_STATUS_GOOD);
}
}
