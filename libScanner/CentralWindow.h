#pragma once
// The window filling the main frame: the document toolbar above the PDF
// viewer, and every document command. The document is always the working
// copy "local_pdf_file.pdf" among the working files (GetTempFilePath: the
// instance's own folder inside the per-user temp folder);
// a command that fails leaves it, and any file of the user, as it was.
#include "libWindow/WindowMain.h"

#include <wx/arrstr.h>

#include <vector>

class CPicture;
class CScannerFrame;

namespace Lumivex::Scanner
{
class CToolbarPDF;
class CViewerPDF;

class CCentralWindow : public Lumivex::Window::CWindowMain
{
public:
    static constexpr int kOpenMode = 0;
    static constexpr int kAddMode = 1;

    CCentralWindow(wxWindow* parent, wxWindowID id, CScannerFrame* frame);
    ~CCentralWindow() override;

    // The source chooser: 0 scan, 1 file, 2 several files; -1 when it
    // was cancelled. A given file is taken as the "File" answer without
    // asking (a file named on the command line).
    int OpenDocument(const int& mode, const wxString& given = wxString());
    wxString LoadFile(const wxString& path);
    wxString GetFilename() const;
    CPicture* LoadPicture();
    // The chosen files as one PDF "temporary_file.pdf" in temp, pages in
    // list order; its path (no file when nothing could be taken). With
    // `asIs`, one PDF whose every page is chosen in order is not rewritten:
    // its own path comes back and *asIs is set (the caller copies it, never
    // writes it).
    wxString CombineFilesToPdf(const wxArrayString& files, bool* asIs = nullptr);
    // Pictures as PDF pages; the number of pages written (0: no file).
    int CreatePdfFromFiles(const wxArrayString& files, const wxString& outputPath);
    wxString OpenPictureAsPdf();

    wxString GetDocumentPath() const { return documentPath; }
    // The name the user knows the document by: the file it was opened
    // from (a picture's name with ".pdf"), "Scan.pdf" for a scan, the
    // file it was saved as; "Untitled.pdf" before any.
    wxString GetDocumentName() const;
    // Its folder: where it was opened from or saved to (empty for a scan).
    const wxString& GetDocumentFolder() const { return documentFolder; }
    // Changed since it was opened or saved: pages added, deleted or
    // scanned, an effect applied.
    bool IsModified() const { return modified; }
    // Also notes the working copy as holding unsaved work (or no longer).
    void SetModified(bool changed = true);
    // A working copy an ended run left with changes never saved: offered
    // back ("Open" takes it as the document, "Discard" removes it, "Cancel"
    // keeps it for a later start), the last one first. True when one was
    // opened.
    bool OfferLeftWork(const wxString& tempFolder, const wxString& program);
    // Before the document is closed or replaced: a modified one asks
    // "Save changes to <name>?". True to go on (saved, or not wanted),
    // false to keep everything as it is (Cancel, or the save failed).
    bool AskToSaveChanges();
    // The save command: the working copy under a chosen name; false
    // when nothing was written.
    bool SaveDocument();
    // A document command is running (pictures read and written into pages
    // go on while the event loop turns): other commands are not taken.
    bool IsBusy() const { return busy; }
    // The quit command: at once, or once the running command has ended.
    void RequestQuit();
    // A stop from outside (a signal): nothing more is asked, the running
    // command ends without its remaining questions, and changes are not
    // offered for saving (they stay noted as unsaved work).
    void StopAsking();
    CViewerPDF* GetViewer() const { return viewer; }
    CToolbarPDF* GetToolbar() const { return toolbar; }
    static wxString GetWorkingCopyPath();

    void UpdateScreenRatio() override;
    void OnSize(wxSizeEvent& event) override;

private:
    void OnOpen(wxCommandEvent& event);
    void OnScan(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnAddPages(wxCommandEvent& event);
    void OnDeletePages(wxCommandEvent& event);
    void OnExtractPages(wxCommandEvent& event);
    void OnPrintPreview(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);

    // The page options of the pictures, asked once, when the first
    // picture has been read.
    struct PageOptions
    {
        bool chosen = false;
        bool cancelled = false;
        int option = 0;
        int quality = 0;
    };
    // Files left out, by the reason.
    struct FileProblems
    {
        wxArrayString unreadable;
        wxArrayString damaged;
        wxArrayString tooLarge;  // beyond the memory a read may take
        wxArrayString locked;    // PDFs behind a password
    };
    // Pictures written into one PDF; the number of pages (0: no file,
    // also when the page questions were cancelled).
    int WritePicturesToPdf(const wxArrayString& files, const wxString& outputPath, PageOptions& options,
                           FileProblems& problems);
    // The files that can be read, in list order; the others noted.
    wxArrayString SetAsideBadFiles(const wxArrayString& files, FileProblems& problems);
    // Its work, on any thread.
    static wxArrayString SortOutFiles(const wxArrayString& files, FileProblems& problems);
    // After a page operation: a warning when the document it read was
    // damaged and taken as far as it could be repaired.
    void SayIfRepaired(const wxString& name);
    // The pages of a damaged PDF as qpdf repairs them, in a new temporary
    // file (the user told of the repair); empty, the user told, when none
    // could be written.
    wxString RepairedCopy(const wxString& file);
    // One message naming the files left out, when there are any.
    void ShowFileProblems(const FileProblems& problems);
    // The pages ticked in the page dialog of a document; false when it
    // was cancelled.
    // Pages to add start ticked (the whole file is what is asked for most);
    // pages to delete or extract start cleared.
    bool ChoosePages(wxWindow* parent, const wxString& file, const wxString& title, std::vector<int>& pages,
                     bool allTicked = false);
    // The shown document has a file behind it; tells the user when not.
    bool HasDocument();
    // Makes a scan or an opened source the working copy and shows it,
    // known by that name and folder.
    bool TakeAsWorkingCopy(const wxString& source, const wxString& name, const wxString& folder);
    void SetDocument(const wxString& name, const wxString& folder);
    void NoteUnsavedWork();
    void ShowNoDocument();
    void ShowError(const wxString& message);

    // Marks the central window busy for a command's time; a quit asked
    // meanwhile is queued when it ends.
    struct BusyScope
    {
        explicit BusyScope(CCentralWindow& window);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
        CCentralWindow& window;
        bool wasBusy;
    };

    CToolbarPDF* toolbar = nullptr;
    CViewerPDF* viewer = nullptr;
    int width = 0;
    int height = 0;
    wxString documentPath;
    wxString documentName;
    wxString documentFolder;
    bool modified = false;
    bool busy = false;
    bool quitRequested = false;
    bool stopping = false;
    CScannerFrame* frame;
};

// Copies source over target through a file written beside the target,
// every write checked and the copy read back, then renamed over it: the
// target is complete or unchanged. False (and no file left beside it)
// on failure.
bool CopyFileSafely(const wxString& source, const wxString& target);
}
