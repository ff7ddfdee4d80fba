#pragma once
// The converter's hidden frame: it reads the input, asks for the output
// file and the options, runs the compression job and, when the job ends,
// names the result and ends the program.
//
// The user's files are never at risk: the output may not be the input,
// an existing output is replaced only when the user agreed, only once the
// new file is complete and only while it is still the file the user was
// asked about (a file that appeared meanwhile stays, the result goes beside
// it), a cancelled run keeps its part as "<name>-partial.<ext>", and the
// work file is made under a name nobody can foresee (never through a link),
// which a later run removes when the run that made it was killed.
#include <memory>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "libPicture/ReplaceFile.h"

class CCompressionJob;
class CCompressionParameter;
class IVideoConverterInterface;

inline constexpr int kConverterFrameId = 75;

class CVideoConverterFrame : public wxFrame
{
public:
    CVideoConverterFrame(const wxString& title, const wxPoint& position, const wxSize& size,
                         IVideoConverterInterface* application, const wxString& input);
    ~CVideoConverterFrame() override;

    void StartConversion(const wxString& input);
    // True once the chosen output file holds a finished result.
    bool IsOutputWritten() const { return outputWritten; }

    // A path as the user gave it, made absolute so that a name such as
    // "a:b.mp4" names a file and not a protocol.
    static wxString AbsolutePath(const wxString& path);
    // Same file on disk (device and inode), also through other names.
    static bool IsSameFile(const wxString& first, const wxString& second);
    // The save dialog's file types, and the extension of each.
    static wxString OutputTypes();
    static wxString TypeExtension(int filterIndex);
    // The name the user chose, with the extension of the chosen type when
    // it has none of the offered ones, or when it is the name offered
    // (without folder) unchanged; a typed offered extension stays.
    static wxString WithTypeExtension(const wxString& chosen, int filterIndex, const wxString& offered);
    // The name the save dialog offers: "<input name>.mp4" beside the
    // input, or a free name there when that is the input itself.
    static wxString OfferedName(const wxString& input);

private:
    void OnEndEncoding(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSignalTimer(wxTimerEvent& event);
    // A stop signal: the conversion stops, the work files go, no message.
    void Interrupt();
    wxString AskInput();
    // The output, asked until it is not the input, its folder takes new
    // files and an existing file may be replaced; empty when cancelled.
    wxString AskOutput(const wxString& input);
    void StartJob(const wxString& source, const wxString& destination, CCompressionParameter* settings);
    // Both streams copied: one command line of the in-process tool.
    void StartCopy(const wxString& source, CCompressionParameter* settings);
    // Error box with the text (the code -1's when empty), then the end.
    void Fail(const wxString& text = wxEmptyString);
    // The work file beside the output; false (and the error box) when the
    // folder takes none.
    bool MakeWorkFile();
    // Gives the finished (or cancelled) work file its name: the output, or
    // "<name>-partial.<ext>", or a free name beside either when a file took
    // it meanwhile (keptBeside). False, with the reason told, on failure.
    bool PlaceResult(bool cancelled, wxString& placedAt, bool& keptBeside);
    // What the final message adds after the file's name.
    wxString OutcomeNotes(bool keptBeside, const wxString& input) const;
    void RemoveWorkFiles();
    void Quit();

    IVideoConverterInterface* application;
    std::unique_ptr<CCompressionJob> job;
    wxTimer signalTimer;
    int rotation = 0;  // of the input's picture, clockwise degrees
    wxString outputPath;
    wxString outputFolder;
    wxString outputExtension;
    // The output as it was when the user chose it (or agreed to replace it).
    Lumivex::Picture::FileIdentity outputIdentity;
    // Where the compression writes; removed unless put in place.
    std::unique_ptr<Lumivex::Picture::WorkingFile> workFile;
    wxString inputPath;
    double statedSeconds = 0;  // the kept span, as the input's header tells
    int damagedFrames = 0;
    bool outputWritten = false;
    bool quitting = false;
    bool interrupted = false;
};
