/*
 * Turns a user's choice of files, type and pages into paths and then into written files. Both
 * saving and page export get their target from ChooseSaveFileName, which joins the chosen folder
 * and name with the extension at the index of the chosen type entry. From there a picture in
 * memory is saved directly, a file without one is converted whole, and a multi-page file is
 * decoded and saved page by page. An empty path or page list means cancelled at each step and ends
 * the operation without a message.
 */
#include "viewer/FileDialogs.h"

#include "libPicture/LibPicture.h"
#include "libPicture/PictureFormat.h"
#include "libUtility/Picture.h"
#include "platform/dialogs/CommonDialogs.h"
#include "resources/ResourceLibrary.h"
#include "viewer/SelectFileDlg.h"

#include <wx/busyinfo.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include <memory>

#include <sys/stat.h>

using Lumivex::Picture::CLibPicture;
using Lumivex::Platform::ShowMessage;

namespace
{
// The label is the text the user sees; the extension is lower case without a dot, because
// GetPictureFileFilter adds "*." and derives the upper-case pattern itself.
struct FilterEntry
{
    const char* label;
    const char* extension;
};

// In the order of the save table of the resource database.
const FilterEntry kPictureFilters[] = {
    {"PDF(*.PDF)", "pdf"},      {"BMP(*.BMP)", "bmp"},     {"BPG(*.BPG)", "bpg"},     {"JPEG(*.JPG)", "jpg"},
    {"TIFF(*.TIF)", "tif"},     {"GIF(*.GIF)", "gif"},     {"PNG(*.PNG)", "png"},     {"TGA(*.TGA)", "tga"},
    {"JPEG2000(*.JP2)", "jp2"}, {"PPM(*.PPM)", "ppm"},     {"WEBP (*.WEBP)", "webp"}, {"PCX (*.PCX)", "pcx"},
    {"XPM (*.XPM)", "xpm"},     {"JXR (*.JXR)", "jxr"},    {"EXR (*.EXR)", "exr"},    {"J2K (*.J2K)", "j2k"},
    {"PFM (*.PFM)", "pfm"},     {"AVIF (*.avif)", "avif"}, {"HEIC (*.heic)", "heic"}, {"NFO (*.nfo)", "nfo"}};

wxString Translate(const char* key)
{
    return CResourceLibrary::GetTranslation(key);
}

void ShowCompleted()
{
    ShowMessage(Translate("LBLSAVEFILECOMPLETED"), Translate("LBLINFORMATIONS"), wxOK | wxCENTRE);
}

// False when the user does not want the existing file replaced.
bool MayReplace(const wxString& path)
{
    const wxString question = wxString::Format(Translate("LBLFILEEXISTREPLACE"), path);
    return ShowMessage(question, Translate("LBLINFORMATIONS"), wxYES_NO | wxCENTRE) == wxYES;
}

// The result has no extension and no trailing dot, so callers must append both. Only the last
// extension is dropped: "/out/scan.v2.png" gives "/out/scan.v2".
wxString FolderAndName(const wxFileName& file)
{
    return file.GetPathWithSep() + file.GetName();
}

// Size and modification time of a file, to tell whether a call wrote it
// (the converter of whole files answers nothing about that).
struct FileStamp
{
    bool exists = false;
    off_t size = 0;
    timespec modified{};
};

FileStamp StampOf(const wxString& path)
{
    FileStamp stamp;
    struct stat info;
    if (stat(path.utf8_str().data(), &info) == 0)
    {
        stamp.exists = true;
        stamp.size = info.st_size;
        stamp.modified = info.st_mtim;
    }
    return stamp;
}

// A target missing afterwards counts as not written. One that existed before counts as written if
// its size or its modification time differs, so a rewrite of equal length is still noticed through
// the seconds or nanoseconds.
bool Changed(const FileStamp& before, const FileStamp& after)
{
    if (!after.exists)
        return false;
    return !before.exists || before.size != after.size || before.modified.tv_sec != after.modified.tv_sec ||
           before.modified.tv_nsec != after.modified.tv_nsec;
}

// The whole file converted into the target; true when the target was
// written.
bool ExportWholeFile(const wxString& source, const wxString& target)
{
    // The stamp has to be taken before the conversion, or an older file at the target could not be
    // told from a new one.
    const FileStamp before = StampOf(target);
    CLibPicture::ExportFile(source, target);
    return Changed(before, StampOf(target));
}
}

wxString GetPictureFileFilter()
{
    wxString filter;
    for (const FilterEntry& entry : kPictureFilters)
    {
        if (!filter.IsEmpty())
            filter += "|";
        const wxString lower = wxString("*.") + entry.extension;
        // Builds description and pattern pairs separated by "|": the first entry becomes
        // "PDF(*.PDF)|*.pdf;*.PDF". The position of each pair is the index that ChooseSaveFileName
        // later looks up in the save table, so the two orders must stay the same.
        filter += wxString(entry.label) + "|" + lower + ";" + lower.Upper();
    }
    return filter;
}

wxString GetPictureOpenFilter()
{
    // Several pictures of different formats are chosen together (a JPEG
    // and a PNG) only under an entry that takes both.
    wxString patterns;
    for (const wxString& extension : CResourceLibrary::GetFileExtensions())
    {
        // The format is looked up by file name, so a made-up name carries the extension. Unknown
        // formats, animated cursors and ids above the video limit are left out of the combined
        // entry.
        const int id = CLibPicture::GetPictureFormatId("file." + extension, true);
        if (id == Lumivex::Picture::Format::Unknown || id == Lumivex::Picture::Format::AnimatedCursor ||
            id > Lumivex::Picture::Format::kVideoIdsAbove)
            continue;
        if (!patterns.empty())
            patterns += ";";
        patterns += "*." + extension + ";*." + extension.Upper();
    }
    // Without any pattern the combined entry would match nothing, so only the single-type entries
    // are offered.
    if (patterns.empty())
        return GetPictureFileFilter();
    return "Every picture and PDF|" + patterns + "|" + GetPictureFileFilter();
}

