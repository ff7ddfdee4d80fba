#include "libScanner/ScannerFrame.h"

#include "libPicture/LibPicture.h"
#include "libScanner/CentralWindow.h"
#include "libScanner/ScannerAcquisition.h"
#include "libScanner/ScannerEvents.h"
#include "libScanner/ScannerInterface.h"
#include "libUtility/Picture.h"
#include "libWindow/MenuAccelerators.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/ondemand/OnDemand.h"
#include "settings/MainParam.h"
#include "theme/MainThemeInit.h"
#include "resources/ResourceLibrary.h"
#include "viewer/BitmapPrintout.h"
#include "viewer/FileDialogs.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/print.h>

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/sizer.h>

using Lumivex::Scanner::CCentralWindow;
using namespace Lumivex::Scanner;

wxBEGIN_EVENT_TABLE(CScannerFrame, wxFrame)
    EVT_CLOSE(CScannerFrame::OnClose)
wxEND_EVENT_TABLE()

CScannerFrame::CScannerFrame(const wxString& title, ISCannerInterface* app, const wxPoint& position, const wxSize& size,
                             long style)
    : wxFrame(nullptr, Lumivex::Scanner::kMainFrameId, title, position, size, style), application(app)
{
#ifdef __WXGTK__
    // Shown at once, not once the window manager has told the size of its
    // frame: meanwhile wx would lay the frame out at a size of nothing (GTK
    // errors about negative sizes) and the dialogs of the start would be
    // mapped first, under it.
    m_deferShow = false;
#endif
    Maximize(true);

    // Settings and theme before any other window: every window takes its
    // records from them.
    viewerParam = new Lumivex::Viewer::CMainParam();
    Lumivex::Viewer::CMainParamInit::Initialize(viewerParam);
    mainTheme = new Lumivex::Viewer::CMainTheme();
    Lumivex::Viewer::CMainThemeInit::Initialize(mainTheme);

    auto* fileMenu = new wxMenu;
    fileMenu->Append(kMenuOpen, _("&Open PDF..."), _("Open a pdf file"));
    fileMenu->Append(kMenuExport, _("&Export PDF..."), _("Export PDF"));
    fileMenu->Append(kMenuAcquire, _("&Acquire Image..."), _("Acquire an image"));
    fileMenu->AppendSeparator();
    fileMenu->Append(kMenuPrint, _("&Print PDF..."), _("Print PDF"));
    fileMenu->AppendSeparator();
    fileMenu->Append(wxID_EXIT, _("E&xit\tAlt-X"), _("Quit this program"));
    auto* helpMenu = new wxMenu;
    helpMenu->Append(wxID_ABOUT, _("&About...\tF1"), _("Show about dialog"));
    auto* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, _("&File"));
    menuBar->Append(helpMenu, _("&Help"));
    SetMenuBar(menuBar);
    Lumivex::Window::KeepAcceleratorsInOpenMenus(menuBar, this);

    CreateStatusBar(1);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    centralWindow = new CCentralWindow(this, Lumivex::Scanner::kCentralWindowId, this);
    sizer->Add(centralWindow, 1, wxEXPAND, 0);
    SetSizer(sizer);

    Connect(kMenuOpen, wxEVT_MENU, wxCommandEventHandler(CScannerFrame::OnOpen));
    Connect(wxID_EXIT, wxEVT_MENU, wxCommandEventHandler(CScannerFrame::OnExit));
    Connect(wxID_ABOUT, wxEVT_MENU, wxCommandEventHandler(CScannerFrame::OnAbout));
    Connect(kMenuExport, wxEVT_MENU, wxCommandEventHandler(CScannerFrame::OnExport));
    Connect(kMenuAcquire, wxEVT_MENU, wxCommandEventHandler(CScannerFrame::OnAcquire));
    Connect(kMenuPrint, wxEVT_MENU, wxCommandEventHandler(CScannerFrame::OnPrint));
    Connect(wxID_ANY, wxEVT_UPDATE_UI, wxUpdateUIEventHandler(CScannerFrame::OnUpdateUI));
}

CScannerFrame::~CScannerFrame()
{
    delete centralWindow;
    centralWindow = nullptr;
    // The records stay published for the process when they were the first;
    // a later frame's own, never published, go with it.
    if (Lumivex::Viewer::CMainParamInit::GetMainParam() != viewerParam)
        delete viewerParam;
    if (Lumivex::Viewer::CMainThemeInit::GetInstance() != mainTheme)
        delete mainTheme;
}

int CScannerFrame::OpenDocument(const wxString& file)
{
    return centralWindow != nullptr ? centralWindow->OpenDocument(CCentralWindow::kOpenMode, file) : -1;
}

bool CScannerFrame::MayClose()
{
    return centralWindow == nullptr || centralWindow->AskToSaveChanges();
}

void CScannerFrame::OnQuit()
{
    if (application != nullptr && MayClose())
        application->Close();
}

