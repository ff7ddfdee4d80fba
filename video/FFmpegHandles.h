/*
 * Ties the life of raw FFmpeg objects to C++ scopes: unique_ptr aliases use small deleters, and
 * Dictionary does the same for an AVDictionary, whose pointer the library changes through its
 * address. Ownership moves from owner to owner and is not shared, so a moved-from owner holds
 * null.
 */
#pragma once
// Owners of FFmpeg objects: each frees its object with the library's own
// call when it goes out of scope.
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace Lumivex::Video
{
struct FrameRelease
{
    // The library call takes the pointer's address in order to null it; here it nulls the by-value
    // parameter. The other deleters work the same way.
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketRelease
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct CodecContextRelease
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct InputRelease
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct ResamplerRelease
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct BufferRelease
{
    void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
};

using FramePointer = std::unique_ptr<AVFrame, FrameRelease>;
using PacketPointer = std::unique_ptr<AVPacket, PacketRelease>;
using CodecContextPointer = std::unique_ptr<AVCodecContext, CodecContextRelease>;
using InputPointer = std::unique_ptr<AVFormatContext, InputRelease>;
using ResamplerPointer = std::unique_ptr<SwrContext, ResamplerRelease>;
using BufferPointer = std::unique_ptr<AVBufferRef, BufferRelease>;

// A dictionary of options, freed with its owner; Address() hands it to the
// calls that fill or consume it.
class Dictionary
{
public:
    Dictionary() = default;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    // Nulling the other pointer keeps its destructor from freeing the same entries again.
    Dictionary(Dictionary&& other) noexcept : entries(other.entries) { other.entries = nullptr; }
    Dictionary& operator=(Dictionary&& other) noexcept
    {
        // Without this test a self-move would free the entries and then lose them.
        if (this != &other)
        {
            av_dict_free(&entries);
            entries = other.entries;
            other.entries = nullptr;
        }
        return *this;
    }
    ~Dictionary() { av_dict_free(&entries); }
    AVDictionary* Get() const { return entries; }
    // A callee may store a new pointer here, so an earlier result of Get can go stale.
    AVDictionary** Address() { return &entries; }
    void Clear() { av_dict_free(&entries); }

private:
    AVDictionary* entries = nullptr;
};
}
