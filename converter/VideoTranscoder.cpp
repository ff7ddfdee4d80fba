/*
 * Converts a media file into another container or codec with FFmpeg, stream by stream, optionally
 * keeping just a span of it. Run resets the state, opens the input with its decoders, measures it,
 * works out the span, creates the output and then reads packets until the end, a cancel or an
 * error. HandlePacket drops each packet, writes it with its time stamps shifted, or decodes it so
 * that the result reaches an encoder and EncodeWriteFrame. Stamps are measured from a common
 * origin, which keeps the streams in step. Several threads can write to the output, so muxLock
 * guards each write to it. Errors travel up as negative FFmpeg codes to Run, while Close frees
 * what a run leaves behind and also opens the next one.
 */
#include "converter/VideoTranscoder.h"

#include <algorithm>
#include <cstdio>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "converter/CompressVideo.h"
#include "converter/CompressionParameter.h"
#include "converter/DescriptorOutput.h"
#include "converter/ConversionFiles.h"
#include "converter/EncoderSettings.h"
#include "converter/FrameReader.h"
#include "converter/VideoTranscoderStream.h"
#include "Otherlib/libffmpeg/key_frame_seek.h"
#include "libFiltre/VideoStabilization.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

namespace
{
bool IsHardwareFormat(int format)
{
    // FFmpeg gives no descriptor for AV_PIX_FMT_NONE or an unknown number, and such a format
    // counts as software here.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0;
}

// A moving picture, not a cover picture stored as a video stream.
bool IsPictureStream(const AVStream* stream)
{
    // A cover picture has the video type too. Because it is turned away here, OpenOutput treats it
    // like data and attachments and never opens an encoder for it.
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// A name the settings use for "decode in software".
bool IsSoftwareDevice(const wxString& name)
{
    return name.IsEmpty() || name == "none";
}
}

CVideoTranscoder::StreamContext::~StreamContext()
{
    avcodec_free_context(&decoder);
    avcodec_free_context(&encoder);
    av_frame_free(&decoded);
    av_frame_free(&keyPicture);
    for (AVFrame*& frame : encoderFrames)
        av_frame_free(&frame);
    for (AVFrame*& frame : turnedFrames)
        av_frame_free(&frame);
    av_packet_free(&encoded);
    sws_freeContext(converter);
    swr_free(&resampler);
    av_channel_layout_uninit(&resamplerLayout);
    if (fifo != nullptr)
        av_audio_fifo_free(fifo);
    // The sample buffer hangs from the first plane pointer, so it is freed before the array that
    // holds that pointer. The other way round its address would be lost.
    if (resampled != nullptr)
        av_freep(&resampled[0]);
    av_freep(&resampled);
}

CVideoTranscoder::CVideoTranscoder() = default;

// Close comes first because it stops the video threads and joins the progress thread. The scalers,
// the progress frame and the stabilizer are freed when none of them is running any more.
CVideoTranscoder::~CVideoTranscoder()
{
    Close();
    av_frame_free(&progressFrame);
    sws_freeContext(progressScaler);
    delete stabilizer;
    sws_freeContext(toBgra);
    sws_freeContext(fromBgra);
}

// Kind 1 reads the audio codec of the settings, any other value the video codec. Before the first
// Begin there are no settings and the answer is AV_CODEC_ID_NONE.
int CVideoTranscoder::GetCodecId(int kind) const
{
    if (settings == nullptr)
        return AV_CODEC_ID_NONE;
    return Lumivex::Converter::CodecIdFromName(kind, kind == 1 ? settings->audioCodec : settings->videoCodec);
}

wxString CVideoTranscoder::GetEncoderName(int codecId, const wxString& family)
{
    return Lumivex::Converter::EncoderNameFor(codecId, family);
}

wxString CVideoTranscoder::GetHardwareEncoderName(int codecId, const wxString& family)
{
    return Lumivex::Converter::HardwareEncoderName(codecId, family);
}

// A cv::Mat returned by value still shares its pixels with the member, so a caller that wants to
// change or keep the picture has to clone it.
cv::Mat CVideoTranscoder::GetProcessedFrame()
{
    return processedFrame;
}

cv::Mat CVideoTranscoder::GetSourceFrame()
{
    return sourceFrame;
}

// Brings the object back to a known state, so one transcoder can run several conversions in turn.
// The dialog and the settings are kept as plain pointers and not owned: both must outlive the run.
// The output descriptor is not touched here, so one set beforehand still counts.
void CVideoTranscoder::Begin(CompressVideo* progress, const wxString& source, const wxString& destination,
                             CCompressionParameter* parameters)
{
    Close();
    dialog = progress;
    sourcePath = source;
    destinationPath = destination;
    settings = parameters;
    framesDone = 0;
    framesDamaged = 0;
    waitForKey = false;
    estimate = ProgressEstimate();
    audioSecondsDone = 0;
    lastReport = std::chrono::steady_clock::time_point();
    hardwareDevice.Clear();
    videoEncoderName.Clear();
    failure.Clear();
    encoderFailure.Clear();
    inputRotation = 0;
    orientation = 0;
    pictureTurn = 0;
    origin = 0;
    originKnown = true;
    dropBefore = AV_NOPTS_VALUE;
    spanEnd = AV_NOPTS_VALUE;
}

// Returns the FFmpeg name of the container, or null to let FFmpeg guess from the file name. The
// extension is compared in lower case, so "CLIP.MKV" gives "matroska" as well. OpenOutput and
// HoldsNegativeTimes both ask here, which keeps the format that is checked the same as the one
// written.
const char* CVideoTranscoder::ContainerFor(const wxString& destination)
{
    const wxString extension = wxFileName(destination).GetExt().Lower();
    if (extension == "mkv")
        return "matroska";
    if (extension == "webm")
        return "webm";
    if (extension == "mpeg")
        return "mpeg";
    return nullptr;
}

// Returns 0 or a negative FFmpeg code. A cancel through the dialog is no error: the reading loop
// stops, what the codecs still hold is written, the trailer follows, and the shorter file stays.
// After an error the opened file is closed and, if it was opened by its path, removed.
int CVideoTranscoder::Run(const wxString& source, const wxString& destination, CompressVideo* progress,
                          CCompressionParameter* parameters)
{
    Begin(progress, source, destination, parameters);
    if (settings == nullptr)
        return AVERROR(EINVAL);
    // Writing over the file being read would destroy the source.
    if (wxFileName(destination).SameAs(wxFileName(source)))
    {
        av_log(nullptr, AV_LOG_ERROR, "Output file is the same as the input file\n");
        return AVERROR(EINVAL);
    }

    int result;
    wxString device;
    const CLumivexConfigParam* config = CConfigParamInit::GetConfigParam();
    // OpenCL is asked for last, after the effects and the configuration have both said yes, so a
    // run without effects never probes for it.
    useOpenCL =
        settings->videoEffect.effectEnable != 0 && config != nullptr && config->GetOpenCLSupport() && OpenCLAvailable();
    // The hardware decoder of the configuration is looked up for runs with effects alone. In the
    // others the name stays empty, which counts as software.
    if (settings->videoEffect.effectEnable != 0 && CConfigParamInit::GetConfigParam() != nullptr)
        device = CConfigParamInit::GetConfigParam()->GetHardwareDecoder();
    if (IsSoftwareDevice(device))
        result = OpenInput(source);
    else
        result = OpenInputHardware(source, device);
    if (result >= 0)
    {
        // This order matters: ProbeInput measures the whole file, SetUpSpan cuts duration and
        // totalFrames down to the span, and OpenOutput may set the orientation that ProbeInput
        // filled in back to 0.
        ProbeInput();
        SetUpSpan();
        // Frames tell the time left of a video, media seconds that of sound.
        estimate = videoStreamIndex >= 0 ? ProgressEstimate(StartUpFrames, LeastFrames) : ProgressEstimate();
        result = OpenOutput(destination);
    }
    if (result >= 0)
    {
        opened = true;
        startTime = std::chrono::steady_clock::now();
        result = ReadLoop();
        // A run that ended early still has its video threads.
        const int piped = StopPipeline();
        // An error of the reading loop wins over one from the video threads, which is reported
        // when the loop itself ended well.
        if (result >= 0 && piped < 0)
            result = piped;
        // A file without its picture is no conversion of the video (a
        // cancel before the first frame leaves that to the caller).
        const bool cancelled = dialog != nullptr && !dialog->IsRunning();
        if (result >= 0 && !cancelled && videoStreamIndex >= 0 &&
            streams[videoStreamIndex]->mode != StreamContext::Mode::Skip && framesDone.load() == 0)
        {
            // A copied picture is counted in framesDone by HandlePacket, so a copy that never met
            // a key frame in its span ends here too.
            SetFailure(NoPictureReason());
            result = AVERROR_INVALIDDATA;
        }
    }
    // The file is complete and closed before the caller hears of the end.
    JoinProgressThread();
    if (result < 0)
        return Fail(result);
    if (output != nullptr && outputFileOpened)
    {
        // Closing writes out the bytes still in the buffer, so a full disk may show up no sooner
        // than here. The file is then incomplete and is removed like after any other failure.
        result = CloseOutputFile();
        if (result < 0)
        {
            WriteFailure(result);
            RemoveDestination();
            return result;
        }
    }
    return 0;
}

// The flag is cleared before closing, so a second call, such as the one from Close after a
// finished run, returns 0 and does nothing. Output made by OpenDescriptorOutput goes back to its
// own closing function, since avio_closep is meant for what avio_open opened.
int CVideoTranscoder::CloseOutputFile()
{
    if (output == nullptr || !outputFileOpened)
        return 0;
    outputFileOpened = false;
    if ((output->flags & AVFMT_FLAG_CUSTOM_IO) != 0)
        return Lumivex::Converter::CloseDescriptorOutput(output->pb);
    return avio_closep(&output->pb);
}

// Output written through a descriptor stays where it is; a file opened by its path is deleted.
void CVideoTranscoder::RemoveDestination()
{
    if (outputDescriptor < 0)
        wxRemoveFile(destinationPath);
}

// The message names the folder and not the file: for /videos/out/clip.mp4 it says /videos/out.
void CVideoTranscoder::WriteFailure(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    SetFailure(wxString::Format("Writing the converted video in %s failed: %s", wxFileName(destinationPath).GetPath(),
                                wxString::FromUTF8(text)));
}

// Hands the error back unchanged so that Run can return it directly. The destination is removed
// only if this run had opened it: a failure before that point leaves a file already standing there
// untouched.
int CVideoTranscoder::Fail(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    av_log(nullptr, AV_LOG_ERROR, "Conversion failed: %s\n", text);
    if (output != nullptr && outputFileOpened)
    {
        CloseOutputFile();
        RemoveDestination();
    }
    return error;
}

// The empty device name means decoding in software, so both ways of opening share the same code.
int CVideoTranscoder::OpenInput(const wxString& source)
{
    return OpenInputHardware(source, wxString());
}

// On failure nothing is released here; what was opened stays in the members until Close.
int CVideoTranscoder::OpenInputHardware(const wxString& source, const wxString& deviceName)
{
    const std::string path = ConvertToUTF8(source);
    int result = avformat_open_input(&input, path.c_str(), nullptr, nullptr);
    if (result < 0)
    {
        av_log(nullptr, AV_LOG_ERROR, "Cannot open input file\n");
        return result;
    }
    // Reads some packets in advance to fill in what the header does not tell, such as the size or
    // the frame rate. The decoders opened below start from these values.
    result = avformat_find_stream_info(input, nullptr);
    if (result < 0)
    {
        av_log(nullptr, AV_LOG_ERROR, "Cannot find stream information\n");
        return result;
    }
    streams.reserve(input->nb_streams);
    for (unsigned i = 0; i < input->nb_streams; ++i)
    {
        // Kept in the order of the input, one for each stream, even for those left out later:
        // streams[packet->stream_index] relies on it. Close deletes them.
        streams.push_back(new StreamContext);
        streams.back()->input = input->streams[i];
    }
    result = OpenDecoders(deviceName);
    if (result < 0)
        return result;
    av_dump_format(input, 0, path.c_str(), 0);
    return 0;
}

// Opens a decoder for each picture or sound stream that is encoded, and for a copied main picture
// when a dialog shows it. A missing or failing decoder ends the run for an encoded stream; a
// copied one merely loses its picture in the dialog. Subtitles are passed over and get their
// codecs in OpenOutput.
int CVideoTranscoder::OpenDecoders(const wxString& deviceName)
{
    // The main picture: the first video stream that is not a cover picture.
    videoStreamIndex = -1;
    for (unsigned i = 0; i < input->nb_streams && videoStreamIndex < 0; ++i)
    {
        if (IsPictureStream(input->streams[i]) && input->streams[i]->codecpar->codec_id != AV_CODEC_ID_NONE)
            videoStreamIndex = static_cast<int>(i);
    }

    for (unsigned i = 0; i < input->nb_streams; ++i)
    {
        StreamContext& stream = *streams[i];
        const AVCodecParameters* parameters = stream.input->codecpar;
        if (parameters->codec_id == AV_CODEC_ID_NONE)
            continue;
        const bool video = IsPictureStream(stream.input);
        const bool audio = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
        if (!video && !audio)
            continue;
        stream.mainVideo = static_cast<int>(i) == videoStreamIndex;
        // Copied streams need no decoder, except the main picture of a run
        // with a progress dialog, which shows its frames.
        const bool copied = video ? settings->copyVideo : settings->copyAudio;
        if (copied && !(stream.mainVideo && dialog != nullptr))
            continue;

        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (codec == nullptr)
        {
            av_log(nullptr, AV_LOG_ERROR, "Failed to find decoder for stream #%u\n", i);
            if (copied)
                continue;
            return AVERROR_DECODER_NOT_FOUND;
        }
        stream.decoder = avcodec_alloc_context3(codec);
        if (stream.decoder == nullptr)
        {
            av_log(nullptr, AV_LOG_ERROR, "Failed to allocate the decoder context for stream #%u\n", i);
            return AVERROR(ENOMEM);
        }
        int result = avcodec_parameters_to_context(stream.decoder, parameters);
        if (result < 0)
        {
            av_log(nullptr, AV_LOG_ERROR, "Failed to copy decoder parameters to input decoder context for stream #%u\n",
                   i);
            return result;
        }
        // Frames come out with the packets' time stamps, in the stream's
        // time base: the one chain every stamp goes through. A stream decoded
        // only for the dialog's picture gets its key frames alone, which one
        // thread keeps up with (a thread per core would hold a frame each:
        // hundreds of MB at 4K).
        stream.decoder->pkt_timebase = stream.input->time_base;
        // With 0 FFmpeg chooses the number of threads by the processor's cores.
        stream.decoder->thread_count = copied ? 1 : 0;
        if (video)
        {
            stream.decoder->framerate = av_guess_frame_rate(input, stream.input, nullptr);
            // The result may be ignored: on failure the context is left as it was and decodes in
            // software. The call has to come before avcodec_open2, which takes the device into
            // account while opening. Other video streams stay in software.
            if (stream.mainVideo && !IsSoftwareDevice(deviceName))
                SetUpHardwareDecoder(stream, deviceName);
        }
        result = avcodec_open2(stream.decoder, codec, nullptr);
        if (result < 0 && stream.decoder->hw_device_ctx != nullptr)
        {
            // A device that took the set-up but not this stream: software.
            fprintf(stderr, "Hardware decoding of stream #%u failed, decoding in software.\n", i);
            // The replacement starts from defaults, so its parameters, time base, threads and
            // frame rate are set again. It gets no device and no format callback, which is what
            // keeps it in software. With hardwarePixelFormat cleared, TranscodePacket no longer
            // looks for frames to fetch from the device.
            avcodec_free_context(&stream.decoder);
            av_buffer_unref(&hardwareContext);
            hardwareDevice.Clear();
            hardwarePixelFormat = AV_PIX_FMT_NONE;
            stream.decoder = avcodec_alloc_context3(codec);
            if (stream.decoder == nullptr)
                return AVERROR(ENOMEM);
            avcodec_parameters_to_context(stream.decoder, parameters);
            stream.decoder->pkt_timebase = stream.input->time_base;
            stream.decoder->thread_count = 0;
            stream.decoder->framerate = av_guess_frame_rate(input, stream.input, nullptr);
            result = avcodec_open2(stream.decoder, codec, nullptr);
        }
        if (result < 0)
        {
            av_log(nullptr, AV_LOG_ERROR, "Failed to open decoder for stream #%u\n", i);
            if (copied)
            {
                avcodec_free_context(&stream.decoder);
                continue;
            }
            return result;
        }
        stream.decoded = av_frame_alloc();
        if (stream.decoded == nullptr)
            return AVERROR(ENOMEM);
        // A copied stream gets this far only if it is the main picture and a dialog is there. The
        // mark thus means "decoded to be shown, not to be encoded", and HandlePacket and Drain go
        // by it.
        stream.decodeForProgress = copied;
    }
    if (videoStreamIndex >= 0)
        inputRotation = Lumivex::Converter::DisplayRotation(input->streams[videoStreamIndex]);
    return 0;
}

// Looks up the device type by name, finds the pixel format in which this codec puts out frames on
// such a device, creates the device and ties it to the decoder. Whenever it returns false the
// decoder has not been changed, so the caller can open it for software.
bool CVideoTranscoder::SetUpHardwareDecoder(StreamContext& stream, const wxString& deviceName)
{
    const std::string name = ConvertToUTF8(deviceName);
    const AVHWDeviceType type = av_hwdevice_find_type_by_name(name.c_str());
    if (type == AV_HWDEVICE_TYPE_NONE)
    {
        fprintf(stderr, "Device type %s is not supported.\n", name.c_str());
        fprintf(stderr, "Available device types:");
        for (AVHWDeviceType t = av_hwdevice_iterate_types(AV_HWDEVICE_TYPE_NONE); t != AV_HWDEVICE_TYPE_NONE;
             t = av_hwdevice_iterate_types(t))
            fprintf(stderr, " %s", av_hwdevice_get_type_name(t));
        fprintf(stderr, "\n");
        return false;
    }
    const AVCodec* codec =
        stream.decoder->codec != nullptr ? stream.decoder->codec : avcodec_find_decoder(stream.decoder->codec_id);
    enum AVPixelFormat format = AV_PIX_FMT_NONE;
    for (int i = 0;; ++i)
    {
        // Configurations are asked for by number until a null one ends the list. The first that
        // works through a device context of the wanted type is taken.
        const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
        if (config == nullptr)
            break;
        if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) != 0 && config->device_type == type)
        {
            format = config->pix_fmt;
            break;
        }
    }
    if (format == AV_PIX_FMT_NONE)
    {
        fprintf(stderr, "Decoder %s does not support device type %s.\n", codec->name, name.c_str());
        return false;
    }
    AVBufferRef* device = nullptr;
    const int result = av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0);
    if (result < 0)
    {
        fprintf(stderr, "Failed to create specified HW device.\n");
        return false;
    }
    hardwareContext = device;
    hardwarePixelFormat = format;
    hardwareDevice = deviceName;
    // The format callback is static and gets only the codec context, so it finds its way back to
    // hardwarePixelFormat through this pointer.
    stream.decoder->opaque = this;
    stream.decoder->get_format = GetHardwareFormat;
    // The decoder gets a reference of its own and releases it when it is freed. The one in
    // hardwareContext belongs to this object and is released in Close, so the device lives until
    // both are gone.
    stream.decoder->hw_device_ctx = av_buffer_ref(device);
    return true;
}

