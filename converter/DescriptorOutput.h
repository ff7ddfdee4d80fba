#pragma once
// Writing a conversion into a file the caller has opened (the work file,
// made so that no link or planted file is ever followed): the muxer gets an
// I/O context on the descriptor instead of a name to open.
#include <cstdint>

extern "C" {
#include <libavformat/avio.h>
}

namespace Lumivex::Converter
{
// A seekable context that writes at the descriptor's offset; the
// descriptor stays the caller's (never closed here). Null when out of
// memory.
AVIOContext* OpenDescriptorOutput(int descriptor);
// Writes what the context still holds and frees it; the first write error
// it met (a negative FFmpeg code), or 0.
int CloseDescriptorOutput(AVIOContext*& context);
// The size of the file behind the descriptor, 0 when it cannot be told.
int64_t DescriptorSize(int descriptor);
// A seekable context that reads the file behind the descriptor from its
// start (with its own offset: the descriptor's is left alone). Freed with
// CloseDescriptorInput.
AVIOContext* OpenDescriptorInput(int descriptor);
void CloseDescriptorInput(AVIOContext*& context);
}
