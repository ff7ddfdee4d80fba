/*
 * Opens one local video and hands out single upright BGRA pictures at given times. The constructor
 * builds the demuxer and decoder and publishes the decoder last, so a reader whose set-up stopped
 * half way reports itself closed. A request seeks to a key frame, decodes forward through
 * NextPacket until a frame reaches the wanted time, then Convert scales and turns it. Requests
 * share one packet, two frames, the scaler and the read-ahead queue, so they have to come one
 * after another.
 */
#include "converter/FrameReader.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/display.h>
}

#include "Otherlib/libffmpeg/key_frame_seek.h"
#include "libPicture/VideoThumbnailReader.h"

namespace Lumivex::Converter
{
namespace
{
// Two threads: a picture a few frames after its key frame comes soon
// enough, and two threads hold little.
constexpr int DecoderThreads = 1;
// How far past a seek a picture is looked for (a long group of pictures,
// damaged frames).
constexpr int MostPackets = 20000;

// The library gives the angle counterclockwise, the reader keeps it clockwise, hence the sign
// change. A matrix angle of -90 gives 90, and 90 gives -90, which the modulo brings to 270. Angles
// that are no quarter turn count as 0, since Convert can only turn by quarters.
int DisplayRotation(const AVStream* stream)
{
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix == nullptr)
        return 0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // A matrix without a usable scale gives NaN, which must not reach the rounding.
    if (std::isnan(angle))
        return 0;
    const int turn = (static_cast<int>(std::lround(-angle)) % 360 + 360) % 360;
    return turn == 90 || turn == 180 || turn == 270 ? turn : 0;
}
}

CFrameReader::CFrameReader(const wxString& path)
{
    // With the explicit prefix a colon in the file name is not taken for a protocol. The whitelist
    // holds for what the demuxer opens in turn, such as the entries of a playlist.
    const std::string name = "file:" + std::string(path.utf8_str());
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&input, name.c_str(), nullptr, &options);
    // The open call leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(input, nullptr) < 0)
        return;
    // The first real video stream wins; cover art is also stored as a video stream and is passed
    // over.
    for (unsigned i = 0; i < input->nb_streams && stream < 0; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 &&
            input->streams[i]->codecpar->codec_id != AV_CODEC_ID_NONE)
            stream = static_cast<int>(i);
    if (stream < 0)
        return;
    const AVCodec* codec = avcodec_find_decoder(input->streams[stream]->codecpar->codec_id);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    last = av_frame_alloc();
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (context == nullptr || packet == nullptr || frame == nullptr || last == nullptr ||
        avcodec_parameters_to_context(context, input->streams[stream]->codecpar) < 0)
    {
        // Only the local context is freed here. The packet, the frames and the input are members
        // and go with the destructor.
        avcodec_free_context(&context);
        return;
    }
    context->pkt_timebase = input->streams[stream]->time_base;
    context->thread_count = std::max(1, std::min<int>(DecoderThreads, std::thread::hardware_concurrency()));
    if (avcodec_open2(context, codec, nullptr) < 0)
    {
        avcodec_free_context(&context);
        return;
    }
    // Set only once everything above has succeeded: IsOpen tests this pointer, and Picture relies
    // on the stream, packet and frames behind it.
    decoder = context;
    rotation = DisplayRotation(input->streams[stream]);
}

CFrameReader::~CFrameReader()
{
    // The queue may still hold packets that the last request did not reach. The other calls accept
    // null, so a reader that never opened is destroyed the same way.
    free_read_ahead(readAhead);
    sws_freeContext(scaler);
    av_frame_free(&last);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
}

double CFrameReader::Duration() const
{
    // The container counts in microseconds: 2500000 gives 2.5. An unknown duration is a negative
    // number and ends as 0.
    return input != nullptr && input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0.0;
}