// FFmpeg calls this with the formats the decoder can deliver, ended by AV_PIX_FMT_NONE. The
// device's format is taken if offered, else the first software one. TranscodePacket tells the two
// cases apart by the format of each frame. Returning AV_PIX_FMT_NONE makes the decoding fail.
enum AVPixelFormat CVideoTranscoder::GetHardwareFormat(AVCodecContext* context, const enum AVPixelFormat* formats)
{
    const CVideoTranscoder* self = static_cast<const CVideoTranscoder*>(context->opaque);
    for (const enum AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == self->hardwarePixelFormat)
            return *f;
    fprintf(stderr, "Failed to get HW surface format.\n");
    // The stream's profile is beyond the device: decode it in software.
    for (const enum AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
        if (!IsHardwareFormat(*f))
            return *f;
    return AV_PIX_FMT_NONE;
}

// Fills in length, size and frame rate of the whole file; SetUpSpan cuts the length down later. A
// file without a picture keeps 0 for the rate, the frames and the size.
void CVideoTranscoder::ProbeInput()
{
    // The container counts in millionths of a second: 12500000 becomes 12.5 s. An unknown length
    // becomes 0.
    duration = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0.0;
    fps = 0;
    totalFrames = 0;
    width = 0;
    height = 0;
    orientation = inputRotation;
    if (videoStreamIndex < 0)
        return;
    AVStream* stream = input->streams[videoStreamIndex];
    // The container does not know its length, so that of the picture stream is used: 900000 ticks
    // of 1/90000 s are 10 s.
    if (duration <= 0 && stream->duration > 0)
        duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    const AVRational rate = av_guess_frame_rate(input, stream, nullptr);
    const double frameRate = rate.den != 0 ? av_q2d(rate) : 0.0;
    // The rate is rounded for fps but not for the number of frames: 29.97 gives fps 30, while 100
    // s of it count as 2997 frames.
    fps = static_cast<int>(frameRate + 0.5);
    totalFrames = duration * frameRate;
    width = stream->codecpar->width;
    height = stream->codecpar->height;
}

// Decides for each stream whether it is copied, encoded or left out, and creates its output
// stream, then opens the file and writes the header. Everything that describes a stream has to be
// in place before the header. The file is opened after the loop, so a stream that is refused there
// leaves the destination untouched.
int CVideoTranscoder::OpenOutput(const wxString& destination)
{
    const std::string path = ConvertToUTF8(destination);
    avformat_alloc_output_context2(&output, nullptr, ContainerFor(destination), path.c_str());
    if (output == nullptr)
    {
        av_log(nullptr, AV_LOG_ERROR, "Could not create output context\n");
        return AVERROR_UNKNOWN;
    }

    // Only MP4 and QuickTime store a display matrix: for the others the
    // encoded pictures are turned upright instead.
    pictureTurn = 0;
    if (!settings->copyVideo && inputRotation != 0 && inputRotation % 90 == 0 &&
        !Lumivex::Converter::CarriesDisplayMatrix(output->oformat))
    {
        // A picture marked with 90 degrees that is encoded into Matroska gets pictureTurn 90 and
        // orientation 0. In MP4 pictureTurn stays 0 and orientation keeps the 90. Turning the
        // pixels and keeping the mark as well would turn the picture twice.
        pictureTurn = inputRotation;
        orientation = 0;
    }

    for (unsigned i = 0; i < input->nb_streams; ++i)
    {
        StreamContext& stream = *streams[i];
        const AVCodecParameters* parameters = stream.input->codecpar;
        if (parameters->codec_id == AV_CODEC_ID_NONE)
            continue;
        const bool picture = IsPictureStream(stream.input);
        if (parameters->codec_type == AVMEDIA_TYPE_UNKNOWN)
        {
            av_log(nullptr, AV_LOG_FATAL, "Elementary stream #%d is of unknown type, cannot proceed\n", i);
            return AVERROR_INVALIDDATA;
        }
        int subtitleCodec = AV_CODEC_ID_NONE;  // what a subtitle stream is stored as
        if (picture)
            stream.mode = settings->copyVideo ? StreamContext::Mode::Copy : StreamContext::Mode::Encode;
        else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO)
            stream.mode = settings->copyAudio ? StreamContext::Mode::Copy : StreamContext::Mode::Encode;
        else if (parameters->codec_type == AVMEDIA_TYPE_SUBTITLE)
        {
            // Kept as they are where the container holds them, else in a
            // text format it holds.
            subtitleCodec = Lumivex::Converter::SubtitleCodecFor(output->oformat, parameters->codec_id);
            if (subtitleCodec == AV_CODEC_ID_NONE)
            {
                av_log(nullptr, AV_LOG_WARNING, "Stream #%u (%s) cannot be stored in %s and is left out\n", i,
                       avcodec_get_name(parameters->codec_id), output->oformat->name);
                continue;
            }
            stream.mode =
                subtitleCodec == parameters->codec_id ? StreamContext::Mode::Copy : StreamContext::Mode::Encode;
            if (stream.mode == StreamContext::Mode::Encode && OpenSubtitleEncoder(stream, subtitleCodec) < 0)
            {
                av_log(nullptr, AV_LOG_WARNING, "Stream #%u (%s) cannot be converted and is left out\n", i,
                       avcodec_get_name(parameters->codec_id));
                // A subtitle that cannot be converted costs the output just this one stream. A
                // picture or sound encoder that cannot be opened ends the run further below.
                avcodec_free_context(&stream.decoder);
                avcodec_free_context(&stream.encoder);
                stream.mode = StreamContext::Mode::Skip;
                continue;
            }
        }
        else
        {
            // Data, attachments and cover pictures go along as they are,
            // where the container can hold them.
            stream.mode = avformat_query_codec(output->oformat, parameters->codec_id, FF_COMPLIANCE_NORMAL) == 1
                              ? StreamContext::Mode::Copy
                              : StreamContext::Mode::Skip;
            if (stream.mode == StreamContext::Mode::Skip)
            {
                av_log(nullptr, AV_LOG_WARNING, "Stream #%u (%s) cannot be stored in %s and is left out\n", i,
                       avcodec_get_name(parameters->codec_id), output->oformat->name);
                continue;
            }
        }

        // A copy the container cannot hold would fail at its first packet,
        // reading like a fault of the disk: it is refused before anything
        // is written, as a copy of both streams is.
        if ((picture || parameters->codec_type == AVMEDIA_TYPE_AUDIO) && stream.mode == StreamContext::Mode::Copy &&
            avformat_query_codec(output->oformat, parameters->codec_id, FF_COMPLIANCE_NORMAL) == 0)
        {
            // Reached when the muxer answers a plain 0. A negative answer means it does not know,
            // and the copy of a picture or sound is then tried. The other streams above are less
            // important and need a definite 1 to go along.
            SetFailure(wxString::Format(CResourceLibrary::GetTranslation("LBLCOPYNOTHELD"),
                                        Lumivex::Converter::ContainerName(wxFileName(destination).GetExt()),
                                        avcodec_get_name(parameters->codec_id)));
            return AVERROR(EINVAL);
        }

        AVStream* out = avformat_new_stream(output, nullptr);
        if (out == nullptr)
        {
            av_log(nullptr, AV_LOG_ERROR, "Failed allocating output stream\n");
            return AVERROR_UNKNOWN;
        }
        // The numbers on both sides differ once a stream is left out: with input stream 1 skipped,
        // input stream 2 becomes output stream 1. Written packets therefore carry this number and
        // not their own.
        stream.output = out->index;
        av_dict_copy(&out->metadata, stream.input->metadata, 0);
        out->disposition = stream.input->disposition;

        int result = 0;
        if (stream.mode == StreamContext::Mode::Copy)
        {
            result = avcodec_parameters_copy(out->codecpar, parameters);
            if (result < 0)
            {
                av_log(nullptr, AV_LOG_ERROR, "Copying parameters for stream #%u failed\n", i);
                return result;
            }
            // The tag of the source container may mean nothing in this one.
            out->codecpar->codec_tag = 0;
            // This is a wish: the muxer may settle on another time base when it writes the header.
            // WriteCopiedPacket therefore reads out->time_base again for each packet.
            out->time_base = stream.input->time_base;
            out->avg_frame_rate = stream.input->avg_frame_rate;
            out->r_frame_rate = stream.input->r_frame_rate;
            for (int s = 0; s < stream.input->nb_side_data; ++s)
            {
                const AVPacketSideData& side = stream.input->side_data[s];
                // Side data holds, among other things, the display matrix, without which a copied
                // picture would lose its rotation. The new buffer belongs to the output stream.
                uint8_t* data = av_stream_new_side_data(out, side.type, side.size);
                if (data == nullptr)
                    return AVERROR(ENOMEM);
                memcpy(data, side.data, side.size);
            }
            continue;
        }

        // A subtitle's encoder was already opened above when its mode was chosen, so result stays
        // 0 and its parameters are taken over below.
        if (!stream.IsSubtitle())
            result = picture ? OpenVideoEncoder(stream, out) : OpenAudioEncoder(stream, out);
        if (result < 0)
            return result;
        result = avcodec_parameters_from_context(out->codecpar, stream.encoder);
        if (result < 0)
        {
            av_log(nullptr, AV_LOG_ERROR, "Failed to copy encoder parameters to output stream #%u\n", i);
            return result;
        }
        out->time_base = stream.encoder->time_base;
        if (picture)
        {
            out->avg_frame_rate = stream.encoder->framerate;
            out->sample_aspect_ratio = stream.encoder->sample_aspect_ratio;
        }
    }

