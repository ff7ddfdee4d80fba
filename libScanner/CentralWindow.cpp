#include "libScanner/CentralWindow.h"

#include "libPicture/LibPicture.h"
#include "libPicture/PageThumbnailCache.h"
#include "libPicture/PictureFormat.h"
#include "libPicture/ReplaceFile.h"
#include "libScanner/PanelInfosWnd.h"
#include "libScanner/ScannerEvents.h"
#include "libScanner/ScannerFrame.h"
#include "libScanner/ToolbarPDF.h"
#include "libScanner/ViewerPDF.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/WorkingFolder.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/pdfwriter/PdfDocument.h"
#include "resources/ResourceLibrary.h"
#include "theme/MainThemeInit.h"
#include "viewer/FileDialogs.h"
#include "viewer/SelectFileDlg.h"

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/utils.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/progdlg.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <numeric>

using namespace Lumivex::Scanner;
using Lumivex::Picture::CLibPicture;
using Lumivex::Platform::ShowMessage;

namespace
{
constexpr long kPageDialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

// The reason of a failed write, on a line of its own; a full disk and
// a file-size limit both read "The disk is full."
wxString WriteFailureReason()
{
    const int error = Lumivex::Picture::LastWriteError();
    if (error == 0)
        return wxString();
    wxString reason = wxString::FromUTF8(Lumivex::Picture::DescribeWriteError(error).c_str());
    if (!reason.empty())
        reason[0] = wxToupper(reason[0]);
    return "\n" + reason + ".";
}

// The working copy is the program's own file: the message names the
// user's document, and where the result went.
wxString KeptBesideMessage(const wxString& document, const wxString& keptAs)
{
    return wxString::Format("The working copy of %s was changed by another program meanwhile: it is left as "
                            "that program wrote it, and the result was written as %s.",
                            document, keptAs);
}

// The thumbnails of the pages the commands move: a document made of
// pages already shown is not rendered again.
Lumivex::Picture::CPageThumbnailCache& PageThumbnails()
{
    return Lumivex::Picture::CPageThumbnailCache::Instance();
}

// The work on a worker thread while the event loop turns: the windows
// keep painting and a click (Quit) is taken, not lost. Commands that come
// meanwhile see the central window busy.
template <typename Work>
auto WhileEventsTurn(Work work) -> decltype(work())
{
    auto task = std::async(std::launch::async, std::move(work));
    while (task.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready)
        if (wxTheApp != nullptr)
            wxTheApp->Yield(true);
    return task.get();
}

// The progress of pictures made into pages, leaving its window enabled:
// a click there is taken while the pictures are read (a Quit then waits
// for the work to end) instead of being dropped.
class CPicturesProgress : public wxProgressDialog
{
public:
    CPicturesProgress(const wxString& title, const wxString& message, int maximum, wxWindow* parent)
        : wxProgressDialog(title, message, maximum, parent, wxPD_CAN_ABORT | wxPD_AUTO_HIDE)
    {
        ReenableOtherWindows();
    }
};

// The files one a line, each after a line break: the end of a message.
wxString OneALine(const wxArrayString& files)
{
    wxString list;
    for (const wxString& file : files)
        list += "\n" + file;
    return list;
}
}

bool Lumivex::Scanner::CopyFileSafely(const wxString& source, const wxString& target)
{
    if (source.empty() || target.empty() || !wxFileName::FileExists(source))
        return false;
    return Lumivex::Picture::CopyOver(source.utf8_string(), target.utf8_string());
}