wxString CScannerFrame::Scan()
{
    // SANE is opened when first needed: without it, scanning is refused.
    const std::string missing = Lumivex::OnDemand::MissingLibrary({"sane"});
    if (!missing.empty())
    {
        Lumivex::Platform::ShowMessage("Scanning is not available: " + wxString::FromUTF8(missing) + ".",
                                       CResourceLibrary::GetTranslation("informationserror", 1), wxOK | wxICON_ERROR,
                                       this);
        return wxString();
    }
    return AcquireScanToPdf(this);
}

void CScannerFrame::OnOpen(wxCommandEvent&)
{
    if (centralWindow != nullptr)
        centralWindow->OpenDocument(CCentralWindow::kOpenMode);
}

void CScannerFrame::OnExport(wxCommandEvent&)
{
    if (centralWindow != nullptr && centralWindow->IsBusy())
        return;
    if (centralWindow == nullptr)
        return;
    const wxString file = centralWindow->GetFilename();
    if (!file.empty())
        SavePictureFileAs(nullptr, nullptr, file, centralWindow->GetDocumentName());
}

void CScannerFrame::OnAcquire(wxCommandEvent&)
{
    if (centralWindow != nullptr && centralWindow->IsBusy())
        return;
    // The scan takes the same road as the toolbar's scan command: it
    // becomes the working copy.
    if (centralWindow != nullptr)
    {
        wxCommandEvent scan(Lumivex::Scanner::wxEVENT_SCAN);
        centralWindow->GetEventHandler()->ProcessEvent(scan);
    }
}

void CScannerFrame::OnPrint(wxCommandEvent&)
{
    if (centralWindow != nullptr && centralWindow->IsBusy())
        return;
    if (centralWindow == nullptr)
        return;
    const wxString file = centralWindow->GetFilename();
    if (file.empty())
        return;
    Lumivex::Picture::CLibPicture libPicture;
    if (CPicture* picture = libPicture.LoadNewPicture(file, false, 0))
        PrintPreview(picture);
}

void CScannerFrame::OnExit(wxCommandEvent&)
{
    // While a command runs, the quit comes once it has ended.
    if (centralWindow != nullptr && centralWindow->IsBusy())
    {
        centralWindow->RequestQuit();
        return;
    }
    if (application != nullptr && MayClose())
        application->Close();
}

void CScannerFrame::OnAbout(wxCommandEvent&)
{
    if (application != nullptr)
        application->ShowAbout();
}

void CScannerFrame::OnClose(wxCloseEvent& event)
{
    // Only a close that may be refused asks (not the end of the session);
    // while a command runs it comes once the command has ended.
    if (event.CanVeto() && centralWindow != nullptr && centralWindow->IsBusy())
    {
        event.Veto();
        centralWindow->RequestQuit();
        return;
    }
    if (event.CanVeto() && !MayClose())
    {
        event.Veto();
        return;
    }
    if (application != nullptr)
        application->Close();
}

void CScannerFrame::OnUpdateUI(wxUpdateUIEvent& event)
{
    switch (event.GetId())
    {
    // Export and print need a document.
    case kMenuExport:
    case kMenuPrint:
        event.Enable(centralWindow != nullptr && !centralWindow->GetFilename().empty());
        break;
    case kMenuAcquire:
        event.Enable(true);
        break;
    default:
        break;
    }
}

void CScannerFrame::PrintPreview(CPicture* picture)
{
    if (picture == nullptr)
        return;
    wxPrintDialogData printData = GetPrintData() != nullptr ? wxPrintDialogData(*GetPrintData()) : wxPrintDialogData();
    // "Print to File" proposes its file where a save would go (under its
    // own name: the document's would invite printing over the document).
    Lumivex::Platform::ProposePrintFile(
        printData.GetPrintData(),
        wxFileName(Lumivex::Platform::GetDialogStartFolder(true), "output.pdf").GetFullPath());
    // The document's every page, for the screen and, so that "Print" in the
    // preview prints, for the printer: each printout holds its own copy.
    auto* shown = new Lumivex::Control::CBitmapPrintout("My picture");
    auto* printed = new Lumivex::Control::CBitmapPrintout("My picture");
    auto* copy = new CPicture();
    copy->SetPicture(picture->GetMatrix());
    copy->SetFilename(picture->GetFilename());
    shown->SetSource(picture);
    printed->SetSource(copy);
    auto* preview = new wxPrintPreview(shown, printed, &printData);
    if (!preview->IsOk())
    {
        delete preview;
        wxLogError(_("There was a problem previewing.\nPerhaps your current printer is not set correctly?"));
        return;
    }
    auto* previewFrame =
        new wxPreviewFrame(preview, this, CResourceLibrary::GetTranslation("PicturePrintPreview"), wxPoint(100, 100),
                           wxSize(600, 650), wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT);
    previewFrame->Centre(wxBOTH);
    previewFrame->Initialize();
    previewFrame->Show(true);
}
