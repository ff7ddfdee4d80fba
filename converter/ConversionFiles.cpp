/*
 * Answers the questions a conversion asks about files: whether an input can be decoded, which of
 * its streams a container holds, how the picture is turned, how long a file is, and where output
 * may go. The questions about an input path go through OpenLocal, and those about freshly written
 * output through ReadWritten, which reads an open descriptor instead of a name. The functions that
 * explain a refusal return a translated or system text, and an empty string means there is no
 * objection. Work file names carry the process id, so that a later run can remove what a dead
 * process left. The caught stop signal is the one piece of changing state kept here.
 */
#include "converter/ConversionFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "converter/DescriptorOutput.h"
#include "libPicture/ReplaceFile.h"
#include "resources/ResourceLibrary.h"

namespace Lumivex::Converter
{
namespace
{
// The process id follows each prefix directly; OwnerAfter reads it back, so writer and reader must
// agree on the form.
const char kWorkPrefix[] = ".lumivex-convert-";
const char kPreviewPrefix[] = "video_temp_";

// 0 until a stop signal arrives, then the number of the latest one. Atomic because the handler may
// interrupt the thread that reads it.
std::atomic<int> caughtSignal{0};

void OnStopSignal(int number)
{
    // Storing a number is all that is done here: a signal handler may not allocate, lock or touch
    // the user interface.
    caughtSignal.store(number);
}

wxString ErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return wxString::FromUTF8(text);
}

wxString Reason(const char* key, const wxString& detail)
{
    const wxString text = CResourceLibrary::GetTranslation(key);
    return detail.empty() ? text : text + " (" + detail + ")";
}

// "<prefix><pid>-..." or "<prefix><pid>.": the pid, else 0.
unsigned long OwnerAfter(const wxString& name, const char* prefix, const char* end)
{
    // With the work prefix and "-", ".lumivex-convert-4711-ab" leaves "4711-ab", the dash is at 4,
    // and the result is 4711.
    if (!name.StartsWith(prefix))
        return 0;
    const wxString rest = name.Mid(strlen(prefix));
    const size_t stop = rest.find_first_of(end);
    if (stop == wxString::npos || stop == 0)
        return 0;
    unsigned long pid = 0;
    // ToULong accepts only text that is a number to its end, so a foreign name such as
    // "video_temp_old.mp4" gives 0, meaning no owner.
    return rest.Left(stop).ToULong(&pid) ? pid : 0;
}

bool ProcessGone(unsigned long pid)
{
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone proves it
    // gone: EPERM means it runs under another user. Pid 0 is ruled out first, since kill would
    // take it for the caller's own process group.
    return pid != 0 && pid != wxGetProcessId() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The first decodable frame of the picture stream, or the reason there is
// none.
wxString DecodeFirstFrame(AVFormatContext* input, int index)
{
    const AVCodecParameters* parameters = input->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr)
        return Reason("LBLINPUTNODECODER", avcodec_get_name(parameters->codec_id));
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // From here on a failure is carried in result: each later step is skipped, the loop does not
    // run, and the three frees below accept null.
    int result = decoder != nullptr && packet != nullptr && frame != nullptr ? 0 : AVERROR(ENOMEM);
    if (result >= 0)
        result = avcodec_parameters_to_context(decoder, parameters);
    if (result >= 0)
        result = avcodec_open2(decoder, codec, nullptr);
    bool decoded = false;
    int lastError = result;
    // A damaged start may take some packets; a few hundred is plenty.
    for (int packets = 0; result >= 0 && !decoded && packets < 500; ++packets)
    {
        // The limit of 500 counts the packets of all streams, those skipped below included.
        const int read = av_read_frame(input, packet);
        const bool end = read < 0;
        if (!end && packet->stream_index != index)
        {
            av_packet_unref(packet);
            continue;
        }
        // At the end a null packet drains the decoder, which may still hold back frames; a very
        // short video may give its first picture only then.
        const int sent = avcodec_send_packet(decoder, end ? nullptr : packet);
        av_packet_unref(packet);
        // A refused packet does not end the search, as a later one may decode. The error is only
        // remembered for the message.
        if (sent < 0 && sent != AVERROR(EAGAIN))
            lastError = sent;
        while (!decoded)
        {
            const int received = avcodec_receive_frame(decoder, frame);
            if (received >= 0)
                decoded = true;
            else
            {
                if (received != AVERROR(EAGAIN) && received != AVERROR_EOF)
                    lastError = received;
                break;
            }
        }
        if (end)
        {
            // A plain end of file is no reason in itself; a read error is, and replaces what the
            // decoder reported.
            if (read != AVERROR_EOF)
                lastError = read;
            break;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    if (decoded)
        return wxString();
    // Without a recorded error the text stands alone, with no detail in parentheses.
    return Reason("LBLINPUTUNDECODABLE", lastError < 0 ? ErrorText(lastError) : wxString());
}
}

const std::vector<OutputType>& OutputTypes()
{
    // Display name, file extension, muxer name. The last two differ for Matroska: "mkv" is the
    // extension, "matroska" what FFmpeg calls the muxer.
    static const std::vector<OutputType> types = {
        {"MP4", "mp4", "mp4"}, {"WebM", "webm", "webm"}, {"QuickTime", "mov", "mov"}, {"Matroska", "mkv", "matroska"}};
    return types;
}

wxString ContainerName(const wxString& extension)
{
    for (const OutputType& type : OutputTypes())
        if (extension.Lower() == type.extension)
            return type.name;
    // Named for messages only: MPEG is not in the table, so MuxerName returns an empty string for
    // it and StreamsToCopy refuses it.
    if (extension.Lower() == "mpeg" || extension.Lower() == "mpg")
        return "MPEG";
    return extension.Upper();
}

wxString MuxerName(const wxString& extension)
{
    for (const OutputType& type : OutputTypes())
        if (extension.Lower() == type.extension)
            return type.muxer;
    return wxString();
}

namespace
{
// The file opened as a plain local file (names are never handed to a
// protocol) with its streams found; else the reason.
wxString OpenLocal(const wxString& path, AVFormatContext*& input)
{
    // The caller must test input and not just the reason: when only the stream search fails, a
    // reason is returned and input is still open and has to be closed. On the earlier failures
    // input is null.
    input = nullptr;
    const std::string name = std::string(path.utf8_str());
    // Opened once by hand so that a missing or unreadable file is reported in the system's words.
    // A folder also opens read-only, hence the separate test for it below.
    const int descriptor = open(name.c_str(), O_RDONLY);
    if (descriptor < 0)
        return wxString::FromUTF8(strerror(errno));
    close(descriptor);
    if (wxDirExists(path))
        return wxString::FromUTF8(strerror(EISDIR));

    AVDictionary* options = nullptr;
    // The "file:" prefix keeps a name with a colon from being read as a protocol; the whitelist
    // extends this to whatever the file itself refers to, such as the entries of a playlist.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int result = avformat_open_input(&input, ("file:" + name).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0)
        return Reason("LBLINPUTNOTAVIDEO", ErrorText(result));
    result = avformat_find_stream_info(input, nullptr);
    if (result < 0)
        return Reason("LBLINPUTNOTAVIDEO", ErrorText(result));
    return wxString();
}
}

bool CarriesDisplayMatrix(const AVOutputFormat* format)
{
    if (format == nullptr)
        return false;
    // Compared with the muxer's whole short name. Of the types in OutputTypes, "mp4" and "mov"
    // match, "webm" and "matroska" do not.
    for (const char* name : {"mp4", "mov", "3gp", "3g2", "ipod", "ismv", "psp", "f4v"})
        if (strcmp(format->name, name) == 0)
            return true;
    return false;
}

int DisplayRotation(const AVStream* stream)
{
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix == nullptr)
        return 0;
    // The matrix turns counter-clockwise; a player turns the picture back.
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // The angle is not a number when the matrix has no usable scale.
    if (std::isnan(angle))
        return 0;
    // Brings the clockwise turn into 0 to 359: an angle of -90 gives 90, and an angle of 90 gives
    // -90, then 270.
    double rotation = std::fmod(-angle, 360.0);
    if (rotation < 0)
        rotation += 360.0;
    return static_cast<int>(rotation);
}

namespace
{
// Cover art is stored as a video stream too; its attached-picture flag tells it from the real
// video.
bool IsMainPicture(const AVStream* stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 && stream->codecpar->codec_id != AV_CODEC_ID_NONE;
}
}

int InputRotation(const wxString& path)
{
    AVFormatContext* input = nullptr;
    OpenLocal(path, input);
    // The reason from OpenLocal is not needed here: a file that does not open counts as not
    // rotated.
    if (input == nullptr)
        return 0;
    int rotation = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (IsMainPicture(input->streams[i]))
        {
            rotation = DisplayRotation(input->streams[i]);
            break;
        }
    avformat_close_input(&input);
    return rotation;
}

int SubtitleCodecFor(const AVOutputFormat* format, int codecId)
{
    if (format == nullptr)
        return AV_CODEC_ID_NONE;
    const AVCodecID codec = static_cast<AVCodecID>(codecId);
    // A codec the container holds is kept as it is. Only a clear yes counts; 0 and the negative
    // "cannot tell" both go on to the conversion.
    if (avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL) == 1)
        return codecId;
    // Only text converts: a picture subtitle would have to be read.
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
    if (descriptor == nullptr || (descriptor->props & AV_CODEC_PROP_TEXT_SUB) == 0 ||
        avcodec_find_decoder(codec) == nullptr)
        return AV_CODEC_ID_NONE;
    // The order is the preference, and the first format that the container holds and this FFmpeg
    // can encode wins. SubRip bound for MP4 passes over ASS and WebVTT, which MP4 does not take,
    // and becomes MOV_TEXT.
    for (const AVCodecID target : {AV_CODEC_ID_ASS, AV_CODEC_ID_WEBVTT, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_SUBRIP})
        if (avformat_query_codec(format, target, FF_COMPLIANCE_NORMAL) == 1 && avcodec_find_encoder(target) != nullptr)
            return target;
    return AV_CODEC_ID_NONE;
}

