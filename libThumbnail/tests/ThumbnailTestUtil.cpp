/*
 * Builds what the thumbnail tests run against: throwaway folders, a small SQLite catalogue,
 * generated pictures, PDFs and clips, a grid that lays cells out in plain rows, and a panel that
 * records events. The catalogue is one database file reached two ways: the code under test uses
 * the registered "LumivexDB" connection, while the helpers open a short-lived connection of their
 * own for each query. Records made by StorageRecord go into the grid through Fill, which swaps in
 * a complete new list of cells under the list's mutex. Clicks, idle passes and events then leave
 * counts and copies in public fields for a test to read.
 */
#include "libThumbnail/tests/ThumbnailTestUtil.h"

#include "database/SqlEngine.h"
#include "database/SqlLib.h"
#include "libThumbnail/Icone.h"
#include "libThumbnail/IconeList.h"
#include "libPicture/LibPicture.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/ValueEvent.h"

#include <sqlite3.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

using namespace Lumivex::Window;

namespace ThumbnailTest
{
CTempFolder::CTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-thumb-XXXXXX").string();
    // mkdtemp overwrites the six X characters in the string's own buffer, so afterwards the
    // pattern holds the name of the folder created. That is why it needs the writable data() and
    // why the path is taken from it only after the call.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path = wxString::FromUTF8(pattern);
}

CTempFolder::~CTempFolder()
{
    // The overload with an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path.ToStdString(wxConvUTF8), ignored);
}

wxString CTempFolder::File(const wxString& name) const
{
    return path + "/" + name;
}

namespace
{
const char* const Schema =
    "CREATE TABLE PHOTOS (NumPhoto INTEGER PRIMARY KEY AUTOINCREMENT, NumFolderCatalog INTEGER, FullPath TEXT);"
    "CREATE TABLE PHOTOSTHUMBNAIL (NumPhoto INTEGER, FullPath TEXT, width INTEGER, height INTEGER, hash TEXT);"
    "CREATE TABLE VIDEOTHUMBNAIL (NumPhoto INTEGER, FullPath TEXT, numVideo INTEGER, rotation INTEGER,"
    " percent INTEGER, timePosition INTEGER, width INTEGER, height INTEGER);"
    "CREATE TABLE PHOTOSWIHOUTTHUMBNAIL (FullPath TEXT, Priority INTEGER, ProcessStart INTEGER);"
    "CREATE VIEW PHOTOSWIHOUTTHUMBNAIL_VIEW AS SELECT FullPath FROM PHOTOS"
    " WHERE FullPath NOT IN (SELECT FullPath FROM PHOTOSTHUMBNAIL) ORDER BY NumPhoto;";

// Runs the first statement of the text on a connection of its own and steps it once, so a query
// yields at most its first row. Success is SQLITE_ROW or SQLITE_DONE rather than SQLITE_OK, and -1
// means the file could not be opened. The answer is written only when there is a row, so the
// caller's preset value survives otherwise.
int Exec(const wxString& file, const std::string& sql, int* answer)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.utf8_str(), &db) != SQLITE_OK)
    {
        // SQLite hands out a handle even when opening fails, and it still has to be closed.
        sqlite3_close(db);
        return -1;
    }
    // The registered connection works on the same file, so a lock it holds is waited for, up to
    // five seconds, instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (rc == SQLITE_OK)
    {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW && answer != nullptr)
            *answer = sqlite3_column_int(statement, 0);
    }
    // After a failed prepare the statement is still null, and finalizing null does nothing, so
    // both paths can share this clean-up.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rc;
}

// Makes an SQL text literal by doubling each single quote: it's.jpg becomes 'it''s.jpg'. Going
// byte by byte is fine for UTF-8, where the quote's byte never occurs inside a longer character.
std::string Quoted(const wxString& text)
{
    std::string value = text.ToStdString(wxConvUTF8);
    std::string result = "'";
    for (char c : value)
    {
        result += c;
        if (c == '\'')
            result += '\'';
    }
    return result + "'";
}
}

