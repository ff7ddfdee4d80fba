// The transcoding of one run: setting up decoders, encoders and muxers,
// the loop of steps with the progress poll, and the end of the run.
#include "Otherlib/libffmpeg/ffmpeg_tool.h"
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/time.h>
}

#include <cmath>
#include <cstring>

namespace fftool
{

namespace
{

// Opens the decoder of one input stream and sets decoder_open once that has worked. A failure
// comes back as a negative AVERROR code with the text in error, while an experimental codec or an
// unknown option goes to end_run instead. A stream that needs no decoding returns 0 untouched.
int open_decoder(tool_input_stream* ist, std::string& error)
{
    if (!ist->decoding_needed)
        return 0;
    const AVCodec* codec = ist->dec;
    AVCodecContext* dec = ist->dec_ctx.get();
    if (!codec)
    {
        error = strf("Decoder (codec %s) not found for input stream #%d:%d", avcodec_get_name(dec->codec_id),
                     ist->file_index, ist->st->index);
        return AVERROR(EINVAL);
    }
    // The format callback is handed only the codec context, so opaque is its way back to the input
    // stream. Both fields have to be in place before avcodec_open2.
    dec->opaque = ist;
    dec->get_format = choose_decoder_format;
    if (dec->codec_id == AV_CODEC_ID_DVB_SUBTITLE && (ist->decoding_needed & decode_for_output))
    {
        // AV_DICT_DONT_OVERWRITE lets a compute_edt value that is already in the options win over
        // this default.
        ist->decoder_opts.set("compute_edt", "1", AV_DICT_DONT_OVERWRITE);
        if (ist->decoding_needed & decode_for_filter)
            tlog(AV_LOG_WARNING,
                 "Warning using DVB subtitles for filtering and output at the same time is not fully supported, "
                 "also see -compute_edt [0|1]\n");
    }
    // the decoder learns timestamps in the stream's unit
    dec->pkt_timebase = ist->st->time_base;
    // A thread setting already present in the options is kept; "auto" only fills the gap.
    if (!ist->decoder_opts.has("threads"))
        ist->decoder_opts.set("threads", "auto");
    // an attached picture is a single frame, not worth waiting for threads
    if (ist->st->disposition & AV_DISPOSITION_ATTACHED_PIC)
        ist->decoder_opts.set("threads", "1");

    // Has to come before avcodec_open2, because a hardware device must be attached to the context
    // before the codec is opened.
    int ret = setup_decoder_device(ist);
    if (ret < 0)
    {
        error = strf("Device setup failed for decoder on input stream #%d:%d : %s", ist->file_index, ist->st->index,
                     error_text(ret).c_str());
        return ret;
    }
    ret = avcodec_open2(dec, codec, ist->decoder_opts.slot());
    if (ret < 0)
    {
        if (ret == AVERROR_EXPERIMENTAL)
        {
            tlog(AV_LOG_FATAL,
                 "%s '%s' is experimental and might produce bad results.\nAdd '-strict experimental' if you want to "
                 "use it.\n",
                 "decoder", codec->name);
            end_run(1);
        }
        error = strf("Error while opening decoder for input stream #%d:%d : %s", ist->file_index, ist->st->index,
                     error_text(ret).c_str());
        return ret;
    }
    // avcodec_open2 takes the options it recognises out of the dictionary, so whatever is left was
    // not understood by the decoder. The empty key with AV_DICT_IGNORE_SUFFIX matches the first
    // entry of any name.
    if (const AVDictionaryEntry* e = av_dict_get(ist->decoder_opts.get(), "", nullptr, AV_DICT_IGNORE_SUFFIX))
    {
        tlog(AV_LOG_FATAL, "Option %s not found.\n", e->key);
        end_run(1);
    }
    ist->decoder_open = true;
    return 0;
}

// Gives the name to print for a decoder or encoder beside its codec. For codec "h264" a coder
// named "h264" is shown as "native", one named "libx264" under its own name, and a null coder as
// "?".
const char* coder_shown(const AVCodec* coder, const char* codec_name)
{
    if (!coder)
        return "?";
    return strcmp(coder->name, codec_name) ? coder->name : "native";
}

// Logs complex graph inputs first, then one entry per output stream: an attachment, the output of
// a complex graph, or a direct pairing with an input stream. Streams of simple graphs appear only
// in the last form, which is why the first loop skips such graphs.
void log_stream_mapping()
{
    tlog(AV_LOG_INFO, "Stream mapping:\n");
    bool several = run.filter_graphs.size() > 1;
    for (auto& fg : run.filter_graphs)
    {
        if (fg->is_simple())
            continue;
        for (auto& in : fg->inputs)
        {
            tool_input_stream* ist = in->stream;
            tlog(AV_LOG_INFO, "  Stream #%d:%d (%s) -> %s", ist->file_index, ist->st->index,
                 ist->dec ? ist->dec->name : "?", in->name.c_str());
            if (several)
                tlog(AV_LOG_INFO, " (graph %d)", fg->index);
            tlog(AV_LOG_INFO, "\n");
        }
    }
    for (auto& p : run.output_streams)
    {
        tool_output_stream* ost = p.get();
        if (!ost->attachment.empty())
        {
            tlog(AV_LOG_INFO, "  File %s -> Stream #%d:%d\n", ost->attachment.c_str(), ost->file_index, ost->index);
            continue;
        }
        if (ost->filter && !graph_of(ost)->is_simple())
        {
            tlog(AV_LOG_INFO, "  %s", ost->filter->name.c_str());
            if (several)
                tlog(AV_LOG_INFO, " (graph %d)", graph_of(ost)->index);
            tlog(AV_LOG_INFO, " -> Stream #%d:%d (%s)\n", ost->file_index, ost->index, ost->enc ? ost->enc->name : "?");
            continue;
        }
        if (!ost->source)
            continue;
        tool_input_stream* ist = ost->source;
        tlog(AV_LOG_INFO, "  Stream #%d:%d -> #%d:%d", ist->file_index, ist->st->index, ost->file_index, ost->index);
        // The sync stream is worth showing only when timing is taken from a stream other than the
        // source.
        if (ost->sync && ost->sync != ist)
            tlog(AV_LOG_INFO, " [sync #%d:%d]", ost->sync->file_index, ost->sync->st->index);
        if (ost->stream_copy)
        {
            tlog(AV_LOG_INFO, " (copy)");
        }
        else
        {
            const char* in_name = avcodec_get_name(ist->st->codecpar->codec_id);
            const char* out_name = avcodec_get_name(ost->st->codecpar->codec_id);
            tlog(AV_LOG_INFO, " (%s (%s) -> %s (%s))", in_name, coder_shown(ist->dec, in_name), out_name,
                 coder_shown(ost->enc, out_name));
        }
        tlog(AV_LOG_INFO, "\n");
    }
}

// Prepares the run in a fixed order: decoders, then output streams without a filter, then program
// discard flags and headers of streamless files. The first failure skips the later stages, yet the
// mapping is still logged before the error. Returns 0 or a negative error code.
int init_transcoding()
{
    std::string error;
    int ret = 0;

    // An output of a complex graph has one clear origin only if the graph has exactly one input.
    // In that case that input becomes the source, unless one is already set; with several inputs
    // the source is left alone.
    for (auto& fg : run.filter_graphs)
    {
        if (fg->is_simple() || fg->inputs.size() != 1)
            continue;
        for (auto& out : fg->outputs)
            if (out->stream && !out->stream->source)
                out->stream->source = fg->inputs[0]->stream;
    }
    // input_streams is one flat list across all files, and first_stream is the file's offset in
    // it: a file with first_stream 2 and 3 streams covers entries 2 to 4. The clock starts here
    // for files read at their native rate.
    for (auto& f : run.input_files)
        if (f->native_rate)
            for (int i = 0; i < f->nb_streams; i++)
                run.input_streams[f->first_stream + i]->start = av_gettime_relative();

    for (auto& ist : run.input_streams)
    {
        ret = open_decoder(ist.get(), error);
        if (ret < 0)
            break;
    }
    if (ret >= 0)
    {
        for (auto& ost : run.output_streams)
        {
            // Streams fed by a filter have to wait, since their parameters depend on the
            // configured graph. transcode_step initialises the audio ones just before it first
            // requests output from the graph.
            if (ost->filter)
                continue;
            ret = init_output_stream(ost.get(), nullptr, error);
            if (ret < 0)
                break;
        }
    }
    if (ret >= 0)
    {
        for (auto& f : run.input_files)
        {
            AVFormatContext* ic = f->ctx.get();
            // a program none of whose streams is used is not demuxed
            for (unsigned j = 0; j < ic->nb_programs; j++)
            {
                AVProgram* p = ic->programs[j];
                bool used = false;
                // One stream that is not discarded is enough to keep the whole program. The
                // indexes in stream_index are relative to the file, hence the first_stream offset.
                for (unsigned k = 0; k < p->nb_stream_indexes && !used; k++)
                    used = !run.input_streams[f->first_stream + p->stream_index[k]]->discard;
                p->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
            }
        }
        for (size_t i = 0; i < run.output_files.size() && ret >= 0; i++)
        {
            tool_output_file* of = run.output_files[i].get();
            // A file without streams gets no init_output_stream call above, so its header is
            // written here if the format permits having no streams.
            if ((of->ctx->oformat->flags & AVFMT_NOSTREAMS) && of->ctx->nb_streams == 0)
                ret = write_header_when_ready(of, (int)i);
        }
    }

    log_stream_mapping();
    if (ret < 0)
    {
        tlog(AV_LOG_ERROR, "%s\n", error.c_str());
        return ret;
    }
    run.transcode_initialized = true;
    return 0;
}

// Tells whether the bytes written have reached the file's size limit. An output without an I/O
// context has no position to compare and never counts as full.
bool file_full(const tool_output_file* of)
{
    AVIOContext* pb = of->ctx->pb;
    return pb && (uint64_t)avio_tell(pb) >= of->size_limit;
}

// Decides whether the main loop goes on: true as soon as one stream is unfinished, below its frame
// limit and in a file that is not full. It also has a side effect, as it closes streams when a
// frame limit is reached.
bool outputs_want_more()
{
    for (auto& p : run.output_streams)
    {
        tool_output_stream* ost = p.get();
        tool_output_file* of = file_of(ost);
        if (ost->finished || file_full(of))
            continue;
        if (ost->frame_number >= ost->max_frames)
        {
            // A stream at its frame limit ends its whole file, so every stream of that file is
            // closed, including those still below their own limits.
            for (int i = 0; i < (int)of->ctx->nb_streams; i++)
                close_output_stream(run.output_streams[of->first_stream + i].get());
            continue;
        }
        return true;
    }
    return false;
}

// The stream furthest behind, or one that has not started yet.
tool_output_stream* stream_to_serve()
{
    tool_output_stream* best = nullptr;
    int64_t best_dts = INT64_MAX;
    for (auto& p : run.output_streams)
    {
        tool_output_stream* ost = p.get();
        bool started = ost->last_mux_dts != AV_NOPTS_VALUE;
        int64_t dts = INT64_MIN;
        // Streams count in different time bases, so positions are brought to microseconds before
        // being compared: 90000 in units of 1/90000 and 48000 in units of 1/48000 both become
        // 1000000. A stream with nothing muxed keeps INT64_MIN and so sorts ahead of all started
        // ones.
        if (started)
            dts = av_rescale_q(ost->last_mux_dts, ost->st->time_base, AV_TIME_BASE_Q);
        else
            tlog(AV_LOG_DEBUG,
                 "cur_dts is invalid st:%d (%d) [init:%d i_done:%d finish:%d] (this is harmless if it occurs once "
                 "at the start per stream)\n",
                 ost->st->index, ost->st->id, (int)ost->initialized, (int)ost->inputs_done, ost->finished);
        // An uninitialised stream is served at once, whatever the others' positions. inputs_done
        // lifts this priority, otherwise a stream whose inputs can give nothing more would be
        // picked forever.
        bool waiting_to_start = !ost->initialized && !ost->inputs_done;
        if (waiting_to_start)
            return ost->unavailable ? nullptr : ost;
        if (!ost->finished && dts < best_dts)
        {
            // best_dts moves even if the stream is unavailable, so a blocked stream that is
            // furthest behind yields null rather than letting others run ahead. With a blocked
            // stream at 1 s and a free one at 2 s, the result is null and transcode_step waits.
            best_dts = dts;
            best = ost->unavailable ? nullptr : ost;
        }
    }
    return best;
}

bool any_input_would_block()
{
    for (auto& f : run.input_files)
        if (f->would_block)
            return true;
    return false;
}

// Asks a configured graph for output; names the input it is starving for.
int step_from_graph(tool_filter_graph* fg, tool_input_stream** wanted)
{
    *wanted = nullptr;
    // A result of 0 or more means a frame has reached a sink, ready for reap_filters. EOF means
    // the graph is drained, and EAGAIN that it needs more input first.
    int ret = avfilter_graph_request_oldest(fg->graph.get());
    if (ret >= 0)
        return reap_filters(false);
    if (ret == AVERROR_EOF)
    {
        // The remaining frames are collected with the flush flag before the outputs are closed;
        // closing first would leave them without an open stream to go to.
        ret = reap_filters(true);
        for (auto& out : fg->outputs)
            close_output_stream(out->stream);
        return ret;
    }
    if (ret != AVERROR(EAGAIN))
        return ret;
    // The input with the most failed requests is the one the graph lacks most. For counts 0, 3 and
    // 5 the third is chosen, and a tie goes to the earlier one. Inputs whose file is blocked or at
    // its end are passed over, as reading them cannot help now.
    unsigned most = 0;
    for (auto& in : fg->inputs)
    {
        tool_input_file* f = file_of(in->stream);
        if (f->would_block || f->eof_reached)
            continue;
        unsigned failed = av_buffersrc_get_nb_failed_requests(in->source);
        if (failed > most)
        {
            most = failed;
            *wanted = in->stream;
        }
    }
    // No input can be read at present, so all outputs of the graph are set aside. The caller sees
    // a null wanted and ends its step, and stream_to_serve then takes these marks into account.
    if (!*wanted)
        for (auto& out : fg->outputs)
            out->stream->unavailable = true;
    return 0;
}

// Performs one round of work: picks an output stream, finds the input it depends on, processes
// input from that file and collects what the filters produce. Returns 0 or more to carry on,
// AVERROR_EOF when no stream can be served and no input is blocked, or another negative code on
// failure.
int transcode_step()
{
    tool_output_stream* ost = stream_to_serve();
    if (!ost)
    {
        if (any_input_would_block())
        {
            // Every mark is cleared so that the next round tries all files and streams again. The
            // 10 ms sleep keeps this retry from spinning.
            for (auto& f : run.input_files)
                f->would_block = false;
            for (auto& o : run.output_streams)
                o->unavailable = false;
            av_usleep(10000);
            return 0;
        }
        tlog(AV_LOG_VERBOSE, "No more inputs to read from, finishing.\n");
        return AVERROR_EOF;
    }

    tool_filter_graph* fg = graph_of(ost);
    tool_input_stream* ist = nullptr;
    // A graph is built only once filtergraph_ready agrees. Until then the branch further down
    // feeds its inputs one after another.
    if (fg && !fg->graph && filtergraph_ready(fg))
    {
        int ret = configure_filtergraph(fg);
        if (ret < 0)
        {
            tlog(AV_LOG_ERROR, "Error reinitializing filters!\n");
            return ret;
        }
    }
    if (fg && fg->graph)
    {
        // an audio encoder fixes its sink's frame size before anything is requested
        if (!ost->initialized && av_buffersink_get_type(ost->filter->sink) == AVMEDIA_TYPE_AUDIO)
            init_output_stream_or_die(ost, nullptr);
        int ret = step_from_graph(fg, &ist);
        // A null ist means the graph needs no packet in this step: it delivered, ended, failed or
        // is blocked. Its result is then the result of the step.
        if (!ist)
            return ret;
    }
    else if (fg)
    {
        // The graph is not configured yet, so the step reads for the first input that has given no
        // output and whose file still has data. If there is none left, inputs_done takes the
        // stream out of the waiting state.
        for (auto& in : fg->inputs)
        {
            if (!in->stream->got_output && !file_of(in->stream)->eof_reached)
            {
                ist = in->stream;
                break;
            }
        }
        if (!ist)
        {
            ost->inputs_done = true;
            return 0;
        }
    }
    else
    {
        // Without a graph the source feeds the output directly. A stream with no source either has
        // nothing to wait for and is marked finished for both encoder and muxer.
        ist = ost->source;
        if (!ist)
        {
            ost->inputs_done = true;
            ost->finished = finished_encoder | finished_muxer;
            return 0;
        }
    }

    int ret = process_input(ist->file_index);
    if (ret == AVERROR(EAGAIN))
    {
        // EAGAIN alone just means another try in the next round; the output is set aside only when
        // the file itself is marked as blocked.
        if (file_of(ist)->would_block)
            ost->unavailable = true;
        return 0;
    }
    // The end of one file is no failure of the run, since other inputs may still have data, so it
    // is turned into 0.
    if (ret < 0)
        return ret == AVERROR_EOF ? 0 : ret;
    return reap_filters(false);
}

// Wall-clock time spent against the output's media duration. Work slower than
// the media runs would pass the end, and an output without a duration has no
// end to measure against: the caller's progress bar only takes 0 to 100, so
// the value is held there.
int percentage(int64_t elapsed, int64_t duration)
{
    if (elapsed <= 0)
        return 0;
    if (duration <= 0)
        return 100;
    // The fraction is cut, not rounded: 1 s spent on 3 s of media gives 33, and 5 s spent on 4 s
    // comes to 125 and is held at 100.
    double p = elapsed * (1.0 / duration) * 100;
    return p >= 100 ? 100 : (int)p;
}

// Drains decoders and encoders, then finishes the files. The order matters, as packets still held
// by an encoder have to be muxed before the trailer closes the file.
void end_of_transcoding()
{
    // what a decoder still holds is decoded, then what the encoders hold is written
    for (auto& ist : run.input_streams)
        if (!file_of(ist.get())->eof_reached)
            process_input_packet(ist.get(), nullptr, false);
    flush_encoders();

    for (size_t i = 0; i < run.output_files.size(); i++)
    {
        tool_output_file* of = run.output_files[i].get();
        // av_write_trailer is valid only after a header has been written, so a file without one is
        // reported and skipped while the others are still finished.
        if (!of->header_written)
        {
            tlog(AV_LOG_ERROR,
                 "Nothing was written into output file %d (%s), because at least one of its streams received no "
                 "packets.\n",
                 (int)i, of->ctx->url);
            continue;
        }
        int ret = av_write_trailer(of->ctx.get());
        if (ret < 0)
        {
            tlog(AV_LOG_ERROR, "Error writing trailer of %s: %s\n", of->ctx->url, error_text(ret).c_str());
            if (settings.exit_on_error)
                end_run(1);
            // the file is incomplete: the run must not report success
            run.exit_code = 1;
        }
    }
}

// Closes the pass logs and empties the option sets of each output stream. run_transcode calls it
// on each of its ways out after setup: failed setup, normal end and exception.
void release_stream_extras()
{
    for (auto& ost : run.output_streams)
    {
        if (ost->pass_log)
        {
            // release() gives up ownership before fclose, so the handle is not closed a second
            // time. The result is checked because buffered data may fail to reach the disk only at
            // this point.
            if (fclose(ost->pass_log.release()))
                tlog(AV_LOG_ERROR, "Error closing logfile, loss of information possible: %s\n",
                     error_text(AVERROR(errno)).c_str());
        }
        ost->key_frame_times.clear();
        ost->apad.clear();
        ost->disposition.clear();
        ost->encoder_opts.clear();
        ost->sws_opts.clear();
        ost->swr_opts.clear();
        ost->resample_opts.clear();
    }
}

}  // namespace

// Runs the whole job: setup, the loop of steps, the end of the files and the checks for empty
// output. A negative return comes only from failed setup.
int run_transcode(wxProgressDialog* dialog)
{
    run.dialog = dialog;
    int ret = init_transcoding();
    if (ret < 0)
    {
        release_stream_extras();
        return ret;
    }
    try
    {
        int64_t start = av_gettime_relative();
        // Only the first output file sets the scale for the progress value. With no output files
        // the duration is 0, which percentage turns into 100 once time has passed.
        int64_t duration = run.output_files.empty() ? 0 : run.output_files[0]->ctx->duration;
        // A nonzero result from report_progress asks to stop. Even when that happens before the
        // first step, the ending below still runs.
        if (!report_progress(0, dialog))
        {
            for (;;)
            {
                // Measured before the step, so the value reported after it does not include the
                // time of that step.
                int percent = percentage(av_gettime_relative() - start, duration);
                if (!outputs_want_more())
                {
                    tlog(AV_LOG_VERBOSE, "No more output streams to write to, finishing.\n");
                    break;
                }
                ret = transcode_step();
                if (ret < 0 && ret != AVERROR_EOF)
                {
                    tlog(AV_LOG_ERROR, "Error while filtering: %s\n", error_text(ret).c_str());
                    break;
                }
                if (report_progress(percent, dialog))
                    break;
            }
        }
        // Reached after a normal end, a stop request and a failed step alike, so files with a
        // header still get their trailer.
        end_of_transcoding();
        final_report(av_gettime_relative() - start);

        uint64_t written = 0;
        for (size_t i = 0; i < run.output_streams.size(); i++)
        {
            tool_output_stream* ost = run.output_streams[i].get();
            // The caller owns stats_in and libavcodec does not free it, so it is released here for
            // each encoded stream.
            if (ost->encoding_needed)
                av_freep(&ost->enc_ctx->stats_in);
            written += ost->packets_written;
            // Two separate checks: this flag ends the run over a single stream without packets,
            // the one after the loop only if no stream wrote anything.
            if (!ost->packets_written && (settings.abort_on & abort_empty_output_stream))
            {
                tlog(AV_LOG_FATAL, "Empty output on stream %d.\n", (int)i);
                end_run(1);
            }
        }
        if (!written && (settings.abort_on & abort_empty_output))
        {
            tlog(AV_LOG_FATAL, "Empty output\n");
            end_run(1);
        }
        release_hw_devices();
    }
    catch (...)
    {
        // The extras are released before the exception travels on, so the caller still sees the
        // original one.
        release_stream_extras();
        throw;
    }
    release_stream_extras();
    return 0;
}

}  // namespace fftool
