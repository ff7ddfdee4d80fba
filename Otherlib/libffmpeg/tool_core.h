// Small building blocks of the in-process tool: owners for the libraries'
// objects, a dictionary value type, logging and the way a run is ended.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/avutil.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/fifo.h>
#include <libavutil/frame.h>
}

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace fftool
{

// ---- owners ---------------------------------------------------------------

template <typename T, void (*Free)(T**)>
struct release_by_address
{
    // The libraries' free functions take the address of the pointer and set it to null. A
    // unique_ptr hands over the pointer by value, so the parameter p serves as the variable that
    // gets cleared.
    void operator()(T* p) const
    {
        if (p)
            Free(&p);
    }
};

using frame_ptr = std::unique_ptr<AVFrame, release_by_address<AVFrame, av_frame_free>>;
using packet_ptr = std::unique_ptr<AVPacket, release_by_address<AVPacket, av_packet_free>>;
using codec_context_ptr = std::unique_ptr<AVCodecContext, release_by_address<AVCodecContext, avcodec_free_context>>;
using codec_params_ptr =
    std::unique_ptr<AVCodecParameters, release_by_address<AVCodecParameters, avcodec_parameters_free>>;
using filter_graph_ptr = std::unique_ptr<AVFilterGraph, release_by_address<AVFilterGraph, avfilter_graph_free>>;
using filter_inout_ptr = std::unique_ptr<AVFilterInOut, release_by_address<AVFilterInOut, avfilter_inout_free>>;
using bsf_ptr = std::unique_ptr<AVBSFContext, release_by_address<AVBSFContext, av_bsf_free>>;
using buffer_ref = std::unique_ptr<AVBufferRef, release_by_address<AVBufferRef, av_buffer_unref>>;
using fifo_ptr = std::unique_ptr<AVFifo, release_by_address<AVFifo, av_fifo_freep2>>;
using input_context_ptr = std::unique_ptr<AVFormatContext, release_by_address<AVFormatContext, avformat_close_input>>;
// avio_closep returns an int, so it does not fit the void function parameter of release_by_address
// and needs a deleter of its own.
struct io_context_release
{
    void operator()(AVIOContext* c) const
    {
        if (c)
            avio_closep(&c);
    }
};
using io_context_ptr = std::unique_ptr<AVIOContext, io_context_release>;

struct av_memory_release
{
    // av_free accepts null, so no test is needed. Memory from malloc or new must not be put into
    // this owner.
    void operator()(void* p) const { av_free(p); }
};
template <typename T>
using av_memory = std::unique_ptr<T, av_memory_release>;

// An output format context owns its I/O unless the muxer writes no file.
struct output_context_release
{
    void operator()(AVFormatContext* c) const;
};
using output_context_ptr = std::unique_ptr<AVFormatContext, output_context_release>;

struct subtitle_release
{
    // avsubtitle_free releases the rectangles but not the struct itself, so the object must come
    // from new. A plain copy of an AVSubtitle shares its rectangles, and only one of the two may
    // end up in this owner.
    void operator()(AVSubtitle* s) const
    {
        avsubtitle_free(s);
        delete s;
    }
};
using subtitle_ptr = std::unique_ptr<AVSubtitle, subtitle_release>;

struct file_release
{
    void operator()(FILE* f) const
    {
        if (f)
            fclose(f);
    }
};
using file_ptr = std::unique_ptr<FILE, file_release>;

buffer_ref new_ref(AVBufferRef* from);

// ---- dictionary -----------------------------------------------------------

// Value type around AVDictionary: copies copy the entries.
class dict
{
public:
    dict() = default;
    // d_ is null from its member initializer at this point, so av_dict_copy builds a new
    // dictionary and leaves the other untouched.
    dict(const dict& other) { av_dict_copy(&d_, other.d_, 0); }
    dict(dict&& other) noexcept : d_(other.d_) { other.d_ = nullptr; }
    dict& operator=(const dict& other)
    {
        // Without this test, assigning a dictionary to itself would clear the entries before they
        // are copied.
        if (this != &other)
        {
            clear();
            av_dict_copy(&d_, other.d_, 0);
        }
        return *this;
    }
    dict& operator=(dict&& other) noexcept
    {
        // As in the copy, clearing first would lose the entries on self-assignment. Setting the
        // source to null leaves a single owner to free them.
        if (this != &other)
        {
            clear();
            d_ = other.d_;
            other.d_ = nullptr;
        }
        return *this;
    }
    ~dict() { clear(); }

    // The pointer stays owned by this object and may change when an entry is added or removed, so
    // it should not be kept.
    AVDictionary* get() const { return d_; }
    // For library calls that take options and hand back a changed dictionary through the same
    // pointer; whatever they leave there is freed by this object.
    AVDictionary** slot() { return &d_; }
    void clear() { av_dict_free(&d_); }
    bool empty() const { return av_dict_count(d_) == 0; }
    int size() const { return av_dict_count(d_); }
    // The returned text belongs to the entry and is valid until that entry is changed or removed.
    // Null means that the key is absent.
    const char* find(const char* key, int flags = 0) const
    {
        AVDictionaryEntry* e = av_dict_get(d_, key, nullptr, flags);
        return e ? e->value : nullptr;
    }
    bool has(const char* key) const { return find(key) != nullptr; }
    // With flags left at 0 an existing value is replaced; AV_DICT_APPEND joins the new text to it.
    // A null value removes the entry, which is what erase relies on.
    void set(const char* key, const char* value, int flags = 0) { av_dict_set(&d_, key, value, flags); }
    void set_int(const char* key, int64_t value, int flags = 0) { av_dict_set_int(&d_, key, value, flags); }
    void erase(const char* key) { av_dict_set(&d_, key, nullptr, 0); }
    void merge_from(const dict& other, int flags = 0) { av_dict_copy(&d_, other.d_, flags); }

    // Walks the entries: fn(key, value).
    template <typename F>
    void each(F fn) const
    {
        // The previous entry marks where the search goes on, so fn must not add or remove entries
        // of this dictionary.
        const AVDictionaryEntry* e = nullptr;
        while ((e = av_dict_get(d_, "", e, AV_DICT_IGNORE_SUFFIX)))
            fn(e->key, e->value);
    }

private:
    AVDictionary* d_ = nullptr;
};

// ---- texts and logging ----------------------------------------------------

void tlog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The numbers in the attribute count parameters from 1, so the leading avcl moves the format to
// third place.
void tlog_for(void* avcl, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Returns an owning string. Passing its c_str() straight into a call is fine, as the temporary
// lives until the full expression ends, but the pointer must not be stored.
std::string strf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string error_text(int code);
std::string ts_text(int64_t ts);
std::string ts_time_text(int64_t ts, AVRational tb);

// The way every fatal case leaves a run: hands the code to the caller's exit
// callback (which unwinds); without one, unwinds to the entry by itself.
[[noreturn]] void end_run(int code);

// Thrown by end_run when no exit callback is stored.
struct run_ended
{
    int code;
};

// A run-level consistency check; no input of the tool reaches it.
#define TOOL_ASSERT(cond)                                          \
    do                                                             \
    {                                                              \
        if (!(cond))                                               \
            ::fftool::assertion_failed(#cond, __FILE__, __LINE__); \
    } while (0)
// TOOL_ASSERT calls this by its full name, so the macro works in any namespace, and its do-while
// form makes it a single statement that can follow an if without braces. The check stays active in
// builds with NDEBUG.
[[noreturn]] void assertion_failed(const char* cond, const char* file, int line);

}  // namespace fftool
