/*
 * Runs text recognition on the page shown in the viewer, lists the recognised lines for ticking,
 * outlines the ticked ones and exports the result. RunOcr saves the page as a bitmap,
 * PreprocessImage turns it into a clean black and white one, RunTesseract writes hOCR from that,
 * and ShowRecognition loads it. The two bitmaps stay in the temp folder under fixed names, and an
 * export reads them again, so a run has to come before an export. While this window is the
 * viewer's mouse update, ApplyPreviewEffectSource draws the outlines from the same line objects
 * that the tree events change. Those objects belong to the window, which frees them itself.
 */
#include "libScanner/OcrWnd.h"

#include "filters/Draw.h"
#include "libFiltre/FiltreEffet.h"
#include "libPicture/LibPicture.h"
#include "libPicture/ReplaceFile.h"
#include "libScanner/OcrLabel.h"
#include "libScanner/TesseractFrontEnd.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"
#include "libRender/BitmapDisplay.h"
#include "libRender/BitmapWnd3D.h"
#include "libRender/BitmapWndInterface.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/ondemand/OnDemand.h"
#include "resources/ResourceLibrary.h"
#include "theme/MainThemeInit.h"
#include "viewer/BitmapWndViewer.h"
#include "viewer/ShowElement.h"

#include <leptonica/allheaders.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/gbsizer.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace Lumivex::Scanner
{
namespace
{
// Output kinds in the order of the export dialog's filters.
const char* const kKinds[] = {"pdf", "txt", "boxfile", "hocr"};

// The kind a file extension names: a kind's own name, or the
// extension its files usually carry (Tesseract writes box files as
// .box; hOCR is HTML).
int KindIndex(const wxString& extension)
{
    // Case is ignored here and below, so "PDF" gives 0 and "HTM" gives 3. The result indexes
    // kKinds; an empty or unknown extension gives -1, which callers must test before using it as
    // an index.
    for (int i = 0; i < 4; ++i)
        if (extension.IsSameAs(kKinds[i], false))
            return i;
    const std::pair<const char*, int> usual[] = {{"box", 2}, {"html", 3}, {"htm", 3}};
    for (const auto& [name, kind] : usual)
        if (extension.IsSameAs(name, false))
            return kind;
    return -1;
}

// The extension of the file Tesseract's renderer writes for a kind.
wxString WrittenExtension(const wxString& kind)
{
    return kind == "boxfile" ? wxString("box") : kind;
}

// What Tesseract reads for a kind or a configuration of ours: its own
// configuration (box files are "makebox" there), or the file the program
// ships in Resources/tesseract, by its path (Tesseract reads a name that is
// not in its own folder as a path).
wxString ConfigurationOf(const wxString& name)
{
    if (name == "boxfile")
        return "makebox";
    // A shipped file wins over Tesseract's own configuration of the same name. Without one, the
    // bare name is passed on and Tesseract looks it up itself.
    const wxString ours = JoinPath(JoinPath(GetResourcesFolder(), "tesseract"), name);
    return wxFileExists(ours) ? ours : name;
}

wxString ErrnoText()
{
    // errno is overwritten by later system calls, so this has to be read before any clean-up such
    // as removing a file.
    return wxString::FromUTF8(strerror(errno));
}

// Moves from onto to in one rename. Across file systems the bytes go
// first to a file beside the target, which is then renamed onto it:
// the target is either the old file or the whole new one.
bool MoveFileOnto(const wxString& from, const wxString& to, wxString& error)
{
    // The source is gone after every outcome: renamed away on success, removed on failure. Callers
    // therefore have nothing to clean up after a failed move.
    const std::string source = ConvertToStdString(from);
    const std::string target = ConvertToStdString(to);
    if (std::rename(source.c_str(), target.c_str()) == 0)
        return true;
    // Only EXDEV, a rename across file systems, is worth a copy. Any other error, such as a folder
    // that may not be written to, ends the move here.
    if (errno != EXDEV)
    {
        error = ErrnoText();
        std::remove(source.c_str());
        return false;
    }

    // mkstemp replaces the six X characters in place, so part holds the real name afterwards. The
    // file sits in the target's folder, so the last rename stays within one file system.
    std::string part = target + ".XXXXXX";
    const int out = mkstemp(part.data());
    if (out < 0)
    {
        error = ErrnoText();
        std::remove(source.c_str());
        return false;
    }
    // mkstemp creates the file readable by its owner only. This gives it the rights of an ordinary
    // new file: with a mask of 022, 0666 becomes 0644.
    fchmod(out, 0666 & ~Lumivex::Picture::CreationMask());
    bool copied = false;
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in >= 0)
    {
        copied = true;
        char buffer[65536];
        ssize_t got;
        // A read of 0 bytes is the end of the file. A read broken off by a signal (EINTR) leaves
        // copied true and is tried again; any other error makes it false and ends the loop.
        while (copied && (got = read(in, buffer, sizeof(buffer))) != 0)
        {
            if (got < 0)
            {
                copied = errno == EINTR;
                continue;
            }
            // write may take fewer bytes than it was given, so the rest goes out in further
            // rounds. If 65536 bytes were read and 40000 written, the next round writes the
            // remaining 25536. An interrupted write leaves done as it was and is repeated.
            for (ssize_t done = 0; copied && done < got;)
            {
                const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
                if (put < 0)
                    copied = errno == EINTR;
                else
                    done += put;
            }
        }
        close(in);
    }
    // The bytes are forced to disk before the rename, so that the target's name is not given to a
    // file whose content is still waiting to be written.
    if (copied && fsync(out) != 0)
        copied = false;
    if (!copied)
        error = ErrnoText();
    // The descriptor is closed whether or not the copy worked. A close error counts only after a
    // good copy, so that it does not hide the first error.
    if (close(out) != 0 && copied)
    {
        error = ErrnoText();
        copied = false;
    }
    if (copied && std::rename(part.c_str(), target.c_str()) != 0)
    {
        error = ErrnoText();
        copied = false;
    }
    if (!copied)
        std::remove(part.c_str());
    std::remove(source.c_str());
    return copied;
}

const wxString kCaption = "OCR";

// Text inside a single-quoted attribute of hOCR, as Tesseract escapes it.
std::string EscapeForHocr(const std::string& text)
{
    // Going one character at a time keeps the ampersands of the new entities from being escaped
    // again: a'b&c becomes a&#39;b&amp;c.
    std::string escaped;
    for (const char c : text)
        switch (c)
        {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    return escaped;
}
}

COcrWnd::COcrWnd(wxWindow* parent, wxWindowID id, const wxString& folder)
    : CWindowMain("OCR Window", parent, id), tessdataFolder(folder.empty() ? TesseractDataFolder() : folder)
{
    // Without a theme instance, the two theme members keep the state they were constructed with.
    if (auto* theme = Lumivex::Viewer::CMainThemeInit::GetInstance())
    {
        theme->GetScrollTheme(&themeScroll);
        theme->GetTreeTheme(&themeTree);
    }
    // This reads tessdataFolder to fill the language list, so the folder must be set first, as the
    // initialiser list does.
    CreateControls();
    labelWnd = new COcrLabelWnd(this, wxID_ANY, themeScroll, themeTree, this);
    labelWnd->Show(true);

    // wxWidgets passes command events up from child to parent, so clicks on buttons inside the
    // static box and the panel arrive at this window.
    Connect(kOcrButtonId, wxEVT_BUTTON, wxCommandEventHandler(COcrWnd::OnOcr));
    Connect(kOcrExportButtonId, wxEVT_BUTTON, wxCommandEventHandler(COcrWnd::OnExport));
    // The tree was given this window as its receiver. Its events are taken from any window id, as
    // the line is named by the event's int and not by the sender.
    Connect(wxID_ANY, wxEVENT_OCRSELECTLINE, wxCommandEventHandler(COcrWnd::OnSelectLine));
    Connect(wxID_ANY, wxEVENT_OCRCLICKLINE, wxCommandEventHandler(COcrWnd::OnLineText));
}

COcrWnd::~COcrWnd()
{
    // The viewer is released before the lines go, so that it no longer refers to this window while
    // its data is being freed.
    ReleaseViewer();
    FreeLines();
}

void COcrWnd::ReleaseViewer()
{
    // Another window may have become the viewer's mouse update since the last run; its tool is
    // then left running.
    if (Lumivex::Control::CBitmapWndViewer* viewer = FindViewer())
        if (viewer->GetMouseUpdate() == this)
            viewer->StopTool(true);
}

void COcrWnd::SetPageView(Lumivex::Control::CShowElement* view)
{
    if (view == pageView.get())
        return;
    // FindViewer goes through pageView, so the old view's viewer can only be released before the
    // pointer is changed.
    ReleaseViewer();
    pageView = view;
}

void COcrWnd::CreateControls()
{
    controlsPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBox(controlsPanel, wxID_ANY, "Language : ");
    auto* boxSizer = new wxStaticBoxSizer(box, wxVERTICAL);
    sizer->Add(boxSizer, 0, wxEXPAND | wxALL, 5);
    auto* grid = new wxGridBagSizer(5, 5);
    boxSizer->Add(grid, 0, wxEXPAND | wxALL, 5);

    auto* label = new wxStaticText(box, wxID_ANY, wxString("Language") + ":");
    grid->Add(label, wxGBPosition(0, 0), wxDefaultSpan, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);

    // Sorted, so that the choice does not depend on the folder listing;
    // the orientation data is no language to read a page in.
    wxArrayString found;
    if (wxDir::Exists(tessdataFolder))
        wxDir::GetAllFiles(tessdataFolder, &found, "*.traineddata", wxDIR_FILES);
    // Files are sorted before the loop fills languageFiles and names together, so entry i of one
    // list belongs to entry i of the other.
    found.Sort();
    wxArrayString names;
    for (const wxString& file : found)
    {
        // GetName drops the folder and the last extension: "eng.traineddata" becomes "eng", the
        // form that Tesseract's -l argument takes.
        const wxString name = wxFileName(file).GetName();
        if (name == "osd")
            continue;
        languageFiles.push_back(file);
        names.Add(name);
    }
    languageChoice = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, names);
    // With no language data nothing is selected, GetLanguage returns an empty string and RunOcr
    // refuses to start.
    if (!names.empty())
        languageChoice->SetSelection(0);
    grid->Add(languageChoice, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);

    ocrButton = new wxButton(box, kOcrButtonId, _("&OCR"));
    grid->Add(ocrButton, wxGBPosition(0, 2), wxDefaultSpan, wxEXPAND);
    exportButton = new wxButton(box, kOcrExportButtonId, _("&Export To File ..."));
    grid->Add(exportButton, wxGBPosition(0, 3), wxDefaultSpan, wxEXPAND);
    exportButton->Enable(false);
    ocrButton->Enable(true);

    controlsPanel->SetSizer(sizer);
    // This sets the panel's minimum size from its controls; Resize takes the panel's height from
    // there.
    sizer->SetSizeHints(controlsPanel);
}

