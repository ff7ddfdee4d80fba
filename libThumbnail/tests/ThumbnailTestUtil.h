#pragma once

// Helpers of the thumbnail tests: a temporary catalogue registered as
// "LumivexDB" with a schema of the tests' own, picture, PDF and clip
// fixtures, a small grid subclass laid out as plain rows, and windows that
// count the events the grid sends.

#include "libThumbnail/Thumbnail.h"
#include "libThumbnail/ThumbnailData.h"
#include "tests/guiharness/GuiTest.h"

#include <wx/image.h>
#include <wx/panel.h>
#include <wx/string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ThumbnailTest
{
// A fresh folder under the system's temporary folder, removed with the object.
class CTempFolder
{
public:
    CTempFolder();
    ~CTempFolder();
    wxString File(const wxString& name) const;
    const wxString& Path() const { return path; }

private:
    wxString path;
};

// PHOTOS, PHOTOSTHUMBNAIL, VIDEOTHUMBNAIL, PHOTOSWIHOUTTHUMBNAIL and a view
// that lists the photos without a thumbnail row, registered as
// "LumivexDB" until the object goes.
class CTestCatalogue
{
public:
    CTestCatalogue();
    ~CTestCatalogue();
    bool IsRegistered() const { return registered; }
    // The photo's number.
    int AddPhoto(const wxString& path, int folder = 1);
    // One integer answer of a query run with plain SQLite, -1 without row.
    int QueryInt(const std::string& sql);
    int ThumbnailRows(const wxString& path);
    int FrameRows(const wxString& path);

private:
    CTempFolder folder;
    wxString file;
    bool registered = false;
};

// The per-user thumbnail files of a photo.
wxString ThumbnailFile(int photo);
wxString FrameFile(int photo, int frame);
int CountFiles(const wxString& folder);

// A picture of one colour, or with a second colour in its right half.
wxImage SolidImage(int width, int height, const wxColour& colour);
wxImage SplitImage(int width, int height, const wxColour& left, const wxColour& right);
bool WritePicture(const wxString& path, const wxImage& image);
// One page per colour, written with the picture library's own PDF writer.
bool WritePdf(const wxString& path, const std::vector<wxColour>& pages);
// A clip whose frames alternate red and blue, `frames` frames at 10 a second.
bool WriteAlternatingClip(const wxString& path, int frames, int width, int height);
// Exit status of a program run with an argument vector (no shell).
int RunProgram(const std::vector<std::string>& argv);
// Six colours told apart easily on screen.
extern const wxColour TestColours[6];
// The window's area of the screen as the X server holds it, taken with
// a plain child process (wxExecute's wait does not survive
// ThreadSanitizer's signal handling).
wxImage CaptureArea(wxWindow* window);
// After 150 ms of the event loop (only in the window tests).
inline wxImage CaptureAfterPaint(wxWindow* window)
{
    LumivexTest::RunFor(150);
    return CaptureArea(window);
}

// Counts what reaches it; frees every heap payload it receives.
class CEventSink : public wxPanel
{
public:
    CEventSink(wxWindow* parent, wxWindowID id, wxSize size);
    ~CEventSink() override;
    int Count(int type) const;
    void Reset() { counts.clear(); }
    wxPoint lastPosition{-1, -1};
    wxSize lastContentSize{-1, -1};
    std::vector<wxString> statusTexts;
    std::vector<CThumbnailProgress> progress;

private:
    void OnEvent(wxCommandEvent& event);
    std::map<int, int> counts;
};

// Cells in rows as wide as the window; storage records unless the test
// hands in others.
class CTestGrid : public Lumivex::Window::CThumbnail
{
public:
    CTestGrid(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme);
    ~CTestGrid() override;

    // Builds a new list of one cell per record (the cells own them),
    // swapped in as subclasses do.
    void Fill(const std::vector<CThumbnailData*>& records);
    void SetListReady(bool ready);
    // A cell given no record, as a careless subclass might leave one.
    void AddCellWithoutRecord();
    Lumivex::Window::CIcone* Cell(int index);
    int CellCount() const { return GetNbElement(); }
    void SetScroll(int x, int y)
    {
        scrollX = x;
        scrollY = y;
    }
    void SetContentSize(int width, int height)
    {
        contentWidth = width;
        contentHeight = height;
    }
    int ContentWidth() const { return contentWidth; }
    bool NeedsRefresh() const { return needsRefresh; }
    void EnableWorker() { processEnabled = true; }
    void SetNoCentre(bool value) { noCentre = value; }
    int UserActive() const { return userActive; }

    void OnPictureClick(CThumbnailData* data) override;
    void OnClickDelete(Lumivex::Window::CIcone* cell) override;
    void OnClickOutsideIcone(wxDC* dc, const int& x, const int& y) override;
    void RenderIcone(wxDC* dc) override;
    void UpdateScroll() override;
    void ResizeThumbnail() override;
    void OnIdleEnd() override;

    std::vector<wxString> clicked;
    int deleteClicks = 0;
    int outsideClicks = 0;
    int maxRunning = 0;
    std::vector<int> waitingSeen;
    // Run on the UI thread inside a picture click, as a subclass's own
    // reaction would.
    std::function<void()> onClick;
};

CThemeThumbnail PlainTheme();
// A storage record of the picture with the photo id.
CThumbnailData* StorageRecord(const wxString& name, int photoId, const wxImage& picture = wxImage());
}