wxArrayString SelectPictureFiles()
{
    return Lumivex::Platform::AskOpenFiles(nullptr, Translate("LBLOPENPICTUREFILE"), GetPictureOpenFilter());
}

wxString SelectPictureFile()
{
    return Lumivex::Platform::AskOpenFile(nullptr, Translate("LBLOPENPICTUREFILE"), GetPictureOpenFilter());
}

wxString ChooseSaveFileName(wxWindow*, const wxString& proposedPath, const wxString& proposedName)
{
    if (proposedPath.IsEmpty())
        return wxString();
    const std::vector<wxString> extensions = CResourceLibrary::GetSavePictureExtensions();
    int filterIndex = 0;
    // The proposal is a bare name without folder or extension, so "/in/cat.jpg" is offered as
    // "cat". The dialog hands back the chosen type entry through filterIndex.
    const wxString chosen = Lumivex::Platform::AskSaveFileWithFilter(
        nullptr, Translate("LBLFILESNAME"), GetPictureFileFilter(), wxEmptyString,
        wxFileName(proposedName.empty() ? proposedPath : proposedName).GetName(), filterIndex);
    if (chosen.IsEmpty())
        return wxString();
    // An entry without a counterpart in the save table has no extension to use, so it ends like a
    // cancel.
    if (filterIndex < 0 || filterIndex >= static_cast<int>(extensions.size()))
        return wxString();
    // The entry decides the type: the typed extension is dropped.
    const wxString target = FolderAndName(wxFileName(chosen)) + extensions[filterIndex];
    // The question is asked about the final name, which can differ from the typed one: "photo.png"
    // with the ".jpg" entry becomes "photo.jpg".
    if (wxFileName::FileExists(target) && !MayReplace(target))
        return wxString();
    return target;
}

std::vector<int> SelectPagesToExtract(wxWindow* parent, const wxString& path)
{
    if (path.IsEmpty())
        return {};
    CSelectFileDlg dialog(parent, -1, path, wxGetTranslation("Select Page To Extract"), wxDefaultPosition,
                          wxSize(500, 400), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    // The dialog confirms with wxEVENT_SELECTIONOK; every other result counts as a cancel.
    if (dialog.ShowModal() != wxEVENT_SELECTIONOK)
        return {};
    return dialog.GetSelectItem();
}

void SavePictureFileAs(wxWindow* parent, CPicture* picture, const wxString& shownPath, const wxString& proposedName)
{
    if (shownPath.IsEmpty())
        return;
    const wxString target = ChooseSaveFileName(parent, shownPath, proposedName);
    if (target.IsEmpty())
        return;
    // A picture in memory is saved as it stands, including changes the file on disk lacks. Without
    // one, the file itself is converted.
    bool written = false;
    if (picture != nullptr)
        written = CLibPicture::SavePictureWithDialog(target, picture);
    else
        written = ExportWholeFile(shownPath, target);
    if (written)
        ShowCompleted();
}

wxString GetExportPageFileName(const wxString& target, const int& page)
{
    // The page index is used as it is, counted from 0: page 3 of "/out/scan.jpg" becomes
    // "/out/scan_3.jpg", and the first page ends in "_0".
    const wxFileName file(target);
    return FolderAndName(file) + wxString::Format("_%d.", page) + file.GetExt();
}

void ExportPicturePages(wxWindow* parent, const wxString& shownPath)
{
    if (shownPath.IsEmpty())
        return;
    CLibPicture libPicture;
    const wxString target = ChooseSaveFileName(parent, shownPath);
    if (target.IsEmpty())
        return;
    // A file with a single picture needs no page choice and is converted whole under the plain
    // target name, without a page number.
    if (!libPicture.IsMultiPicture(shownPath))
    {
        if (ExportWholeFile(shownPath, target))
            ShowCompleted();
        return;
    }
    // The options are asked once, for the target's format, and then apply to each extracted page.
    int option = 0;
    int quality = 0;
    if (!CLibPicture::ChooseSaveOptions(CLibPicture::GetPictureFormatId(target), option, quality))
        return;
    const std::vector<int> pages = SelectPagesToExtract(parent, shownPath);
    if (pages.empty())
        return;
    // The question comes up at the first page file that already exists. A "no" abandons the whole
    // export before anything is written; a "yes" also covers the later pages, so the loop stops
    // there.
    for (const int page : pages)
    {
        const wxString pageFile = GetExportPageFileName(target, page);
        if (wxFileName::FileExists(pageFile))
        {
            if (!MayReplace(pageFile))
                return;
            break;
        }
    }
    // The inner block ends the busy notice before the completion message is shown. One written
    // page is enough for that message, even when others were skipped.
    int written = 0;
    {
        wxBusyInfo busy(Translate("LBLBUSYINFO"));
        for (const int page : pages)
        {
            CPicture picture;
            // A page that cannot be decoded is left out, never written as the
            // placeholder picture.
            if (!libPicture.ReadPicture(shownPath, false, page, &picture) || !picture.IsOk())
                continue;
            if (CLibPicture::SavePicture(GetExportPageFileName(target, page), &picture, option, quality))
                ++written;
        }
    }
    if (written > 0)
        ShowCompleted();
}