CCentralWindow::CCentralWindow(wxWindow* parent, wxWindowID id, CScannerFrame* frameWindow)
    : CWindowMain("CentralWindow", parent, id), frame(frameWindow)
{
    if (Lumivex::Viewer::CMainTheme* theme = Lumivex::Viewer::CMainThemeInit::GetInstance())
    {
        CThemeToolbar toolbarTheme;
        theme->GetMainToolbarTheme(&toolbarTheme);
        toolbar = new CToolbarPDF(this, wxID_ANY, toolbarTheme, false, this);
        toolbar->Show(true);
    }
    viewer = new CViewerPDF(this, frame, kViewerPdfId);
    viewer->Show(true);
    viewer->SetOnPageEdited([this] { SetModified(true); });

    Connect(wxEVT_SIZE, wxSizeEventHandler(CCentralWindow::OnSize));
    Connect(wxEVENT_PRINT, wxCommandEventHandler(CCentralWindow::OnPrintPreview));
    Connect(wxEVENT_QUIT, wxCommandEventHandler(CCentralWindow::OnQuit));
    Connect(wxEVENT_SAVE, wxCommandEventHandler(CCentralWindow::OnSave));
    Connect(wxEVENT_ADDPAGE, wxCommandEventHandler(CCentralWindow::OnAddPages));
    Connect(wxEVENT_DELETEPAGE, wxCommandEventHandler(CCentralWindow::OnDeletePages));
    Connect(wxEVENT_SCAN, wxCommandEventHandler(CCentralWindow::OnScan));
    Connect(wxEVENT_EXTRACTPAGE, wxCommandEventHandler(CCentralWindow::OnExtractPages));
    Connect(wxEVENT_OPENFILE, wxCommandEventHandler(CCentralWindow::OnOpen));
}

CCentralWindow::~CCentralWindow()
{
    delete viewer;
    delete toolbar;
}

wxString CCentralWindow::GetWorkingCopyPath()
{
    return GetTempFilePath("local_pdf_file.pdf", false);
}

void CCentralWindow::UpdateScreenRatio()
{
    Resize();
}

void CCentralWindow::OnSize(wxSizeEvent& event)
{
    width = event.GetSize().GetWidth();
    height = event.GetSize().GetHeight();
    const int toolbarHeight = toolbar != nullptr ? toolbar->GetToolbarWidth() : 0;
    if (toolbar != nullptr)
    {
        toolbar->SetSize(0, 0, width, toolbarHeight);
        toolbar->Refresh();
    }
    // A window manager shows the frame at a size of nothing before it
    // maximises it: a size below zero would be a GTK error.
    if (viewer != nullptr)
        viewer->SetSize(0, toolbarHeight, width, std::max(0, height - toolbarHeight));
}

wxString CCentralWindow::GetFilename() const
{
    return viewer != nullptr ? viewer->GetFilename() : wxString();
}

CPicture* CCentralWindow::LoadPicture()
{
    return viewer != nullptr ? viewer->LoadPicture() : nullptr;
}

wxString CCentralWindow::LoadFile(const wxString& path)
{
    documentPath = path;
    if (viewer == nullptr)
        return wxString();
    viewer->LoadFile(path);
    return viewer->GetFilename();
}

void CCentralWindow::ShowNoDocument()
{
    ShowMessage(CResourceLibrary::GetTranslation("LBLOPENAFILE"), CResourceLibrary::GetTranslation("informationserror"),
                wxOK | wxICON_INFORMATION | wxCENTRE, this);
}

void CCentralWindow::ShowError(const wxString& message)
{
    ShowMessage(message, CResourceLibrary::GetTranslation("informationserror"), wxOK | wxICON_ERROR | wxCENTRE, this);
}

void CCentralWindow::SayIfRepaired(const wxString& name)
{
    if (CLibPicture::WasLastPdfRepaired())
        ShowMessage(wxString::Format("%s is damaged: its pages were read as far as they could be repaired.", name),
                    CResourceLibrary::GetTranslation("LBLINFORMATIONS"), wxOK | wxICON_WARNING | wxCENTRE, this);
}

bool CCentralWindow::HasDocument()
{
    if (!documentPath.empty() && wxFileName::FileExists(documentPath))
        return true;
    ShowNoDocument();
    return false;
}

wxString CCentralWindow::GetDocumentName() const
{
    return documentName.empty() ? wxString("Untitled.pdf") : documentName;
}

void CCentralWindow::SetModified(bool changed)
{
    modified = changed;
    NoteUnsavedWork();
}