    av_dump_format(output, 0, path.c_str(), 1);
    if ((output->oformat->flags & AVFMT_NOFILE) == 0 && outputDescriptor >= 0)
    {
        output->pb = Lumivex::Converter::OpenDescriptorOutput(outputDescriptor);
        if (output->pb == nullptr)
            return AVERROR(ENOMEM);
        // Tells FFmpeg that the I/O context is not its own, and tells CloseOutputFile which way to
        // close it.
        output->flags |= AVFMT_FLAG_CUSTOM_IO;
        outputFileOpened = true;
    }
    else if ((output->oformat->flags & AVFMT_NOFILE) == 0)
    {
        const int result = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (result < 0)
        {
            av_log(nullptr, AV_LOG_ERROR, "Could not open output file '%s'\n", path.c_str());
            WriteFailure(result);
            return result;
        }
        outputFileOpened = true;
    }
    // Tags already set on the output win over those of the input. SetRotationMetadata looks at the
    // merged tags, and both must be done before the header, which stores them.
    av_dict_copy(&output->metadata, input->metadata, AV_DICT_DONT_OVERWRITE);
    SetRotationMetadata();
    const int result = avformat_write_header(output, nullptr);
    if (result < 0)
    {
        av_log(nullptr, AV_LOG_ERROR, "Error occurred when opening output file\n");
        WriteFailure(result);
        return result;
    }
    return 0;
}

