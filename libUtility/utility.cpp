// Supplies stateless free functions that convert and parse text, adjust rectangles and matrices,
// read and write whole files, and put OpenCL status codes into words. Text leaves wxString as
// UTF-8 through ConvertToStdString, which the exception class, the padding helpers, the file
// reader and the OpenCL report rely on. The integer helpers share one strict parser, and the
// orientation helpers share one table of steps, so pixels, points and angles agree for a given
// code. Failures show as an exception, a false or null result, or unchanged data, depending on the
// function. The version macro has to be defined before CL/cl.h is included, because that header
// reads it to choose its declarations.
#define CL_TARGET_OPENCL_VERSION 120
#include "libUtility/utility.h"

#include <CL/cl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <iomanip>
#include <sstream>

#include <opencv2/imgproc.hpp>
#include <wx/file.h>
#include <wx/filefn.h>

// The message is stored as UTF-8, so what() returns UTF-8 bytes whatever the locale.
Error::Error(const wxString& message) : std::runtime_error(ConvertToStdString(message))
{
}

std::string ConvertToStdString(const wxString& text)
{
    if (text.empty())
        return std::string();
    // The buffer is held in a local because the pointer from data() is valid only while it lives;
    // passing the length keeps the copy from stopping at an embedded zero character.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

std::wstring ConvertToStdWstring(const wxString& text)
{
    return text.ToStdWstring();
}

std::string ConvertToUTF8(const wxString& text)
{
    return ConvertToStdString(text);
}

wxString FormatDuration(int seconds)
{
    if (seconds < 1)
        return "00:00:00";
    // Only the hours can pass two digits; the display keeps at most 99 of
    // them beyond the hundredth.
    auto part = [](int value) { return value > 100 ? 99 : value; };
    const int hours = seconds / 3600;
    // For 3725 seconds this gives 1 hour, 125 / 60 = 2 minutes and 5 seconds, shown as "01:02:05".
    const int minutes = (seconds % 3600) / 60;
    const int secs = seconds % 60;
    return wxString::Format("%02d:%02d:%02d", part(hours), part(minutes), part(secs));
}

std::vector<wxString> SplitString(const wxString& text, char separator)
{
    std::vector<wxString> pieces;
    wxString current;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        if (*it == wxUniChar(separator))
        {
            pieces.push_back(current);
            current.clear();
        }
        else
            current += *it;
    }
    // The last piece is added unconditionally, so n separators give n + 1 pieces: "a,,b" gives
    // "a", "" and "b", and an empty text gives one empty piece.
    pieces.push_back(current);
    return pieces;
}

// The width is a minimum: 7 with width 3 and fill '0' gives "007", while 12345 with width 3 stays
// whole. A width of 0 means no padding.
wxString ToFixedWidthString(int value, int width, char fill)
{
    std::ostringstream stream;
    stream << std::setw(width) << std::setfill(fill) << value;
    if (stream.fail())
        throw Error("Cannot represent object as a string");
    return wxString::FromUTF8(stream.str());
}

// Padding goes on the left and is counted in UTF-8 bytes, not characters: "é" takes two bytes, so
// width 3 adds one fill character.
wxString ToFixedWidthString(const wxString& value, int width, char fill)
{
    std::ostringstream stream;
    stream << std::setw(width) << std::setfill(fill) << ConvertToStdString(value);
    if (stream.fail())
        throw Error("Cannot represent object as a string");
    return wxString::FromUTF8(stream.str());
}

bool ReadInteger(const char* text, int& value)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long read = std::strtol(text, &end, 10);
    // In order: no digits at all (also an empty text), something after the number ("12a" or "12
    // "), outside long, and outside int where long is wider. The value is written only after all
    // of these pass.
    if (end == text || *end != '\0' || errno == ERANGE || read < INT_MIN || read > INT_MAX)
        return false;
    value = static_cast<int>(read);
    return true;
}

