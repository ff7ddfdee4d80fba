#pragma once
// The one top-level window of LumivexPDF: File and Help menus, a status bar
// and the central window (their ids are in ScannerEvents.h). Close, exit and about go to the
// application through ISCannerInterface.
#include <wx/frame.h>

class CPicture;
class ISCannerInterface;

namespace Lumivex::Viewer
{
class CMainParam;
class CMainTheme;
}

namespace Lumivex::Scanner
{
class CCentralWindow;
}

class CScannerFrame : public wxFrame
{
public:
    CScannerFrame(const wxString& title, ISCannerInterface* application, const wxPoint& position, const wxSize& size,
                  long style = wxDEFAULT_FRAME_STYLE);
    ~CScannerFrame() override;

    // The source chooser, or the given file opened as the document.
    int OpenDocument(const wxString& file = wxString());
    // Takes the picture.
    void PrintPreview(CPicture* picture);
    void OnQuit();
    // A modified document asks to be saved first; false: stay.
    bool MayClose();
    // A scanned page as "scanner.pdf" in temp; empty when there is none.
    wxString Scan();

    Lumivex::Scanner::CCentralWindow* GetCentralWindow() const { return centralWindow; }

private:
    void OnOpen(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnAcquire(wxCommandEvent& event);
    void OnPrint(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);

    Lumivex::Viewer::CMainParam* viewerParam = nullptr;
    Lumivex::Viewer::CMainTheme* mainTheme = nullptr;
    Lumivex::Scanner::CCentralWindow* centralWindow = nullptr;
    ISCannerInterface* application;

    wxDECLARE_EVENT_TABLE();
};
