// Seeking to where a cut may start: a key frame of the picture at or before
// the cut's start, also in files without an index.
#pragma once

#include <cstdint>
#include <deque>

extern "C" {
#include <libavformat/avformat.h>
}

// Positions the input so that reading goes on from a key frame of stream
// `picture` at or before `start` (AV_TIME_BASE units of the input's clock).
// The first seek goes to `target` (at or before `start`). A file without an
// index (MPEG-TS, program streams) lands anywhere before the target, often
// past the key frame before it: the first key frame read after the seek
// tells, and the seek goes further back, one second and then twice as far
// each time, down to `earliest` (the file's start), where reading starts
// from the beginning whatever it holds.
//
// The packets read on the way are left in `read_ahead`, in file order, to be
// handed out before the input's next ones; the caller owns them. Returns the
// time of the key frame found (AV_TIME_BASE units), or AV_NOPTS_VALUE when
// none was seen within a look (the stream marks none) or the seek failed, in
// which case reading goes on where the input stands.
int64_t seek_to_key_frame(AVFormatContext* input, int picture, int64_t start, int64_t target, int64_t earliest,
                          std::deque<AVPacket*>& read_ahead);

// Frees the packets of a read-ahead.
void free_read_ahead(std::deque<AVPacket*>& read_ahead);