bool ReadInteger(const wxString& text, int& value)
{
    // The temporary UTF-8 buffer lives until the end of this full expression, so the pointer stays
    // valid for the whole call.
    return ReadInteger(text.utf8_str().data(), value);
}

int ParseInt(const wxString& text)
{
    int value = 0;
    if (!ReadInteger(text, value))
        throw Error("Cannot interpret string " + text);
    return value;
}

bool IsIntString(const wxString& text)
{
    int value = 0;
    return ReadInteger(text, value);
}

// Leaves in a the area common to both rectangles, or all zeros when they do not overlap.
// Rectangles that only touch at an edge count as not overlapping, since their common width or
// height is 0.
void IntersectRect(cv::Rect& a, const cv::Rect& b)
{
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0)
    {
        a = cv::Rect(0, 0, 0, 0);
        return;
    }
    // These references may name a itself, so the result is worked out in locals before a is
    // overwritten.
    const cv::Rect& left = (a.x < b.x) ? a : b;
    const cv::Rect& right = (a.x < b.x) ? b : a;
    const cv::Rect& top = (a.y < b.y) ? a : b;
    const cv::Rect& bottom = (a.y < b.y) ? b : a;
    // The overlap starts at the right-hand rectangle's x and ends at whichever right edge comes
    // first. With a = (0, 0, 10, 10) and b = (6, 4, 10, 3) the width is min(10, 10 - 6) = 4 and
    // the height min(3, 10 - 4) = 3, giving (6, 4, 4, 3).
    const int width = std::min(right.width, left.x + left.width - right.x);
    const int height = std::min(bottom.height, top.y + top.height - bottom.y);
    const int x = right.x;
    const int y = bottom.y;
    if (width <= 0 || height <= 0)
        a = cv::Rect(0, 0, 0, 0);
    else
        a = cv::Rect(x, y, width, height);
}

void ClampRectToSize(cv::Rect& rect, const cv::Mat& matrix)
{
    // A negative origin is moved to 0 with the size kept, so the rectangle shifts rather than
    // shrinks: x = -5 with width 20 becomes x = 0 with width 20.
    if (rect.x < 0)
        rect.x = 0;
    if (rect.y < 0)
        rect.y = 0;
    const cv::Rect bounds(0, 0, matrix.cols, matrix.rows);
    // A rectangle that lies inside the matrix, even flush with its edge, is left at full size;
    // only one that reaches past an edge is shortened below.
    if ((rect & bounds) == rect)
        return;
    // The clipped rectangle stops one pixel short of the edge.
    if (matrix.cols < rect.x + rect.width)
        rect.width = matrix.cols - rect.x - 1;
    if (matrix.rows < rect.y + rect.height)
        rect.height = matrix.rows - rect.y - 1;
}

// The factor that makes a picture fit within the limits with its proportions kept. It may exceed
// 1, so small pictures are enlarged.
float CalculateFitRatio(int width, int height, int maxWidth, int maxHeight)
{
    if (width == 0 && height == 0)
        return 1.0f;
    float ratio;
    // The larger side is the divisor, so a single zero side is not divided by.
    if (height < width)
        ratio = static_cast<float>(maxWidth) / static_cast<float>(width);
    else
        ratio = static_cast<float>(maxHeight) / static_cast<float>(height);
    // Fitting the larger side may leave the other too long, so each is checked again. For 400x300
    // into 200x100 the first ratio is 0.5, but 300 * 0.5 = 150 exceeds 100, so it drops to 100 /
    // 300, giving about 133x100.
    if (static_cast<float>(maxHeight) < static_cast<float>(height) * ratio)
        ratio = static_cast<float>(maxHeight) / static_cast<float>(height);
    if (static_cast<float>(maxWidth) < static_cast<float>(width) * ratio)
        ratio = static_cast<float>(maxWidth) / static_cast<float>(width);
    return ratio;
}