double CFrameReader::FrameRate() const
{
    if (!IsOpen())
        return 0;
    const AVRational rate = av_guess_frame_rate(input, input->streams[stream], nullptr);
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

int CFrameReader::NextPacket()
{
    // Packets read ahead during the seek come before the file's next ones; reading the file first
    // would feed the decoder out of order. Either way the caller owns the content of `packet` and
    // must unref it.
    if (readAhead.empty())
        return av_read_frame(input, packet);
    AVPacket* next = readAhead.front();
    readAhead.pop_front();
    av_packet_move_ref(packet, next);
    av_packet_free(&next);
    return 0;
}

cv::Mat CFrameReader::PictureAt(double seconds, int boxWidth, int boxHeight)
{
    return Picture(seconds, Fit::Thumbnail, boxWidth, boxHeight);
}

cv::Mat CFrameReader::PictureAtMost(double seconds, int longSide, int shortSide)
{
    return Picture(seconds, Fit::AtMost, longSide, shortSide);
}

cv::Mat CFrameReader::Picture(double seconds, Fit fit, int boxWidth, int boxHeight)
{
    if (!IsOpen())
        return cv::Mat();
    const AVStream* picture = input->streams[stream];
    // Timestamps need not begin at 0. In a file starting at 1.4 s, second 2 is the timestamp
    // 3400000.
    const int64_t start = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    const int64_t target = start + static_cast<int64_t>(std::max(0.0, seconds) * AV_TIME_BASE);
    seek_to_key_frame(input, stream, target, target, start, readAhead);
    // Drops frames of the previous position and ends the draining state that a request running to
    // the end of the file leaves behind; without it the decoder would refuse new packets.
    avcodec_flush_buffers(decoder);
    av_frame_unref(last);
    // A frame that starts within half a frame of the target is its picture.
    const AVRational rate = av_guess_frame_rate(input, input->streams[stream], nullptr);
    // At 25 frames a second this is 20000 microseconds, which absorbs timestamps rounded to the
    // stream's time base. With an unknown rate there is no tolerance.
    const int64_t half = rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), AV_TIME_BASE_Q) / 2 : 0;
    bool ended = false;
    for (int read = 0; read < MostPackets && !ended; ++read)
    {
        const int got = NextPacket();
        // A read error counts as the end too. The null packet sent then makes the decoder give up
        // the frames it was holding back for reordering.
        ended = got < 0;
        if (!ended && packet->stream_index != stream)
        {
            av_packet_unref(packet);
            continue;
        }
        // A damaged packet costs its frame only.
        avcodec_send_packet(decoder, ended ? nullptr : packet);
        av_packet_unref(packet);
        for (;;)
        {
            const int received = avcodec_receive_frame(decoder, frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                break;
            if (received < 0)
                continue;
            const int64_t shown = frame->best_effort_timestamp;
            // A frame without a time cannot be compared, so it is taken as it comes.
            if (shown == AV_NOPTS_VALUE || av_rescale_q(shown, picture->time_base, AV_TIME_BASE_Q) >= target - half)
            {
                cv::Mat result = Convert(frame, fit, boxWidth, boxHeight);
                av_frame_unref(frame);
                return result;
            }
            // Keeps the newest frame before the target, for a file that ends before reaching it.
            av_frame_unref(last);
            av_frame_move_ref(last, frame);
        }
    }
    // The file ends within a second before the position (a slider at the
    // end of the video): its last picture. Further away there is none.
    if (last->data[0] == nullptr || last->best_effort_timestamp == AV_NOPTS_VALUE ||
        av_rescale_q(last->best_effort_timestamp, picture->time_base, AV_TIME_BASE_Q) + AV_TIME_BASE < target)
        return cv::Mat();
    return Convert(last, fit, boxWidth, boxHeight);
}

cv::Mat CFrameReader::Convert(const AVFrame* picture, Fit fit, int boxWidth, int boxHeight)
{
    int width = picture->width;
    int height = picture->height;
    const bool quarter = rotation == 90 || rotation == 270;
    // Sizes are worked out for the stored picture, as the turn comes after scaling. A stored
    // 3840x2160 with rotation 90 is upright 2160x3840; against a box of 1920 by 1080 the scale is
    // 0.5, so it is scaled to 1920x1080 and turned into 1080x1920.
    if (fit == Fit::AtMost && boxWidth > 0 && boxHeight > 0)
    {
        // The upright picture's sides against the box's.
        const double uprightWidth = quarter ? height : width;
        const double uprightHeight = quarter ? width : height;
        const bool landscape = uprightWidth >= uprightHeight;
        const double scale = std::min({1.0, (landscape ? boxWidth : boxHeight) / uprightWidth,
                                       (landscape ? boxHeight : boxWidth) / uprightHeight});
        if (scale < 1.0)
        {
            // Rounded down to even sides, at least 2: 639 becomes 638.
            width = std::max(2, static_cast<int>(width * scale)) & ~1;
            height = std::max(2, static_cast<int>(height * scale)) & ~1;
        }
    }
    else if (boxWidth > 0 && boxHeight > 0)
    {
        const cv::Size fitted = CVideoThumbnailReader::FitFrameSize(width, height, rotation, boxWidth, boxHeight);
        // The fitted size is of the upright picture.
        width = std::max(1, quarter ? fitted.height : fitted.width);
        height = std::max(1, quarter ? fitted.width : fitted.height);
    }
    const int quality = width < picture->width ? SWS_AREA : SWS_BICUBIC;
    // Reuses the scaler while sizes, format and quality stay the same, otherwise frees it and
    // makes another, so the result must replace the member.
    scaler = sws_getCachedContext(scaler, picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                  width, height, AV_PIX_FMT_BGRA, quality, nullptr, nullptr, nullptr);
    if (scaler == nullptr)
        return cv::Mat();
    // The scaler writes straight into the matrix, whose row step is passed as the line size.
    cv::Mat bgra(height, width, CV_8UC4);
    uint8_t* planes[4] = {bgra.data, nullptr, nullptr, nullptr};
    const int lines[4] = {static_cast<int>(bgra.step), 0, 0, 0};
    sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, planes, lines);
    // The rotation is the clockwise turn that shows the picture upright (a
    // "rotate" tag of 90 is a display matrix of -90 degrees), as ffmpeg and
    // players show it.
    switch (rotation)
    {
    case 90:
        cv::rotate(bgra, bgra, cv::ROTATE_90_CLOCKWISE);
        break;
    case 180:
        cv::rotate(bgra, bgra, cv::ROTATE_180);
        break;
    case 270:
        cv::rotate(bgra, bgra, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    default:
        break;
    }
    return bgra;
}
}
