// Background loading of a grid's thumbnails: the worker pass that asks the
// catalogue which pictures still lack one and starts the loaders, the loader
// threads, the loaded and progress events, and the reset of event 216.
#include "libThumbnail/Thumbnail.h"

#include "libThumbnail/Icone.h"
#include "libThumbnail/IconeList.h"
#include "libThumbnail/SqlPhotosWithoutThumbnail.h"
#include "libThumbnail/SqlThumbnail.h"
#include "libThumbnail/SqlThumbnailVideo.h"
#include "libThumbnail/ThumbnailData.h"
#include "libThumbnail/ThumbnailFiles.h"
#include "libPicture/FrameThumbnail.h"
#include "libPicture/LibPicture.h"
#include "libUtility/Picture.h"
#include "libUtility/ValueEvent.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"

#include <wx/dcclient.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <memory>

using namespace Lumivex::Window;
using Lumivex::Picture::CLibPicture;
using Lumivex::Sqlite::CSqlPhotosWithoutThumbnail;
using Lumivex::Sqlite::CSqlThumbnail;
using Lumivex::Sqlite::CSqlThumbnailVideo;

namespace
{
bool SameFileName(const wxString& name, CIcone* cell)
{
    const wxString cellName = cell->GetData() != nullptr ? cell->GetData()->GetFilename() : wxString();
    return name.IsSameAs(cellName, true);
}

// A single picture's thumbnail, or an invalid picture when the file
// gives none (the library would stand its broken-picture image in).
wxImage ReadThumbnail(CLibPicture& library, const wxString& filename)
{
    if (!wxFileExists(filename) || wxFileName(filename).GetSize() == 0)
        return wxImage();
    if (library.HasThumbnail(filename))
    {
        std::unique_ptr<CPicture> picture(library.LoadThumbnail(filename, false));
        return picture && picture->IsOk() ? picture->GetwxImage() : wxImage();
    }
    CPicture picture;
    if (!library.ReadPicture(filename, true, 0, &picture))
        return wxImage();
    int boxWidth = 0;
    int boxHeight = 0;
    CLibPicture::GetThumbnailBox(boxWidth, boxHeight);
    picture.ResizeToFit(boxWidth, boxHeight);
    return picture.GetwxImage();
}

void StoreFrame(CSqlThumbnailVideo& store, const wxString& filename, const wxImage& picture, int frame, int rotation,
                int percent, int timePosition)
{
    const std::vector<uint8_t> jpeg = Lumivex::Sqlite::EncodeJpeg(picture);
    if (!jpeg.empty())
        store.InsertThumbnailVideo(filename, jpeg.data(), jpeg.size(), picture.GetWidth(), picture.GetHeight(), frame,
                                   rotation, percent, timePosition);
}

// Every frame or page stored in the catalogue; the middle one is the
// thumbnail.
wxImage ReadAndStoreFrames(CLibPicture& library, const wxString& filename)
{
    std::vector<CFrameThumbnail*> frames;
    library.LoadAllFrames(filename, frames, true, true);
    CSqlThumbnailVideo store;
    wxImage picture;
    if (frames.empty())
    {
        wxLogNull quiet;
        picture.LoadFile(CResourceLibrary::GetPhotoCancel(), wxBITMAP_TYPE_ANY);
        for (int i = 0; i < Lumivex::Sqlite::ThumbnailVideoFrames && picture.IsOk(); ++i)
            StoreFrame(store, filename, picture, i, 0, i * 5, i);
        return picture;
    }
    const size_t middle = frames.size() / 2;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        CFrameThumbnail* frame = frames[i];
        StoreFrame(store, filename, frame->image, static_cast<int>(i), frame->delay, frame->percent, frame->index);
        if (i == middle)
            picture = frame->image;
    }
    // The frames' references to the picture go with them, here, so that
    // the picture crosses to the UI thread with no other owner.
    for (CFrameThumbnail* frame : frames)
        delete frame;
    return picture;
}
}

int CThumbnail::LoaderLimit() const
{
    CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    int limit = settings != nullptr ? settings->GetNbProcessThumbnail() : 1;
    const int hardware = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return std::max(1, std::min(limit, hardware));
}

void CThumbnail::QueueProgress(long waiting)
{
    auto* event = new wxCommandEvent(wxEVENT_UPDATEMESSAGE, 0);
    event->SetExtraLong(waiting);
    // Called by name, not through the virtual table: a destructor may be
    // rewriting it (the grid joins this thread before its members go).
    wxEvtHandler::QueueEvent(event);
}

