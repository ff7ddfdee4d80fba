#pragma once
// What the converter tests share: clips made by the ffmpeg command, outputs
// examined by ffprobe and ffmpeg, and measures of pictures and sounds.
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "converter/CompressionParameter.h"

namespace convtest
{
// A fresh folder for this test program's files, removed at exit.
const std::string& Folder();
std::string PathIn(const std::string& name);

// Starts a program from an argument vector (no shell) and waits for it.
// Its standard output goes into output when given; standard error joins it
// when withErrors is set, else it is dropped. The exit status, -1 when the
// program could not be started.
int Execute(const std::vector<std::string>& argv, std::string* output = nullptr, bool withErrors = false);

// "ffmpeg -nostdin -y -loglevel error" + arguments + the clip's path, once
// per process and name. Fails the calling test when ffmpeg fails.
std::string Clip(const std::string& name, const std::vector<std::string>& arguments);
// A source clip of a table of cases: its name, file and ffmpeg arguments.
struct ClipCase
{
    const char* name;
    const char* file;
    std::vector<std::string> arguments;
};
void PrintTo(const ClipCase& clip, std::ostream* out);
// The clip of the case, made once.
std::string Clip(const ClipCase& clip);

// 2 s of 320x240 at 25 frames a second (H.264 with B-frames) and a 440 Hz
// sine at 48 kHz (AAC), in MP4.
std::string BasicClip();

struct StreamInfo
{
    std::string type;  // "video", "audio", "subtitle", ...
    std::string codec;
    std::string pixelFormat;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    long frames = -1;      // decoded frames, when counted
    int rotation = 0;      // display matrix, degrees
    double startTime = 0;  // seconds
    double duration = -1;  // seconds, -1 when not told
    std::string language;  // the language tag, empty when none
};

struct MediaInfo
{
    bool ok = false;
    double duration = -1;
    std::vector<StreamInfo> streams;
    // The first stream of the type, or null.
    const StreamInfo* First(const std::string& type) const;
    int Count(const std::string& type) const;
};

// ffprobe's view of a file; countFrames decodes every stream to count.
MediaInfo Probe(const std::string& path, bool countFrames = false);

// Presentation times of the first video stream's packets, sorted, and the
// span from the first to the end of the last.
std::vector<double> VideoTimes(const std::string& path);
double VideoSpan(const std::string& path);

// The first audio stream decoded by ffmpeg to mono float at rate.
std::vector<float> DecodeAudio(const std::string& path, int rate = 48000);
// Frequency (zero crossings) and root mean square of a sound.
double Frequency(const std::vector<float>& samples, int rate);
double Rms(const std::vector<float>& samples);

// Mean PSNR in dB of the first video streams of two files, frame by frame
// as ffmpeg's psnr filter pairs them; -1 when it cannot be measured.
double Psnr(const std::string& first, const std::string& second);

// The first frame of a file as ffmpeg decodes it, blue-green-red (saved as
// name.png in the folder).
cv::Mat FirstFrame(const std::string& path, const std::string& name);

// H.264 at videoKbits and AAC at audioKbits, preset "Medium", by bit rate.
CCompressionParameter H264Aac(int videoKbits = 2000, int audioKbits = 160);

bool FileExists(const std::string& path);

// A Matroska file of one DVD (picture) subtitle shown from 0.2 to 0.9 s,
// written through the libraries: the ffmpeg command makes picture
// subtitles only from others.
std::string DvdSubtitles();
}