wxString COcrWnd::GetLanguage() const
{
    return languageChoice != nullptr ? languageChoice->GetStringSelection() : wxString();
}

wxString COcrWnd::GetExportWildcard()
{
    const wxString t = CResourceLibrary::GetTranslation("LBLFILESNAME", 1);
    // The order of the four pairs must stay that of kKinds, because ExportToFile uses the chosen
    // filter's index to pick the extension it appends.
    return "PDF " + t + " (*.pdf)|*.pdf|TXT " + t + " (*.txt)|*.txt|boxfile " + t + " (*.boxfile)|*.boxfile|hOcr " + t +
           " (*.hocr)|*.hocr";
}

void COcrWnd::UpdateScreenRatio()
{
    Resize();
}

void COcrWnd::Resize()
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    // The controls keep their minimum height at the top and the tree gets the rest: with a window
    // 300 high and controls of 60, the tree starts at 60 and is 240 high. The max calls matter in
    // a tiny window, where a width of 4 would give -1, which wxWidgets takes as "default" and not
    // as a size.
    const int top = controlsPanel->GetMinSize().GetHeight();
    controlsPanel->SetSize(0, 0, std::max(0, width - 5), top);
    labelWnd->SetSize(0, top, std::max(0, width - 5), std::max(0, height - top), wxSIZE_AUTO);
}

