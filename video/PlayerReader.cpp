// The reader thread: opens the input, picks one stream of each kind, opens
// their decoders and the sound output, starts the refresh thread, then moves
// packets into the queues until the end, carrying out pause and seek
// requests between reads. Also the stream components and stream commands.
#include "video/FFmfcPlayer.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include "libUtility/Trace.h"
#include "video/PlayerThreads.h"
#include "video/SoundStart.h"
#include "video/VideoControlInterface.h"
#include "video/VideoEvents.h"

namespace
{
// The reader waits above this many bytes held in the three packet queues.
constexpr int kMostQueuedBytes = 15 * 1024 * 1024;
// Wait when the queues are full or the input has nothing to give.
constexpr int kReaderWaitMs = 10;

// A cover picture is a single packet stored in the stream, so the reader queues it by request and
// does not count it when deciding whether enough is buffered.
bool IsAttachedPicture(const AVStream* stream)
{
    return stream != nullptr && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

// The index of the best stream of a kind near a related one, or -1.
int BestStreamOf(AVFormatContext* input, AVMediaType kind, int wanted, int related)
{
    // A wanted index of -1 leaves the choice to the search. INT_MAX, set by ChooseStreams for a
    // specifier that matched nothing, fits no stream, so the search fails and the result is -1.
    const int found = av_find_best_stream(input, kind, wanted, related, nullptr, 0);
    return found >= 0 ? found : -1;
}
}

// True means the reader need not hurry for this stream. A missing stream, an aborted queue and a
// cover picture count as supplied, so they can't keep the reader from resting while the other
// queues are full.
bool CFFmfcPlayer::HasEnoughPackets(int streamIndex, const AVStream* stream, const PlayerPacketQueue& queue)
{
    if (streamIndex < 0 || stream == nullptr || queue.IsAborted() || IsAttachedPicture(stream))
        return true;
    if (queue.PacketCount() <= 25)
        return false;
    const int64_t held = queue.Duration();
    // More than 25 packets must also cover over one second: with a time base of 1/90000, a held
    // duration of 180000 is 2.0 seconds and enough, 45000 is 0.5 and not. A total of 0 means the
    // packets carry no durations, and then the count alone decides.
    return held == 0 || av_q2d(stream->time_base) * static_cast<double>(held) > 1.0;
}

// The demuxer name must match exactly, while the file name is compared by prefix and needs an I/O
// context. ReadThreadMain lifts the buffering limit for such sources when no choice was made.
bool CFFmfcPlayer::IsRealtimeSource(const AVFormatContext* context, const char* fileName)
{
    if (context == nullptr)
        return false;
    if (context->iformat != nullptr)
        for (const char* name : {"rtp", "rtsp", "sdp"})
            if (std::strcmp(context->iformat->name, name) == 0)
                return true;
    if (context->pb != nullptr && fileName != nullptr)
        for (const char* scheme : {"rtp:", "udp:"})
            if (std::strncmp(fileName, scheme, std::strlen(scheme)) == 0)
                return true;
    return false;
}

// Turns the stream's display matrix into clockwise degrees from 0 up to, but not including, 360. A
// missing stream, a missing matrix or one without a usable angle gives 0.
double CFFmfcPlayer::GetRotation(const AVStream* stream)
{
    double degrees = 0.0;
    const uint8_t* matrix =
        stream != nullptr ? av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr) : nullptr;
    // The library reports the angle counterclockwise, hence the minus sign.
    if (matrix != nullptr)
        degrees = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(degrees))
        degrees = 0.0;
    // Brings the angle into one turn; the 0.0025 is 0.9 degrees, so values just below a full turn
    // wrap as well. For -90 the floor is -1 and the result 270; for 359.5 the floor is 1 and the
    // result -0.5, which the range check below makes 0.
    degrees -= 360.0 * std::floor(degrees / 360.0 + 0.0025);
    // An angle more than 2 degrees from a quarter turn is reported but still returned as it is: 45
    // is 45 away from 90 and warns, 91 does not.
    if (std::fabs(degrees - 90.0 * std::round(degrees / 90.0)) > 2.0)
        av_log(nullptr, AV_LOG_WARNING,
               "Odd rotation angle. The picture is shown turned by the nearest quarter turn or not at all.\n");
    if (degrees < 0.0 || degrees >= 360.0)
        degrees = 0.0;
    return degrees;
}

// Positive when the stream matches, 0 when it does not, negative when the specifier can't be
// parsed. Callers must tell the last two apart.
int CFFmfcPlayer::CheckStreamSpecifier(AVFormatContext* context, AVStream* stream, const char* specifier)
{
    const int match = avformat_match_stream_specifier(context, stream, specifier);
    if (match < 0)
        av_log(context, AV_LOG_ERROR, "Invalid stream specifier: %s.\n", specifier);
    return match;
}

