/*
 * Shows what each filter would do to the current file, as a list of cells grouped under category
 * bars. SetFile builds the cells and swaps them in; ProcessIdle then starts one thread per missing
 * preview, up to a limit; ComputePreview renders and posts an event; OnPreviewReady puts the image
 * in its cell and lets ProcessIdle go on. The flag done ends that cycle once no cell is left
 * waiting. lockIconeList guards the swap and use of the cell list in these steps, and jobsMutex
 * guards the list of running jobs. A click in the derived viewer class posts the cell's filter id
 * to another window.
 */
#include "viewer/ThumbnailEffect.h"

#include "filters/EffectParameter.h"
#include "filters/FilterId.h"
#include "filters/FilterRegistry.h"
#include "libFiltre/FiltreEffet.h"
#include "libPicture/LibPicture.h"
#include "libPicture/PictureFormat.h"
#include "libUtility/Picture.h"
#include "libUtility/Trace.h"
#include "libWindow/WindowMain.h"
#include "libThumbnail/Icone.h"
#include "libThumbnail/IconeList.h"
#include "libThumbnail/SqlThumbnail.h"
#include "libThumbnail/ThumbnailData.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"
#include "viewer/PanelEvents.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <memory>

using namespace Lumivex::Window;

namespace Lumivex::Control
{
const wxEventType wxEVENT_EFFECTPREVIEWREADY = wxNewEventType();

namespace
{
// Cells whose picture is a fixed icon, never a preview.
constexpr int kFixedPicture = 1;
namespace FilterId = Lumivex::Filter::FilterId;
namespace FilterCategory = Lumivex::Filter::FilterCategory;
}

CThumbnailEffect::CThumbnailEffect(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme, const bool& flag)
    : CThumbnailVerticalSeparator(parent, id, theme, flag)
{
    // The titles are looked up once here and reused for each file's bars.
    titleColour = CResourceLibrary::GetTranslation("LBLCOLOREFFECT");
    titleConvolution = CResourceLibrary::GetTranslation("LBLCONVOLUTIONEFFECT");
    titleSpecial = CResourceLibrary::GetTranslation("LBLSPECIALEFFECT");
    titleHistogram = CResourceLibrary::GetTranslation("LBLHISTOGRAMEFFECT");
    titleRaw = CResourceLibrary::GetTranslation("LBLBLACKROOM");
    titleRotation = CResourceLibrary::GetTranslation("LBLROTATEEFFECT");
    titleVideo = CResourceLibrary::GetTranslation("LBLVIDEOEFFECT");
    config = CConfigParamInit::GetConfigParam();
    Connect(wxEVENT_EFFECTPREVIEWREADY, wxCommandEventHandler(CThumbnailEffect::OnPreviewReady));
    // The last argument makes the handler run on this list. Without it wxWidgets would call the
    // method on previewSink, which is a plain wxEvtHandler and not a CThumbnailEffect.
    previewSink.Connect(wxEVENT_EFFECTPREVIEWREADY, wxCommandEventHandler(CThumbnailEffect::OnPreviewReady), nullptr,
                        this);
}

CThumbnailEffect::~CThumbnailEffect()
{
    // The worker stops first because ProcessIdle can add jobs; joining the previews before that
    // could miss one started afterwards.
    StopAndJoinThread();
    JoinAllJobs();
    DeleteBars();
}

// Waits for the preview threads and then frees their jobs. Use it only at teardown:
// runningPreviews is not lowered, and events already posted will no longer find their job.
void CThumbnailEffect::JoinAllJobs()
{
    std::vector<std::unique_ptr<CEffectPreviewJob>> running;
    {
        // The jobs are moved out under the lock and joined outside it, so the mutex is not held
        // while a render finishes. They are freed when the local vector goes, after the joins,
        // since destroying a joinable std::thread ends the program.
        std::lock_guard<std::mutex> lock(jobsMutex);
        running.swap(jobs);
    }
    for (const std::unique_ptr<CEffectPreviewJob>& job : running)
    {
        if (job->thread.joinable())
            job->thread.join();
    }
}

void CThumbnailEffect::DeleteBars()
{
    // listSeparator holds the same pointers as bars, so both are emptied together and neither
    // keeps a deleted bar.
    listSeparator.clear();
    for (CInfosSeparationBarEffect* bar : bars)
        delete bar;
    bars.clear();
}

// The bar goes in two lists: bars, which owns it, and listSeparator, which the base class uses.
// Bars follow each other in the order of these calls.
CInfosSeparationBarEffect* CThumbnailEffect::AddCategoryBar(const wxString& title)
{
    auto* bar = new CInfosSeparationBarEffect(themeThumbnail.themeInfosSeparationBar);
    bar->SetTitle(title);
    bar->SetWidth(GetWindowWidth());
    bars.push_back(bar);
    listSeparator.push_back(bar);
    return bar;
}

void CThumbnailEffect::AddCell(CIconeList* list, CInfosSeparationBarEffect* bar, const int& filterId,
                               const wxString& fixedPictureKey)
{
    // The count before the insertion becomes the cell's number, so number and list index agree:
    // the first cell is 0, the next 1. ProcessIdle and the bars rely on this to find a cell again.
    const int number = list->GetNbElement();
    auto* data = new CThumbnailDataStorage(filename);
    // The filename field carries the filter's label, which serves as caption and is compared again
    // when a preview arrives. The photo id field carries the filter id, used both to render and to
    // report a click.
    data->SetFilename(CFilterRegistry::GetFilterLabel(filterId));
    data->SetNumElement(number);
    data->SetNumPhotoId(filterId);
    if (!fixedPictureKey.IsEmpty())
    {
        // Marked even when the icon cannot be loaded; the cell then has no picture, and
        // ProcessIdle still passes over it.
        data->SetSpareNumber1(kFixedPicture);
        wxImage icon;
        const wxString path = CResourceLibrary::GetBitmapPath(fixedPictureKey);
        if (wxFileExists(path))
            icon.LoadFile(path, wxBITMAP_TYPE_ANY);
        if (icon.IsOk())
            data->SetBitmap(icon);
    }
    auto* cell = new CIcone();
    cell->SetTheme(themeThumbnail.themeIcone);
    cell->SetData(data, true);
    cell->numElement = number;
    list->AddElement(cell);
    if (bar != nullptr)
        bar->listElement.push_back(number);
}

// Takes ownership of the picture. The new list is filled apart from the shown one and replaces it
// in one locked step near the end.
void CThumbnailEffect::SetFile(const wxString& path, CPicture* picture)
{
    auto* list = new CIconeList();
    listReady = false;
    processEnabled = false;
    // Jobs of the previous file keep their own share of its thumbnail.
    thumbnail.reset(picture);
    // OnPreviewReady compares this path with the job's, so a late result for a different file is
    // dropped.
    filename = path;
    PostScrollPosition();
    DeleteBars();
    done = false;

    const int formatId = Lumivex::Picture::CLibPicture::GetPictureFormatId(path);
    if (Lumivex::Picture::CLibPicture::IsVideo(path))
    {
        CInfosSeparationBarEffect* video = AddCategoryBar(titleVideo);
        AddCell(list, video, FilterId::Video, "IDB_BLACKROOM");
        // The only cell has a fixed picture, so there is no preview to start.
        done = true;
    }
    else
    {
        CInfosSeparationBarEffect* colour = AddCategoryBar(titleColour);
        CInfosSeparationBarEffect* convolution = AddCategoryBar(titleConvolution);
        CInfosSeparationBarEffect* special = AddCategoryBar(titleSpecial);
        CInfosSeparationBarEffect* histogram = AddCategoryBar(titleHistogram);
        CInfosSeparationBarEffect* rotation = AddCategoryBar(titleRotation);
        // Each id in this range gets a cell, in numeric order. A filter numbered outside it has to
        // be added separately, as the raw decoder is below.
        for (int id = FilterId::Soften; id <= FilterId::LensDistortion; ++id)
        {
            if (id == FilterId::Crop)
                AddCell(list, special, id, "IDB_CROP");
            else if (id == FilterId::RedEye)
                AddCell(list, special, id, "IDB_REDEYE");
            else if (id == FilterId::LensFlare || id == FilterId::Wave || id == FilterId::LensDistortion)
                AddCell(list, special, id, wxEmptyString);
            else
            {
                CInfosSeparationBarEffect* bar = nullptr;
                switch (CFilterRegistry::GetFilterCategory(id))
                {
                case FilterCategory::Special:
                    bar = special;
                    break;
                case FilterCategory::Colour:
                    bar = colour;
                    break;
                case FilterCategory::Convolution:
                    bar = convolution;
                    break;
                case FilterCategory::Histogram:
                    bar = histogram;
                    break;
                case FilterCategory::Rotation:
                    bar = rotation;
                    break;
                default:
                    // The bar stays null for any other category: the cell is still in the list and
                    // gets a preview, but belongs to no bar.
                    break;
                }
                AddCell(list, bar, id, wxEmptyString);
            }
        }
        // The bar is created inside the condition, so its title appears for camera raw files only.
        if (formatId == Lumivex::Picture::Format::CameraRaw)
            AddCell(list, AddCategoryBar(titleRaw), FilterId::DecodeRaw, "IDB_BLACKROOM");
    }

    CIconeList* old = nullptr;
    {
        // The list and its count change under one lock, so a reader holding it sees a matching
        // pair. ProcessIdle keeps this lock for its whole pass, so the swap waits until it has
        // finished with the old cells, which are erased only afterwards.
        std::lock_guard<std::mutex> lock(lockIconeList);
        old = iconeList;
        iconeList = list;
        nbElementInIconeList = list->GetNbElement();
    }
    EraseThumbnailList(old);
    // While this is false ProcessIdle returns early and OnPreviewReady discards results, so it is
    // raised only once the new list is in place.
    listReady = true;
    processEnabled = true;
    // Must follow the swap, because the cell width is fitted to the captions of the list now
    // shown.
    UpdateScroll();
    needsRefresh = true;
    Refresh();
}

// Starts previews for cells that have none, in list order. With a limit of 2 and five cells, the
// first pass starts cells 0 and 1 and stops at 2; each finished preview enables another pass,
// which skips the cells already flagged as loading.
void CThumbnailEffect::ProcessIdle()
{
    LUMIVEX_TRACE("CThumbnailEffect::ProcessIdle()\n");
    int limit = config != nullptr ? config->GetNbProcessThumbnail() : 1;
    // A limit of 0 would start nothing, and with no preview to finish, nothing would wake the
    // worker again.
    if (limit < 1)
        limit = 1;
    if (done)
    {
        processEnabled = false;
        return;
    }

    std::lock_guard<std::mutex> lock(lockIconeList);
    if (!listReady || iconeList == nullptr)
        return;
    const std::shared_ptr<CPicture> picture = thumbnail;
    bool waiting = false;
    const int count = iconeList->GetNbElement();
    for (int i = 0; i < count; ++i)
    {
        CIcone* cell = iconeList->GetElement(i);
        CThumbnailData* data = cell != nullptr ? cell->GetData() : nullptr;
        if (data == nullptr || data->GetSpareNumber1() == kFixedPicture || data->IsPictureLoad() ||
            data->GetLoadingFlag())
            continue;
        // No thumbnail: nothing to preview, the cells stay without one.
        if (picture == nullptr)
        {
            // The flag makes the cell count as handled, so the pass can end with done set instead
            // of coming back to it.
            data->SetLoadingFlag(true);
            continue;
        }
        if (runningPreviews >= limit)
        {
            // Keeps done false, so that OnPreviewReady enables the worker again when a slot frees
            // up.
            waiting = true;
            break;
        }
        auto owned = std::make_unique<CEffectPreviewJob>();
        CEffectPreviewJob* job = owned.get();
        job->caption = data->GetFilename();
        job->filename = filename;
        job->cellNumber = i;
        job->filterId = data->GetNumPhotoId();
        job->backRed = themeThumbnail.colorBack.Red();
        job->backGreen = themeThumbnail.colorBack.Green();
        job->backBlue = themeThumbnail.colorBack.Blue();
        job->thumbnail = picture;
        job->list = this;
        data->SetLoadingFlag(true);
        const int now = ++runningPreviews;
        int peak = peakPreviews;
        // Raises the peak without a lock. With now at 3 and a stored peak of 2 it writes 3; if
        // another value got in first, the failed exchange reloads peak and the test runs again, so
        // the peak never goes down.
        while (now > peak && !peakPreviews.compare_exchange_weak(peak, now))
        {
        }
        ++startedPreviews;
        // Held until the thread member is assigned. OnPreviewReady needs this mutex to find the
        // job, so even a very quick preview cannot be joined or freed before that. The raw pointer
        // stays valid after the move, since only the unique_ptr changes place.
        std::lock_guard<std::mutex> jobsLock(jobsMutex);
        jobs.push_back(std::move(owned));
        job->thread = std::thread(ComputePreview, job);
    }
    // Every cell has a preview or one on its way: the worker rests until
    // the next file.
    if (!waiting)
    {
        done = true;
        processEnabled = false;
    }
}

// Runs on the job's own thread. It posts the event even when there was no usable picture, leaving
// the result empty, because the slot is given back only by the handler.
void CThumbnailEffect::ComputePreview(CEffectPreviewJob* job)
{
    CPicture* picture = job->thumbnail.get();
    // Declared outside the block below because picture may point to its content until rendering
    // ends.
    std::unique_ptr<CPicture> fromCatalogue;
    if (picture == nullptr)
    {
        Lumivex::Sqlite::CSqlThumbnail catalogue;
        fromCatalogue.reset(catalogue.GetPictureThumbnail(job->filename));
        picture = fromCatalogue.get();
    }
    if (picture != nullptr && picture->IsOk())
    {
        CFiltreEffet engine(CRgbaColor(job->backRed, job->backGreen, job->backBlue, 0), false, picture);
        // Lens flare and wave are called with fixed arguments instead of the registry's
        // parameters. The wave's third argument follows the thumbnail: a height of 200 gives 100.
        if (job->filterId == FilterId::LensFlare)
            engine.LensFlare(20, 20, 20, 1, 20, 45, 20);
        else if (job->filterId == FilterId::Wave)
            engine.Wave(20, 20, picture->GetHeight() / 2, 2, 20);
        else
        {
            std::unique_ptr<CEffectParameter> parameter(CFilterRegistry::GetEffectParameter(job->filterId));
            engine.RenderEffect(job->filterId, parameter.get());
        }
        engine.GetBitmap(job->result, true);
    }
    auto* event = new wxCommandEvent(wxEVENT_EFFECTPREVIEWREADY);
    event->SetEventObject(job->list);
    event->SetClientData(job);
    // The queue takes ownership of the event, and the handler runs later from the event loop, not
    // on this thread.
    wxQueueEvent(&job->list->previewSink, event);
}

void CThumbnailEffect::OnPreviewReady(wxCommandEvent& event)
{
    // This pointer is only compared with the listed jobs and not followed, since the job may
    // already have been removed; in that case the event is ignored.
    const auto* named = static_cast<const CEffectPreviewJob*>(event.GetClientData());
    std::unique_ptr<CEffectPreviewJob> job;
    {
        std::lock_guard<std::mutex> lock(jobsMutex);
        const auto found =
            std::find_if(jobs.begin(), jobs.end(), [named](const std::unique_ptr<CEffectPreviewJob>& candidate) {
                return candidate.get() == named;
            });
        if (found == jobs.end())
            return;
        job = std::move(*found);
        jobs.erase(found);
    }
    // Lowered before the result is judged, as a discarded preview frees its slot too.
    --runningPreviews;
    ++receivedPreviews;
    // The join comes before the result is read, so the thread has finished writing it, and before
    // the job is destroyed at the end of this method.
    if (job->thread.joinable())
        job->thread.join();

    // An empty result leaves the cell's loading flag set, so a failed preview is not tried again
    // for this list.
    if (listReady && job->filename == filename && !job->result.empty())
    {
        std::lock_guard<std::mutex> lock(lockIconeList);
        CIcone* cell = job->cellNumber < nbElementInIconeList && iconeList != nullptr
                           ? iconeList->GetElement(job->cellNumber)
                           : nullptr;
        CThumbnailData* data = cell != nullptr ? cell->GetData() : nullptr;
        // The number gives only a position; the caption confirms that the cell there is for the
        // same filter.
        if (data != nullptr && data->GetFilename() == job->caption)
        {
            CPicture preview;
            preview.SetPicture(job->result);
            data->SetLoadingFlag(false);
            data->SetBitmap(preview.GetwxImage());
            data->SetRefreshFlag(false);
            needsRefresh = true;
        }
    }
    // A slot is free: the worker may start the next preview.
    if (!done)
        processEnabled = true;
}

int CThumbnailEffect::GroupColumns(const int& windowWidth, const int& cellWidth) const
{
    // Integer division counts whole cells: 250 over 100 gives 2, and 80 over 100 gives 0, raised
    // to 1. A width of 0 or less also gives one column and avoids the division.
    return cellWidth > 0 ? std::max(1, windowWidth / cellWidth) : 1;
}

// Picks the column count from the smallest acceptable cell, then widens the cells to share the
// row. With a window of 500 and a least width of 150 there are 3 columns of 166; at a screen ratio
// of 1.25 the stored width is 132.
void CThumbnailEffect::FitCellsToWidth()
{
    CThemeIcone& cell = themeThumbnail.themeIcone;
    // The width set by the last fit is not taken as a request. Otherwise each result would become
    // the next minimum, and cells could not shrink again in a narrower window.
    if (cell.width != fittedCellWidth)
        askedCellWidth = cell.width;
    const int windowWidth = GetWindowWidth();
    const float ratio = CTheme::GetScreenRatio();
    // Written as a negated comparison so that a NaN ratio is refused as well as zero or less.
    if (windowWidth < 1 || !(ratio > 0.0f))
        return;
    int widest = 0;
    if (iconeList != nullptr)
    {
        // Measured as the cells draw their captions: in a bitmap of their own.
        wxBitmap probe(1, 1);
        wxMemoryDC dc(probe);
        for (int i = 0; i < iconeList->GetNbElement(); ++i)
        {
            CIcone* icone = iconeList->GetElement(i);
            CThumbnailData* data = icone != nullptr ? icone->GetData() : nullptr;
            if (data != nullptr)
                widest =
                    std::max(widest, CWindowMain::GetSizeTexte(&dc, data->GetFilename(), cell.themeFont).GetWidth());
        }
    }
    // The caption is drawn inside the cell's margins; one margin more keeps
    // neighbouring captions apart.
    const int least = std::max(CTheme::ScaleValue(askedCellWidth), widest + 3 * CTheme::ScaleValue(cell.marge));
    // The inner limit avoids a division by zero. The outer one keeps one column when the least
    // width exceeds the window, and the cell is then only as wide as the window.
    const int columns = std::max(1, windowWidth / std::max(1, least));
    // Rounded down, so that the scaled cells never pass the row's width.
    cell.width = std::max(1, static_cast<int>(static_cast<float>(windowWidth / columns) / ratio));
    // Remembered so that the next call can tell its own width from a newly requested one.
    fittedCellWidth = cell.width;
}

void CThumbnailEffect::UpdateScroll()
{
    // Without a width there is nothing to fit, so layout waits for a later call.
    if (GetWindowWidth() < 1)
        return;
    // The width is settled first, so that the groups are laid out with it and the scroll range is
    // updated last.
    FitCellsToWidth();
    LayoutGroups();
    CThumbnailVerticalSeparator::UpdateScrollWithVScroll();
}

CIcone* CThumbnailEffect::FindElement(const int& x, const int& y)
{
    return FindCellContaining(x, y);
}

wxString CThumbnailEffect::GetWaitingMessage()
{
    // The cast reads the atomic count as the plain int that %d expects.
    return "Window CThumbnailEffect waiting : " + wxString::Format("%d", GetId()) +
           " - NbProcess Waiting : " + wxString::Format("%d", static_cast<int>(runningPreviews));
}

CThumbnailViewerEffect::CThumbnailViewerEffect(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme,
                                               const bool& flag, const int& notify)
    : CThumbnailEffect(parent, id, theme, flag), notifyId(notify)
{
}

void CThumbnailViewerEffect::OnPictureClick(CThumbnailData* data)
{
    // The window is looked up by id at each click, so one that no longer exists gives null and the
    // click is dropped.
    wxWindow* target = wxWindow::FindWindowById(notifyId);
    if (target == nullptr || data == nullptr)
        return;
    wxCommandEvent event(wxEVENT_APPLYEFFECT);
    event.SetInt(data->GetNumPhotoId());
    // AddPendingEvent queues a copy, so the local event may go out of scope; the target handles it
    // after this method has returned.
    target->GetEventHandler()->AddPendingEvent(event);
}
}