void COcrWnd::FreeLines()
{
    // The window owns the lines through plain pointers. Clearing the list in the same call leaves
    // no dangling pointer for the paint and event methods that walk it.
    for (COcrLine* line : lines)
        delete line;
    lines.clear();
}

void COcrWnd::ClearOcr()
{
    // The buttons go back to their state before a run, the reverse of what ShowRecognition sets:
    // recognition is possible again and there is nothing to export.
    ocrButton->Enable(true);
    exportButton->Enable(false);
    labelWnd->Clear();
    FreeLines();
}

Lumivex::Control::CBitmapWndViewer* COcrWnd::FindViewer() const
{
    // The canvas draws the viewer's picture (a video has its own renderer).
    if (!pageView || pageView->GetCanvas() == nullptr)
        return nullptr;
    // The cast gives null for a canvas with another kind of renderer, so callers must test the
    // result.
    return dynamic_cast<Lumivex::Control::CBitmapWndViewer*>(pageView->GetCanvas()->GetRenderInterface());
}

void COcrWnd::RefreshCanvas() const
{
    if (pageView && pageView->GetCanvas() != nullptr)
        pageView->GetCanvas()->Refresh();
}

// ---- A run ----

bool COcrWnd::PreprocessImage(const wxString& input, const wxString& output, wxString& error)
{
    // No step here scales or crops, so positions that Tesseract finds in the cleaned page are also
    // positions in the original page. The outlines and the PDF text layer depend on this. Each
    // intermediate Pix is destroyed as soon as the next one exists, and on every failure path.
    Pix* page = pixRead(ConvertToStdString(input).c_str());
    if (page == nullptr)
    {
        error = "Leptonica cannot read the page " + input + ".";
        return false;
    }
    // Any depth, colour map or not, to 8-bit grey.
    Pix* grey = pixGetDepth(page) == 32 ? pixConvertRGBToGray(page, 0.0f, 0.0f, 0.0f) : pixConvertTo8(page, 0);
    pixDestroy(&page);
    if (grey == nullptr)
    {
        error = "Leptonica cannot turn the page into grey levels.";
        return false;
    }

    // This first black and white version serves only to judge the borders. Leptonica cuts the page
    // into tiles of about 2000 pixels, with at least one each way, so a page of 2480 by 3508 gets
    // a single threshold.
    Pix* binary = nullptr;
    if (pixOtsuAdaptiveThreshold(grey, 2000, 2000, 0, 0, 0.0f, nullptr, &binary) != 0 || binary == nullptr)
    {
        pixDestroy(&grey);
        error = "Leptonica cannot binarise the page.";
        return false;
    }
    const int w = pixGetWidth(binary);
    const int h = pixGetHeight(binary);
    // Share of dark pixels along the four borders: a dark frame or white
    // text on black is read as a dark page.
    const float borders =
        pixAverageOnLine(binary, 0, 0, w - 1, 0, 1) + pixAverageOnLine(binary, 0, h - 1, w - 1, h - 1, 1) +
        pixAverageOnLine(binary, 0, 0, 0, h - 1, 1) + pixAverageOnLine(binary, w - 1, 0, w - 1, h - 1, 1);
    pixDestroy(&binary);
    // The four shares are averaged: 1.0, 1.0, 0.3 and 0.1 add up to 2.4, which gives 0.6, and the
    // page is inverted. Inverting in place turns each grey value v into 255 - v, so the later
    // steps see dark text on a light page.
    if (borders / 4.0f > 0.5f)
        pixInvert(grey, grey);

    // Each pixel is pushed away from the mean of the 11 by 11 pixels around it (half-width 5) by
    // 2.5 times the difference. A value of 100 where the mean is 120 becomes 100 - 50 = 50, so
    // faint strokes stand out before the final threshold.
    Pix* sharp = pixUnsharpMaskingGray(grey, 5, 2.5f);
    pixDestroy(&grey);
    if (sharp == nullptr)
    {
        error = "Leptonica cannot sharpen the page.";
        return false;
    }
    Pix* result = nullptr;
    const bool thresholded =
        pixOtsuAdaptiveThreshold(sharp, 2000, 2000, 0, 0, 0.0f, nullptr, &result) == 0 && result != nullptr;
    pixDestroy(&sharp);
    if (!thresholded)
    {
        error = "Leptonica cannot binarise the sharpened page.";
        return false;
    }
    // Leptonica reports a file it could not open as written: the file
    // itself is checked.
    if (wxFileExists(output))
        wxRemoveFile(output);
    // The file of an earlier run was removed just above, or it would pass this size test. A
    // missing file gives wxInvalidSize, a huge number that is also greater than 0, so both
    // comparisons are needed. The image format follows from the extension of output.
    const bool written = pixWriteImpliedFormat(ConvertToStdString(output).c_str(), result, 0, 0) == 0 &&
                         wxFileName::GetSize(output) != wxInvalidSize && wxFileName::GetSize(output) > 0;
    pixDestroy(&result);
    if (!written)
    {
        error = "Leptonica cannot write the cleaned page " + output + ".";
        return false;
    }
    return true;
}

