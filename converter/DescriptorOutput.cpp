/*
 * Lets FFmpeg read or write through an already open file descriptor by supplying the callbacks
 * behind an AVIOContext. For output the descriptor number itself travels in the opaque pointer,
 * and the file's own offset moves with write and lseek. For input a heap-allocated Reading holds
 * the descriptor and a private offset for pread. Each open function therefore needs its own close
 * function, since only the input one deletes a Reading.
 */
#include "converter/DescriptorOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace Lumivex::Converter
{
namespace
{
constexpr int BufferSize = 1 << 16;

int DescriptorOf(void* opaque)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(opaque));
}

int WriteAll(void* opaque, uint8_t* data, int size)
{
    const int descriptor = DescriptorOf(opaque);
    int left = size;
    while (left > 0)
    {
        // write may take less than it was given, so the loop sends the rest: of 65536 bytes with
        // 40000 taken, 25536 are left.
        const ssize_t written = write(descriptor, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return AVERROR(errno);
        // Without this a write that takes nothing would repeat forever; it is reported as a full
        // disk.
        if (written == 0)
            return AVERROR(ENOSPC);
        data += written;
        left -= static_cast<int>(written);
    }
    return size;
}

// A reader's place in the file.
struct Reading
{
    int descriptor;
    int64_t offset;
};

int ReadSome(void* opaque, uint8_t* data, int size)
{
    auto* reading = static_cast<Reading*>(opaque);
    for (;;)
    {
        const ssize_t got = pread(reading->descriptor, data, static_cast<size_t>(size), reading->offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return AVERROR(errno);
        // FFmpeg expects the end of the file as this code, not as a count of 0.
        if (got == 0)
            return AVERROR_EOF;
        reading->offset += got;
        return static_cast<int>(got);
    }
}

int64_t ReadSeek(void* opaque, int64_t offset, int whence)
{
    auto* reading = static_cast<Reading*>(opaque);
    const int64_t size = DescriptorSize(reading->descriptor);
    // AVSEEK_FORCE is a hint that may be combined with any origin; left in, it would keep the
    // cases from matching.
    switch (whence & ~AVSEEK_FORCE)
    {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        reading->offset = offset;
        break;
    case SEEK_CUR:
        reading->offset += offset;
        break;
    case SEEK_END:
        reading->offset = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    return reading->offset;
}

int64_t SeekTo(void* opaque, int64_t offset, int whence)
{
    const int descriptor = DescriptorOf(opaque);
    if ((whence & AVSEEK_SIZE) != 0)
        return DescriptorSize(descriptor);
    const off_t at = lseek(descriptor, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}
}

AVIOContext* OpenDescriptorOutput(int descriptor)
{
    if (descriptor < 0)
        return nullptr;
    auto* buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
    if (buffer == nullptr)
        return nullptr;
    AVIOContext* context = avio_alloc_context(buffer, BufferSize, 1, reinterpret_cast<void*>(intptr_t{descriptor}),
                                              nullptr, WriteAll, SeekTo);
    if (context == nullptr)
    {
        av_free(buffer);
        return nullptr;
    }
    context->seekable = AVIO_SEEKABLE_NORMAL;
    return context;
}

int CloseDescriptorOutput(AVIOContext*& context)
{
    if (context == nullptr)
        return 0;
    // Flushing comes before the error is read, so that a failure on the last buffered bytes is
    // reported too.
    avio_flush(context);
    const int error = context->error;
    // The buffer is freed through the context because FFmpeg may have replaced the one allocated
    // at opening.
    av_freep(&context->buffer);
    avio_context_free(&context);
    return error < 0 ? error : 0;
}

AVIOContext* OpenDescriptorInput(int descriptor)
{
    if (descriptor < 0)
        return nullptr;
    auto* reading = new Reading{descriptor, 0};
    auto* buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
    AVIOContext* context =
        buffer != nullptr ? avio_alloc_context(buffer, BufferSize, 0, reading, ReadSome, nullptr, ReadSeek) : nullptr;
    if (context == nullptr)
    {
        // Reached when either allocation failed; av_free accepts null.
        av_free(buffer);
        delete reading;
    }
    return context;
}

void CloseDescriptorInput(AVIOContext*& context)
{
    if (context == nullptr)
        return;
    // The Reading is reachable only through the context, so it goes first.
    delete static_cast<Reading*>(context->opaque);
    av_freep(&context->buffer);
    avio_context_free(&context);
}

int64_t DescriptorSize(int descriptor)
{
    struct stat info
    {
    };
    return descriptor >= 0 && fstat(descriptor, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}
}
