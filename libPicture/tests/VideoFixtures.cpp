/*
 * Makes test clips from colour sources generated by ffmpeg itself, then reads single frames back
 * with the same tool. An unrotated clip takes one command; a rotated one is first encoded under a
 * second name and then copied with the tag added. Success is judged only by each run returning 0.
 */
#include "libPicture/tests/VideoFixtures.h"

#include <vector>

#include "libPicture/tests/CodecFixtures.h"

namespace videofixtures
{
bool MakeClip(const std::string& path, double seconds, int fps, int width, int height, int rotation)
{
    const std::string duration = std::to_string(seconds);
    const std::string rate = std::to_string(fps);
    const std::string background =
        "color=c=black:s=" + std::to_string(width) + "x" + std::to_string(height) + ":r=" + rate + ":d=" + duration;
    // Integer division gives a quarter of each side: a 64x48 clip gets a 16x12 block, and the
    // overlay's mod then wraps at 64 - 16 = 48 pixels, after 12 seconds.
    const std::string block = "color=c=white:s=" + std::to_string(width / 4) + "x" + std::to_string(height / 4) +
                              ":r=" + rate + ":d=" + duration;
    // The block moves right four pixels a second, so frames can be told apart.
    const std::string overlay = "[0][1]overlay=x='mod(t*4," + std::to_string(width - width / 4) + ")':y=0:shortest=1";
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f",       "lavfi",
                                  "-i",     background, "-f",        "lavfi", "-i", block,      "-filter_complex",
                                  overlay,  "-c:v",     "mpeg4",     "-q:v",  "4",  "-pix_fmt", "yuv420p"};
    if (rotation == 0)
    {
        argv.push_back(path);
        return fixtures::Run(argv) == 0;
    }
    // The rotation tag becomes a display matrix only when the stream is copied.
    const std::string plain = path + ".plain.mp4";
    argv.push_back(plain);
    // The copy reads the file the first command made, so it runs only if that one succeeded.
    return fixtures::Run(argv) == 0 &&
           fixtures::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", plain, "-c", "copy",
                          "-metadata:s:v:0", "rotate=" + std::to_string(rotation), path}) == 0;
}

bool ExtractFirstFrame(const std::string& clip, const std::string& png)
{
    return fixtures::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", clip, "-frames:v", "1", png}) == 0;
}
}