bool COcrWnd::RunTesseract(const wxString& input, const wxString& output, const wxString& language, wxString& error)
{
    // An empty configuration means the one that belongs to the output's kind.
    return RunTesseract(input, output, language, wxEmptyString, error);
}

bool COcrWnd::RunTesseract(const wxString& input, const wxString& output, const wxString& language,
                           const wxString& configuration, wxString& error)
{
    const wxString extension = wxFileName(output).GetExt().Lower();
    if (extension == "odt")
        return false;
    // The extension of output alone decides the kind. A target "page.html" is of kind hocr:
    // Tesseract writes "ocrwork.hocr", which is then moved to "page.html".
    const int kindIndex = KindIndex(extension);
    if (kindIndex < 0)
    {
        error = "Tesseract writes no output of kind \"" + extension + "\".";
        return false;
    }
    const wxString kind = kKinds[kindIndex];
    // Tesseract writes "<base>.<its extension>" in the temp folder; only
    // that file is then moved onto the target.
    const wxString base = GetTempFilePath("ocrwork", false);
    const wxString written = base + "." + WrittenExtension(kind);
    // With the old file gone, finding the file after the run proves that this run wrote it.
    if (wxFileExists(written))
        wxRemoveFile(written);

    // The output argument is the base without an extension, because Tesseract adds its own. A
    // given configuration replaces only the last argument; the kind still decides which file is
    // expected, so that configuration must write a file with the same extension.
    const std::vector<std::string> arguments = {
        "tesseract",
        ConvertToStdString(input),
        ConvertToStdString(base),
        "-l",
        ConvertToStdString(language),
        "--tessdata-dir",
        ConvertToStdString(tessdataFolder),
        "--dpi",
        std::to_string(GetResolution()),
        ConvertToStdString(ConfigurationOf(configuration.empty() ? kind : configuration))};
    wxString engineError;
    const int result = RunTesseractCommandLine(arguments, engineError);
    engineError.Trim();
    // A zero result is not enough, as the run may end without having written the expected file. A
    // file left by a failed run is removed and not moved to the target.
    if (result != 0 || !wxFileExists(written))
    {
        if (wxFileExists(written))
            wxRemoveFile(written);
        error = !engineError.empty() ? engineError : "Tesseract wrote no " + kind + " output.";
        if (result != 0)
            error = "Tesseract (language \"" + language + "\"): " + error;
        return false;
    }
    // The page name is changed in the working file, before the move, so the target gets the
    // finished text in one step.
    if (kind == "hocr" && !NameDocumentPage(written, error))
    {
        wxRemoveFile(written);
        return false;
    }
    if (!MoveFileOnto(written, output, error))
    {
        error = "cannot write " + output + ": " + error;
        return false;
    }
    return true;
}