wxString SubtitleEncoderName(int codecId)
{
    const AVCodecID codec = static_cast<AVCodecID>(codecId);
    // A codec can have several encoders; ASS has "ssa" and "ass". The one named like the codec is
    // preferred, and its id is checked because an equal name need not mean the same codec.
    const AVCodec* named = avcodec_find_encoder_by_name(avcodec_get_name(codec));
    if (named == nullptr || named->id != codec)
        named = avcodec_find_encoder(codec);
    return named != nullptr ? wxString::FromUTF8(named->name) : wxString();
}

std::vector<wxString> SubtitlesLeftOut(const wxString& path, const wxString& extension)
{
    std::vector<wxString> left;
    const wxString muxer = MuxerName(extension);
    const AVOutputFormat* format = muxer.empty() ? nullptr : av_guess_format(muxer.utf8_str(), nullptr, nullptr);
    AVFormatContext* input = nullptr;
    OpenLocal(path, input);
    // An empty list therefore means either that nothing is lost or that it could not be
    // determined.
    if (input == nullptr || format == nullptr)
    {
        avformat_close_input(&input);
        return left;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i)
    {
        const AVCodecParameters* parameters = input->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_SUBTITLE && parameters->codec_id != AV_CODEC_ID_NONE &&
            SubtitleCodecFor(format, parameters->codec_id) == AV_CODEC_ID_NONE)
            left.push_back(wxString::Format("#%u (%s)", i, avcodec_get_name(parameters->codec_id)));
    }
    avformat_close_input(&input);
    return left;
}

