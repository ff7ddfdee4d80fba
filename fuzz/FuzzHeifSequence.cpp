/*
 * Writes the input to one file, then asks the HEIF reader for its frame count, delay, one frame
 * and all frames, ignoring the results.
 */
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Harnesses.h"
#include "libPicture/HeifPicture.h"

namespace lumivexfuzz
{
void FuzzHeifSequence(const uint8_t* data, size_t size)
{
    StartLibraries();
    const std::string path = WriteInput("input.heics", data, size);
    CHeifPicture::GetFrameCount(path);
    CHeifPicture::GetFrameDelay(path);
    bool sequence = false;
    int delay = 0;
    CHeifPicture::GetFrame(path, sequence, delay, 1);
    CHeifPicture::GetAllFrames(path, sequence, delay);
}
}