void CCentralWindow::NoteUnsavedWork()
{
    // Changes never saved outlive a crash or a stop: the next start offers
    // them under the document's name.
    if (modified && !documentPath.empty() && documentPath == GetWorkingCopyPath() &&
        wxFileName::FileExists(documentPath))
        Lumivex::Utility::NoteUnsavedWork(GetDocumentName() + "\n" + documentFolder + "\n");
    else
        Lumivex::Utility::NoteUnsavedWork(wxEmptyString);
}

void CCentralWindow::SetDocument(const wxString& name, const wxString& folder)
{
    documentName = name;
    documentFolder = folder;
    if (modified)
        NoteUnsavedWork();
    Lumivex::Platform::SetDialogDocumentFolder(folder);
    if (viewer != nullptr && viewer->GetSidePanel() != nullptr)
        viewer->GetSidePanel()->RenameDocument(GetDocumentName(), folder);
}

bool CCentralWindow::TakeAsWorkingCopy(const wxString& source, const wxString& name, const wxString& folder)
{
    const wxString workingCopy = GetWorkingCopyPath();
    const auto sourcePages = PageThumbnails().Take(source);
    if (source != workingCopy && !CopyFileSafely(source, workingCopy))
    {
        ShowError(wxString::Format("The document could not be opened: %s could not be copied.", source) +
                  WriteFailureReason());
        return false;
    }
    // The copy's pages are the source's: their thumbnails serve it as well.
    if (source != workingCopy)
        PageThumbnails().ComposeCopy(workingCopy, sourcePages);
    documentPath = workingCopy;
    SetDocument(name, folder);
    SetModified(false);
    if (viewer != nullptr)
    {
        viewer->LoadFile(documentPath, GetDocumentName());
        viewer->SetPage(0);
        viewer->Refresh();
    }
    return true;
}

bool CCentralWindow::OfferLeftWork(const wxString& tempFolder, const wxString& program)
{
    for (const Lumivex::Utility::LeftWork& left : Lumivex::Utility::FindLeftWork(tempFolder, program))
    {
        const wxString copy = JoinPath(left.folder, wxFileName(GetWorkingCopyPath()).GetFullName());
        const wxArrayString lines = wxSplit(left.text, '\n', '\0');
        const wxString name = !lines.empty() && !lines[0].empty() ? lines[0] : wxString("Untitled.pdf");
        const wxString folder = lines.size() > 1 ? lines[1] : wxString();
        CLibPicture libPicture;
        if (!wxFileName::FileExists(copy) || libPicture.GetPageCount(copy) < 1)
        {
            // No document is left to offer.
            Lumivex::Utility::RemoveLeftWork(left.folder, program);
            continue;
        }
        const int answer = Lumivex::Platform::AskYesNoCancel(
            wxString::Format("LumivexPDF ended without saving the changes to %s. Open the changed document "
                             "again?\n\nDiscard throws the changes away; Cancel keeps them for the next start.",
                             name),
            "LumivexPDF", "&Open", "&Discard", "&Cancel", this);
        if (answer == wxNO)
            Lumivex::Utility::RemoveLeftWork(left.folder, program);
        if (answer != wxYES)
            continue;
        // Taken over as this run's own working copy, still unsaved.
        if (!TakeAsWorkingCopy(copy, name, folder))
            return false;
        SetModified(true);
        Lumivex::Utility::RemoveLeftWork(left.folder, program);
        return true;
    }
    return false;
}

bool CCentralWindow::ChoosePages(wxWindow* parent, const wxString& file, const wxString& title, std::vector<int>& pages,
                                 bool allTicked)
{
    // The working copy is shown under the user's document's name.
    CSelectFileDlg dialog(parent, wxID_ANY, file, title, wxDefaultPosition, wxSize(500, 400), kPageDialogStyle,
                          file == documentPath && file == GetWorkingCopyPath() ? GetDocumentName() : wxString());
    dialog.TickAll(allTicked);
    if (dialog.ShowModal() != wxEVENT_SELECTIONOK)
        return false;
    pages = dialog.GetSelectItem();
    return true;
}

namespace
{
// A document made of a file is known by that file's name; pictures
// become a PDF of the picture's name.
wxString NameAsDocument(const wxString& file)
{
    wxFileName name(file);
    if (!CLibPicture::IsPdf(file))
        name.SetExt("pdf");
    return name.GetFullName();
}
}

