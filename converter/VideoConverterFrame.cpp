/*
 * Carries one conversion from the input path to a named result. The constructor runs
 * StartConversion, which checks the input, asks for output and options in modal dialogs, makes the
 * work file and starts a job; the job's end event brings control back in OnEndEncoding, which
 * names the work file and reports. The job writes to the work file and not to the chosen name, and
 * outputIdentity, taken when the name was chosen, decides later what may be replaced. Failures,
 * cancelled dialogs and the normal end all leave through Quit; a stop signal with no job dialog
 * open ends the process directly in Interrupt.
 */
#include "converter/VideoConverterFrame.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

extern "C" {
#include <libavutil/error.h>
}

#include "converter/CompressionAudioVideoOption.h"
#include "converter/CompressVideo.h"
#include "converter/CompressionJob.h"
#include "converter/CompressionParameter.h"
#include "converter/ConversionFiles.h"
#include "converter/DescriptorOutput.h"
#include "converter/FFmpegCommand.h"
#include "converter/ShowPreview.h"
#include "converter/VideoConverterInterface.h"
#include "libUtility/FileUtility.h"
#include "libUtility/utility.h"
#include "platform/dialogs/CommonDialogs.h"
#include "resources/ResourceLibrary.h"

namespace
{
using Lumivex::Converter::OutputType;

int TypeCount()
{
    return static_cast<int>(Lumivex::Converter::OutputTypes().size());
}

// "2.5 s" under a minute, "HH:MM:SS" from there on.
wxString Length(double seconds)
{
    return seconds < 60 ? wxString::Format("%.1f s", seconds) : FormatDuration(static_cast<int>(seconds));
}

wxString TempFolder()
{
    return wxFileName(GetTempFilePath("probe", false)).GetPath();
}
}

CVideoConverterFrame::CVideoConverterFrame(const wxString& title, const wxPoint& position, const wxSize& size,
                                           IVideoConverterInterface* app, const wxString& input)
    : wxFrame(nullptr, kConverterFrameId, title, position, size, wxDEFAULT_FRAME_STYLE), application(app),
      signalTimer(this)
{
    Bind(wxEVT_CLOSE_WINDOW, &CVideoConverterFrame::OnClose, this);
    Connect(wxEVENT_ENDCOMPRESSION, wxCommandEventHandler(CVideoConverterFrame::OnEndEncoding));
    // Stop signals are noticed by the UI thread, in every dialog's loop.
    Bind(wxEVT_TIMER, &CVideoConverterFrame::OnSignalTimer, this);
    signalTimer.Start(100);
    // The handlers and the timer must be in place before this call: it opens modal dialogs, whose
    // loops deliver the timer ticks, and can start the job or even call Quit before the
    // constructor returns.
    StartConversion(input);
}

CVideoConverterFrame::~CVideoConverterFrame()
{
    // After Quit both steps are repeats without effect; they matter when the frame is destroyed
    // without it.
    signalTimer.Stop();
    RemoveWorkFiles();
}

wxString CVideoConverterFrame::AbsolutePath(const wxString& path)
{
    // An empty path means a cancelled dialog or no argument. Joined to the current folder it would
    // become a real path, and the callers' tests for empty would no longer work.
    if (path.empty())
        return path;
    wxFileName name(path);
    // wxFileName counts a path starting with ~ as absolute, so that one is not joined to the
    // current folder but expanded by the Normalize below. In /home/u, "clips/../a.mp4" becomes
    // "/home/u/a.mp4".
    if (!name.IsAbsolute())
        name = wxFileName(JoinPath(wxGetCwd(), path));
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    return name.GetFullPath();
}