// Angles are matched exactly, not reduced modulo 360, so 450 does nothing. A quarter turn swaps
// rows and columns.
void RotateMat(cv::Mat& matrix, int angle)
{
    if (matrix.empty())
        return;
    if (angle == 90 || angle == -270)
        cv::rotate(matrix, matrix, cv::ROTATE_90_COUNTERCLOCKWISE);
    else if (angle == 180 || angle == -180)
        cv::rotate(matrix, matrix, cv::ROTATE_180);
    else if (angle == 270 || angle == -90)
        cv::rotate(matrix, matrix, cv::ROTATE_90_CLOCKWISE);
}

cv::Mat RotateMatCopy(const cv::Mat& matrix, int angle)
{
    cv::Mat result;
    if (matrix.empty())
        return result;
    if (angle == 90 || angle == -270)
        cv::rotate(matrix, result, cv::ROTATE_90_CLOCKWISE);
    else if (angle == 180 || angle == -180)
        cv::rotate(matrix, result, cv::ROTATE_180);
    else if (angle == 270 || angle == -90)
        cv::rotate(matrix, result, cv::ROTATE_90_COUNTERCLOCKWISE);
    else
        result = matrix.clone();
    return result;
}

// Turns clockwise, which is the opposite of RotateMat with 90; the two are not interchangeable.
// False means the matrix was empty and nothing was done.
bool Rotate90Mat(cv::Mat& matrix)
{
    if (matrix.empty())
        return false;
    cv::rotate(matrix, matrix, cv::ROTATE_90_CLOCKWISE);
    return true;
}

bool Rotate180Mat(cv::Mat& matrix)
{
    if (matrix.empty())
        return false;
    cv::rotate(matrix, matrix, cv::ROTATE_180);
    return true;
}

// Three clockwise quarter turns done as one counter-clockwise turn, again the opposite of
// RotateMat with 270.
bool Rotate270Mat(cv::Mat& matrix)
{
    if (matrix.empty())
        return false;
    cv::rotate(matrix, matrix, cv::ROTATE_90_COUNTERCLOCKWISE);
    return true;
}

OrientationSteps GetOrientationSteps(int code)
{
    // Indexed by code: turn, left-right mirror, upside-down mirror.
    static const OrientationSteps steps[] = {{},
                                             {},
                                             {false, true, false},
                                             {false, true, true},
                                             {false, false, true},
                                             {true, false, true},
                                             {true, true, true},
                                             {true, true, false},
                                             {true, false, false}};
    // The bounds check comes before the lookup, so negative codes and codes above 8 give the
    // default steps, which change nothing.
    return code >= 0 && code < static_cast<int>(std::size(steps)) ? steps[code] : OrientationSteps();
}

int GetOrientationAngle(int code)
{
    // A quarter turn counter-clockwise is three clockwise; an upside-down
    // mirror is a half turn and a left-right mirror.
    const OrientationSteps steps = GetOrientationSteps(code);
    // Code 6 has both the turn and the upside-down mirror: 270 + 180 = 450, reduced to 90. Code 8
    // has only the turn and gives 270.
    return ((steps.quarterTurn ? 270 : 0) + (steps.flipVertical ? 180 : 0)) % 360;
}

void MapUprightPointToStored(int& x, int& y, int code, int width, int height)
{
    const OrientationSteps steps = GetOrientationSteps(code);
    // The mirrors act on the picture after the turn, so they need its turned size, with width and
    // height swapped.
    const int uprightWidth = steps.quarterTurn ? height : width;
    const int uprightHeight = steps.quarterTurn ? width : height;
    // The steps are undone in reverse order, mirrors before the turn. For code 6 and a stored
    // 40x30 picture, upright (0, 0) becomes (30, 40) after the mirrors, then x = 40 - 40 = 0 and y
    // = 30: the stored picture's bottom left corner.
    if (steps.flipVertical)
        y = uprightHeight - y;
    if (steps.flipHorizontal)
        x = uprightWidth - x;
    if (steps.quarterTurn)
    {
        // The old x is saved because the next line overwrites it while y still needs it.
        const int turnedX = x;
        x = width - y;
        y = turnedX;
    }
}