bool COcrWnd::ShowRecognition(const wxString& hocrPath)
{
    try
    {
        // A failure to load arrives here as an exception. It is turned into a message and a return
        // value, so RunOcr does not report it again.
        LoadHocrFile(hocrPath);
    }
    catch (const std::exception& e)
    {
        ocrButton->Enable(true);
        exportButton->Enable(false);
        Lumivex::Platform::ShowMessage("The recognised text could not be read: " + wxString::FromUTF8(e.what()),
                                       kCaption, wxOK | wxICON_ERROR, this);
        return false;
    }
    // After a successful load recognition stays disabled until ClearOcr enables it again.
    exportButton->Enable(true);
    ocrButton->Enable(false);
    return true;
}

bool COcrWnd::RunOcr()
{
    // The viewer is taken over before the checks, so each return below refreshes the canvas.
    // ReleaseViewer is the counterpart.
    if (Lumivex::Control::CBitmapWndViewer* viewer = FindViewer())
    {
        viewer->SetMouseUpdate(this);
        viewer->SetTool(kOcrToolId);
    }
    const wxString language = GetLanguage();
    if (languageFiles.empty() || language.empty())
    {
        Lumivex::Platform::ShowMessage("No language data for text recognition was found in " + tessdataFolder + ".",
                                       kCaption, wxOK | wxICON_ERROR, this);
        RefreshCanvas();
        return false;
    }
    // Tesseract and Leptonica are opened when first needed: refused here,
    // with the reason, rather than the program ending at the first call.
    const std::string missing = Lumivex::OnDemand::MissingLibrary({"tesseract", "lept"});
    if (!missing.empty())
    {
        Lumivex::Platform::ShowMessage("Text recognition is not available: " + wxString::FromUTF8(missing) + ".",
                                       kCaption, wxOK | wxICON_ERROR, this);
        RefreshCanvas();
        return false;
    }
    Lumivex::Control::CShowElement* show = pageView.get();
    if (show == nullptr)
    {
        RefreshCanvas();
        return false;
    }

    wxString error;
    // loaded says that the hOCR file was made, shown that its lines are on display. The message at
    // the end depends on loaded alone, because ShowRecognition has already reported a file it
    // could not read.
    bool loaded = false;
    bool shown = false;
    // Declared outside the try block so that the one delete below also runs after an exception.
    // GetBitmap hands over a picture that this method must free; deleting null does nothing.
    CPicture* picture = nullptr;
    try
    {
        picture = show->GetBitmap(true);
        if (picture == nullptr || picture->GetWidth() == 0 || picture->GetHeight() == 0)
            error = "there is no page to recognise.";
        else
        {
            // ExportPdf looks for "temp.bmp" and ExportToFile for "preprocess.bmp" by these same
            // names, so a name changed here must be changed there too.
            const wxString page = GetTempFilePath("temp.bmp", true);
            if (!Lumivex::Picture::CLibPicture::SavePicture(page, picture, 0, 0) || !wxFileExists(page))
                error = "the page could not be saved as " + page + ".";
            else
            {
                const wxString cleaned = GetTempFilePath("preprocess.bmp", true);
                const wxString hocr = GetTempFilePath("ocrfile.hocr", true);
                // The second step runs only if the first succeeded, so error holds the reason of
                // the step that failed.
                if (PreprocessImage(page, cleaned, error) && RunTesseract(cleaned, hocr, language, error))
                {
                    loaded = true;
                    shown = ShowRecognition(hocr);
                }
            }
        }
    }
    catch (const std::exception& e)
    {
        error = wxString::FromUTF8(e.what());
    }
    delete picture;
    if (!loaded)
    {
        ocrButton->Enable(true);
        exportButton->Enable(false);
        Lumivex::Platform::ShowMessage("The text of the page could not be recognised: " + error, kCaption,
                                       wxOK | wxICON_ERROR, this);
    }
    RefreshCanvas();
    return shown;
}