bool CVideoConverterFrame::IsSameFile(const wxString& first, const wxString& second)
{
    struct stat a
    {
    };
    struct stat b
    {
    };
    // stat follows symbolic links, so a link to the input counts as the input. A path that does
    // not exist yet gives false, which lets a new output name pass.
    if (stat(first.utf8_str(), &a) != 0 || stat(second.utf8_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

wxString CVideoConverterFrame::OutputTypes()
{
    const wxString video = CResourceLibrary::GetTranslation("LBLVIDEOFILES");
    wxString filter;
    // The dialog wants "description|pattern" pairs joined by "|". They are built in the order of
    // the type table, so the index of the chosen filter can be used as an index into that table,
    // as TypeExtension does.
    for (const OutputType& type : Lumivex::Converter::OutputTypes())
    {
        if (!filter.empty())
            filter += "|";
        filter += wxString::Format("%s %s (*.%s)|*.%s", type.name, video, type.extension, type.extension);
    }
    return filter;
}

wxString CVideoConverterFrame::TypeExtension(int filterIndex)
{
    return filterIndex >= 0 && filterIndex < TypeCount()
               ? wxString(Lumivex::Converter::OutputTypes()[filterIndex].extension)
               : wxString();
}

wxString CVideoConverterFrame::WithTypeExtension(const wxString& chosen, int filterIndex, const wxString& offered)
{
    const wxString wanted = TypeExtension(filterIndex);
    // An index outside the table gives no extension, and the name then stays as chosen.
    if (wanted.empty())
        return chosen;
    wxFileName name(chosen);
    const wxString extension = name.GetExt();
    bool known = false;
    for (const OutputType& type : Lumivex::Converter::OutputTypes())
        known = known || extension == type.extension;
    // The extension is added, not exchanged, because the part after the last dot may belong to the
    // name: "my.holiday" with type mp4 becomes "my.holiday.mp4".
    if (!known)
        return chosen + "." + wanted;
    // An extension the user typed chooses its container; the name offered,
    // left as it was, follows the type chosen.
    if (name.GetFullName() == offered)
        name.SetExt(wanted);
    return name.GetFullPath();
}

wxString CVideoConverterFrame::OfferedName(const wxString& input)
{
    const wxFileName file(input);
    const wxString offered = wxFileName(file.GetPath(), file.GetName() + "." + TypeExtension(0)).GetFullPath();
    // "/v/a.mov" with mp4 as the first type offers "/v/a.mp4". For the input "/v/a.mp4" that would
    // be the input itself, so a free name is looked for instead. A different file already under
    // the offered name is no obstacle here; AskOutput asks about it.
    if (!IsSameFile(offered, input))
        return offered;
    return Lumivex::Converter::FreeName(file.GetPath(), file.GetName(), wxEmptyString, TypeExtension(0));
}

bool CVideoConverterFrame::MakeWorkFile()
{
    // Cleared first, so that the error read below belongs to this attempt and not to an earlier
    // write.
    Lumivex::Picture::ClearWriteError();
    workFile = std::make_unique<Lumivex::Picture::WorkingFile>(std::string(outputPath.utf8_str()),
                                                               Lumivex::Converter::WorkFilePrefix());
    if (workFile->IsOpen())
        return true;
    // Read before the object is dropped, so that nothing its destructor does can change the error
    // reported.
    const int error = Lumivex::Picture::LastWriteError();
    workFile.reset();
    Fail(wxString::Format(CResourceLibrary::GetTranslation("LBLOUTPUTWRITEFAILED"), outputFolder,
                          wxString::FromUTF8(Lumivex::Picture::DescribeWriteError(error).c_str())));
    return false;
}

void CVideoConverterFrame::RemoveWorkFiles()
{
    // Only the file made here goes: whatever took its name stays.
    workFile.reset();
}

void CVideoConverterFrame::Quit()
{
    // Several paths can lead here, such as a failure, the end event or a close of the frame; the
    // flag makes sure the application is told only once.
    if (quitting)
        return;
    quitting = true;
    signalTimer.Stop();
    RemoveWorkFiles();
    if (application != nullptr)
        application->QuitApplication();
}

void CVideoConverterFrame::Fail(const wxString& text)
{
    wxString message = text;
    // Without a reason the text is FFmpeg's own for code -1, written into a buffer of the 64 bytes
    // FFmpeg sets for its error strings.
    if (message.empty())
    {
        char code[64] = {};
        av_strerror(-1, code, sizeof(code));
        message = wxString::FromUTF8(code);
    }
    Lumivex::Platform::ShowMessage(message, CResourceLibrary::GetTranslation("LBLERRORCONVERSION"),
                                   wxICON_ERROR | wxOK);
    // Quit returns, and so does Fail: a caller has to return at once, and must already have
    // deleted any settings it still owned.
    Quit();
}

void CVideoConverterFrame::OnSignalTimer(wxTimerEvent&)
{
    // Ticks go on while the worker winds down; without the flag each one would interrupt again.
    if (!interrupted && Lumivex::Converter::StopSignal() != 0)
        Interrupt();
}

void CVideoConverterFrame::Interrupt()
{
    interrupted = true;
    // With a running job only the stop is requested here. OnEndEncoding sees the interrupted flag
    // when the worker has ended and quits without a message, so the work file is not removed under
    // a worker still writing to it.
    if (job != nullptr && job->GetDialog() != nullptr)
    {
        // The worker stops before its next packet; the end event then
        // removes what it wrote.
        job->GetDialog()->Stop();
        return;
    }
    // A dialog is open, with the whole sequence still on the stack: only
    // the preview's file and the work files are there to remove.
    if (auto* options =
            dynamic_cast<CompressionAudioVideoOption*>(wxWindow::FindWindowByName("CompressionAudioVideoOption")))
        if (options->GetPreview() != nullptr)
            options->GetPreview()->RemoveTemporary();
    RemoveWorkFiles();
    // _Exit runs no destructors and flushes no streams, hence the removal by hand above and this
    // flush. The exit code is 0 only if a complete result already has its name, as when the signal
    // comes while the final message is showing.
    std::fflush(stdout);
    std::_Exit(outputWritten ? 0 : 1);
}

wxString CVideoConverterFrame::AskInput()
{
    return Lumivex::Platform::AskOpenFile(this, wxGetTranslation("Open video file"), "mp4 files (*.mp4)|*.mp4");
}

wxString CVideoConverterFrame::AskOutput(const wxString& input)
{
    const wxString filter = OutputTypes();
    const wxString offered = OfferedName(input);
    wxString folder = wxFileName(offered).GetPath();
    wxString defaultName = wxFileName(offered).GetFullName();
    int filterIndex = 0;
    // Each refusal goes round again with the folder and name of the last choice, so the user
    // corrects it instead of starting over.
    for (;;)
    {
        wxString chosen = Lumivex::Platform::AskSaveFileWithFilter(
            nullptr, CResourceLibrary::GetTranslation("LBLSAVEVIDEOFILE"), filter, folder, defaultName, filterIndex);
        if (chosen.empty() || interrupted)
            return wxString();
        // The extension is settled before the checks, so they look at the file that would really
        // be written. defaultName must still hold the name offered this time, since
        // WithTypeExtension compares against it; it is updated only afterwards.
        chosen = WithTypeExtension(AbsolutePath(chosen), filterIndex, defaultName);
        folder = wxFileName(chosen).GetPath();
        defaultName = wxFileName(chosen).GetFullName();
        // Tested before the question about replacing: the input exists, so the user would
        // otherwise be asked to agree to overwrite it.
        if (IsSameFile(chosen, input))
        {
            Lumivex::Platform::ShowMessage(CResourceLibrary::GetTranslation("LBLOUTPUTISINPUT"),
                                           CResourceLibrary::GetTranslation("informationserror"), wxICON_ERROR | wxOK);
            continue;
        }
        const wxString unwritable = Lumivex::Converter::WhyNotWritable(folder);
        if (!unwritable.empty())
        {
            Lumivex::Platform::ShowMessage(
                wxString::Format(CResourceLibrary::GetTranslation("LBLOUTPUTFOLDERNOTWRITABLE"), folder, unwritable),
                CResourceLibrary::GetTranslation("informationserror"), wxICON_ERROR | wxOK);
            continue;
        }
        if (wxFileExists(chosen))
        {
            const wxString question = wxString::Format(CResourceLibrary::GetTranslation("LBLFILEEXISTREPLACE"),
                                                       wxFileName(chosen).GetFullName());
            if (Lumivex::Platform::ShowMessage(question, CResourceLibrary::GetTranslation("LBLINFORMATIONS"),
                                               wxYES_NO | wxICON_QUESTION) != wxYES)
                continue;
        }
        // What the user agreed to replace, or that nothing was there: only
        // that is ever replaced.
        outputIdentity = Lumivex::Picture::FileIdentity::Of(std::string(chosen.utf8_str()));
        return chosen;
    }
}

void CVideoConverterFrame::StartConversion(const wxString& path)
{
    wxString input = AbsolutePath(path);
    // A path that names no file is treated like a missing one: the user is asked.
    if (input.empty() || !wxFileExists(input))
    {
        input = AbsolutePath(AskInput());
        if (input.empty())
        {
            Quit();
            return;
        }
    }
    // The input is read first: one that cannot be converted is said so
    // before any question is asked.
    const wxString reason = Lumivex::Converter::WhyNotConvertible(input);
    if (!reason.empty())
    {
        Lumivex::Platform::ShowMessage(
            wxString::Format(CResourceLibrary::GetTranslation("LBLINPUTCANNOTCONVERT"), input, reason),
            CResourceLibrary::GetTranslation("LBLERRORCONVERSION"), wxICON_ERROR | wxOK);
        Quit();
        return;
    }
    // The turn of the progress picture, from the display matrix the
    // conversion itself reads.
    rotation = Lumivex::Converter::InputRotation(input);
    Lumivex::Converter::RemoveStaleWorkFiles(TempFolder());

    outputPath = AskOutput(input);
    if (outputPath.empty())
    {
        Quit();
        return;
    }
    outputFolder = wxFileName(outputPath).GetPath();
    outputExtension = wxFileName(outputPath).GetExt();
    // Swept before MakeWorkFile puts this run's own file in the same folder.
    Lumivex::Converter::RemoveStaleWorkFiles(outputFolder);

    auto* options = new CompressionAudioVideoOption(this);
    options->SetFiles(input, outputPath);
    options->ShowModal();
    if (!options->IsOk() || job != nullptr || interrupted)
    {
        options->Destroy();
        Quit();
        return;
    }
    // Filled before the dialog is destroyed, since the choices are read from it. The pointer is
    // owned here until StartJob or the copy command takes it; each early return before that has to
    // delete it.
    auto* settings = new CCompressionParameter;
    options->GetCompressionParameter(settings);
    options->Destroy();
    // The pending close and destroy of the dialog run before anything else.
    if (wxTheApp != nullptr)
        wxTheApp->ProcessPendingEvents();
    // The dialog's readers and preview freed their frames into the
    // allocator's pools of their threads; the conversion would hold that
    // memory beside its own to the end.
    malloc_trim(0);

    // The dialogs may have stayed open for long, so the input is looked for once more.
    if (!wxFileExists(input))
    {
        delete settings;
        Fail();
        return;
    }
    inputPath = input;
    // The span the output should hold, by what the input says of itself.
    const double start = static_cast<double>(std::max<int64_t>(settings->startTime, 0));
    // An end not above the start means up to the end of the input, and an end past the stated
    // length is cut to it. With start 10, end 40 and a stated length of 30.5, statedSeconds is
    // 20.5; OutcomeNotes compares the written file with it.
    const double stated = Lumivex::Converter::StatedDuration(input);
    const double end =
        settings->endTime > settings->startTime ? std::min(static_cast<double>(settings->endTime), stated) : stated;
    statedSeconds = std::max(0.0, end - start);
    // MakeWorkFile has shown the error and quit by then, so only the settings are left to free.
    if (!MakeWorkFile())
    {
        delete settings;
        return;
    }
    // With nothing to encode, the streams only have to be repacked into the output container.
    if (settings->copyAudio && settings->copyVideo)
    {
        StartCopy(input, settings);
        return;
    }
    // One pass does the rest: the transcoder keeps the span to the frame,
    // copies the stream chosen for copying (every track of it) and encodes
    // the others.
    StartJob(input, wxString::FromUTF8(workFile->Path().c_str()), settings);
}

void CVideoConverterFrame::StartCopy(const wxString& source, CCompressionParameter* settings)
{
    std::vector<int> streams;
    std::map<int, wxString> conversions;
    wxString reason;
    // Whether streams can be copied depends on the output's container, so the extension goes in
    // and a reason comes back on refusal. The settings are deleted before Fail because no job has
    // taken them.
    if (!Lumivex::Converter::StreamsToCopy(source, outputExtension, streams, reason, &conversions))
    {
        delete settings;
        Fail(reason);
        return;
    }
    const wxString destination = wxString::FromUTF8(workFile->Path().c_str());
    const int descriptor = workFile->Descriptor();
    const int64_t start = std::max<int64_t>(settings->startTime, 0);
    const int64_t end = settings->endTime;
    const double whole = static_cast<double>(settings->duration);
    // The length of the copied span: start 10 and end 40 give 30, while end 0 with a duration of
    // 100 gives 90.
    const double seconds = std::max(0.0, static_cast<double>(end > start ? end : settings->duration) - start);
    // A copy writes about the bytes of the span it copies.
    const double size = wxFileName::GetSize(source).ToDouble();
    // An estimate by share of time: 30 of 120 seconds from a 200 MB file give 50 MB. The share is
    // capped at 1, and with no known duration the whole file size is taken.
    const int64_t expected = static_cast<int64_t>(whole > 0 ? size * std::min(1.0, seconds / whole) : size);
    const wxString muxer = Lumivex::Converter::MuxerName(outputExtension);
    job = std::make_unique<CCompressionJob>();
    // The lambda captures copies, so it stays valid if the job runs it after this method has
    // returned. The descriptor is only a number, though: workFile must stay open until the job has
    // finished.
    job->StartCommand(
        this, source, destination, settings, rotation,
        [=](CFFmpegCommand& command) {
            return command.CopyStreams(source, start, end, streams, muxer, destination, conversions, descriptor);
        },
        seconds, expected, descriptor);
}

void CVideoConverterFrame::StartJob(const wxString& source, const wxString& destination,
                                    CCompressionParameter* settings)
{
    // The member is set before Start is called, so an event handled during the start already finds
    // the job.
    job = std::make_unique<CCompressionJob>();
    job->Start(this, source, destination, settings, rotation, workFile->Descriptor());
}

bool CVideoConverterFrame::PlaceResult(bool cancelled, wxString& placedAt, bool& keptBeside)
{
    const wxFileName name(outputPath);
    const wxString suffix = cancelled ? CResourceLibrary::GetTranslation("LBLPARTIALSUFFIX") : wxString();
    const wxString folder = name.GetPath();
    const wxString stem = name.GetName() + suffix;
    const wxString extension = name.GetExt();
    // "<stem>.<ext>", then "<stem>-2.<ext>", "<stem>-3.<ext>" ...
    auto nameAt = [=](int n) {
        // With the stem "clip", 1 gives "clip.mp4" and 2 gives "clip-2.mp4"; a cancelled run has
        // the partial suffix in the stem, before the number.
        const wxString counted = n <= 1 ? stem : wxString::Format("%s-%d", stem, n);
        return std::string(wxFileName(folder, counted + "." + extension).GetFullPath().utf8_str());
    };
    // A part never replaces anything; the result replaces only what the
    // user was asked about.
    const Lumivex::Picture::FileIdentity nothing;
    const std::string target = nameAt(1);
    std::string kept;
    Lumivex::Picture::ClearWriteError();
    // The count passed in is shifted by one, so that 1 gives the "-2" name and not the target
    // again. The identity decides whether a file at the target may be replaced: the one the user
    // agreed to, or none for a part.
    const auto outcome = workFile->PutInPlace(target, cancelled ? &nothing : &outputIdentity, &kept,
                                              [&](int n) { return nameAt(n + 1); });
    if (outcome == Lumivex::Picture::WorkingFile::Outcome::Failed)
    {
        const int error = Lumivex::Picture::LastWriteError();
        Fail(wxString::Format(CResourceLibrary::GetTranslation("LBLOUTPUTNOTNAMED"), wxString::FromUTF8(target.c_str()),
                              wxString::FromUTF8(Lumivex::Picture::DescribeWriteError(error).c_str())));
        return false;
    }
    // A part that had to take a numbered name is not flagged, because the note is about the output
    // name, which a part does not claim. placedAt still gets the name really used.
    keptBeside = outcome == Lumivex::Picture::WorkingFile::Outcome::KeptBeside && !cancelled;
    placedAt =
        wxString::FromUTF8((outcome == Lumivex::Picture::WorkingFile::Outcome::KeptBeside ? kept : target).c_str());
    return true;
}

wxString CVideoConverterFrame::OutcomeNotes(bool keptBeside, const wxString& input) const
{
    wxString notes;
    auto add = [&](const wxString& note) { notes += (notes.empty() ? "" : " ") + note; };
    if (keptBeside)
        add(wxString::Format(CResourceLibrary::GetTranslation("LBLOUTPUTAPPEARED"),
                             wxFileName(outputPath).GetFullName()));
    // Read from the file just written: the input's own end may come early.
    const double written = workFile != nullptr ? Lumivex::Converter::WrittenDuration(workFile->Descriptor()) : 0.0;
    const double missing = statedSeconds - written;
    // Small differences are normal, so a note needs at least half a second or 2 percent missing,
    // whichever is more: 0.5 s for a span of 10 s, 2 s for one of 100 s. A written length of 0
    // gives no note.
    if (written > 0 && missing >= std::max(0.5, 0.02 * statedSeconds))
        add(wxString::Format(CResourceLibrary::GetTranslation("LBLINPUTENDEDEARLY"), wxFileName(input).GetFullName(),
                             Length(written), Length(statedSeconds)));
    if (damagedFrames > 0)
        add(wxString::Format(CResourceLibrary::GetTranslation("LBLDAMAGEDFRAMES"), damagedFrames));
    return notes;
}

void CVideoConverterFrame::OnEndEncoding(wxCommandEvent& event)
{
    const int result = event.GetInt();
    bool cancelled = false;
    wxString failure;
    if (job != nullptr)
    {
        // What the messages need is copied out before the job is released, the failure and frame
        // count only after Finish. With job empty, a stop signal during the message boxes below
        // makes Interrupt exit at once instead of waiting for an end event that has already come.
        cancelled = job->IsCancelled();
        job->Finish();
        failure = job->GetFailure();
        damagedFrames = job->GetDamagedFrames();
        job.reset();
    }
    // The signal is also asked for directly, since the timer may not have ticked since it arrived.
    // Quit then removes the work file, with no message.
    if (interrupted || Lumivex::Converter::StopSignal() != 0)
    {
        Quit();
        return;
    }
    if (result < 0)
    {
        CCompressionJob::ShowOutcome(result, false, failure, wxEmptyString);
        Quit();
        return;
    }
    // The size is taken through the open descriptor, not by name. A run cancelled before anything
    // was written ends silently; otherwise an empty result is an error.
    if (workFile == nullptr || Lumivex::Converter::DescriptorSize(workFile->Descriptor()) <= 0)
    {
        // Reported as done, yet nothing came out.
        if (cancelled)
            Quit();
        else
            Fail();
        return;
    }
    // The result has its name before the user hears of it.
    wxString placedAt;
    bool keptBeside = false;
    // PlaceResult has already told the reason and quit.
    if (!PlaceResult(cancelled, placedAt, keptBeside))
        return;
    // A part is not the video the user asked for: the run did not succeed.
    outputWritten = !cancelled;
    // Notes go only with a complete result, as a cancelled part is short by nature. They are read
    // through workFile, which therefore has to live until the Quit below.
    CCompressionJob::ShowOutcome(0, cancelled, wxEmptyString, placedAt,
                                 cancelled ? wxString() : OutcomeNotes(keptBeside, inputPath));
    Quit();
}

void CVideoConverterFrame::OnClose(wxCloseEvent&)
{
    // The event is not skipped, so the default handler does not destroy the frame; the end is left
    // to the application.
    Quit();
}