// Sets a "rotate" tag for the whole file, but only if the output has sound whose stream carries
// tags, and neither the output, the input picture nor the last sound stream has a rotation yet.
void CVideoTranscoder::SetRotationMetadata()
{
    auto hasRotate = [](const AVDictionary* metadata) {
        const AVDictionaryEntry* entry = av_dict_get(metadata, "rotate", nullptr, 0);
        return entry != nullptr && entry->value != nullptr && entry->value[0] != '\0';
    };
    const AVStream* lastAudio = nullptr;
    for (unsigned i = 0; i < output->nb_streams; ++i)
        if (output->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            lastAudio = output->streams[i];
    const AVDictionary* videoMetadata = videoStreamIndex >= 0 ? input->streams[videoStreamIndex]->metadata : nullptr;
    if (lastAudio == nullptr || hasRotate(output->metadata) || hasRotate(videoMetadata) ||
        hasRotate(lastAudio->metadata) || lastAudio->metadata == nullptr)
        return;
    const AVDictionaryEntry* entry = av_dict_get(lastAudio->metadata, "rotate", nullptr, 0);
    // hasRotate has turned away entries with a value, so an entry found here has an empty one,
    // which is passed on. Without an entry the tag becomes "0".
    av_dict_set(&output->metadata, "rotate", entry != nullptr ? entry->value : "0", 0);
}

// Takes the moment that becomes 0 in the output, in millionths of a second, and works it out once
// for each stream in its own units: 10000000 is 900000 in a stream of 1/90000 s. With a cut in
// force the dropping point moves along, so the other streams begin where the picture does.
void CVideoTranscoder::SetOrigin(int64_t time)
{
    origin = time;
    for (StreamContext* stream : streams)
        stream->originTs = av_rescale_q(time, AV_TIME_BASE_Q, stream->input->time_base);
    if (dropBefore != AV_NOPTS_VALUE)
        dropBefore = time;
}

// Brings stamps of streams with different time bases to millionths of a second, where they can be
// compared with the span: 450000 at 1/90000 s becomes 5000000.
int64_t CVideoTranscoder::ToAbsolute(int64_t stamp, const AVStream* stream)
{
    return av_rescale_q(stamp, stream->time_base, AV_TIME_BASE_Q);
}

// SetUpSpan asks this before the output exists, so the format is guessed from the same name and
// path that OpenOutput uses later.
bool CVideoTranscoder::HoldsNegativeTimes() const
{
    const std::string path = ConvertToUTF8(destinationPath);
    const AVOutputFormat* format = av_guess_format(ContainerFor(destinationPath), path.c_str(), nullptr);
    return format != nullptr && (format->flags & AVFMT_TS_NEGATIVE) != 0;
}

void CVideoTranscoder::FreeReadAhead()
{
    free_read_ahead(readAhead);
}

// The packets that SeekToKeyFrame had to read while searching come first, in their order, and then
// the file goes on. Leaving them out would lose the beginning of the span.
int CVideoTranscoder::ReadPacket()
{
    if (readAhead.empty())
        return av_read_frame(input, packet);
    AVPacket* next = readAhead.front();
    readAhead.pop_front();
    av_packet_move_ref(packet, next);
    av_packet_free(&next);
    return 0;
}

// Moves the input to the key frame at or before the start and keeps the packets read on the way in
// readAhead. Without a picture there is no key frame to wait for.
void CVideoTranscoder::SeekToKeyFrame(int64_t start, int64_t fileStart)
{
    const int64_t key = seek_to_key_frame(input, videoStreamIndex, start, start, fileStart, readAhead);
    if (key == AV_NOPTS_VALUE && readAhead.empty())
        av_log(nullptr, AV_LOG_WARNING, "Seeking to the start of the span failed: reading from where the input is\n");
    // From a key frame on: what comes before it in the picture cannot be
    // decoded (with none found, every packet goes on).
    waitForKey = videoStreamIndex >= 0 && key != AV_NOPTS_VALUE;
}

// Turns the settings' seconds into absolute times of the file. In a file of 60 s that begins at 10
// s, a span from 5 to 20 runs from 15000000 to 30000000. The duration becomes 15 s, and 1500
// frames become 375. A negative start counts as 0, and an end not after the start counts as no
// end.
void CVideoTranscoder::SetUpSpan()
{
    const int64_t fileStart = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    const int64_t start = fileStart + std::max<int64_t>(settings->startTime, 0) * AV_TIME_BASE;
    dropBefore = AV_NOPTS_VALUE;
    spanEnd = AV_NOPTS_VALUE;
    originKnown = true;
    // Without a cut the output still starts at 0: a program stream that
    // starts at 10 s keeps only the offset between its streams.
    SetOrigin(fileStart);
    if (settings->endTime > 0 && settings->endTime > settings->startTime)
        spanEnd = fileStart + settings->endTime * AV_TIME_BASE;
    if (settings->startTime > 0)
    {
        // From the key frame at or before the start: a decoded picture is
        // decoded from there and starts at the start. A copied one starts
        // at that key frame: where the container holds times before 0 the
        // frames before the start are hidden by its edit list and every
        // stream keeps the span; elsewhere that key frame becomes the
        // origin of every stream, as when both are copied.
        SeekToKeyFrame(start, fileStart);
        // Set before SetOrigin, which moves dropBefore only if a cut is already in force.
        dropBefore = start;
        SetOrigin(start);
        // False only for a copied picture in a container without times before 0. ReadLoop then
        // waits for the first key frame: with a start at 12 s and that frame at 10 s, 10 s becomes
        // the 0 of the output.
        originKnown = !(settings->copyVideo && videoStreamIndex >= 0) || HoldsNegativeTimes();
    }
    const double whole = duration;
    const int64_t end = spanEnd != AV_NOPTS_VALUE ? spanEnd : fileStart + static_cast<int64_t>(whole * AV_TIME_BASE);
    duration = std::max(0.0, static_cast<double>(end - start) / AV_TIME_BASE);
    // A file of unknown length has whole at 0, which must not be divided by.
    if (whole > 0)
        totalFrames = totalFrames * duration / whole;
}

// Tells ReadLoop that nothing more is needed from the file. Subtitles and data do not count, since
// they may have no packet after the end of the span and would keep the loop reading to the end of
// the file. With no picture or sound to go by, the answer is false.
bool CVideoTranscoder::AllStreamsFinished() const
{
    bool any = false;
    for (const StreamContext* stream : streams)
    {
        if (stream->mode == StreamContext::Mode::Skip || !(IsPictureStream(stream->input) || stream->IsAudio()))
            continue;
        any = true;
        if (!stream->finished)
            return false;
    }
    return any;
}

// Sends the current packet down the way chosen in OpenOutput. A packet that is dropped also
// returns 0; negative values end the run. ReadLoop releases the packet afterwards.
int CVideoTranscoder::HandlePacket()
{
    StreamContext& stream = *streams[packet->stream_index];
    // Decoding time decides, since pictures can be stored in another order than they are shown.
    // With an end at 10 s, a packet decoded at 9.96 s and shown at 10.04 s still passes, because
    // one stored after it may be shown before the end.
    const int64_t decodeStamp = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    // Decoding order: what comes from here on is not needed for the span.
    if (spanEnd != AV_NOPTS_VALUE && decodeStamp != AV_NOPTS_VALUE && ToAbsolute(decodeStamp, stream.input) >= spanEnd)
    {
        stream.finished = true;
        return 0;
    }
    switch (stream.mode)
    {
    case StreamContext::Mode::Skip:
        return 0;
    case StreamContext::Mode::Copy:
        if (dropBefore != AV_NOPTS_VALUE)
        {
            if (stream.mainVideo)
            {
                // A copied picture can only start at a key frame.
                if (!stream.started && (packet->flags & AV_PKT_FLAG_KEY) == 0)
                    return 0;
                // From here on the packets between key frames pass too, as the picture they build
                // on is in the output.
                stream.started = true;
            }
            else
            {
                // The packet that holds the start stays, so that the copied
                // sound starts with the picture.
                const int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                // With the cut at 12 s, a sound packet from 11.98 s that lasts 0.03 s reaches past
                // it and stays, while one from 11.95 s ends at 11.98 s and goes. A packet without
                // any stamp stays.
                if (shown != AV_NOPTS_VALUE &&
                    ToAbsolute(shown + std::max<int64_t>(packet->duration, 0), stream.input) <= dropBefore)
                    return 0;
            }
        }
        {
            if (stream.mainVideo)
                ++framesDone;
            // The picture is only for the progress dialog: a frame that
            // cannot be decoded costs the copy nothing.
            if (stream.decodeForProgress && (packet->flags & AV_PKT_FLAG_KEY) != 0)
                TranscodePacket(packet->stream_index, false, packet);
            // Has to come after the decoding above: it shifts the packet's stamps, and the muxer
            // takes over the data and leaves the packet blank.
            const int written = WriteCopiedPacket(stream);
            // Every picture copied tells the progress; the last key frame
            // decoded is shown with it.
            if (stream.mainVideo && dialog != nullptr)
            {
                AVFrame* shown =
                    stream.keyPicture != nullptr && stream.keyPicture->data[0] != nullptr ? stream.keyPicture : nullptr;
                // Once the progress thread has accepted the picture it is released here, so the
                // following packets report progress without one until the next key frame is
                // decoded. If it was not accepted, it stays for the next packet.
                if (StartProgressThread(cv::Mat(), shown) && shown != nullptr)
                    av_frame_unref(shown);
            }
            return written;
        }
    case StreamContext::Mode::Encode:
        if (stream.mainVideo && waitForKey && !stream.started)
        {
            if ((packet->flags & AV_PKT_FLAG_KEY) == 0)
                return 0;
            stream.started = true;
        }
        if (stream.IsSubtitle())
            return TranscodeSubtitle(stream);
        return TranscodePacket(packet->stream_index, true, packet);
    }
    return 0;
}

// Reads and handles packets until the file ends, the dialog is stopped or the span is complete.
// All three lead to Drain and the trailer, so the file is finished properly. An error returns at
// once without a trailer, and Run then discards the file.
int CVideoTranscoder::ReadLoop()
{
    // Waiting for the first copied key frame: the packets read meanwhile
    // are kept, a bounded number.
    constexpr size_t kMostPending = 2000;
    packet = av_packet_alloc();
    if (packet == nullptr)
        return AVERROR(ENOMEM);
    StartPipeline();
    while (dialog == nullptr || dialog->IsRunning())
    {
        int result = ReadPacket();
        if (result == AVERROR_EOF)
            break;
        if (result == AVERROR(EAGAIN))
            continue;
        if (result < 0)
        {
            av_log(nullptr, AV_LOG_ERROR, "Reading the input failed\n");
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(result, text, sizeof(text));
            SetFailure(wxString::Format("Reading %s failed: %s", wxFileName(sourcePath).GetFullName(),
                                        wxString::FromUTF8(text)));
            return result;
        }
        av_log(nullptr, AV_LOG_DEBUG, "Demuxer gave frame of stream_index %u\n", packet->stream_index);
        // Streams that appear after the header (MPEG-TS) were not set up.
        if (packet->stream_index < 0 || static_cast<size_t>(packet->stream_index) >= streams.size() ||
            streams[packet->stream_index]->mode == StreamContext::Mode::Skip)
        {
            // One packet object serves the whole loop, so its data must be released before the
            // next read on each path.
            av_packet_unref(packet);
            continue;
        }
        if (!originKnown)
        {
            const StreamContext& stream = *streams[packet->stream_index];
            const int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const bool key = stream.mainVideo && (packet->flags & AV_PKT_FLAG_KEY) != 0 && shown != AV_NOPTS_VALUE;
            // The clone shares the data with the packet, which can then be reused for reading. The
            // queue owns the clones, and Close frees those still in it after an error or a cancel.
            AVPacket* kept = av_packet_clone(packet);
            av_packet_unref(packet);
            if (kept == nullptr)
                return AVERROR(ENOMEM);
            pending.push_back(kept);
            // Packets of all streams wait here, since none can be shifted before the origin is
            // known. If 2000 have gathered without a key frame, the wait ends and the start of the
            // span remains the origin.
            if (!key && pending.size() < kMostPending)
                continue;
            // Comes before the waiting packets are handled, because it also moves dropBefore:
            // sound between the key frame and the asked start is then kept and not dropped.
            if (key)
                SetOrigin(ToAbsolute(shown, stream.input));
            originKnown = true;
            while (!pending.empty())
            {
                AVPacket* next = pending.front();
                pending.pop_front();
                av_packet_move_ref(packet, next);
                av_packet_free(&next);
                result = HandlePacket();
                av_packet_unref(packet);
                if (result < 0)
                    return result;
            }
        }
        else
        {
            result = HandlePacket();
            av_packet_unref(packet);
            if (result < 0)
                return result;
        }
        // Without an end of the span the loop always reads on to the end of the file.
        if (spanEnd != AV_NOPTS_VALUE && AllStreamsFinished())
            break;
    }
    int result = Drain();
    if (result < 0)
        return result;
    std::lock_guard<std::mutex> hold(muxLock);
    // Writes what the muxer still holds for interleaving and then its closing data. No packet may
    // follow, which is why Drain has ended the encoders and the video threads before.
    result = av_write_trailer(output);
    if (result < 0)
        WriteFailure(result);
    return result;
}

// Gets out everything still held back between the last packet read and the file. Without it the
// last frames and samples would be missing.
int CVideoTranscoder::Drain()
{
    // Decoders first (their last frames go to the encoders), then what the
    // resamplers and sample queues hold, then the encoders.
    for (size_t i = 0; i < streams.size(); ++i)
    {
        const StreamContext& stream = *streams[i];
        if (stream.decoder == nullptr || stream.decoded == nullptr)
            continue;
        if (stream.mode != StreamContext::Mode::Encode && !stream.decodeForProgress)
            continue;
        const bool encode = stream.mode == StreamContext::Mode::Encode;
        // The null packet tells the decoder that nothing more comes, and it then gives out its
        // remaining frames. A failure counts only for a stream that is encoded, not for one
        // decoded just for the dialog.
        const int result = TranscodePacket(static_cast<int>(i), encode, nullptr);
        if (result < 0 && encode)
            return result;
    }
    // The video's last frames through its threads, and its encoders' ends.
    const int piped = StopPipeline();
    if (piped < 0)
        return piped;
    for (size_t i = 0; i < streams.size(); ++i)
    {
        StreamContext& stream = *streams[i];
        // Subtitle encoders hold nothing back.
        if (stream.encoder == nullptr || stream.flushed || stream.IsSubtitle())
            continue;
        if (stream.IsAudio())
        {
            int result = FlushResampler(stream);
            if (result >= 0)
                result = SendAudioSamples(stream, true);
            if (result < 0)
                return result;
        }
        LUMIVEX_TRACE("Flushing stream #%u encoder\n", static_cast<unsigned>(i));
        // With a null frame the encoder finishes, and EncodeWriteFrame writes the packets it had
        // held back.
        const int result = EncodeWriteFrame(nullptr, static_cast<int>(i));
        if (result < 0)
            return result;
    }
    return 0;
}

// Chooses the message for a run that gave no picture. If a span was set and no frame was damaged,
// the span is to blame and is named; otherwise the picture could not be decoded. Without a valid
// end the file's duration is shown: from 50 s on in a file of 60 s it reads 50 to 60.
wxString CVideoTranscoder::NoPictureReason() const
{
    if (settings != nullptr && (settings->startTime > 0 || settings->endTime > 0) && framesDamaged.load() == 0)
    {
        const int64_t end = settings->endTime > settings->startTime ? settings->endTime : settings->duration;
        return wxString::Format(CResourceLibrary::GetTranslation("LBLNOPICTUREINSPAN"),
                                FormatDuration(static_cast<int>(std::max<int64_t>(settings->startTime, 0))),
                                FormatDuration(static_cast<int>(end)));
    }
    return CResourceLibrary::GetTranslation("LBLNOPICTUREDECODED");
}

// A damaged frame is counted and logged but does not end the run. The count later keeps
// NoPictureReason from blaming the span.
void CVideoTranscoder::NoteDamaged(const StreamContext& stream, int error)
{
    ++framesDamaged;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    av_log(nullptr, AV_LOG_WARNING, "A frame of stream #%d could not be decoded (%s) and is left out\n",
           stream.input->index, text);
}

// Sends one packet to the decoder and fetches all the frames it has ready, which may be none or
// several. A null source drains it. Since the decoder is emptied each time, it can take the next
// packet. Damaged data returns 0, while lack of memory, a failed transfer from the device or an
// error in handling a frame is returned.
int CVideoTranscoder::TranscodePacket(int streamIndex, bool encode, const AVPacket* source)
{
    StreamContext& stream = *streams[streamIndex];
    int result = avcodec_send_packet(stream.decoder, source);
    // The decoder was already told of its end, so there is nothing left to fetch.
    if (result == AVERROR_EOF)
        return 0;
    if (result == AVERROR(ENOMEM))
        return result;
    if (result < 0)
    {
        // A damaged packet: the stream goes on with the next one (a copied
        // stream, decoded only for the dialog's picture, loses nothing).
        if (encode && source != nullptr)
            NoteDamaged(stream, result);
        return 0;
    }
    // A decoder that fails every frame it is asked for stops being asked.
    constexpr int MostFailuresInARow = 64;
    int failures = 0;
    while (true)
    {
        result = avcodec_receive_frame(stream.decoder, stream.decoded);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result == AVERROR(ENOMEM))
            return result;
        if (result < 0)
        {
            if (encode)
                NoteDamaged(stream, result);
            if (++failures >= MostFailuresInARow)
                return 0;
            continue;
        }
        // Only an unbroken run counts: 63 bad frames, a good one and 63 bad ones stay below the
        // limit of 64.
        failures = 0;
        AVFrame* frame = stream.decoded;
        AVFrame* transferred = nullptr;
        // The format is checked for each frame, because GetHardwareFormat may have chosen a
        // software format although a device is set up. Such frames are already in normal memory.
        if (hardwarePixelFormat != AV_PIX_FMT_NONE && frame->format == hardwarePixelFormat)
        {
            transferred = av_frame_alloc();
            if (transferred == nullptr)
            {
                fprintf(stderr, "Can not alloc frame\n");
                av_frame_unref(stream.decoded);
                return AVERROR(ENOMEM);
            }
            result = av_hwframe_transfer_data(transferred, frame, 0);
            // The transfer brings over the pixels alone. The time stamps, read just below, and the
            // other properties have to be copied separately.
            if (result >= 0)
                result = av_frame_copy_props(transferred, frame);
            if (result < 0)
            {
                fprintf(stderr, "Error transferring the data to system memory\n");
                av_frame_free(&transferred);
                av_frame_unref(stream.decoded);
                return result;
            }
            frame = transferred;
        }
        // FFmpeg's best guess replaces the plain stamp, so a frame whose packet had no
        // presentation time can still get one.
        frame->pts = frame->best_effort_timestamp;
        if (stream.IsVideo())
            result = ProcessVideoFrame(stream, frame, encode);
        else if (encode)
            result = ProcessAudioFrame(stream, frame);
        // Both frames are released here, so a method that wants to keep the picture beyond its own
        // call needs its own reference. Freeing is harmless when nothing was transferred, as the
        // pointer is then null.
        av_frame_free(&transferred);
        av_frame_unref(stream.decoded);
        if (result < 0)
            return result;
    }
}