CCentralWindow::BusyScope::BusyScope(CCentralWindow& window) : window(window), wasBusy(window.busy)
{
    window.busy = true;
}

CCentralWindow::BusyScope::~BusyScope()
{
    window.busy = wasBusy;
    // A quit asked meanwhile comes now, from the event loop, once the
    // outermost command has ended.
    if (!wasBusy && window.quitRequested && !window.stopping)
    {
        window.quitRequested = false;
        wxQueueEvent(&window, new wxCommandEvent(wxEVENT_QUIT, 0));
    }
}

void CCentralWindow::StopAsking()
{
    stopping = true;
    quitRequested = false;
}

void CCentralWindow::RequestQuit()
{
    if (busy)
        quitRequested = true;
    else if (frame != nullptr)
        frame->OnQuit();
}

int CCentralWindow::OpenDocument(const int& mode, const wxString& given)
{
    if (busy)
        return -1;
    BusyScope scope(*this);
    const bool addMode = mode == kAddMode;
    // Opening replaces the document.
    if (!addMode && !AskToSaveChanges())
        return -1;
    if (!addMode)
    {
        documentPath = GetWorkingCopyPath();
        // A copy left from an earlier run, with nothing shown: stale.
        if (GetFilename().empty() && wxFileName::FileExists(documentPath))
            wxRemoveFile(documentPath);
    }

    int choice = 1;
    if (given.empty())
    {
        wxArrayString choices;
        choices.Add("Scan");
        choices.Add("File");
        choices.Add("Multifile");
        choice = Lumivex::Platform::AskChoice(this, "Select Source : ", "Source", choices, 0);
        if (choice < 0)
            return -1;
    }

    wxString source;
    // The user's own PDF, every page in order: shown before it is copied.
    bool asIs = false;
    wxString name = "Scan.pdf";
    wxString folder;
    if (choice == 0)
    {
        if (frame != nullptr)
            source = frame->Scan();
    }
    else
    {
        wxArrayString files;
        if (choice == 1)
        {
            const wxString file = given.empty() ? SelectPictureFile() : given;
            if (!file.empty())
                files.Add(file);
        }
        else
            files = SelectPictureFiles();
        if (!files.IsEmpty())
        {
            name = NameAsDocument(files[0]);
            folder = wxFileName(files[0]).GetPath();
            source = CombineFilesToPdf(files, addMode ? nullptr : &asIs);
        }
    }

    bool sourceExists = !source.empty() && wxFileName::FileExists(source);
    if (addMode)
    {
        bool added = false;
        int after = -1;
        if (sourceExists)
        {
            CLibPicture libPicture;
            const int count = libPicture.GetPageCount(source);
            std::vector<int> pages;
            for (int i = 0; i < count; ++i)
                pages.push_back(i);
            after = viewer != nullptr ? viewer->GetCurrentPage() : -1;
            const bool wasDocument = wxFileName::FileExists(documentPath);
            const auto documentPages = PageThumbnails().Take(documentPath);
            const auto sourcePages = PageThumbnails().Take(source);
            wxString keptAs;
            added = count > 0 && CLibPicture::AddPdfPages(source, documentPath, pages, after, &keptAs);
            if (!keptAs.empty())
                ShowError(KeptBesideMessage(GetDocumentName(), keptAs));
            else if (!added)
                ShowError("The pages could not be added; the document is unchanged." + WriteFailureReason());
            else
            {
                SayIfRepaired(name);
                PageThumbnails().ComposeInsert(documentPath, documentPages, sourcePages, pages, after);
                SetModified(true);
                // Added to no document: the pages are the document.
                if (!wasDocument)
                    SetDocument(name, folder);
            }
        }
        if (wxFileName::FileExists(documentPath) && viewer != nullptr)
        {
            const int shown = viewer->GetCurrentPage();
            viewer->LoadFile(documentPath, GetDocumentName());
            // The first page added is shown, so that the next add comes
            // after it: pictures added one by one keep their order.
            viewer->ShowPage(added ? after + 1 : std::max(0, shown));
        }
        return choice;
    }

    if (sourceExists && asIs && viewer != nullptr)
    {
        // Page 1 is drawn from the file itself first; the working copy
        // (a copy of the whole file) is written once it is shown.
        viewer->LoadFile(source);
    }
    if (sourceExists && asIs && CLibPicture::IsPdfDamaged(source))
    {
        // A damaged file is not copied as it is: what qpdf repairs of it
        // becomes the working copy, as when some of its pages are taken.
        source = RepairedCopy(source);
        sourceExists = !source.empty();
    }
    const bool taken = sourceExists && TakeAsWorkingCopy(source, name, folder);
    if (taken && choice == 0)
        SetModified(true);  // a scan is nowhere else until it is saved
    if (sourceExists && asIs && !taken && viewer != nullptr)
    {
        // No working copy (the user was told): the file is not left shown
        // as if it were open; what was open before comes back.
        if (wxFileName::FileExists(documentPath))
            viewer->LoadFile(documentPath);
        else
            viewer->ClearDocument();
    }
    return choice;
}