// Picks from the user's options those that apply to one stream and its decoder, with specifier and
// kind prefix stripped from the key. Without a codec given, the default decoder for the id is
// used; with no decoder or no options the result is empty.
Lumivex::Video::Dictionary CFFmfcPlayer::FilterCodecOptions(const AVDictionary* options, AVCodecID codecId,
                                                            AVFormatContext* context, AVStream* stream,
                                                            const AVCodec* codec)
{
    Lumivex::Video::Dictionary taken;
    if (codec == nullptr)
        codec = avcodec_find_decoder(codecId);
    if (codec == nullptr || options == nullptr)
        return taken;
    // Stays 0 for other kinds of stream, which then match no prefixed key.
    char kindLetter = 0;
    switch (stream->codecpar->codec_type)
    {
    case AVMEDIA_TYPE_VIDEO:
        kindLetter = 'v';
        break;
    case AVMEDIA_TYPE_AUDIO:
        kindLetter = 'a';
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        kindLetter = 's';
        break;
    default:
        break;
    }
    const AVClass* contextClass = avcodec_get_class();
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(options, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
    {
        std::string key = entry->key;
        const size_t colon = key.find(':');
        if (colon != std::string::npos)
        {
            // The text after the first colon is the stream specifier: "b:a:1" is tested as "a:1"
            // and, on a match, stored as "b". An invalid specifier discards the options already
            // gathered, while one that does not match skips just its own entry.
            const int match = CheckStreamSpecifier(context, stream, key.c_str() + colon + 1);
            if (match < 0)
                return Lumivex::Video::Dictionary();
            if (match == 0)
                continue;
            key.resize(colon);
        }
        // Lets av_opt_find work on a pointer to a class pointer, with no real codec context behind
        // it.
        const int searchFlags = AV_OPT_SEARCH_FAKE_OBJ;
        const bool ofContext = av_opt_find(&contextClass, key.c_str(), nullptr, 0, searchFlags) != nullptr;
        const AVClass* codecClass = codec->priv_class;
        const bool ofCodec =
            codecClass != nullptr && av_opt_find(&codecClass, key.c_str(), nullptr, 0, searchFlags) != nullptr;
        // A key known to the generic context or to the decoder's private class goes in unchanged.
        // Otherwise a leading kind letter may be dropped: "vlowres" becomes "lowres" for a video
        // stream. What fits neither way is left out silently.
        if (ofContext || ofCodec)
            av_dict_set(taken.Address(), key.c_str(), entry->value, 0);
        else if (!key.empty() && key[0] == kindLetter &&
                 av_opt_find(&contextClass, key.c_str() + 1, nullptr, 0, searchFlags) != nullptr)
            av_dict_set(taken.Address(), key.c_str() + 1, entry->value, 0);
    }
    return taken;
}

// Builds one dictionary per stream in stream order, because the probe pairs the array with the
// streams by index. No streams or no memory gives an empty vector, which OpenInput passes on as a
// null pointer.
std::vector<Lumivex::Video::Dictionary> CFFmfcPlayer::SetupFindStreamInfoOptions(AVFormatContext* context,
                                                                                 const AVDictionary* options)
{
    std::vector<Lumivex::Video::Dictionary> perStream;
    if (context == nullptr || context->nb_streams == 0)
        return perStream;
    try
    {
        perStream.reserve(context->nb_streams);
    }
    catch (const std::bad_alloc&)
    {
        av_log(nullptr, AV_LOG_ERROR, "Could not alloc memory for stream options.\n");
        return perStream;
    }
    for (unsigned i = 0; i < context->nb_streams; ++i)
    {
        AVStream* stream = context->streams[i];
        // No codec is passed, so the filter looks up the default decoder for the stream's codec
        // id, even when the user has forced another by name.
        perStream.push_back(FilterCodecOptions(options, stream->codecpar->codec_id, context, stream, nullptr));
    }
    return perStream;
}

// With a target of 30000000 and a relative step of 10000000 the old position was 20000000, so
// lowest becomes 20000002. Going back from there to 10000000, highest becomes 19999998. A relative
// step of 0 leaves both sides open.
void CFFmfcPlayer::SeekBounds(int64_t target, int64_t relative, int64_t& lowest, int64_t& highest)
{
    // A relative seek must not land on the side of the old position it
    // moves away from.
    lowest = relative > 0 ? target - relative + 2 : INT64_MIN;
    highest = relative < 0 ? target - relative - 2 : INT64_MAX;
}

// Leaves the request for the reader thread, which carries it out in ProcessSeekRequest. While one
// request is pending further ones are dropped, not queued, so the stored target can't change under
// the reader.
void CFFmfcPlayer::RequestSeek(PlayerState* state, int64_t target, int64_t relative, bool byBytes)
{
    if (state == nullptr || state->seekRequested.load(std::memory_order_acquire))
        return;
    state->seekTarget.store(target, std::memory_order_relaxed);
    state->seekRelative.store(relative, std::memory_order_relaxed);
    state->seekFlags.store(byBytes ? AVSEEK_FLAG_BYTE : 0, std::memory_order_relaxed);
    // Set last and with release order: a reader that sees the flag with acquire also sees the
    // three relaxed stores above.
    state->seekRequested.store(true, std::memory_order_release);
    // Cuts short the reader's timed wait, so the seek does not have to sit out the full interval.
    state->continueRead.Notify();
}

// Opens the container, probes it and applies the start position. On false, formatContext may
// already be set, since a failed probe comes after the hand-over; the caller must not take false
// to mean that there is nothing to close.
bool CFFmfcPlayer::OpenInput(PlayerState* state, Lumivex::Video::PacketPointer& packet)
{
    packet.reset(av_packet_alloc());
    if (!packet)
    {
        av_log(nullptr, AV_LOG_FATAL, "Could not allocate packet.\n");
        return false;
    }
    // Allocated here instead of by the open call, because the interrupt callback has to be in
    // place before opening, which can block for long on a network source.
    AVFormatContext* input = avformat_alloc_context();
    if (input == nullptr)
    {
        av_log(nullptr, AV_LOG_FATAL, "Could not allocate context.\n");
        return false;
    }
    input->interrupt_callback.callback = DecodeInterruptCallback;
    input->interrupt_callback.opaque = state;

    // The option is added just when the user did not set it, and is then removed from both
    // dictionaries after opening. Otherwise it would stay among the user's options, and for
    // formats that don't know it the check for leftovers would reject the file.
    const bool scanAllPmtsAdded =
        av_dict_get(formatOptions.Get(), "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE) == nullptr;
    if (scanAllPmtsAdded)
        av_dict_set(formatOptions.Address(), "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    // The opening consumes what it knows of a copy; what is left was not an
    // option of the input.
    AVDictionary* unused = nullptr;
    av_dict_copy(&unused, formatOptions.Get(), 0);
    const int opened = avformat_open_input(&input, state->fileName.c_str(), state->inputFormat, &unused);
    if (scanAllPmtsAdded)
    {
        av_dict_set(formatOptions.Address(), "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
        av_dict_set(&unused, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
    }
    // A failed open has already freed the context and cleared the pointer, so just the dictionary
    // is released here.
    if (opened < 0)
    {
        av_dict_free(&unused);
        char text[AV_ERROR_MAX_STRING_SIZE] = {0};
        av_strerror(opened, text, sizeof(text));
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", state->fileName.c_str(), text);
        return false;
    }
    // An unknown or misspelled option fails the whole opening. The state does not own the input
    // yet, so it must be closed here.
    const AVDictionaryEntry* left = av_dict_get(unused, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (left != nullptr)
    {
        av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", left->key);
        av_dict_free(&unused);
        avformat_close_input(&input);
        return false;
    }
    av_dict_free(&unused);

    // From here on the state owns the input; CloseFile closes it.
    state->formatContext = input;
    if (generatePts)
        input->flags |= AVFMT_FLAG_GENPTS;
    av_format_inject_global_side_data(input);

    if (findStreamInfo)
    {
        std::vector<Lumivex::Video::Dictionary> perStream = SetupFindStreamInfoOptions(input, codecOptions.Get());
        std::vector<AVDictionary*> handles;
        for (Lumivex::Video::Dictionary& options : perStream)
            handles.push_back(options.Get());
        const int probed = avformat_find_stream_info(input, handles.empty() ? nullptr : handles.data());
        // The probe may have replaced the dictionaries it was given.
        for (size_t i = 0; i < handles.size(); ++i)
            if (handles[i] != perStream[i].Get())
            {
                AVDictionary* replaced = handles[i];
                av_dict_free(&replaced);
            }
        if (probed < 0)
        {
            av_log(nullptr, AV_LOG_WARNING, "%s: could not find codec parameters\n", state->fileName.c_str());
            return false;
        }
    }

    // Probing can run to the end of a short input and leave this flag set; playback should start
    // without it.
    if (input->pb != nullptr)
        input->pb->eof_reached = 0;
    const bool discontinuous = (input->iformat->flags & AVFMT_TS_DISCONT) != 0;
    // A negative setting means undecided: formats with timestamp discontinuities then seek by
    // bytes, except ogg. The choice is stored in the player, so it is no longer undecided for a
    // later file.
    if (seekByBytes < 0)
        seekByBytes = discontinuous && std::strcmp("ogg", input->iformat->name) != 0 ? 1 : 0;
    // Formats whose timestamps may jump get a much tighter limit, 10 instead of 3600.
    state->maxFrameDuration = discontinuous ? 10.0 : 3600.0;

    if (startTime != AV_NOPTS_VALUE)
    {
        // The start time counts from the beginning of the content, while the container may not
        // begin at 0: 5000000 with a container start of 1400000 seeks to 6400000. A failed seek is
        // just logged and playback goes on from where the input stands.
        int64_t target = startTime;
        if (input->start_time != AV_NOPTS_VALUE)
            target += input->start_time;
        if (avformat_seek_file(input, -1, INT64_MIN, target, INT64_MAX, 0) < 0)
            av_log(nullptr, AV_LOG_WARNING, "%s: could not seek to position %0.3f\n", state->fileName.c_str(),
                   static_cast<double>(target) / AV_TIME_BASE);
    }
    state->realtime = IsRealtimeSource(input, state->fileName.c_str());
    if (showStatus)
        av_dump_format(input, 0, state->fileName.c_str(), 0);
    return true;
}

// Fills one stream index per kind, -1 for none. Specifiers from the user are resolved first, and
// their result is then handed to the library's search as the wanted stream.
void CFFmfcPlayer::ChooseStreams(PlayerState* state, int (&chosen)[AVMEDIA_TYPE_NB])
{
    AVFormatContext* input = state->formatContext.load();
    for (int& index : chosen)
        index = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i)
    {
        AVStream* stream = input->streams[i];
        // Every stream starts discarded; OpenComponent turns on those it opens, so the demuxer
        // need not deliver packets nobody takes.
        stream->discard = AVDISCARD_ALL;
        const int kind = stream->codecpar->codec_type;
        // The first stream that fits a specifier wins; later ones are not tested once the kind has
        // an index.
        if (kind < 0 || kind >= AVMEDIA_TYPE_NB || wantedStreamSpecifier[kind].empty() || chosen[kind] != -1)
            continue;
        if (CheckStreamSpecifier(input, stream, wantedStreamSpecifier[kind].c_str()) > 0)
            chosen[kind] = static_cast<int>(i);
    }
    // A kind whose specifier matched nothing gets no stream at all.
    for (int kind = 0; kind < AVMEDIA_TYPE_NB; ++kind)
        if (!wantedStreamSpecifier[kind].empty() && chosen[kind] == -1)
            chosen[kind] = INT_MAX;

    int& video = chosen[AVMEDIA_TYPE_VIDEO];
    int& audio = chosen[AVMEDIA_TYPE_AUDIO];
    int& subtitle = chosen[AVMEDIA_TYPE_SUBTITLE];
    // The order matters: audio is searched near the chosen video stream, and subtitles near the
    // audio or, without audio, near the video. Disabling video also disables subtitles.
    video = videoDisabled ? -1 : BestStreamOf(input, AVMEDIA_TYPE_VIDEO, video, -1);
    audio = audioDisabled ? -1 : BestStreamOf(input, AVMEDIA_TYPE_AUDIO, audio, video);
    const int nearSubtitle = audio >= 0 ? audio : video;
    subtitle =
        (videoDisabled || subtitleDisabled) ? -1 : BestStreamOf(input, AVMEDIA_TYPE_SUBTITLE, subtitle, nearSubtitle);
}

// Carries out a pending seek on the reader thread, between two reads, so the input is never seeked
// while this thread is reading from it.
void CFFmfcPlayer::ProcessSeekRequest(PlayerState* state)
{
    AVFormatContext* input = state->formatContext.load();
    const int64_t target = state->seekTarget.load(std::memory_order_relaxed);
    const int64_t relative = state->seekRelative.load(std::memory_order_relaxed);
    const int flags = state->seekFlags.load(std::memory_order_relaxed);
    int64_t lowest = 0;
    int64_t highest = 0;
    SeekBounds(target, relative, lowest, highest);
    // Stream -1 means that the times are in microseconds and not in a stream's own time base. With
    // the byte flag the same numbers are file positions.
    if (avformat_seek_file(input, -1, lowest, target, highest, flags) < 0)
        av_log(nullptr, AV_LOG_ERROR, "%s: error while seeking\n", input->url);
    else
    {
        // Everything queued before the seek goes; consumers drop what they
        // still hold by its serial.
        if (state->audioStreamIndex.load() >= 0)
            state->audioPackets.Flush();
        if (state->subtitleStreamIndex.load() >= 0)
            state->subtitlePackets.Flush();
        if (state->videoStreamIndex.load() >= 0)
            state->videoPackets.Flush();
        const bool byBytes = (flags & AVSEEK_FLAG_BYTE) != 0;
        // The clock takes seconds, so 90500000 becomes 90.5. A byte position says nothing about
        // time, and NaN marks the clock as unknown.
        state->externalClock.Set(byBytes ? NAN : static_cast<double>(target) / 1000000.0, 0);
    }
    // Cleared after the work is done, since RequestSeek may overwrite the target from then on. A
    // failed seek clears it too, or the reader would repeat it on each pass.
    state->seekRequested.store(false, std::memory_order_release);
    // The flush also dropped a queued cover picture, so it is asked for again.
    state->attachmentsRequest = 1;
    // With the end mark cleared, the decoders get new end markers when the input runs out again
    // after the seek.
    state->eof = 0;
    // Steps one frame, so that a paused player can show the new position.
    if (state->paused.load() != 0)
        StepOneFrame(state);
}

// Each stream is done when its decoder has finished the queue's current serial and no unshown
// frame remains. A finish from before a flush does not count: finished 3 against serial 4 means
// still playing. A missing stream counts as done, and subtitles are not asked.
bool CFFmfcPlayer::PlaybackFinished(PlayerState* state)
{
    const bool audioDone =
        state->audioStream.load() == nullptr ||
        (state->audioDecoder.finished.load() == state->audioPackets.Serial() && state->sampleQueue.Remaining() == 0);
    const bool videoDone =
        state->videoStream.load() == nullptr ||
        (state->videoDecoder.finished.load() == state->videoPackets.Serial() && state->pictureQueue.Remaining() == 0);
    return audioDone && videoDone;
}

// Runs the whole reading side of one playback. A failure clears the reading flag or leaves the
// loop instead of returning, so each way out reaches the final post.
void ReadThreadMain(PlayerState* state)
{
    CFFmfcPlayer* player = state->player;
    Lumivex::Video::PacketPointer packet;
    bool reading = player->OpenInput(state, packet);
    AVFormatContext* input = state->formatContext.load();

    if (reading)
    {
        int chosen[AVMEDIA_TYPE_NB];
        player->ChooseStreams(state, chosen);
        state->displayMode = -1;
        bool videoOpened = false;
        {
            // SwitchStream and CycleStream take the same lock, so a stream command can't open or
            // close a component while the first ones are being set up.
            std::lock_guard<std::mutex> hold(state->componentLock);
            if (chosen[AVMEDIA_TYPE_AUDIO] >= 0)
                player->OpenComponent(state, chosen[AVMEDIA_TYPE_AUDIO]);
            if (chosen[AVMEDIA_TYPE_VIDEO] >= 0)
                videoOpened = player->OpenComponent(state, chosen[AVMEDIA_TYPE_VIDEO]) >= 0;
            if (chosen[AVMEDIA_TYPE_SUBTITLE] >= 0)
                player->OpenComponent(state, chosen[AVMEDIA_TYPE_SUBTITLE]);
        }
        // Follows whether the video decoder really opened, not whether a video stream was found; a
        // file whose video fails but whose sound works plays on in mode 2.
        state->displayMode = videoOpened ? 0 : 2;
        // One of the two is enough to go on; subtitles alone are not.
        if (state->videoStreamIndex.load() < 0 && state->audioStreamIndex.load() < 0)
        {
            av_log(nullptr, AV_LOG_FATAL, "Failed to open file '%s' or configure filtergraph\n",
                   state->fileName.c_str());
            reading = false;
        }
    }
    if (reading)
    {
        // A negative setting means the user made no choice. For a live source the limits are then
        // lifted, because pausing the reads would let incoming data pile up or get lost.
        if (player->unlimitedBuffering < 0 && state->realtime)
            player->unlimitedBuffering = 1;
        // Started before the first packet is read. If the thread can't be created, the loop is
        // skipped and the end is still posted.
        reading = Lumivex::Video::StartPlayerThread(state->refreshThread, "video_refresh",
                                                    [state] { RefreshThreadMain(state); });
        CVideoControlInterface* control = GetRegisteredVideoControl();
        if (reading && control != nullptr)
        {
            // A container that gives no length or start reports 0.
            const int64_t duration = input->duration != AV_NOPTS_VALUE ? input->duration : 0;
            const int64_t start = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
            control->SetVideoDuration(duration, start);
        }
    }

    while (reading && state->abortRequest.load() == 0)
    {
        const int paused = state->paused.load();
        // The input is told just when the state changes. This matters to network protocols, which
        // can stop and resume sending; for plain files the calls have little to do.
        if (paused != state->lastPaused.load())
        {
            state->lastPaused = paused;
            if (paused)
                state->readPauseResult = av_read_pause(input);
            else
                av_read_play(input);
        }
        // Handled before the next read, so that no packet from the old position is queued after
        // the flush.
        if (state->seekRequested.load(std::memory_order_acquire))
            player->ProcessSeekRequest(state);

        if (state->attachmentsRequest.load() != 0)
        {
            AVStream* video = state->videoStream.load();
            if (IsAttachedPicture(video))
            {
                Lumivex::Video::PacketPointer cover(av_packet_alloc());
                if (!cover || av_packet_ref(cover.get(), &video->attached_pic) < 0)
                    break;
                // Put takes the content and leaves the packet empty, so the same packet serves as
                // the end marker that lets the decoder finish the picture.
                state->videoPackets.Put(cover.get());
                state->videoPackets.PutNullPacket(cover.get(), video->index);
            }
            state->attachmentsRequest = 0;
        }

        // A flood of large packets is stopped by total bytes even when one stream still lacks
        // packets; otherwise each open stream has to be well supplied before the reader rests.
        const int queuedBytes =
            state->audioPackets.ByteSize() + state->videoPackets.ByteSize() + state->subtitlePackets.ByteSize();
        const bool full =
            queuedBytes > kMostQueuedBytes ||
            (CFFmfcPlayer::HasEnoughPackets(state->audioStreamIndex, state->audioStream, state->audioPackets) &&
             CFFmfcPlayer::HasEnoughPackets(state->videoStreamIndex, state->videoStream, state->videoPackets) &&
             CFFmfcPlayer::HasEnoughPackets(state->subtitleStreamIndex, state->subtitleStream, state->subtitlePackets));
        if (player->unlimitedBuffering < 1 && full)
        {
            // Returns to the top of the loop after at most 10 ms, so pause, seek and abort are
            // still noticed while nothing is read.
            state->continueRead.WaitFor(kReaderWaitMs);
            continue;
        }

        // While paused the end is not evaluated, so a player paused on its last frame neither
        // loops nor closes.
        if (state->paused.load() == 0 && player->PlaybackFinished(state))
        {
            // 0 loops forever; otherwise the value is the number of plays left. Starting at 3, the
            // first end makes it 2, the second makes it 1, and the third end no longer repeats,
            // which gives three plays.
            const bool again = player->loopCount == 0 || player->loopCount > 1;
            if (again)
            {
                if (player->loopCount > 1)
                    --player->loopCount;
                // Just recorded here; the next pass of the loop performs the seek.
                player->RequestSeek(state, player->startTime != AV_NOPTS_VALUE ? player->startTime : 0, 0, false);
            }
            else if (player->exitAtEnd)
                break;
        }

        const int read = av_read_frame(input, packet.get());
        if (read < 0)
        {
            // Some demuxers report the end with another error code, so the I/O layer is asked as
            // well.
            const bool atEnd = read == AVERROR_EOF || (input->pb != nullptr && avio_feof(input->pb));
            if (atEnd && state->eof.load() == 0)
            {
                // End markers let each decoder drain what it holds.
                for (int index : {state->videoStreamIndex.load(), state->audioStreamIndex.load(),
                                  state->subtitleStreamIndex.load()})
                    if (index >= 0)
                    {
                        PlayerPacketQueue& queue = index == state->videoStreamIndex   ? state->videoPackets
                                                   : index == state->audioStreamIndex ? state->audioPackets
                                                                                      : state->subtitlePackets;
                        // After a failed read the packet is empty, as a marker has to be, and Put
                        // leaves it empty for the next stream.
                        queue.PutNullPacket(packet.get(), index);
                    }
                // Keeps the markers from being queued again on every failed read. A successful
                // read, a seek or a newly opened component clears it.
                state->eof = 1;
            }
            // A real I/O error ends the thread. Anything else is tried again after the wait, since
            // a seek may arrive or the source may deliver more later.
            if (input->pb != nullptr && input->pb->error != 0)
                break;
            state->continueRead.WaitFor(kReaderWaitMs);
            continue;
        }
        state->eof = 0;

        const AVStream* stream = input->streams[packet->stream_index];
        bool inRange = player->playDuration == AV_NOPTS_VALUE;
        if (!inRange)
        {
            // The decoding time stands in when a packet has no presentation time.
            const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const int64_t streamStart = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            const double offset = player->startTime != AV_NOPTS_VALUE ? player->startTime / 1000000.0 : 0.0;
            // With a time base of 1/1000, a stream start of 500, a start time of 10000000 and a
            // play duration of 5000000, a packet at 12500 gives 12.0 - 10.0 = 2.0 and is kept,
            // while one at 16000 gives 5.5 and is dropped.
            inRange = static_cast<double>(time - streamStart) * av_q2d(stream->time_base) - offset <=
                      static_cast<double>(player->playDuration) / 1000000.0;
        }
        // Whichever branch runs, the packet is empty afterwards and ready for the next read. Cover
        // pictures met in the file are dropped here, because the attachment request has already
        // queued them.
        const int index = packet->stream_index;
        if (inRange && index == state->audioStreamIndex.load())
            state->audioPackets.Put(packet.get());
        else if (inRange && index == state->videoStreamIndex.load() && !IsAttachedPicture(stream))
            state->videoPackets.Put(packet.get());
        else if (inRange && index == state->subtitleStreamIndex.load())
            state->subtitlePackets.Put(packet.get());
        else
            av_packet_unref(packet.get());
    }
    // Also sent when the file could not be opened, with the file number so the receiver can tell
    // which playback ended.
    player->PostToTarget(wxEVENT_READTHREADEND, state->fileNumber);
}

// Used for each component that did not get hardware, sound and subtitles included. Options the
// codec accepts are removed from the dictionary, and OpenComponent checks what remains.
int CFFmfcPlayer::OpenSoftwareDecoder(AVCodecContext* context, const AVCodec* decoder, AVDictionary** options)
{
    LUMIVEX_TRACE("No success for hardware decoding ! \n");
    fflush(stdout);
    return avcodec_open2(context, decoder, options);
}

// Finds and opens a decoder for one stream, records the stream in the state and starts its decoder
// thread. The callers here hold componentLock. Until the context is handed to the decoder object,
// an early return frees it through its smart pointer.
int CFFmfcPlayer::OpenComponent(PlayerState* state, int streamIndex)
{
    AVFormatContext* input = state->formatContext.load();
    if (input == nullptr || streamIndex < 0 || streamIndex >= static_cast<int>(input->nb_streams))
        return -1;
    AVStream* stream = input->streams[streamIndex];

    // A context filled from the stream, ready for its decoder.
    const auto makeContext = [stream](Lumivex::Video::CodecContextPointer& context) {
        // No codec is bound yet, because the decoder is chosen later from the filled-in codec id
        // or a forced name.
        context.reset(avcodec_alloc_context3(nullptr));
        if (!context)
            return AVERROR(ENOMEM);
        const int filled = avcodec_parameters_to_context(context.get(), stream->codecpar);
        // Tells the decoder the unit of the packet timestamps, which the codec parameters do not
        // contain.
        context->pkt_timebase = stream->time_base;
        return filled;
    };
    Lumivex::Video::CodecContextPointer context;
    int result = makeContext(context);
    if (result < 0)
        return result;

    const AVMediaType kind = context->codec_type;
    const std::string* forcedName = nullptr;
    switch (kind)
    {
    case AVMEDIA_TYPE_AUDIO:
        // Remembered before anything can fail, so CycleStream moves on from a stream that would
        // not open instead of trying it again.
        state->lastAudioStream = streamIndex;
        forcedName = &audioCodecName;
        break;
    case AVMEDIA_TYPE_VIDEO:
        state->lastVideoStream = streamIndex;
        forcedName = &videoCodecName;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        state->lastSubtitleStream = streamIndex;
        forcedName = &subtitleCodecName;
        break;
    default:
        break;
    }
    const bool forced = forcedName != nullptr && !forcedName->empty();
    // A forced name that is unknown fails the component; there is no fallback to the default
    // decoder.
    const AVCodec* decoder =
        forced ? avcodec_find_decoder_by_name(forcedName->c_str()) : avcodec_find_decoder(context->codec_id);
    if (decoder == nullptr)
    {
        if (forced)
            av_log(nullptr, AV_LOG_WARNING, "No codec could be found with name '%s'\n", forcedName->c_str());
        else
            av_log(nullptr, AV_LOG_WARNING, "No decoder could be found for codec %s\n",
                   avcodec_get_name(context->codec_id));
        return AVERROR(EINVAL);
    }

    int lowres = lowResolution;
    // Clamped, not refused: asking for 3 from a decoder that allows 0 logs a warning and goes on
    // with 0.
    if (lowres > decoder->max_lowres)
    {
        av_log(context.get(), AV_LOG_WARNING, "The maximum value for lowres supported by the decoder is %d\n",
               decoder->max_lowres);
        lowres = decoder->max_lowres;
    }
    // Kept as a lambda because it may be needed twice, the second time on the fresh context made
    // after a failed hardware set-up.
    const auto prepare = [&](AVCodecContext* c) {
        // A decoder forced by name may have another id than the one the stream announced.
        c->codec_id = decoder->id;
        c->lowres = lowres;
        if (fastDecoding)
            c->flags2 |= AV_CODEC_FLAG2_FAST;
    };
    prepare(context.get());

    Lumivex::Video::Dictionary options =
        FilterCodecOptions(codecOptions.Get(), context->codec_id, input, stream, decoder);
    // The user's own thread count wins; otherwise the decoder chooses.
    if (av_dict_get(options.Get(), "threads", nullptr, 0) == nullptr)
        av_dict_set(options.Address(), "threads", "auto", 0);
    if (lowres != 0)
        av_dict_set_int(options.Address(), "lowres", lowres, 0);

    bool hardware = false;
    const bool askHardware =
        kind == AVMEDIA_TYPE_VIDEO && !hardwareDecoderName.empty() && hardwareDecoderName != "none";
    if (askHardware)
    {
        AVHWDeviceType deviceType = AV_HWDEVICE_TYPE_NONE;
        hardware = SetupHardwareDecoder(hardwareDecoderName, deviceType, context.get(), decoder, options.Address(),
                                        state, stream) == 1;
        // A format callback other than the default shows that the set-up had already changed the
        // context before it failed.
        if (!hardware && context->get_format != avcodec_default_get_format)
        {
            // The half-made hardware set-up would still pick its format and
            // decode nothing: software gets a context of its own.
            result = makeContext(context);
            if (result < 0)
                return result;
            prepare(context.get());
        }
    }
    if (kind == AVMEDIA_TYPE_VIDEO)
    {
        hardwareDecodingActive = hardware;
        // Set again for each video stream, so a hook left from an earlier hardware stream is not
        // used for software frames.
        state->transferHook = hardware ? &CFFmfcPlayer::TransferHardwareFrame : nullptr;
    }
    if (!hardware)
    {
        result = OpenSoftwareDecoder(context.get(), decoder, options.Address());
        if (result < 0)
            return result;
    }
    // As with the input's options, anything the decoder did not take makes the opening fail, here
    // before the stream is recorded in the state.
    const AVDictionaryEntry* left = av_dict_get(options.Get(), "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (left != nullptr)
    {
        av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", left->key);
        return AVERROR_OPTION_NOT_FOUND;
    }

    // If the reader had already reached the end, it will send end markers again, and the new
    // decoder gets one too.
    state->eof = 0;
    // Undoes the discard from ChooseStreams or CloseComponent; without it the demuxer could
    // withhold this stream's packets.
    stream->discard = AVDISCARD_DEFAULT;
    switch (kind)
    {
    case AVMEDIA_TYPE_VIDEO:
    {
        state->videoStreamIndex = streamIndex;
        state->videoStream = stream;
        CVideoControlInterface* control = GetRegisteredVideoControl();
        if (control != nullptr)
            control->SetRotation(static_cast<int>(GetRotation(stream)));
        // Release hands the context over to the decoder object, so the local pointer must not be
        // used after this.
        result = state->videoDecoder.Init(context.release(), &state->videoPackets, &state->continueRead);
        if (result >= 0)
            result = state->videoDecoder.Start(VideoDecoderThreadMain, "video_decoder", state);
        // A newly opened video stream may be a cover picture, which the reader queues just on
        // request.
        state->attachmentsRequest = 1;
        break;
    }
    case AVMEDIA_TYPE_AUDIO:
    {
        // Sound starts with the first playback that has some; without a
        // device the pictures play on, and the playback says why.
        std::string silent;
        if (!Lumivex::Video::StartSound(&silent))
        {
            av_log(nullptr, AV_LOG_ERROR, "%s: playing without sound: no sound device could be opened (%s)\n",
                   state->fileName.c_str(), silent.c_str());
            // Returned before the audio stream is recorded, so the state has no audio and
            // PlaybackFinished does not wait for it.
            return -1;
        }
        // The mask is meaningful just for layouts in native order; for others 0 is passed along
        // with the channel count.
        const uint64_t mask = context->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? context->ch_layout.u.mask : 0;
        const int bufferSize =
            OpenAudioDevice(state, mask, context->ch_layout.nb_channels, context->sample_rate, state->targetFormat);
        if (bufferSize < 0)
            return bufferSize;
        state->hardwareBufferSize = bufferSize;
        state->sourceFormat = state->targetFormat;
        state->playBuffer = nullptr;
        state->playBufferSize = 0;
        state->playBufferIndex = 0;
        // About 0.794: applied 20 times it shrinks a value to 0.01 of its weight, so old
        // differences fade out of a running sum.
        state->diffCoefficient = std::exp(std::log(0.01) / 20.0);
        state->diffCount = 0;
        state->diffAccumulator = 0;
        // The device buffer expressed in seconds: 8192 bytes at 176400 bytes per second are about
        // 0.046.
        state->diffThreshold = static_cast<double>(bufferSize) / state->targetFormat.bytesPerSecond;
        state->audioStreamIndex = streamIndex;
        state->audioStream = stream;
        result = state->audioDecoder.Init(context.release(), &state->audioPackets, &state->continueRead);
        const int searchless = AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK;
        if ((input->iformat->flags & searchless) != 0 && input->iformat->read_seek == nullptr)
        {
            state->audioDecoder.startTime = stream->start_time;
            state->audioDecoder.startTimeBase = stream->time_base;
        }
        if (result >= 0)
            result = state->audioDecoder.Start(AudioDecoderThreadMain, "audio_decoder", state);
        // An SDL device opens paused. It is let go last, when the play buffer fields are reset and
        // the decoder thread is running.
        if (result >= 0)
            SDL_PauseAudioDevice(state->audioDevice, 0);
        break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
        state->subtitleStreamIndex = streamIndex;
        state->subtitleStream = stream;
        result = state->subtitleDecoder.Init(context.release(), &state->subtitlePackets, &state->continueRead);
        if (result >= 0)
            result = state->subtitleDecoder.Start(SubtitleDecoderThreadMain, "subtitle_decoder", state);
        break;
    default:
        break;
    }
    return result;
}

// Takes down one open component: stop the decoder, destroy it, then clear the stream fields. An
// index that is not the open one of its kind is ignored, so a stale request can't close the wrong
// stream. The callers here hold componentLock.
void CFFmfcPlayer::CloseComponent(PlayerState* state, int streamIndex)
{
    AVFormatContext* input = state->formatContext.load();
    if (input == nullptr || streamIndex < 0 || streamIndex >= static_cast<int>(input->nb_streams))
        return;
    AVStream* stream = input->streams[streamIndex];
    switch (stream->codecpar->codec_type)
    {
    case AVMEDIA_TYPE_VIDEO:
        if (streamIndex != state->videoStreamIndex.load())
            return;
        // The decoder thread goes first; freeing the context releases its
        // reference to the hardware device.
        state->videoDecoder.Abort(&state->pictureQueue);
        state->videoDecoder.Destroy();
        state->videoStream = nullptr;
        state->videoStreamIndex = -1;
        break;
    case AVMEDIA_TYPE_AUDIO:
        if (streamIndex != state->audioStreamIndex.load())
            return;
        state->audioDecoder.Abort(&state->sampleQueue);
        // Closing the device waits for a running callback.
        if (state->audioDevice != 0)
            SDL_CloseAudioDevice(state->audioDevice);
        // The player keeps its own copy of the device id; it is cleared just when it names this
        // device, so one opened for another playback is left alone.
        if (audioDevice == state->audioDevice)
            audioDevice = 0;
        state->audioDevice = 0;
        // The callback has ended with the device, so the decoder, the resampler and the buffers
        // can go without being used from the sound thread.
        state->audioDecoder.Destroy();
        state->resampler.reset();
        state->resampleBuffer.clear();
        // Clearing alone keeps the memory reserved; this asks for it to be given back.
        state->resampleBuffer.shrink_to_fit();
        state->playBuffer = nullptr;
        state->playBufferSize = 0;
        state->audioStream = nullptr;
        state->audioStreamIndex = -1;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        if (streamIndex != state->subtitleStreamIndex.load())
            return;
        state->subtitleDecoder.Abort(&state->subtitleQueue);
        state->subtitleDecoder.Destroy();
        state->subtitleStream = nullptr;
        state->subtitleStreamIndex = -1;
        break;
    default:
        break;
    }
    // From here on the demuxer may skip this stream; the reader drops what still arrives because
    // no index matches it.
    stream->discard = AVDISCARD_ALL;
}

// Replaces the open stream of a kind by the one given. A kind other than video or audio is taken
// as subtitles.
int CFFmfcPlayer::SwitchStream(PlayerState* state, int kind, int streamIndex)
{
    AVFormatContext* input = state != nullptr ? state->formatContext.load() : nullptr;
    if (input == nullptr)
        return -1;
    const AVMediaType wanted = kind == kPlayerVideo   ? AVMEDIA_TYPE_VIDEO
                               : kind == kPlayerAudio ? AVMEDIA_TYPE_AUDIO
                                                      : AVMEDIA_TYPE_SUBTITLE;
    // An index outside the file, or of another kind, would close the stream
    // and open something else (a second video decoder for a video index
    // given as audio): refused.
    if (streamIndex < 0 || streamIndex >= static_cast<int>(input->nb_streams) ||
        input->streams[streamIndex]->codecpar->codec_type != wanted)
        return -1;
    // Held across both close and open, so another command can't find the kind half switched. The
    // open index is read under it as well.
    std::lock_guard<std::mutex> hold(state->componentLock);
    const int open = wanted == AVMEDIA_TYPE_VIDEO   ? state->videoStreamIndex.load()
                     : wanted == AVMEDIA_TYPE_AUDIO ? state->audioStreamIndex.load()
                                                    : state->subtitleStreamIndex.load();
    // The old stream is closed before the new one is tried: when the new one fails, none of that
    // kind stays open. Choosing the stream already open restarts it.
    if (open >= 0)
        CloseComponent(state, open);
    return OpenComponent(state, streamIndex);
}

// Moves to the next usable stream of a kind, wrapping around at the end; subtitles pass through an
// "off" step instead of wrapping.
void CFFmfcPlayer::CycleStream(PlayerState* state, int kind)
{
    AVFormatContext* input = state != nullptr ? state->formatContext.load() : nullptr;
    if (input == nullptr)
        return;
    std::lock_guard<std::mutex> hold(state->componentLock);
    AVMediaType wanted = AVMEDIA_TYPE_SUBTITLE;
    // The search starts from the last stream opened or tried, which is kept when a component
    // closes, not from the one open now.
    int start = state->lastSubtitleStream;
    int old = state->subtitleStreamIndex.load();
    if (kind == kPlayerVideo)
    {
        wanted = AVMEDIA_TYPE_VIDEO;
        start = state->lastVideoStream;
        old = state->videoStreamIndex.load();
    }
    else if (kind == kPlayerAudio)
    {
        wanted = AVMEDIA_TYPE_AUDIO;
        start = state->lastAudioStream;
        old = state->audioStreamIndex.load();
    }

    // Candidates: every stream, or for sound and subtitles the streams of the
    // video stream's program.
    std::vector<int> candidates;
    const int video = state->videoStreamIndex.load();
    const AVProgram* program = nullptr;
    if (wanted != AVMEDIA_TYPE_VIDEO && video >= 0)
        program = av_find_program_from_stream(input, nullptr, video);
    if (program != nullptr)
    {
        int position = -1;
        for (unsigned i = 0; i < program->nb_stream_indexes; ++i)
        {
            candidates.push_back(static_cast<int>(program->stream_index[i]));
            if (candidates.back() == start)
                position = static_cast<int>(i);
        }
        // From here start is a place in the candidate list, no longer a stream index, or -1 when
        // the last stream is not in this program. Without a program the two are the same number.
        start = position;
    }
    else
        for (unsigned i = 0; i < input->nb_streams; ++i)
            candidates.push_back(static_cast<int>(i));
    if (candidates.empty())
        return;

    const int count = static_cast<int>(candidates.size());
    // With video 0, audio 1 and 2 and subtitle 3, cycling audio from 2 passes 3, wraps to 0 and
    // chooses 1. Cycling subtitles from 3 runs off the end and turns them off; the next call
    // starts at -1 and finds 3 again.
    int position = start;
    int chosen = -1;
    for (;;)
    {
        ++position;
        if (position >= count)
        {
            if (wanted == AVMEDIA_TYPE_SUBTITLE)
            {
                // Past the last subtitle stream: subtitles off.
                chosen = -1;
                state->lastSubtitleStream = -1;
                break;
            }
            // Without a starting place one pass has seen every candidate, so nothing fits;
            // wrapping again would never end.
            if (start == -1)
                return;
            position = 0;
        }
        // Back at the start means there is no other stream to change to, and the open one is left
        // untouched.
        if (position == start)
            return;
        const AVStream* stream = input->streams[candidates[position]];
        if (stream->codecpar->codec_type != wanted)
            continue;
        // Sound without a sample rate or channels could not be given to a device, so it is passed
        // over.
        if (wanted == AVMEDIA_TYPE_AUDIO &&
            (stream->codecpar->sample_rate == 0 || stream->codecpar->ch_layout.nb_channels == 0))
            continue;
        chosen = candidates[position];
        break;
    }
    // Reached with no chosen stream just when subtitles are being turned off; then the old one
    // closes and nothing opens.
    if (old >= 0)
        CloseComponent(state, old);
    if (chosen >= 0)
        OpenComponent(state, chosen);
}