void COcrWnd::OnOcr(wxCommandEvent&)
{
    RunOcr();
}

// ---- Export ----

void COcrWnd::OnExport(wxCommandEvent&)
{
    int filterIndex = 0;
    const wxString chosen =
        Lumivex::Platform::AskSaveFileWithFilter(nullptr, CResourceLibrary::GetTranslation("LBLEXPORTOCR", 1),
                                                 GetExportWildcard(), wxEmptyString, wxEmptyString, filterIndex);
    if (chosen.empty())
        return;
    ExportToFile(chosen, filterIndex);
}

bool COcrWnd::ExportToFile(const wxString& chosenPath, int filterIndex)
{
    // A known extension is kept even if it differs from the filter: "scan.htm" is exported as hOCR
    // under the PDF filter. Otherwise the filter's kind is appended: "report" with filter 1
    // becomes "report.txt", and "page.v2" with filter 0 becomes "page.v2.pdf". An index outside 0
    // to 3 counts as PDF.
    wxString path = chosenPath;
    if (KindIndex(wxFileName(path).GetExt()) < 0)
        path += wxString(".") + kKinds[filterIndex >= 0 && filterIndex < 4 ? filterIndex : 0];
    // The question comes after the extension was added, as the path may by now differ from the one
    // chosen in the dialog. Declining returns false without an error message.
    if (wxFileExists(path) && Lumivex::Platform::ShowMessage(path + " exists already.\nDo you want to replace it?",
                                                             kCaption, wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return false;

    // The export recognises the cleaned page of the last run anew, with the language selected now;
    // it does not use the lines held in memory.
    const wxString cleaned = GetTempFilePath("preprocess.bmp", false);
    wxString error;
    if (!wxFileExists(cleaned))
        error = "there is no recognised page; run OCR first.";
    else if (KindIndex(wxFileName(path).GetExt()) == 0 ? ExportPdf(cleaned, path, error)
                                                       : RunTesseract(cleaned, path, GetLanguage(), error))
        return true;
    Lumivex::Platform::ShowMessage("The recognised text could not be exported to " + path + ": " + error, kCaption,
                                   wxOK | wxICON_ERROR, this);
    return false;
}

bool COcrWnd::ExportPdf(const wxString& cleaned, const wxString& path, wxString& error)
{
    // The clean-up is only what Tesseract reads: the page keeps the picture
    // the user sees, with the recognised text laid over it, invisible.
    const wxString page = GetTempFilePath("temp.bmp", false);
    Lumivex::Picture::CLibPicture library;
    CPicture picture;
    if (!wxFileExists(page) || !library.ReadPicture(page, false, 0, &picture))
    {
        error = "the recognised page " + page + " could not be read.";
        return false;
    }
    const wxString layer = GetTempFilePath("ocrlayer.pdf", true);
    if (wxFileExists(layer))
        wxRemoveFile(layer);
    // The output name ends in "pdf", so the kind is PDF, while "textlayer" replaces the standard
    // configuration. The layer is built in the temp folder and reaches the chosen path only once
    // the picture is under it.
    if (!RunTesseract(cleaned, layer, GetLanguage(), "textlayer", error))
        return false;
    if (!Lumivex::Picture::CLibPicture::LayPictureUnderPage(layer, 0, &picture))
    {
        wxRemoveFile(layer);
        error = "the page picture could not be laid under the recognised text.";
        return false;
    }
    // The layer needs no removal on failure, because MoveFileOnto removes its source in that case
    // too.
    if (!MoveFileOnto(layer, path, error))
    {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    return true;
}

bool COcrWnd::NameDocumentPage(const wxString& hocrPath, wxString& error)
{
    // With no document set, the hOCR keeps what Tesseract wrote.
    if (documentFile.empty())
        return true;
    std::string text;
    {
        // The inner block closes the input before the same path is opened for writing below.
        // Binary mode leaves the line ends as they are.
        std::ifstream in(ConvertToStdString(hocrPath), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
        {
            error = "cannot read " + hocrPath + ".";
            return false;
        }
    }
    // The page's title names the picture Tesseract read, a working file
    // that goes when the program ends: the document's page instead.
    const size_t page = text.find("class='ocr_page'");
    // Each search runs only if the one before it found something, and npos is handed down
    // otherwise. Both "title='" and "image \"" are 7 characters long, hence the + 7 to reach the
    // value. If a part is missing, the file is left untouched and this still counts as success.
    const size_t title = page == std::string::npos ? page : text.find("title='", page);
    const size_t end = title == std::string::npos ? title : text.find('\'', title + 7);
    if (end == std::string::npos)
        return true;
    std::string properties = text.substr(title + 7, end - title - 7);
    // The name stands in double quotes inside a single-quoted attribute. Escaping both kinds of
    // quote keeps the name from ending either one early.
    const std::string name = EscapeForHocr(ConvertToStdString(documentFile));
    const size_t image = properties.find("image \"");
    const size_t imageEnd = image == std::string::npos ? image : properties.find('"', image + 7);
    if (imageEnd != std::string::npos)
        properties.replace(image, imageEnd + 1 - image, "image \"" + name + "\"");
    // For document a.pdf and page 2, image "work.bmp"; bbox 0 0 800 600; ppageno 0 becomes image
    // "a.pdf"; bbox 0 0 800 600; ppageno 2. A negative page counts as 0.
    const std::string number = "ppageno " + std::to_string(std::max(0, documentPage));
    const size_t ppageno = properties.find("ppageno ");
    if (ppageno == std::string::npos)
        properties += "; " + number;
    else
    {
        // The number ends at the next semicolon, or at the end of the title when it is the last
        // property.
        const size_t next = properties.find(';', ppageno);
        properties.replace(ppageno, next == std::string::npos ? std::string::npos : next - ppageno, number);
    }
    text.replace(title + 7, end - title - 7, properties);
    std::ofstream out(ConvertToStdString(hocrPath), std::ios::binary | std::ios::trunc);
    out << text;
    // Closing first flushes the buffer, so the test below also sees a write that fails only at
    // that point, as on a full disk.
    out.close();
    if (!out)
    {
        error = "cannot write " + hocrPath + ".";
        return false;
    }
    return true;
}

void COcrWnd::SetDocumentPage(const wxString& document, int page)
{
    documentFile = document;
    documentPage = page;
}

// ---- Outlines and tree events ----

void COcrWnd::ApplyPreviewEffectSource(CEffectParameter*, IBitmapDisplay* display, CFiltreEffet* engine,
                                       Lumivex::FiltreEffet::CDraw*)
{
    if (display == nullptr || engine == nullptr)
        return;
    // With no line ticked there is nothing to draw, which saves copying the view on each paint.
    if (std::none_of(lines.begin(), lines.end(), [](const COcrLine* line) { return line->selected; }))
        return;
    // The view this paint computed, outlined on a copy: the viewer starts
    // the next paint from the page again (NeedRefresh).
    cv::Mat view;
    engine->GetBitmap(view, false);
    if (view.empty())
        return;
    CPicture picture;
    picture.SetPicture(view);
    wxBitmap bitmap(picture.GetwxImage());
    {
        wxMemoryDC dc(bitmap);
        const int h = display->GetHPos();
        const int v = display->GetVPos();
        for (const COcrLine* line : lines)
        {
            if (!line->selected)
                continue;
            // Boxes are in page pixels, so they are scaled by the zoom and then moved by the
            // scroll position. A box at x 200, 100 wide, at ratio 0.5 and scrolled by 30, is drawn
            // at 200 * 0.5 - 30 = 70 with a width of 50.
            const float ratio = display->GetRatio();
            const wxRect rect(static_cast<int>(line->box.x * ratio - h), static_cast<int>(line->box.y * ratio - v),
                              static_cast<int>(line->box.width * ratio), static_cast<int>(line->box.height * ratio));
            Lumivex::FiltreEffet::CDraw::DrawRectangle(&dc, 2, rect, wxColour(0, 0, 255, 255));
        }
        // The bitmap must be released from the DC before it is converted to an image below.
        dc.SelectObject(wxNullBitmap);
    }
    picture.SetwxImage(bitmap.ConvertToImage());
    engine->SetBitmap(&picture);
}

void COcrWnd::OnSelectLine(wxCommandEvent& event)
{
    for (COcrLine* line : lines)
        if (line->id == event.GetInt())
        {
            // Only the flag changes here; the refresh below brings the paint that adds or drops
            // the outline. An id that matches no line changes nothing.
            line->selected = event.GetExtraLong() != 0;
            break;
        }
    RefreshCanvas();
}

void COcrWnd::OnLineText(wxCommandEvent& event)
{
    for (const COcrLine* line : lines)
        if (line->id == event.GetInt())
        {
            // The text is copied, so it stays valid after FreeLines has deleted the line.
            clickedText = line->text;
            break;
        }
}
}