wxString CCentralWindow::RepairedCopy(const wxString& file)
{
    const wxString output = GetTempFilePath("temporary_file.pdf", true);
    CLibPicture libPicture;
    std::vector<int> pages(static_cast<size_t>(std::max(0, libPicture.GetPageCount(file))));
    std::iota(pages.begin(), pages.end(), 0);
    const auto outputPages = PageThumbnails().Take(output);
    const auto sourcePages = PageThumbnails().Take(file);
    if (pages.empty() || !CLibPicture::AddPdfPages(file, output, pages, -1))
    {
        ShowError(wxString::Format("The pages of %s could not be added.", file) + WriteFailureReason());
        return wxString();
    }
    SayIfRepaired(file);
    PageThumbnails().ComposeInsert(output, outputPages, sourcePages, pages, -1);
    return output;
}

wxString CCentralWindow::CombineFilesToPdf(const wxArrayString& files, bool* asIs)
{
    const wxString output = GetTempFilePath("temporary_file.pdf", true);
    if (files.IsEmpty())
        return output;

    // The files that cannot be read are named first, before any question
    // about the others; the page questions come once a picture was read.
    PageOptions options;
    FileProblems problems;
    const wxArrayString usable = SetAsideBadFiles(files, problems);
    ShowFileProblems(problems);
    problems = FileProblems();
    // Runs of pictures become one PDF each; every part is appended at the
    // end, so the pages keep the order of the list.
    int pageTotal = 0;
    const wxString part = GetTempFilePath("temporary_part.pdf", true);
    // `shown`: the user's file, or the pictures a part was made of.
    auto append = [&](const wxString& source, const std::vector<int>& pages, const wxString& shown) {
        if (pages.empty())
            return;
        const auto outputPages = PageThumbnails().Take(output);
        const auto sourcePages = PageThumbnails().Take(source);
        if (CLibPicture::AddPdfPages(source, output, pages, pageTotal - 1))
        {
            SayIfRepaired(shown);
            PageThumbnails().ComposeInsert(output, outputPages, sourcePages, pages, pageTotal - 1);
            pageTotal += static_cast<int>(pages.size());
        }
        else
            ShowError(wxString::Format("The pages of %s could not be added.", shown) + WriteFailureReason());
    };
    wxArrayString pictures;
    auto flushPictures = [&]() {
        if (pictures.IsEmpty() || options.cancelled)
            return;
        const int written = WritePicturesToPdf(pictures, part, options, problems);
        wxString shown;
        for (const wxString& picture : pictures)
            shown += (shown.empty() ? "" : ", ") + picture;
        pictures.Clear();
        std::vector<int> pages;
        for (int i = 0; i < written; ++i)
            pages.push_back(i);
        append(part, pages, shown);
        if (wxFileName::FileExists(part))
            wxRemoveFile(part);
    };
    // A PDF is counted again: it may have changed since it was checked.
    CLibPicture libPicture;
    for (const wxString& file : usable)
    {
        // A quit asked meanwhile asks nothing more.
        if (quitRequested || stopping)
            options.cancelled = true;
        if (options.cancelled)
            break;
        if (!CLibPicture::IsPdf(file))
        {
            pictures.Add(file);
            continue;
        }
        flushPictures();
        if (options.cancelled)
            break;
        const int count = libPicture.GetPageCount(file);
        if (count < 1)
        {
            (CLibPicture::IsPdfPasswordProtected(file) ? problems.locked : problems.unreadable).Add(file);
            continue;
        }
        std::vector<int> pages;
        if (!ChoosePages(this, file, wxGetTranslation("Select Page To Add"), pages, true))
            continue;
        bool whole = asIs != nullptr && files.size() == 1 && static_cast<int>(pages.size()) == count;
        for (size_t i = 0; whole && i < pages.size(); ++i)
            whole = pages[i] == static_cast<int>(i);
        if (whole)
        {
            // The file as it is: nothing to rewrite before it is shown.
            *asIs = true;
            return file;
        }
        append(file, pages, file);
    }
    flushPictures();
    if (options.cancelled)
    {
        // The questions were cancelled: nothing is opened or added.
        if (wxFileName::FileExists(output))
            wxRemoveFile(output);
        return output;
    }
    ShowFileProblems(problems);
    return output;
}