// The file name is built from the folder member, so folder has to stay declared before file in the
// class.
CTestCatalogue::CTestCatalogue() : file(folder.File("catalogue.db"))
{
    sqlite3* db = nullptr;
    // sqlite3_exec runs all the statements of the schema, where Exec would stop after the first.
    // The tables exist and this connection is closed before the file is registered.
    if (sqlite3_open(file.utf8_str(), &db) == SQLITE_OK)
        sqlite3_exec(db, Schema, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Lumivex::Sqlite::CSqlEngine::RegisterConnection(file, "LumivexDB",
                                                    new Lumivex::Sqlite::CSqlLibResource(false, false));
    registered = Lumivex::Sqlite::CSqlEngine::FindConnection("LumivexDB") != nullptr;
}

// This body runs before the members are destroyed, so the connection is unregistered before the
// temporary folder deletes the database under it.
CTestCatalogue::~CTestCatalogue()
{
    Lumivex::Sqlite::CSqlEngine::RemoveConnection("LumivexDB");
}

int CTestCatalogue::AddPhoto(const wxString& path, int folderNumber)
{
    Exec(file,
         "INSERT INTO PHOTOS (NumFolderCatalog, FullPath) VALUES (" + std::to_string(folderNumber) + ", " +
             Quoted(path) + ")",
         nullptr);
    // The number is looked up by path because Exec has already closed the connection that did the
    // insert, and with it the last inserted row id.
    return QueryInt("SELECT NumPhoto FROM PHOTOS WHERE FullPath = " + Quoted(path));
}

int CTestCatalogue::QueryInt(const std::string& sql)
{
    // Stays -1 when the query fails or gives no row. A count(*) query always gives a row, so there
    // 0 means no matches and -1 an error.
    int answer = -1;
    Exec(file, sql, &answer);
    return answer;
}

int CTestCatalogue::ThumbnailRows(const wxString& path)
{
    return QueryInt("SELECT count(*) FROM PHOTOSTHUMBNAIL WHERE FullPath = " + Quoted(path));
}

int CTestCatalogue::FrameRows(const wxString& path)
{
    return QueryInt("SELECT count(*) FROM VIDEOTHUMBNAIL WHERE FullPath = " + Quoted(path));
}

// These files live in the user's document folder, not in the temporary one, and are named by photo
// number alone. Each new catalogue numbers from 1 again, so photos of different tests share file
// names.
wxString ThumbnailFile(int photo)
{
    return GetDocumentFolder() + "/Thumbnail/" + wxString::Format("%d.jpg", photo);
}

wxString FrameFile(int photo, int frame)
{
    return GetDocumentFolder() + "/ThumbnailVideo/" + wxString::Format("%d_%d.jpg", photo, frame);
}

int CountFiles(const wxString& folder)
{
    if (!wxDir::Exists(folder))
        return 0;
    wxArrayString files;
    // Without wxDIR_DIRS the search stays in the folder itself: files in subfolders are not
    // counted, nor are hidden ones.
    wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES);
    return static_cast<int>(files.size());
}

wxImage SolidImage(int width, int height, const wxColour& colour)
{
    // The pixels are left uninitialised because the next call fills the whole rectangle.
    wxImage image(width, height, false);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return image;
}

wxImage SplitImage(int width, int height, const wxColour& left, const wxColour& right)
{
    wxImage image = SolidImage(width, height, left);
    // With an odd width the right part takes the extra column: for 5 pixels it starts at 2 and is
    // 3 wide.
    image.SetRGB(wxRect(width / 2, 0, width - width / 2, height), right.Red(), right.Green(), right.Blue());
    return image;
}

bool WritePicture(const wxString& path, const wxImage& image)
{
    const wxString extension = wxFileName(path).GetExt().Lower();
    // Any extension but png, in either case, is written as JPEG, including none at all.
    const wxBitmapType type = extension == "png" ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG;
    return image.SaveFile(path, type);
}

// The first page is written straight to the path. Each later one becomes a one-page PDF beside it,
// such as path.page2.pdf, which is then merged in. An empty list writes nothing and returns false.
bool WritePdf(const wxString& path, const std::vector<wxColour>& pages)
{
    using Lumivex::Picture::CLibPicture;
    for (size_t i = 0; i < pages.size(); ++i)
    {
        CPicture picture;
        picture.SetwxImage(SolidImage(300, 400, pages[i]));
        const wxString target = i == 0 ? path : path + wxString::Format(".page%zu.pdf", i);
        if (!CLibPicture::SavePictureAsPdf(target, &picture, 0, 90))
            return false;
        if (i > 0)
        {
            // The last argument is the zero-based index of the last page already present: page 2
            // is added when pages 0 and 1 exist, so it passes 1.
            const bool added = CLibPicture::AddPdfPages(target, path, {0}, static_cast<int>(i) - 1);
            // Removed before the result is looked at, so a failed merge does not leave the extra
            // file behind either.
            wxRemoveFile(target);
            if (!added)
                return false;
        }
    }
    return !pages.empty();
}

int RunProgram(const std::vector<std::string>& argv)
{
    return fixtures::Run(argv);
}

// The extern declaration in the header gives the array external linkage; a const at namespace
// scope would otherwise be private to this file.
const wxColour TestColours[6] = {wxColour(0, 0, 255),   wxColour(255, 255, 0), wxColour(0, 255, 255),
                                 wxColour(255, 0, 255), wxColour(255, 0, 0),   wxColour(0, 160, 0)};

