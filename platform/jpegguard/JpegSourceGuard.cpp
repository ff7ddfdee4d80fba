// Guard of poppler's JPEG source.
//
// Poppler's JPEG source skips a marker segment by asking for more data until
// it has skipped enough, but never notices the end of the stream: a JPEG
// cut inside a segment (an APPn claiming more than is left) spins forever,
// in pdftoppm as well. Poppler hands its source to libjpeg's
// jpeg_read_header before anything else is read, and a library's call of a
// name binds to the program's own definition of it first: this file defines
// jpeg_read_header for the whole process. It gives a source whose skip
// function lies in poppler a skip that stops at the end of the data, then
// hands on to libjpeg's own jpeg_read_header. Every other caller in the
// process (OpenCV, FreeImage, the picture library's own JPEG reader) comes
// through here too, and its source is left exactly as it is.
//
// The definition must be in the program (or a library loaded before
// libjpeg), which is why this is an object library that the picture
// library puts on its users' link lines (platform/jpegguard/CMakeLists.txt).
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace
{
void SkipWithinData(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer))
    {
        count -= static_cast<long>(source->bytes_in_buffer);
        source->bytes_in_buffer = 0;
        if (!source->fill_input_buffer(info) || source->bytes_in_buffer == 0)
        {
            // What follows the end of the data reads as an end of image.
            static const JOCTET end[2] = {0xFF, JPEG_EOI};
            source->next_input_byte = end;
            source->bytes_in_buffer = sizeof(end);
            return;
        }
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// Whether a function's code lies in poppler's library.
bool FromPoppler(const void* function)
{
    Dl_info where;
    if (dladdr(function, &where) == 0 || where.dli_fname == nullptr)
        return false;
    const char* name = strrchr(where.dli_fname, '/');
    return strncmp(name ? name + 1 : where.dli_fname, "libpoppler.so", 13) == 0;
}
}

extern "C" int jpeg_read_header(j_decompress_ptr info, boolean requireImage)
{
    using ReadHeader = int (*)(j_decompress_ptr, boolean);
    static const ReadHeader library = reinterpret_cast<ReadHeader>(dlsym(RTLD_NEXT, "jpeg_read_header"));
    jpeg_source_mgr* source = info ? info->src : nullptr;
    if (source && source->skip_input_data && source->skip_input_data != SkipWithinData &&
        FromPoppler(reinterpret_cast<const void*>(source->skip_input_data)))
        source->skip_input_data = SkipWithinData;
    return library(info, requireImage);
}