void ApplyOrientationToMat(cv::Mat& matrix, int code)
{
    if (matrix.empty())
        return;
    const OrientationSteps steps = GetOrientationSteps(code);
    // cv::flip 1 mirrors left-right, 0 turns upside down.
    if (steps.quarterTurn)
        cv::rotate(matrix, matrix, cv::ROTATE_90_COUNTERCLOCKWISE);
    if (steps.flipHorizontal)
        cv::flip(matrix, matrix, 1);
    if (steps.flipVertical)
        cv::flip(matrix, matrix, 0);
}

// Input is taken as grey, BGR or BGRA by channel count alone. A four-channel matrix that is
// already RGBA would have red and blue swapped, so convert a picture only once. Other channel
// counts are left as they are.
void ConvertMatToRgba(cv::Mat& matrix)
{
    if (matrix.empty())
        return;
    switch (matrix.channels())
    {
    case 3:
        cv::cvtColor(matrix, matrix, cv::COLOR_BGR2RGBA);
        break;
    case 4:
        cv::cvtColor(matrix, matrix, cv::COLOR_BGRA2RGBA);
        break;
    case 1:
        cv::cvtColor(matrix, matrix, cv::COLOR_GRAY2RGBA);
        break;
    default:
        break;
    }
}

std::unique_ptr<uint8_t[]> ReadFileToBuffer(const wxString& path, int64_t& length)
{
    const std::string narrow = ConvertToStdString(path);
    // Folders and devices open too, but have no length to read.
    struct stat info;
    if (stat(narrow.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    std::ifstream file(narrow, std::ios::binary);
    if (!file.is_open())
        return nullptr;
    const size_t size = static_cast<size_t>(info.st_size);
    // An empty file still gets a non-null buffer, with length 0, so callers can tell it from a
    // failure. The trailing parentheses zero the bytes.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]());
    if (size > 0)
        file.read(reinterpret_cast<char*>(buffer.get()), static_cast<std::streamsize>(size));
    length = static_cast<int64_t>(size);
    return buffer;
}

bool WriteBufferToFile(const wxString& path, const void* data, int64_t length)
{
    // Null data is accepted only with length 0, which creates an empty file or empties an existing
    // one.
    if (length < 0 || (length > 0 && data == nullptr))
        return false;
    wxFile file;
    // Ordinary permissions (0666 less the umask), so that the file can be
    // written again later.
    if (!file.Create(path, true, wxS_DEFAULT))
        return false;
    const bool written = length == 0 || file.Write(data, static_cast<size_t>(length)) == static_cast<size_t>(length);
    // Close is called first so that it runs even after a failed write, and its own failure also
    // makes the result false.
    return file.Close() && written;
}

wxString GetOpenCLErrorName(int status)
{
// The case label uses the constant's value, while # turns the unexpanded argument into text, so
// the returned name always matches the constant. Wrapping this in another macro would expand the
// argument first and return the number instead.
#define LV_CL_STATUS(code) \
    case code:             \
        return #code
    switch (status)
    {
        LV_CL_STATUS(CL_SUCCESS);
        LV_CL_STATUS(CL_DEVICE_NOT_FOUND);
        LV_CL_STATUS(CL_DEVICE_NOT_AVAILABLE);
        LV_CL_STATUS(CL_COMPILER_NOT_AVAILABLE);
        LV_CL_STATUS(CL_MEM_OBJECT_ALLOCATION_FAILURE);
        LV_CL_STATUS(CL_OUT_OF_RESOURCES);
        LV_CL_STATUS(CL_OUT_OF_HOST_MEMORY);
        LV_CL_STATUS(CL_PROFILING_INFO_NOT_AVAILABLE);
        LV_CL_STATUS(CL_MEM_COPY_OVERLAP);
        LV_CL_STATUS(CL_IMAGE_FORMAT_MISMATCH);
        LV_CL_STATUS(CL_IMAGE_FORMAT_NOT_SUPPORTED);
        LV_CL_STATUS(CL_BUILD_PROGRAM_FAILURE);
        LV_CL_STATUS(CL_MAP_FAILURE);
        LV_CL_STATUS(CL_MISALIGNED_SUB_BUFFER_OFFSET);
        LV_CL_STATUS(CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
        LV_CL_STATUS(CL_INVALID_VALUE);
        LV_CL_STATUS(CL_INVALID_DEVICE_TYPE);
        LV_CL_STATUS(CL_INVALID_PLATFORM);
        LV_CL_STATUS(CL_INVALID_DEVICE);
        LV_CL_STATUS(CL_INVALID_CONTEXT);
        LV_CL_STATUS(CL_INVALID_QUEUE_PROPERTIES);
        LV_CL_STATUS(CL_INVALID_COMMAND_QUEUE);
        LV_CL_STATUS(CL_INVALID_HOST_PTR);
        LV_CL_STATUS(CL_INVALID_MEM_OBJECT);
        LV_CL_STATUS(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR);
        LV_CL_STATUS(CL_INVALID_IMAGE_SIZE);
        LV_CL_STATUS(CL_INVALID_SAMPLER);
        LV_CL_STATUS(CL_INVALID_BINARY);
        LV_CL_STATUS(CL_INVALID_BUILD_OPTIONS);
        LV_CL_STATUS(CL_INVALID_PROGRAM);
        LV_CL_STATUS(CL_INVALID_PROGRAM_EXECUTABLE);
        LV_CL_STATUS(CL_INVALID_KERNEL_NAME);
        LV_CL_STATUS(CL_INVALID_KERNEL_DEFINITION);
        LV_CL_STATUS(CL_INVALID_KERNEL);
        LV_CL_STATUS(CL_INVALID_ARG_INDEX);
        LV_CL_STATUS(CL_INVALID_ARG_VALUE);
        LV_CL_STATUS(CL_INVALID_ARG_SIZE);
        LV_CL_STATUS(CL_INVALID_KERNEL_ARGS);
        LV_CL_STATUS(CL_INVALID_WORK_DIMENSION);
        LV_CL_STATUS(CL_INVALID_WORK_GROUP_SIZE);
        LV_CL_STATUS(CL_INVALID_WORK_ITEM_SIZE);
        LV_CL_STATUS(CL_INVALID_GLOBAL_OFFSET);
        LV_CL_STATUS(CL_INVALID_EVENT_WAIT_LIST);
        LV_CL_STATUS(CL_INVALID_EVENT);
        LV_CL_STATUS(CL_INVALID_OPERATION);
        LV_CL_STATUS(CL_INVALID_GL_OBJECT);
        LV_CL_STATUS(CL_INVALID_BUFFER_SIZE);
        LV_CL_STATUS(CL_INVALID_MIP_LEVEL);
        LV_CL_STATUS(CL_INVALID_GLOBAL_WORK_SIZE);
        LV_CL_STATUS(CL_INVALID_PROPERTY);
    default:
        break;
    }
#undef LV_CL_STATUS
    return "UNKNOWN ERROR CODE " + ToFixedWidthString(status, 0, ' ');
}

namespace
{
// Reports name the reporting code's own place, as every report does.
const char* const reportSource = "libUtility/utility.cpp";
}

// Only reports: it neither throws nor returns a result, so the caller carries on after a failed
// status and must test it itself if it needs to stop. The line number printed is the one in this
// function, the same for every caller.
void CheckOpenCLError(int status)
{
    if (status == 0)
        return;
    const wxString name = GetOpenCLErrorName(status);
    // A failed OpenCL call is an error: one line on standard error.
    const std::string text = ConvertToStdString("OpenCL error " + name + " happened in file " + reportSource +
                                                " at line " + ToFixedWidthString(__LINE__, 0, ' ') + ".");
    fprintf(stderr, "%s\n", text.c_str());
    fflush(stderr);
}