// Takes a picture of the whole root window and cuts out the client area, so anything lying over
// the window shows too. If the capture or its decoding fails, the image returned is not Ok.
wxImage CaptureArea(wxWindow* window)
{
    // Carries out pending repaints now, so the capture does not show outdated contents.
    window->Update();
    CTempFolder folder;
    const wxString path = folder.File("screen.png");
    if (RunProgram({"import", "-window", "root", path.ToStdString(wxConvUTF8)}) != 0)
        return wxImage();
    const wxImage screen(path, wxBITMAP_TYPE_PNG);
    if (!screen.IsOk())
        return screen;
    wxRect rect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
    // A window may reach past the screen's edge, and GetSubImage accepts only a rectangle inside
    // the image.
    rect.Intersect(wxRect(0, 0, screen.GetWidth(), screen.GetHeight()));
    return screen.GetSubImage(rect);
}

bool WriteAlternatingClip(const wxString& path, int frames, int width, int height)
{
    // The length in seconds is frames / 10.0 at 10 frames a second, so 25 frames ask for 2.5 s.
    // Frame N is red when N is even and blue when odd. The backslashes keep ffmpeg from reading
    // the commas inside the expressions as separators between filters.
    const std::string source = "nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height) +
                               ":r=10:d=" + std::to_string(frames / 10.0) +
                               ",geq=r='if(eq(mod(N\\,2)\\,0)\\,255\\,0)':g='0':b='if(eq(mod(N\\,2)\\,0)\\,0\\,255)'";
    return RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v",
                       std::to_string(frames), "-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p",
                       path.ToStdString(wxConvUTF8)}) == 0;
}

CEventSink::CEventSink(wxWindow* parent, wxWindowID id, wxSize size) : wxPanel(parent, id, wxPoint(0, 0), size)
{
    // Connected without an id, so events of these types are taken from any sender. A type missing
    // from this list is never counted.
    for (int type : {wxEVENT_SETCONTROLSIZE, wxEVENT_SETPOSITION, wxEVENT_LEFTPOSITION, wxEVENT_RIGHTPOSITION,
                     wxEVENT_TOPPOSITION, wxEVENT_BOTTOMPOSITION, wxEVENT_THUMBNAILZOOMIN, wxEVENT_THUMBNAILZOOMOUT,
                     wxEVENT_SETSTATUSTEXT, wxEVENT_SETRANGEPROGRESSBAR})
        Connect(type, wxCommandEventHandler(CEventSink::OnEvent));
}

CEventSink::~CEventSink() = default;

int CEventSink::Count(int type) const
{
    auto it = counts.find(type);
    return it == counts.end() ? 0 : it->second;
}

// Counts the event, then keeps a copy of what it carries. Position and size events bring a
// two-element array whose ownership passes to this handler.
void CEventSink::OnEvent(wxCommandEvent& event)
{
    ++counts[event.GetEventType()];
    void* data = event.GetClientData();
    const int type = event.GetEventType();
    if (type == wxEVENT_SETPOSITION && data != nullptr)
    {
        const int* values = static_cast<int*>(data);
        lastPosition = wxPoint(values[0], values[1]);
        delete[] values;
        // Cleared so that nothing handling the event later can reach the freed array.
        event.SetClientData(nullptr);
    }
    else if (type == wxEVENT_SETCONTROLSIZE && data != nullptr)
    {
        const int* values = static_cast<int*>(data);
        lastContentSize = wxSize(values[0], values[1]);
        delete[] values;
        event.SetClientData(nullptr);
    }
    else if (type == wxEVENT_SETSTATUSTEXT)
        statusTexts.push_back(event.GetString());
    else if (type == wxEVENT_SETRANGEPROGRESSBAR)
    {
        if (const CThumbnailProgress* record = Lumivex::CValueEvent<CThumbnailProgress>::ValueOf(event))
            progress.push_back(*record);
    }
}

CTestGrid::CTestGrid(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme)
    : CThumbnail(parent, id, theme, false)
{
}

CTestGrid::~CTestGrid() = default;

// Cells are numbered from 0 in the order of the records. The new list is complete before it is
// published, so the lock is held only for the swap.
void CTestGrid::Fill(const std::vector<CThumbnailData*>& records)
{
    auto* list = new CIconeList();
    int number = 0;
    for (CThumbnailData* record : records)
    {
        auto* cell = new CIcone();
        cell->SetTheme(themeThumbnail.themeIcone);
        cell->SetData(record, true);
        cell->numElement = number++;
        list->AddElement(cell);
    }
    // Stays false from before the swap until the old cells are gone and the selection has been set
    // again.
    listReady = false;
    CIconeList* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(lockIconeList);
        old = iconeList;
        iconeList = list;
        nbElementInIconeList = list->GetNbElement();
    }
    // Done outside the locked block, so the mutex is not held while the old list is taken down.
    EraseThumbnailList(old);
    SetActiveAndSelected();
    listReady = true;
    UpdateScroll();
    needsRefresh = true;
}