wxString WhyNotConvertible(const wxString& path)
{
    AVFormatContext* input = nullptr;
    wxString reason = OpenLocal(path, input);
    // A null input always comes with a reason. If only the stream search failed, the reason is
    // already set, the tests below are skipped, and the input is still closed at the end.
    if (input == nullptr)
        return reason;
    int picture = -1;
    bool sound = false;
    for (unsigned i = 0; reason.empty() && i < input->nb_streams; ++i)
    {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 &&
            stream->codecpar->codec_id != AV_CODEC_ID_NONE && picture < 0)
            picture = static_cast<int>(i);
        sound = sound || stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    }
    // Sound without a picture gets its own message, so that the user learns the file was read but
    // holds no video.
    if (reason.empty() && picture < 0)
        reason = CResourceLibrary::GetTranslation(sound ? "LBLINPUTSOUNDONLY" : "LBLINPUTNOPICTURE");
    // Left to the end because it is the costly test and needs the picture's index.
    if (reason.empty())
        reason = DecodeFirstFrame(input, picture);
    avformat_close_input(&input);
    return reason;
}

namespace
{
// The longest of the container's and the streams' durations, seconds.
double LongestDuration(const AVFormatContext* input)
{
    // The container counts in microseconds: 12500000 is 12.5 seconds. An unknown duration is a
    // negative number and fails the test.
    double longest = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0.0;
    for (unsigned i = 0; i < input->nb_streams; ++i)
    {
        const AVStream* stream = input->streams[i];
        // Streams count in their own time base: 1125000 ticks of 1/90000 are 12.5 seconds.
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
            longest = std::max(longest, static_cast<double>(stream->duration) * av_q2d(stream->time_base));
    }
    return longest;
}
}