int CCentralWindow::CreatePdfFromFiles(const wxArrayString& files, const wxString& outputPath)
{
    if (files.IsEmpty())
        return 0;
    PageOptions options;
    FileProblems problems;
    const wxArrayString usable = SetAsideBadFiles(files, problems);
    ShowFileProblems(problems);
    problems = FileProblems();
    if (usable.IsEmpty())
        return 0;
    const int written = WritePicturesToPdf(usable, outputPath, options, problems);
    if (!options.cancelled)
        ShowFileProblems(problems);
    return std::max(0, written);
}

int CCentralWindow::WritePicturesToPdf(const wxArrayString& files, const wxString& outputPath, PageOptions& options,
                                       FileProblems& problems)
{
    BusyScope scope(*this);
    CLibPicture libPicture;
    CPicturesProgress progress("Add File to PDF", "Filename", static_cast<int>(files.size()), this);
    wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
    int added = 0;
    for (size_t i = 0; i < files.size() && !options.cancelled; ++i)
    {
        const wxString& file = files[i];
        if (!progress.Update(static_cast<int>(i), "Add File : " + file))
            break;
        const int count = libPicture.GetPageCount(file);
        std::vector<int> pages;
        if (count < 2)
            pages.push_back(0);
        else if (quitRequested || stopping ||
                 !ChoosePages(this, file, wxGetTranslation("Select Page To Add"), pages, true))
            continue;
        int number = 1;
        for (const int page : pages)
        {
            // Reading and writing a large picture takes seconds: off the UI
            // thread, while its events are handled.
            auto picture = std::make_unique<CPicture>();
            bool damaged = false;
            bool overBudget = false;
            const bool read = WhileEventsTurn([&file, page, &picture, &damaged, &overBudget] {
                CLibPicture reader;
                const bool ok = reader.ReadPicture(file, false, page, picture.get()) && picture->IsOk();
                damaged = reader.WasLastReadDamaged();
                overBudget = reader.WasLastReadOverBudget();
                return ok;
            });
            if (!read)
            {
                (overBudget ? problems.tooLarge : damaged ? problems.damaged : problems.unreadable).Add(file);
                break;
            }
            if (!options.chosen)
            {
                options.chosen = true;
                options.cancelled =
                    quitRequested || stopping ||
                    !CLibPicture::ChooseSaveOptions(Lumivex::Picture::Format::Pdf, options.option, options.quality);
                if (options.cancelled)
                    break;
            }
            const int working = count < 2 ? static_cast<int>(i) + 1 : number;
            if (WhileEventsTurn([&document, &picture, &options, working] {
                    return CLibPicture::AddPictureToPdf(&document, picture.get(), options.option, options.quality,
                                                        working);
                }))
                ++added;
            ++number;
        }
    }
    progress.Update(static_cast<int>(files.size()));
    if (added == 0 || options.cancelled)
        return 0;
    document.Close();
    if (!document.SaveAsFile(outputPath))
    {
        ShowError(wxString::Format("The PDF %s could not be written.", outputPath));
        return 0;
    }
    return added;
}