void CThumbnail::ProcessIdle()
{
    {
        std::lock_guard<std::mutex> lock(lockIconeList);
        if (nbElementInIconeList == 0 || !listReady)
        {
            processEnabled = false;
            return;
        }
    }
    const int limit = LoaderLimit();
    if (runningLoaders >= limit)
        return;

    if (waitingCount == 0)
    {
        CSqlPhotosWithoutThumbnail request;
        waitingCount = request.GetCount();
    }
    std::vector<wxString> names;
    if (waitingCount >= 1)
    {
        size_t passedOver = 0;
        {
            std::lock_guard<std::mutex> lock(lockIconeList);
            passedOver = failedFiles.size();
        }
        // Failed files stay listed by the catalogue: ask for that many more.
        CSqlPhotosWithoutThumbnail request;
        request.GetPhotoList(&names, limit + static_cast<int>(std::min<size_t>(passedOver, 100000)));
    }

    bool started = false;
    if (!names.empty())
    {
        QueueProgress(waitingCount);
        for (const wxString& name : names)
        {
            if (runningLoaders >= limit)
                break;
            std::lock_guard<std::mutex> lock(lockIconeList);
            if (nbElementInIconeList == 0 || !listReady || iconeList == nullptr)
                return;
            if (failedFiles.count(name) != 0)
                continue;
            CIcone* cell = iconeList->FindElementByName(name, SameFileName);
            if (cell == nullptr || cell->GetData() == nullptr)
                continue;
            CThumbnailData* data = cell->GetData();
            // A record marked loading is started again only when no loader
            // runs and it still has no picture.
            if (!data->GetLoadingFlag() || (runningLoaders == 0 && !data->TestBitmap()))
            {
                LaunchThumbnailLoading(data);
                ++runningLoaders;
                --waitingCount;
                started = true;
            }
        }
    }
    if (started)
        return;
    if (runningLoaders > 0 && !names.empty())
    {
        // Everything listed is being loaded: the next pass waits for a loader.
        waitForLoader = true;
        return;
    }
    // Nothing listed, or nothing listed that this grid can load.
    waitingCount = 0;
    processEnabled = false;
    needsRefresh = true;
    QueueProgress(0);
}

void CThumbnail::LaunchThumbnailLoading(CThumbnailData* data)
{
    if (data == nullptr)
        return;
    auto job = std::make_unique<CThumbnailLoadJob>();
    job->percent = data->GetPercent();
    job->filename = data->GetFilename();
    job->type = data->GetTypeElement();
    job->photoId = data->GetNumPhotoId();
    job->timePosition = data->GetTimePosition();
    job->grid = this;
    {
        // The loaded handler takes this lock before it looks for the job.
        std::lock_guard<std::mutex> lock(jobsMutex);
        job->id = ++lastJob;
        job->loader = Lumivex::CJoiningThread(&CThumbnail::LoadPicture, job.get());
        jobs.push_back(std::move(job));
    }
    data->SetLoadingFlag(true);
}

void CThumbnail::LoadPicture(CThumbnailLoadJob* job)
{
    {
        CLibPicture library;
        const wxString filename = job->filename;
        wxImage picture;
        try
        {
            if (CLibPicture::IsPdf(filename) || library.IsMultiPicture(filename))
                picture = ReadAndStoreFrames(library, filename);
            else
                picture = ReadThumbnail(library, filename);
        }
        catch (const std::exception& e)
        {
            fprintf(stderr, "The thumbnail of %s was not made: %s\n", static_cast<const char*>(filename.utf8_str()),
                    e.what());
            picture = wxImage();
        }
        job->picture = picture;
    }
    // Only the job holds the picture now. The grid is called by name, not
    // through its virtual table, which its destructors rewrite before they
    // join this thread.
    auto* event = new wxCommandEvent(wxEVENT_ICONEUPDATE, 0);
    event->SetInt(job->id);
    job->grid->wxEvtHandler::QueueEvent(event);
}