double StatedDuration(const wxString& path)
{
    AVFormatContext* input = nullptr;
    OpenLocal(path, input);
    if (input == nullptr)
        return 0;
    // Only what the container states, unlike LongestDuration, which also asks the streams; 0 when
    // it states nothing.
    const double seconds = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0.0;
    avformat_close_input(&input);
    return seconds;
}

namespace
{
// Opens the file written into the descriptor and asks `look` about it;
// its answer, or `otherwise` when the file cannot be read.
template <typename Answer, typename Look>
Answer ReadWritten(int descriptor, Answer otherwise, Look look)
{
    AVIOContext* reader = OpenDescriptorInput(descriptor);
    AVFormatContext* input = reader != nullptr ? avformat_alloc_context() : nullptr;
    if (input == nullptr)
    {
        CloseDescriptorInput(reader);
        return otherwise;
    }
    input->pb = reader;
    // With this flag avformat_close_input leaves the reader alone, so it is closed here, and only
    // after the context that reads through it.
    input->flags |= AVFMT_FLAG_CUSTOM_IO;
    Answer answer = otherwise;
    // avformat_open_input frees the context when it fails.
    if (avformat_open_input(&input, nullptr, nullptr, nullptr) >= 0)
    {
        // The answer stays at `otherwise` when the streams cannot be found, just as when the file
        // does not open.
        if (avformat_find_stream_info(input, nullptr) >= 0)
            answer = look(input);
        avformat_close_input(&input);
    }
    CloseDescriptorInput(reader);
    return answer;
}
}

double WrittenDuration(int descriptor)
{
    return ReadWritten(descriptor, 0.0, [](AVFormatContext* input) { return LongestDuration(input); });
}

