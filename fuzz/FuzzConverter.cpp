// The converter's transcoder on an untrusted input: demux, decode, the
// pixel format and sound conversions, encode and mux into a file of the
// scratch folder, or stream copy. The first byte of the input picks the
// extension the input's name claims and which streams are copied; the
// quickest encoders convert the rest.
#include <cstdlib>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "converter/CompressionParameter.h"
#include "converter/VideoTranscoder.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Harnesses.h"

namespace lumivexfuzz
{
void FuzzConverter(const uint8_t* data, size_t size)
{
    static const char* const extensions[] = {"mp4", "mkv", "avi", "mov", "webm", "ts", "flv", "mpg"};
    if (size < 1)
        return;
    StartLibraries();
    static const bool quiet = [] {
        if (std::getenv("LUMIVEX_FUZZ_VERBOSE") == nullptr)
            av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    ClearScratch();
    const uint8_t choice = data[0];
    const char* extension = extensions[choice % (sizeof(extensions) / sizeof(extensions[0]))];
    const std::string source = WriteInput(std::string("input.") + extension, data + 1, size - 1);
    const std::string target = ScratchFolder() + "/output.mkv";

    CCompressionParameter settings;
    settings.videoCodec = "MPEG4";
    settings.videoBitrate = 200;
    settings.audioCodec = "WAV";
    settings.copyVideo = (choice & 0x40) != 0;
    settings.copyAudio = (choice & 0x80) != 0;
    CVideoTranscoder transcoder;
    transcoder.Run(wxString::FromUTF8(source.c_str()), wxString::FromUTF8(target.c_str()), nullptr, &settings);
    ClearScratch();
}
}