wxArrayString CCentralWindow::SetAsideBadFiles(const wxArrayString& files, FileProblems& problems)
{
    BusyScope scope(*this);
    wxBusyCursor cursor;
    return WhileEventsTurn([&files, &problems] { return SortOutFiles(files, problems); });
}

wxArrayString CCentralWindow::SortOutFiles(const wxArrayString& files, FileProblems& problems)
{
    CLibPicture libPicture;
    wxArrayString usable;
    for (const wxString& file : files)
    {
        if (CLibPicture::IsPdf(file))
        {
            // A PDF without a readable page (damaged, or not a PDF at all)
            // would show an empty page chooser and then add nothing.
            if (libPicture.GetPageCount(file) >= 1)
                usable.Add(file);
            else
                (CLibPicture::IsPdfPasswordProtected(file) ? problems.locked : problems.unreadable).Add(file);
            continue;
        }
        bool damaged = false;
        if (libPicture.CheckPicture(file, damaged))
            usable.Add(file);
        else
            (libPicture.WasLastReadOverBudget() ? problems.tooLarge
             : damaged                          ? problems.damaged
                                                : problems.unreadable)
                .Add(file);
    }
    return usable;
}

void CCentralWindow::ShowFileProblems(const FileProblems& problems)
{
    wxString text;
    if (!problems.locked.IsEmpty())
        ShowError("These PDF files are protected by a password, which this program cannot ask for; they were left "
                  "out:" +
                  OneALine(problems.locked));
    if (!problems.unreadable.IsEmpty())
        text += "These files could not be read and were left out:" + OneALine(problems.unreadable);
    if (!problems.damaged.IsEmpty())
    {
        if (!text.empty())
            text += "\n\n";
        text += "These files are damaged (their data end before the picture does) and were left out:" +
                OneALine(problems.damaged);
    }
    if (!problems.tooLarge.IsEmpty())
    {
        if (!text.empty())
            text += "\n\n";
        text += wxString::Format("These pictures exceed the memory budget of %lld MB for reading one picture and "
                                 "were left out:",
                                 static_cast<long long>(CLibPicture::GetMemoryBudget() >> 20)) +
                OneALine(problems.tooLarge);
    }
    if (!text.empty())
        ShowError(text);
}

wxString CCentralWindow::OpenPictureAsPdf()
{
    wxArrayString files;
    const wxString file = SelectPictureFile();
    if (!file.empty())
        files.Add(file);
    return CombineFilesToPdf(files);
}

void CCentralWindow::OnOpen(wxCommandEvent&)
{
    OpenDocument(kOpenMode);
}

void CCentralWindow::OnScan(wxCommandEvent&)
{
    // Another command is running: this one would work on its half-made state.
    if (busy)
        return;
    if (frame == nullptr)
        return;
    // The scan replaces the document.
    if (!AskToSaveChanges())
        return;
    const wxString path = frame->Scan();
    if (!path.empty() && TakeAsWorkingCopy(path, "Scan.pdf", wxEmptyString))
        SetModified(true);
}

void CCentralWindow::OnAddPages(wxCommandEvent&)
{
    if (busy)
        return;
    if (documentPath.empty())
    {
        ShowNoDocument();
        return;
    }
    OpenDocument(kAddMode);
}

void CCentralWindow::OnDeletePages(wxCommandEvent&)
{
    if (busy)
        return;
    if (!HasDocument())
        return;
    std::vector<int> pages;
    if (!ChoosePages(this, documentPath, wxGetTranslation("Select Page To Delete"), pages) || pages.empty())
        return;
    CLibPicture libPicture;
    if (static_cast<int>(pages.size()) >= libPicture.GetPageCount(documentPath))
    {
        ShowError("A document keeps at least one page: the pages were not deleted.");
        return;
    }
    const auto documentPages = PageThumbnails().Take(documentPath);
    wxString keptAs;
    if (!CLibPicture::DeletePdfPages(documentPath, pages, &keptAs))
    {
        ShowError(!keptAs.empty()
                      ? KeptBesideMessage(GetDocumentName(), keptAs)
                      : "The pages could not be deleted; the document is unchanged." + WriteFailureReason());
        return;
    }
    SayIfRepaired(GetDocumentName());
    PageThumbnails().ComposeRemoval(documentPath, documentPages, pages);
    SetModified(true);
    if (viewer != nullptr)
        viewer->LoadFile(documentPath, GetDocumentName());
}

