#pragma once
// Text, number, matrix and whole-file helpers shared by every library, with
// the program's own exception type and the OpenCL status report.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <wx/string.h>

// The one exception class of the program's own.
class Error : public std::runtime_error
{
public:
    explicit Error(const wxString& message);
    Error(const Error& other) = default;
};

// Narrow text for file streams, OpenCV and exception messages: UTF-8, so that
// non-ASCII paths survive.
std::string ConvertToStdString(const wxString& text);
std::wstring ConvertToStdWstring(const wxString& text);
// UTF-8 bytes owned by the result (SQL texts, C interfaces).
std::string ConvertToUTF8(const wxString& text);

// "HH:MM:SS"; below one second "00:00:00".
wxString FormatDuration(int seconds);
// Every piece between separators, empty ones included, plus the piece after
// the last separator.
std::vector<wxString> SplitString(const wxString& text, char separator);

// Throw Error("Cannot represent object as a string") when the stream fails.
wxString ToFixedWidthString(int value, int width, char fill);
wxString ToFixedWidthString(const wxString& value, int width, char fill);
// The one integer reader: a decimal integer, with leading blanks and a sign
// allowed and nothing after it, within the range of int. False (value
// untouched) for anything else.
bool ReadInteger(const char* text, int& value);
bool ReadInteger(const wxString& text, int& value);
// Throws Error("Cannot interpret string " + text) unless ReadInteger reads
// the text.
int ParseInt(const wxString& text);
bool IsIntString(const wxString& text);

void IntersectRect(cv::Rect& a, const cv::Rect& b);
void ClampRectToSize(cv::Rect& rect, const cv::Mat& matrix);
float CalculateFitRatio(int width, int height, int maxWidth, int maxHeight);

// 90 and -270 turn counter-clockwise, 180 and -180 a half turn, 270 and -90
// clockwise; other angles nothing.
void RotateMat(cv::Mat& matrix, int angle);
// A copy turned in the opposite sense of RotateMat.
cv::Mat RotateMatCopy(const cv::Mat& matrix, int angle);
bool Rotate90Mat(cv::Mat& matrix);
bool Rotate180Mat(cv::Mat& matrix);
bool Rotate270Mat(cv::Mat& matrix);
// What EXIF orientation code 2 to 8 asks of a stored picture to show it
// upright: first a quarter turn counter-clockwise when quarterTurn is set,
// then the mirrors (they commute). Other codes ask nothing. Every place that
// turns a picture, an engine's picture or a point by a code goes by this.
struct OrientationSteps
{
    bool quarterTurn = false;
    bool flipHorizontal = false;
    bool flipVertical = false;
};
OrientationSteps GetOrientationSteps(int code);
// The clockwise turn of a code (0, 90, 180 or 270) when its mirror, if it
// has one, is taken left-right after the turn.
int GetOrientationAngle(int code);
// A point of the upright picture moved to where it lies in the stored one
// of width x height (the steps of the code undone).
void MapUprightPointToStored(int& x, int& y, int code, int width, int height);
// The picture turned upright by the code.
void ApplyOrientationToMat(cv::Mat& matrix, int code);
void ConvertMatToRgba(cv::Mat& matrix);

// The whole file and its length; null for a missing or unreadable file,
// length untouched then.
std::unique_ptr<uint8_t[]> ReadFileToBuffer(const wxString& path, int64_t& length);
// Creates or truncates the file and writes the bytes. Returns whether every
// byte was written.
bool WriteBufferToFile(const wxString& path, const void* data, int64_t length);

// Name of an OpenCL 1.1 status constant, else "UNKNOWN ERROR CODE <n>".
wxString GetOpenCLErrorName(int status);
// Reports a non-zero OpenCL status on standard output and standard error.
void CheckOpenCLError(int status);