void CThumbnail::OnThumbnailLoaded(wxCommandEvent& event)
{
    // Taken out of the list here; its loader is joined when it goes.
    std::unique_ptr<CThumbnailLoadJob> job;
    {
        std::lock_guard<std::mutex> lock(jobsMutex);
        const auto found =
            std::find_if(jobs.begin(), jobs.end(), [&](const std::unique_ptr<CThumbnailLoadJob>& running) {
                return running->id == event.GetInt();
            });
        if (found != jobs.end())
        {
            job = std::move(*found);
            jobs.erase(found);
        }
    }
    if (job == nullptr)
        return;
    if (!listReady)
    {
        deferredJobs.push_back(std::move(job));
        needsRefresh = true;
        if (runningLoaders < 0)
            runningLoaders = 0;
        return;
    }
    --runningLoaders;

    {
        std::lock_guard<std::mutex> lock(lockIconeList);
        if (job->picture.IsOk())
        {
            CIcone* cell = FindCellOfId(job->photoId);
            // Another cell may carry the id after a rebuild: the file decides.
            if (cell != nullptr && (cell->GetData() == nullptr || cell->GetData()->GetFilename() != job->filename))
                cell = iconeList != nullptr ? iconeList->FindElementByName(job->filename, SameFileName) : nullptr;
            CThumbnailData* data = cell != nullptr ? cell->GetData() : nullptr;
            if (data != nullptr)
            {
                if (data->GetTypeElement() == CThumbnailData::TypeVideo)
                    data->SetTimePosition(job->timePosition);
                data->SetLoadingFlag(true);
                data->SetBitmap(job->picture.Copy());
                data->SetRefreshFlag(false);
                // A record that cannot keep it would be loaded again and again.
                if (!data->TestBitmap())
                    failedFiles.insert(job->filename);
                if (data->GetProcessedFlag())
                    needsRefresh = true;
                else if (IsCellVisible(cell))
                {
                    wxClientDC dc(this);
                    cell->DrawIcone(&dc, -scrollX, -scrollY, false, false, true);
                }
            }
            else
                RedrawIconeById(job->photoId);
        }
        else
            failedFiles.insert(job->filename);
    }

    const wxString filename = job->filename;
    job.reset();
    waitForLoader = false;

    CLibPicture library;
    wxWindow* status = wxWindow::FindWindowById(ThumbnailStatusWindowId);
    if (status != nullptr &&
        (CLibPicture::IsVideo(filename) || CLibPicture::IsPdf(filename) || library.IsMultiPicture(filename)))
    {
        wxCommandEvent text(wxEVENT_SETSTATUSTEXT, 0);
        text.SetString(filename);
        status->GetEventHandler()->AddPendingEvent(text);
    }
    if (runningLoaders < 0)
        runningLoaders = 0;
}

void CThumbnail::OnUpdateMessage(wxCommandEvent& event)
{
    CThumbnailProgress progress;
    progress.waiting = static_cast<int32_t>(event.GetExtraLong());
    progress.cellCount = nbElementInIconeList;
    progress.progress = progressCounter;
    progress.kind = 3;
    wxWindow* status = wxWindow::FindWindowById(ThumbnailStatusWindowId);
    if (status != nullptr)
    {
        auto* range = new Lumivex::CValueEvent<CThumbnailProgress>(wxEVENT_SETRANGEPROGRESSBAR, progress);
        range->SetInt(3);
        status->GetEventHandler()->QueueEvent(range);
    }
    ++progressCounter;
}

void CThumbnail::OnRefreshPane(wxCommandEvent&)
{
    StopAllProcess();
}

void CThumbnail::StopAllProcess()
{
    CMasterWindow::StopAllProcess(wxEmptyString, wxEmptyString, this, 10);
    {
        CSqlThumbnail thumbnails;
        thumbnails.DeleteAllThumbnail();
        CSqlThumbnailVideo frames;
        frames.DeleteAllThumbnailVideo();
    }
    {
        std::lock_guard<std::mutex> lock(lockIconeList);
        if (iconeList != nullptr)
        {
            for (int i = 0; i < iconeList->GetNbElement(); ++i)
            {
                CIcone* cell = iconeList->GetElement(i);
                if (cell == nullptr || cell->GetData() == nullptr)
                    continue;
                cell->GetData()->SetPictureTestMemory(false);
                cell->GetData()->SetLoadingFlag(false);
                cell->GetData()->SetRefreshFlag(false);
            }
        }
        failedFiles.clear();
    }
    progressCounter = 0;
    waitForLoader = false;
    SetStopProcess(false);
    processEnabled = true;
}

void CThumbnail::JoinAllLoaders()
{
    std::vector<std::unique_ptr<CThumbnailLoadJob>> running;
    {
        std::lock_guard<std::mutex> lock(jobsMutex);
        running.swap(jobs);
    }
    // Each joins its loader as it goes. Its loaded event, if queued, finds
    // no job.
    running.clear();
    deferredJobs.clear();
    runningLoaders = 0;
}