bool WrittenPicture(int descriptor)
{
    // A copied file can declare a video stream and yet hold no packet of it, so the stream list is
    // not enough. One packet is proof; nothing is decoded.
    return ReadWritten(descriptor, false, [](AVFormatContext* input) {
        int picture = -1;
        for (unsigned i = 0; i < input->nb_streams && picture < 0; ++i)
            if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                (input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
                picture = static_cast<int>(i);
        if (picture < 0)
            return false;
        AVPacket* packet = av_packet_alloc();
        bool found = false;
        // Stops at the first picture packet; a file with sound alone is read to its end.
        while (packet != nullptr && !found && av_read_frame(input, packet) >= 0)
        {
            found = packet->stream_index == picture;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        return found;
    });
}

bool StreamsToCopy(const wxString& path, const wxString& extension, std::vector<int>& streams, wxString& reason,
                   std::map<int, wxString>* conversions)
{
    // Results of an earlier call are dropped first. On success the streams hold input indexes in
    // ascending order; on failure they are empty and the reason says why.
    streams.clear();
    if (conversions != nullptr)
        conversions->clear();
    const wxString muxer = MuxerName(extension);
    const AVOutputFormat* format = muxer.empty() ? nullptr : av_guess_format(muxer.utf8_str(), nullptr, nullptr);
    if (format == nullptr)
    {
        reason = ErrorText(AVERROR_MUXER_NOT_FOUND);
        return false;
    }
    AVFormatContext* input = nullptr;
    reason = OpenLocal(path, input);
    // Both are needed, as an input whose stream search failed is open but not usable.
    bool possible = input != nullptr && reason.empty();
    for (unsigned i = 0; possible && i < input->nb_streams; ++i)
    {
        const AVStream* stream = input->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        const AVCodecID codec = stream->codecpar->codec_id;
        // Data, attachments and streams of unknown codec are passed over without a message and do
        // not prevent the copy.
        if (codec == AV_CODEC_ID_NONE ||
            (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE))
            continue;
        // 1: held; 0: not held; below 0: the muxer cannot tell, and trying
        // is the only way to know.
        const int held = avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL);
        // Subtitles and cover art are extras: they may be left out, while a main video or audio
        // stream may not.
        const bool extra = type == AVMEDIA_TYPE_SUBTITLE || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        const int subtitle = type == AVMEDIA_TYPE_SUBTITLE ? SubtitleCodecFor(format, codec) : AV_CODEC_ID_NONE;
        // An extra needs a definite yes, a main stream only the absence of a no. If the muxer
        // cannot tell (below 0), the sound is copied and a cover is left out.
        if (extra ? held == 1 : held != 0)
            streams.push_back(static_cast<int>(i));
        else if (subtitle != AV_CODEC_ID_NONE && conversions != nullptr)
        {
            // Converted subtitles are listed among the streams as well; the map adds the encoder
            // for that index. A caller that passes no map gets them left out instead.
            streams.push_back(static_cast<int>(i));
            (*conversions)[static_cast<int>(i)] = SubtitleEncoderName(subtitle);
        }
        else if (extra)
            av_log(nullptr, AV_LOG_WARNING, "Stream #%u (%s) cannot be stored in %s and is left out\n", i,
                   avcodec_get_name(codec), format->name);
        else
        {
            // One main stream that does not fit ends the loop and refuses the whole copy.
            possible = false;
            reason = wxString::Format(CResourceLibrary::GetTranslation("LBLCOPYNOTHELD"), ContainerName(extension),
                                      avcodec_get_name(codec));
        }
    }
    if (input != nullptr)
        avformat_close_input(&input);
    if (!possible)
        streams.clear();
    return possible;
}

wxString WhyNotWritable(const wxString& folder)
{
    if (!wxDirExists(folder))
        return wxString::FromUTF8(strerror(ENOENT));
    // The real test: a new file, made as the work file will be (access()
    // knows nothing of read-only mounts), under a name nobody can foresee.
    Lumivex::Picture::ClearWriteError();
    const Lumivex::Picture::WorkingFile probe(std::string(wxFileName(folder, "probe").GetFullPath().utf8_str()),
                                              WorkFilePrefix());
    // The write error was cleared before the attempt, so what is read here belongs to this probe
    // and not to an earlier write.
    if (!probe.IsOpen())
        return wxString::FromUTF8(strerror(Lumivex::Picture::LastWriteError()));
    return wxString();
}

std::string WorkFilePrefix()
{
    // For process 4711 this is ".lumivex-convert-4711-". The closing dash marks where the pid ends
    // for WorkFileOwner.
    return std::string(kWorkPrefix) + std::to_string(static_cast<unsigned long>(getpid())) + "-";
}

unsigned long WorkFileOwner(const wxString& name)
{
    return OwnerAfter(name, kWorkPrefix, "-");
}

int RemoveStaleWorkFiles(const wxString& folder)
{
    wxDir dir(folder);
    if (!dir.IsOpened())
        return 0;
    int removed = 0;
    wxString name;
    // The hidden flag is needed because work file names begin with a dot.
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&name))
    {
        unsigned long owner = WorkFileOwner(name);
        // Preview files have the pid before the extension, as in "video_temp_4711.mp4", so here
        // the dot ends it.
        if (owner == 0)
            owner = OwnerAfter(name, kPreviewPrefix, ".");
        // An owner of 0 is never taken for gone, so files with other names stay, as do those of
        // running processes. Only files really removed are counted.
        if (ProcessGone(owner) && wxRemoveFile(wxFileName(folder, name).GetFullPath()))
            ++removed;
    }
    return removed;
}

wxString FreeName(const wxString& folder, const wxString& stem, const wxString& suffix, const wxString& extension)
{
    for (int n = 1;; ++n)
    {
        // The first try has no number: stem "clip", suffix "-new" and "mp4" give "clip-new.mp4",
        // then "clip-new-2.mp4", "clip-new-3.mp4" and so on.
        const wxString name = stem + suffix + (n == 1 ? wxString() : wxString::Format("-%d", n)) + "." + extension;
        const wxString path = wxFileName(folder, name).GetFullPath();
        // A folder of that name blocks it as a file does. The name is only found here; nothing is
        // created.
        if (!wxFileExists(path) && !wxDirExists(path))
            return path;
    }
}

void CatchStopSignals()
{
    struct sigaction action
    {
    };
    // Once this is set, these signals no longer end the process by themselves; the program has to
    // ask StopSignal and wind down. The flags are zero, so a blocking call that is interrupted may
    // return EINTR.
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}

int StopSignal()
{
    // Reading does not reset it: after the first signal the answer stays non-zero.
    return caughtSignal.load();
}
}