// Shifts the packet by the origin in the input's units first, and then converts it to the
// output's. With an origin of 900000 at 1/90000 s, a stamp of 990000 becomes 90000, and 1000 in an
// output of 1/1000 s. Packets before the origin get negative times.
int CVideoTranscoder::WriteCopiedPacket(StreamContext& stream)
{
    AVStream* out = output->streams[stream.output];
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts -= stream.originTs;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts -= stream.originTs;
    av_packet_rescale_ts(packet, stream.input->time_base, out->time_base);
    packet->stream_index = stream.output;
    // The byte position belongs to the source file and means nothing in the new one.
    packet->pos = -1;
    int result;
    {
        // The muxer keeps one state for all streams and may not be entered by two threads at once.
        // The lock covers just this call, so the encoders can work meanwhile.
        std::lock_guard<std::mutex> hold(muxLock);
        result = av_interleaved_write_frame(output, packet);
    }
    if (result < 0)
    {
        av_log(nullptr, AV_LOG_ERROR, "Writing a copied packet failed\n");
        WriteFailure(result);
    }
    return result;
}

// Gives a frame to the encoder, or null to end it, and writes all the packets that are ready. An
// encoder may hold several frames back, so a call may write nothing and a later one several
// packets. Fetching until it has no more keeps it ready for the next frame.
int CVideoTranscoder::EncodeWriteFrame(AVFrame* frame, int streamIndex)
{
    StreamContext& stream = *streams[streamIndex];
    int result = avcodec_send_frame(stream.encoder, frame);
    // The encoder had already been ended, so ending it once more is no error.
    if (result == AVERROR_EOF && frame == nullptr)
        return 0;
    if (result < 0)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof(text));
        av_log(nullptr, AV_LOG_ERROR, "The encoder of stream #%d refused a frame: %s\n", streamIndex, text);
        return result;
    }
    AVStream* out = output->streams[stream.output];
    // Made at the first frame and then used again for each packet of the stream; the stream's
    // destructor frees it.
    if (stream.encoded == nullptr)
        stream.encoded = av_packet_alloc();
    AVPacket* encodedPacket = stream.encoded;
    if (encodedPacket == nullptr)
        return AVERROR(ENOMEM);
    while (true)
    {
        result = avcodec_receive_packet(stream.encoder, encodedPacket);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0)
            return result;
        encodedPacket->stream_index = stream.output;
        // Some encoders leave the duration open. It is filled in before the conversion below,
        // because frameDuration counts in the encoder's time base.
        if (encodedPacket->duration <= 0 && stream.frameDuration > 0)
            encodedPacket->duration = stream.frameDuration;
        av_packet_rescale_ts(encodedPacket, stream.encoder->time_base, out->time_base);
        av_log(nullptr, AV_LOG_DEBUG, "Muxing frame\n");
        {
            std::lock_guard<std::mutex> hold(muxLock);
            result = av_interleaved_write_frame(output, encodedPacket);
        }
        if (result < 0)
        {
            av_log(nullptr, AV_LOG_ERROR, "Writing an encoded packet failed\n");
            WriteFailure(result);
            return result;
        }
    }
}

// Can be called at any time and more than once, since each pointer is cleared after it is freed.
// The threads stop first, as they work with the streams and the output. An output file still open
// is closed before the context that holds its I/O goes. The file itself is not removed here.
void CVideoTranscoder::Close()
{
    StopPipeline();
    JoinProgressThread();
    for (StreamContext* stream : streams)
        delete stream;
    streams.clear();
    avformat_close_input(&input);
    if (output != nullptr)
    {
        CloseOutputFile();
        avformat_free_context(output);
        output = nullptr;
    }
    // The loop variable is a copy, so av_packet_free clears just that copy; the queue must be
    // emptied afterwards to hold no stale pointers.
    for (AVPacket* waiting : pending)
        av_packet_free(&waiting);
    pending.clear();
    FreeReadAhead();
    av_packet_free(&packet);
    // The decoders went with the streams above, and their references to the device with them, so
    // this releases the one held by this object.
    av_buffer_unref(&hardwareContext);
    hardwarePixelFormat = AV_PIX_FMT_NONE;
    opened = false;
}
