#pragma once
// The effect list of the side panel: one cell per filter of the catalogue
// under category bars, each showing the file's thumbnail with that filter
// applied. Previews are computed on threads of their own, started from the
// window's worker, at most the thumbnail-process limit at once; results come
// back to the UI thread as events and go to the cell of that number in the
// list shown then, when it still belongs to the same file.

#include "libThumbnail/InfosSeparationBar.h"
#include "viewer/ThumbnailLayouts.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CPicture;
class CThumbnailData;
class CLumivexConfigParam;

namespace Lumivex::Control
{
class CThumbnailEffect;

class CInfosSeparationBarEffect : public Lumivex::Window::CInfosSeparationBar
{
public:
    explicit CInfosSeparationBarEffect(const CThemeInfosSeparationBar& theme) : CInfosSeparationBar(theme) {}
    ~CInfosSeparationBarEffect() override = default;
};

// One preview being computed.
struct CEffectPreviewJob
{
    wxString caption;
    wxString filename;
    int cellNumber = 0;
    int filterId = 0;
    // The list's background, copied on the UI thread: wxColour's
    // reference count is not for other threads to touch.
    unsigned char backRed = 0;
    unsigned char backGreen = 0;
    unsigned char backBlue = 0;
    cv::Mat result;
    // The thumbnail it reads: shared, so that a replaced one lives until
    // its last job ends.
    std::shared_ptr<CPicture> thumbnail;
    // The thread computing it, joined by whoever removes the job from the
    // list's jobs.
    std::thread thread;
    CThumbnailEffect* list = nullptr;
};

class CThumbnailEffect : public CThumbnailVerticalSeparator
{
public:
    CThumbnailEffect(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme, const bool& flag);
    // Joins the worker and every preview thread before the cells and the
    // thumbnail go.
    ~CThumbnailEffect() override;

    Lumivex::Window::CIcone* FindElement(const int& x, const int& y) override;
    void UpdateScroll() override;
    wxString GetWaitingMessage() override;
    void ProcessIdle() override;

    // Rebuilds the cells for a file; takes the thumbnail (may be null).
    void SetFile(const wxString& filename, CPicture* thumbnail);
    wxString GetFilename() const { return filename; }

    int GetRunningPreviews() const { return runningPreviews; }
    // The most previews that ran at once since the list was made.
    int GetPeakPreviews() const { return peakPreviews; }
    int GetStartedPreviews() const { return startedPreviews; }
    int GetReceivedPreviews() const { return receivedPreviews; }
    bool IsDone() const { return done; }
    const std::vector<CInfosSeparationBarEffect*>& GetCategoryBars() const { return bars; }

    static void ComputePreview(CEffectPreviewJob* job);

protected:
    // Whole cells only: the panel is narrow, and a cell cut at its edge
    // hides its caption.
    int GroupColumns(const int& windowWidth, const int& cellWidth) const override;
    // Sets the cell width for the window: as many cells a row as hold the
    // theme's cell and the widest caption in the cell's font, sharing the
    // row's width.
    void FitCellsToWidth();
    CInfosSeparationBarEffect* AddCategoryBar(const wxString& title);
    // One cell in the bar (none: in no bar); fixed picture when key is set.
    void AddCell(Lumivex::Window::CIconeList* list, CInfosSeparationBarEffect* bar, const int& filterId,
                 const wxString& fixedPictureKey);
    void OnPreviewReady(wxCommandEvent& event);
    void DeleteBars();
    void JoinAllJobs();

    wxString filename;
    // The cell width asked for (the theme's, or a later one), and the one
    // the fit last set; a width that differs from the fitted one is a new ask.
    int askedCellWidth = 0;
    int fittedCellWidth = 0;
    wxString titleColour;
    wxString titleConvolution;
    wxString titleSpecial;
    wxString titleHistogram;
    wxString titleRaw;
    wxString titleRotation;
    wxString titleVideo;
    wxString titleSpare;
    std::shared_ptr<CPicture> thumbnail;
    std::vector<CInfosSeparationBarEffect*> bars;
    std::atomic<int> runningPreviews{0};
    std::atomic<int> peakPreviews{0};
    std::atomic<int> startedPreviews{0};
    int receivedPreviews = 0;
    std::atomic<bool> done{true};
    CLumivexConfigParam* config = nullptr;

    std::mutex jobsMutex;
    // The previews on their way, owned here; the ready event names its
    // job, which the handler takes out of this list.
    std::vector<std::unique_ptr<CEffectPreviewJob>> jobs;
    // Where the preview threads post their results: an object of its
    // own, alive until every thread is joined, so that no thread makes a
    // virtual call on the list while the list's destructors run.
    wxEvtHandler previewSink;
};

class CThumbnailViewerEffect : public CThumbnailEffect
{
public:
    CThumbnailViewerEffect(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme, const bool& flag,
                           const int& notifyId);
    ~CThumbnailViewerEffect() override = default;

    // Posts 193 (int: the filter id) to the window to notify.
    void OnPictureClick(CThumbnailData* data) override;

private:
    int notifyId;
};
}