void CCentralWindow::OnExtractPages(wxCommandEvent&)
{
    if (busy)
        return;
    if (!HasDocument())
        return;
    std::vector<int> pages;
    if (!ChoosePages(nullptr, documentPath, wxGetTranslation("Select Page To Extract"), pages))
        return;
    if (pages.empty())
    {
        ShowMessage("No page was chosen: nothing was extracted.", CResourceLibrary::GetTranslation("LBLINFORMATIONS"),
                    wxOK | wxICON_INFORMATION | wxCENTRE, this);
        return;
    }
    const wxString extracted = CLibPicture::ExtractPdfPages(documentPath, pages);
    if (extracted.empty())
    {
        ShowError("The pages could not be extracted." + WriteFailureReason());
        return;
    }
    const wxString target =
        Lumivex::Platform::AskSaveFile(nullptr, wxGetTranslation("Save Extract PDF page"), "PDF files (*.pdf)|*.pdf");
    if (target.empty())
        return;
    if (!CopyFileSafely(extracted, target))
    {
        ShowError(wxString::Format("%s could not be written; it is unchanged.", target) + WriteFailureReason());
        return;
    }
    // Told as a save is.
    ShowMessage(CResourceLibrary::GetTranslation("LBLSAVEFILECOMPLETED"),
                CResourceLibrary::GetTranslation("LBLINFORMATIONS"), wxOK | wxCENTRE, this);
}

void CCentralWindow::OnSave(wxCommandEvent&)
{
    if (busy)
        return;
    SaveDocument();
}

bool CCentralWindow::SaveDocument()
{
    if (!HasDocument())
        return false;
    documentPath = GetWorkingCopyPath();
    // Proposed under its own name, in its own folder.
    const wxString target = Lumivex::Platform::AskSaveFile(nullptr, CResourceLibrary::GetTranslation("LBLSAVEPDFFILE"),
                                                           "PDF Files (*.pdf)|*.pdf", wxEmptyString, GetDocumentName());
    if (target.empty())
        return false;
    if (!CopyFileSafely(documentPath, target))
    {
        ShowError(wxString::Format("%s could not be written; it is unchanged.", target) + WriteFailureReason());
        return false;
    }
    // The document is now that file.
    SetDocument(wxFileName(target).GetFullName(), wxFileName(target).GetPath());
    SetModified(false);
    ShowMessage(CResourceLibrary::GetTranslation("LBLSAVEFILECOMPLETED"),
                CResourceLibrary::GetTranslation("LBLINFORMATIONS"), wxOK | wxCENTRE, this);
    return true;
}

bool CCentralWindow::AskToSaveChanges()
{
    // Stopped from outside, nobody answers: the changes stay noted as
    // unsaved for the next start.
    if (stopping || !modified || !wxFileName::FileExists(documentPath))
        return true;
    const int answer = Lumivex::Platform::AskYesNoCancel(wxString::Format("Save changes to %s?", GetDocumentName()),
                                                         "LumivexPDF", "&Save", "Do&n't save", "&Cancel", this);
    if (answer == wxYES)
        return SaveDocument();
    return answer == wxNO;
}

void CCentralWindow::OnPrintPreview(wxCommandEvent&)
{
    if (busy)
        return;
    if (!HasDocument())
        return;
    CPicture* picture = viewer != nullptr ? viewer->LoadPicture() : nullptr;
    if (picture == nullptr)
        return;
    if (frame != nullptr)
        frame->PrintPreview(picture);
    else
        delete picture;
}

void CCentralWindow::OnQuit(wxCommandEvent&)
{
    RequestQuit();
}
