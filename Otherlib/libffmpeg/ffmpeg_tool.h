// In-process FFmpeg command-line tool: one command line run synchronously on
// the caller's thread, ending with an exit code instead of ending the process.
#pragma once

#include <cstdarg>

class wxProgressDialog;
struct AVIOContext;

// Called where a stand-alone tool would end the process. It must not return
// to the tool: the converter's callback throws the code as an int.
typedef int (*ffmpeg_exit_callback)(int code);
// Called between transcoding steps with a percentage (0 to 100) and the
// caller's dialog; a nonzero answer stops the transcoding (the outputs are
// still finished).
typedef int (*ffmpeg_progress_callback)(int percent, wxProgressDialog* dialog);

// Runs one command line (argv[0] is the program name, argv[argc] must be
// null). Returns the exit code when the run reaches its end; every other end
// goes through exit_cb. With a null exit_cb the code is returned instead.
int ffmpeg_tool_main(int argc, char** argv, ffmpeg_exit_callback exit_cb, ffmpeg_progress_callback progress_cb,
                     wxProgressDialog* dialog);

// Frees what the last run built and puts back the log level, log flags, log
// callback, CPU flags and allocation limit the run changed; call after every
// run, whichever way it ended, before the next one.
void tool_cleanup(int code);

void set_exit_callback(ffmpeg_exit_callback cb);
void set_progress_callback(ffmpeg_progress_callback cb);
int tool_exit(int code);
int report_progress(int percent, wxProgressDialog* dialog);

// The log callback the process uses outside the tool (default: the
// libraries' own). A run that installs its own logger puts this one back.
typedef void (*ffmpeg_log_callback)(void* avcl, int level, const char* fmt, va_list vl);
void ffmpeg_tool_set_host_log_callback(ffmpeg_log_callback cb);

// Outputs the host writes itself (a file it opened): called with each output
// file's name where the tool would open it. An I/O context to write that
// output through (the tool then neither checks nor opens the name, and hands
// the context to `release` once it is done with it), or null to open the name
// as usual. Null callbacks: every output by its name. The host sets them
// before a run and takes them away after it.
typedef AVIOContext* (*ffmpeg_output_open_callback)(const char* url, void* opaque);
typedef void (*ffmpeg_output_release_callback)(AVIOContext* context, void* opaque);
void ffmpeg_tool_set_output_io(ffmpeg_output_open_callback open, ffmpeg_output_release_callback release, void* opaque);
