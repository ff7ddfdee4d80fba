#pragma once
// The converter's hidden frame: it asks for the input and output files,
// shows the options, prepares the input with stream-copy command lines,
// runs the compression job and, when the job ends, merges the parts, moves
// the result into place and ends the program.
//
// The user's files are never at risk: the output may not be the input,
// an existing output is replaced only when the user agreed and only once
// the new file is complete, and the working files get names of their own.
#include <future>
#include <memory>
#include <vector>

#include <wx/frame.h>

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
    // A name "<stem>.<ext>" beside the output that no file has yet.
    static wxString UniqueWorkPath(const wxString& folder, const wxString& stem, const wxString& extension);

private:
    void OnEndEncoding(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    wxString AskInput();
    // The output, asked until it is not the input and an existing file
    // may be replaced; empty when cancelled.
    wxString AskOutput(const wxString& input);
    void StartJob(const wxString& source, const wxString& destination, CCompressionParameter* settings);
    // Error box, then the end.
    void Fail();
    bool MoveIntoPlace(const wxString& finished, const wxString& output);
    wxString WorkPath(const wxString& stem);
    void RemoveWorkFiles();
    void Quit();

    IVideoConverterInterface* application;
    std::unique_ptr<CCompressionJob> job;
    int rotation = 0;
    std::shared_future<int> rotationAnswer;
    wxString outputPath;
    wxString outputFolder;
    wxString outputExtension;
    wxString temporaryOutput;  // result of a cut, or the compressed part
    wxString temporaryAudio;
    wxString temporaryVideo;
    wxString compressedOutput;  // where the compression writes
    std::vector<wxString> workFiles;
    bool splitMode = false;
    bool audioCopied = false;
    bool outputWritten = false;
    bool quitting = false;
};