void CTestGrid::AddCellWithoutRecord()
{
    auto* cell = new CIcone();
    cell->SetTheme(themeThumbnail.themeIcone);
    // The count before adding is the new cell's index: with three cells present it becomes number
    // 3. SetData is never called, which is what leaves the cell without a record.
    cell->numElement = GetNbElement();
    {
        std::lock_guard<std::mutex> lock(lockIconeList);
        iconeList->AddElement(cell);
        nbElementInIconeList = iconeList->GetNbElement();
    }
    UpdateScroll();
    needsRefresh = true;
}

void CTestGrid::SetListReady(bool ready)
{
    listReady = ready;
}

CIcone* CTestGrid::Cell(int index)
{
    return iconeList != nullptr ? iconeList->GetElement(index) : nullptr;
}

void CTestGrid::OnPictureClick(CThumbnailData* data)
{
    // The name is copied before the callback runs, since the callback may call Fill and so release
    // the record.
    clicked.push_back(data != nullptr ? data->GetFilename() : wxString("(none)"));
    if (onClick)
        onClick();
}

void CTestGrid::OnClickDelete(CIcone*)
{
    ++deleteClicks;
}

void CTestGrid::OnClickOutsideIcone(wxDC*, const int&, const int&)
{
    ++outsideClicks;
}

void CTestGrid::RenderIcone(wxDC* dc)
{
    const int width = GetIconeWidth();
    const int height = GetIconeHeight();
    // The same division as in UpdateScroll, and the two must agree or the content size no longer
    // fits the layout. Both max calls matter: one avoids dividing by zero, the other keeps one
    // column in a window narrower than a cell.
    const int perRow = std::max(1, GetWindowWidth() / std::max(1, width));
    for (int i = 0; i < iconeList->GetNbElement(); ++i)
    {
        CIcone* cell = iconeList->GetElement(i);
        // Positions are in content coordinates: with four 120-pixel columns, cell 5 sits at (120,
        // 120). Scrolling enters only through the negative offsets given to RefreshIcone.
        cell->SetPos((i % perRow) * width, (i / perRow) * height);
        if (IsCellVisible(cell))
            RefreshIcone(dc, cell, -scrollX, -scrollY);
    }
}

void CTestGrid::UpdateScroll()
{
    const int width = GetIconeWidth();
    const int height = GetIconeHeight();
    const int count = GetNbElement();
    columns = std::max(1, GetWindowWidth() / std::max(1, width));
    // Rounds up: 7 cells in 4 columns give (7 + 3) / 4 = 2 rows, and no cells give none. The width
    // counts only columns in use, so 2 cells are two cells wide.
    rows = (count + columns - 1) / columns;
    contentWidth = std::min(count, columns) * width;
    contentHeight = rows * height;
    UpdateScrollSize();
}

void CTestGrid::ResizeThumbnail()
{
    if (iconeList != nullptr)
    {
        for (int i = 0; i < iconeList->GetNbElement(); ++i)
            iconeList->GetElement(i)->SetSizeIcone(themeThumbnail.themeIcone.width, themeThumbnail.themeIcone.height);
    }
    UpdateScroll();
}

void CTestGrid::OnIdleEnd()
{
    // Keeps the peak seen at the end of idle passes. The waiting count is stored only when it
    // changes, so 3, 3, 2, 0 is kept as 3, 2, 0.
    maxRunning = std::max(maxRunning, GetRunningLoaders());
    if (waitingSeen.empty() || waitingSeen.back() != GetWaitingCount())
        waitingSeen.push_back(GetWaitingCount());
}

CThemeThumbnail PlainTheme()
{
    CThemeThumbnail theme;
    theme.colorBack = wxColour(40, 40, 40);
    CThemeIcone& cell = theme.themeIcone;
    cell.width = 120;
    cell.height = 120;
    cell.marge = 5;
    cell.colorBack = wxColour(10, 20, 30);
    // Top and bottom are equal in both pairs, so a blend between them is still one flat colour,
    // and a selected cell differs clearly from the others.
    cell.colorTop = wxColour(200, 60, 0);
    cell.colorBottom = wxColour(200, 60, 0);
    cell.colorSelectTop = wxColour(0, 200, 0);
    cell.colorSelectBottom = wxColour(0, 200, 0);
    cell.themeFont.colorFont = wxColour(255, 255, 255);
    return theme;
}

// The caller owns the record until Fill gives it to a cell. The default picture is not Ok, which
// yields a record without a bitmap.
CThumbnailData* StorageRecord(const wxString& name, int photoId, const wxImage& picture)
{
    auto* record = new CThumbnailDataStorage(name);
    record->SetNumPhotoId(photoId);
    record->SetNumElement(photoId);
    if (picture.IsOk())
        record->SetBitmap(picture);
    return record;
}
}
