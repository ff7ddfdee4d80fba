// The video control's life, its commands and the events of the player.
#include "video/VideoControlSoft.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libswscale/swscale.h>
}

#include <wx/app.h>
#include <wx/glcanvas.h>

#include "database/SqlPhotos.h"
#include "libFiltre/OpenCLFilter.h"
#include "libFiltre/VideoStabilization.h"
#include "libFiltre/hqdn3d.h"
#include "libPicture/MediaInfoReader.h"
#include "libPicture/VideoThumbnailReader.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"
#include "libWindow/WindowMain.h"
#include "settings/LumivexConfigParam.h"
#include "video/FFmfc.h"
#include "video/OpenCLEffectVideo.h"
#include "video/RenderVideoOpenGL.h"
#include "video/VideoDuration.h"
#include "video/VideoEvents.h"
#include "video/VideoInterface.h"

// The windows and the owner are kept but not owned: the destructor leaves them alone. Timers and
// player are made later, in SetParent, since they need a canvas.
CVideoControlSoft::CVideoControlSoft(wxWindow* rightClickWindow, wxWindow* ownerWindow,
                                     Lumivex::Video::IVideoInterface* owner)
    : rightClickWindow(rightClickWindow), ownerWindow(ownerWindow), owner(owner),
      handCursor(Lumivex::Window::CreateHandCursor())
{
    // Before OpenCV makes its context: a CPU device (PoCL) serves too.
    Lumivex::OpenCL::PreferOpenCLDevice();
}

CVideoControlSoft::~CVideoControlSoft()
{
    // The player goes first: its refresh thread converts into the denoiser,
    // the scaler and the OpenCL object that follow.
    StopEngine();
    // Some of these are still null when no canvas was set or no file opened, which delete accepts.
    // The still reader may go only because StopEngine has joined the thread that reads through it.
    delete denoiser;
    delete stabilizer;
    delete fpsTimer;
    delete playTimer;
    delete stopTimer;
    delete renderVideo;
    delete openclVideo;
    delete stillReader;
    if (scaler != nullptr)
        sws_freeContext(scaler);
}

// Stops what could start new work first: the timers, then the still fetch, then the player. It can
// be run again, since each step tests for what is left.
void CVideoControlSoft::StopEngine()
{
    for (wxTimer* timer : {fpsTimer, playTimer, stopTimer})
    {
        if (timer != nullptr && timer->IsRunning())
            timer->Stop();
    }
    JoinStillFetch();
    if (player != nullptr)
    {
        CFFmfc* window = player;
        // Cleared before the delete, so that calls reaching the control while the player closes
        // find no player and leave it alone.
        player = nullptr;
        delete window;
    }
}

// Makes the timers and the player for the first canvas only; a later canvas replaces the pointer
// but not them. A null canvas detaches the control, and the methods that use the canvas test for
// that.
void CVideoControlSoft::SetParent(wxWindow* newCanvas)
{
    canvas = newCanvas;
    if (canvas == nullptr)
        return;
    // One test serves all three timers, as they are made together.
    if (fpsTimer == nullptr)
    {
        // The timers report to the canvas under the ids that GetListTimer gives out and OnTimer
        // tells apart.
        fpsTimer = new wxTimer(canvas, kTimerFps);
        playTimer = new wxTimer(canvas, kTimerPlayStart);
        stopTimer = new wxTimer(canvas, kTimerStop);
    }
    if (player == nullptr)
    {
        player = new CFFmfc(canvas, wxID_ANY);
        player->Hide();
        // The canvas deletes its children with it; the control must not
        // delete the player window a second time.
        player->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            // Destroy events also travel up from child windows, so the pointer is cleared only
            // when the player itself goes.
            if (event.GetEventObject() == player)
                player = nullptr;
            event.Skip();
        });
    }
}

std::vector<int> CVideoControlSoft::GetListTimer()
{
    return {kTimerStop, kTimerFps, kTimerPlayStart};
}

// The event types that OnCommand has a branch for. A new branch there needs its type here too, or
// whoever binds from this list will not deliver it.
std::vector<int> CVideoControlSoft::GetListCommand()
{
    return {wxEVENT_VIDEOPOSITION, wxEVENT_SCROLLMOVE,    wxEVENT_VIDEOEND,      wxEVENT_VIDEOSTOPPED,
            wxEVENT_VIDEOOPENED,   wxEVENT_SETPOSITIONX,  wxEVENT_SETPOSITIONY,  wxEVENT_SETPOSITION,
            wxEVENT_VIDEOROTATION, wxEVENT_VIDEODURATION, wxEVENT_NEWVIDEOFRAME, wxEVENT_PAUSEMOVIE};
}

// Meant to be asked repeatedly: the first call after a stop has the player quit, and later calls
// only report. The answer turns true once OnVideoEnd has run.
bool CVideoControlSoft::GetProcessEnd()
{
    if (!ended && stopped && !quitAskedAtEnd && player != nullptr)
    {
        // Set before the request, so that repeated calls do not ask the player to quit again.
        quitAskedAtEnd = true;
        if (!playerQuitting)
            QuitPlayer();
    }
    return ended;
}

void CVideoControlSoft::OnIdle(wxIdleEvent&)
{
    // When the program ends with a video showing, the player is told to quit once and the state is
    // marked as ended here, without waiting for the end event. quittingAtEnd also makes OnVideoEnd
    // return before it tells the owner or opens another file.
    if (endProgram && showingVideo && !quittingAtEnd)
    {
        if (fpsTimer != nullptr)
            fpsTimer->Stop();
        quittingAtEnd = true;
        if (!ended && player != nullptr)
        {
            player->Quit();
            ended = true;
            showingVideo = false;
            stopped = true;
        }
    }
    bool repaint = false;
    {
        // The request is taken and cleared in one step under the lock, so requests made since the
        // last idle pass merge into a single Refresh.
        std::lock_guard<std::mutex> hold(repaintLock);
        repaint = repaintRequested;
        repaintRequested = false;
    }
    if (repaint && canvas != nullptr)
        canvas->Refresh();
}

// Only raises a flag; OnIdle makes the actual Refresh call. That lets a worker such as the still
// fetch ask without touching the window.
void CVideoControlSoft::RequestRepaint()
{
    {
        std::lock_guard<std::mutex> hold(repaintLock);
        repaintRequested = true;
    }
    // Other threads ask too: the idle pass that serves the request must come.
    wxWakeUpIdle();
}

void CVideoControlSoft::OnTimer(wxTimerEvent& event)
{
    switch (event.GetId())
    {
    case kTimerFps:
        // exchange reads and zeroes the count in one step, so a paint counted meanwhile is not
        // lost. The timer runs every 1000 ms, which makes the count a rate: 25 paints show as 25.
        fpsText = wxString::Format("FPS : %d", paintCount.exchange(0));
        break;
    case kTimerPlayStart:
        StartPlayer();
        break;
    case kTimerStop:
        StopVideo(fileName);
        break;
    default:
        break;
    }
}

void CVideoControlSoft::StartPlayer()
{
    // The video may have been stopped between the request and this timer event.
    if (player == nullptr || stopped)
        return;
    const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    wxString decoder = "none";
    if (hardwareAllowed)
        decoder = settings != nullptr ? settings->GetHardwareDecoder() : wxString();
    playerQuitting = false;
    // Holds back RunPendingSeek until this file reports its own duration.
    durationKnown = false;
    player->SetFile(this, fileName, decoder, false, ReadSoundVolume());
    // From here StopVideo must quit the player even though it has not yet reported the file open.
    playerStarted = true;
}

// True means the player accepted the quit and wxEVENT_VIDEOEND will follow; until then
// playerQuitting makes OpenVideo only note the file. On false there is no end to wait for, and
// OnVideoStopped runs OnVideoEnd itself.
bool CVideoControlSoft::QuitPlayer()
{
    if (player == nullptr)
        return false;
    playerQuitting = player->Quit() == 0;
    return playerQuitting;
}

void CVideoControlSoft::PostToStateWindow(int type)
{
    // Found by its fixed id at each call, so the window may come and go; without it the event is
    // dropped.
    wxWindow* window = wxWindowBase::FindWindowById(kVideoStateWindowId);
    if (window == nullptr)
        return;
    wxCommandEvent event(type);
    event.SetId(0);
    window->GetEventHandler()->AddPendingEvent(event);
}

// AddPendingEvent queues a copy, so the caller's event may live on its stack.
void CVideoControlSoft::PostToCanvasParent(wxEvent& event)
{
    wxWindow* parent = canvas != nullptr ? canvas->GetParent() : nullptr;
    if (parent != nullptr)
        parent->GetEventHandler()->AddPendingEvent(event);
}

// ---- Opening and commands ----

void CVideoControlSoft::PlayVideoFile(const wxString& name)
{
    // Another file gets a new chance at hardware decoding. The same name keeps the refusal set by
    // OnHardwareDecodingFailed.
    if (name != fileName)
        hardwareAllowed = true;
    OpenVideo(name);
}

// Returns 1 when the file is accepted, either already showing or waiting for the player to finish
// closing the previous one. The second argument is not used.
int CVideoControlSoft::PlayVideoFile(const wxString& name, const bool&)
{
    PlayVideoFile(name);
    if (openAfterQuit)
        return fileAfterQuit == name ? 1 : 0;
    return fileName == name && showingVideo && !stopped ? 1 : 0;
}

// Resets the state for the file and makes its still reader, but does not start the player:
// StartPlayer hands the file over later. Every path that opens a file comes through here.
void CVideoControlSoft::OpenVideo(const wxString& name)
{
    // The player still closes the last file: this one starts afresh once
    // that close has ended, never over a running player.
    if (playerQuitting)
    {
        openAfterQuit = true;
        fileAfterQuit = name;
        return;
    }
    // A file is still running. The same name changes nothing; another name stops the running file
    // first and then waits for OnVideoEnd to open it.
    if (!ended && !stopped)
    {
        if (name != fileName)
        {
            StopVideo(name);
            if (playerQuitting)
            {
                openAfterQuit = true;
                fileAfterQuit = name;
            }
        }
        return;
    }
    // This file opens now, so an older waiting request must not replace it at the next end.
    openAfterQuit = false;
    // The still fetch reads through the reader that goes now.
    JoinStillFetch();
    delete stillReader;
    stillReader = nullptr;
    if (scaler != nullptr)
    {
        sws_freeContext(scaler);
        scaler = nullptr;
    }
    stillReader = new CVideoThumbnailReader(name);
    delete stabilizer;
    stabilizer = nullptr;

    // A stop or start still due from the previous file would otherwise act on this one.
    if (stopTimer != nullptr && stopTimer->IsRunning())
        stopTimer->Stop();
    if (playTimer != nullptr && playTimer->IsRunning())
        playTimer->Stop();

    // A seek still waiting survives a reopening of the same file, but must not be applied to
    // another one.
    if (name != fileName)
        pendingSeekMs = -1;
    preparedByControl = true;
    stopped = false;
    firstPaintDone = false;
    // Rotation and flips start from zero; the stream's angle and the stored orientation come
    // later, with wxEVENT_VIDEOROTATION.
    rotation = 0;
    streamRotation = 0;
    flipVertical = false;
    flipHorizontal = false;
    playerOpen = false;
    showingVideo = true;
    paused = false;
    position = 0;
    fileName = name;
    openingFlag = true;

    StartColourQuery(name);
    {
        std::lock_guard<std::mutex> hold(effectLock);
        // A forced aspect does not carry over to the next file.
        effect.aspectIndex = 0;
    }
    openingFlag = false;
    if (canvas != nullptr)
        canvas->Refresh();
}

void CVideoControlSoft::StartColourQuery(const wxString& name)
{
    unsigned query = 0;
    {
        std::lock_guard<std::mutex> hold(colourTags->lock);
        // Each query gets its own number. If file A asks as 1 and file B as 2, a late answer for A
        // finds 2 and is dropped. The old tags are cleared at once, so they are not applied to the
        // new file.
        query = ++colourTags->query;
        colourTags->range.clear();
        colourTags->matrix.clear();
    }
    // The thread owns its copy of the name and a share of the tags: the
    // control may be gone when MediaInfo answers.
    CMediaInfoReader::InBackground([tags = colourTags, file = name, query] {
        // Read before the lock is taken, so nobody waits on the tags while MediaInfo works.
        const std::pair<wxString, wxString> read = CMediaInfoReader::GetColorTags(file);
        std::lock_guard<std::mutex> hold(tags->lock);
        if (tags->query == query)
        {
            tags->range = read.first;
            tags->matrix = read.second;
        }
        return 0;
    });
}

// Runs when the player reports the file open. playerOpen has to be set before RunPendingSeek,
// which tests it, and ended turns false only here.
void CVideoControlSoft::OnVideoOpened()
{
    if (owner != nullptr)
        owner->OnVideoStart();
    if (!preparedByControl)
        return;
    if (player != nullptr)
        player->Play();
    playerOpen = true;
    paused = false;
    ended = false;
    if (fpsTimer != nullptr)
        fpsTimer->Start(1000);
    // Each opened file starts fitted to the canvas, at scroll 0.
    ShrinkVideo();
    PostToStateWindow(wxEVENT_VIDEOPLAYING);
    RunPendingSeek();
}

void CVideoControlSoft::RunPendingSeek()
{
    // A seek asked while the file was stopped plays from its target, once
    // the player is open and its reader has the file (it reports the
    // duration then): a seek before that is lost.
    if (pendingSeekMs < 0 || !playerOpen || !durationKnown || player == nullptr)
        return;
    position = pendingSeekMs;
    // The player counts in microseconds: a target of 90000 ms is passed as 90000000. The value -1
    // then marks that no seek waits.
    player->SetTimePosition(pendingSeekMs * 1000);
    pendingSeekMs = -1;
}

void CVideoControlSoft::PlayMovie()
{
    if (playerOpen && !ended && !stopped)
    {
        // The player's Pause both halts and resumes, so it is called only when the state really
        // has to change. A file that has ended or stopped is opened again instead.
        if (paused && player != nullptr)
        {
            player->Pause();
            PostToStateWindow(wxEVENT_VIDEOPLAYING);
        }
    }
    else
        OpenVideo(fileName);
    paused = false;
}

void CVideoControlSoft::Pause()
{
    if (!playerOpen)
        return;
    // A second Pause would resume the player; the test makes repeated calls harmless to the state.
    if (!paused && player != nullptr)
    {
        player->Pause();
        PostToStateWindow(wxEVENT_VIDEOPAUSED);
    }
    paused = true;
}

// Asks the player to quit and returns without waiting: ended stays false until OnVideoEnd. The
// name is not used, so it is always the current file that stops.
void CVideoControlSoft::StopVideo(const wxString&)
{
    if (playTimer != nullptr && playTimer->IsRunning())
        playTimer->Stop();
    stopped = true;
    // A file handed to the player runs its threads before it reports open.
    if (playerStarted && !ended && !playerQuitting)
        QuitPlayer();
    PostToStateWindow(wxEVENT_VIDEOPLAYING);
}

int CVideoControlSoft::ReadSoundVolume()
{
    const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    return settings != nullptr ? settings->GetSoundVolume() : 0;
}

void CVideoControlSoft::StoreSoundVolume(const int& volume)
{
    CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    if (settings != nullptr)
        settings->SetSoundVolume(volume);
}

void CVideoControlSoft::SetVolume(const int* volume)
{
    if (volume == nullptr)
        return;
    if (player != nullptr)
        player->SetVolume(*volume);
    // Stored even without a player, so the next StartPlayer passes it on.
    StoreSoundVolume(*volume);
}

int CVideoControlSoft::GetVolume()
{
    return player != nullptr ? player->GetVolume() : ReadSoundVolume();
}

// Seeks through the event queue to the whole second of the present position: 12345 ms is sent as
// 12, and OnSeek goes to 12000 ms. Sent to the canvas this event type carries seconds; sent to its
// parent by UpdateScrollBar it carries a scroll position.
void CVideoControlSoft::SeekToCurrentSecond()
{
    wxCommandEvent event(wxEVENT_SETPOSITION);
    event.SetExtraLong(static_cast<long>(position / 1000));
    if (canvas != nullptr)
        canvas->GetEventHandler()->AddPendingEvent(event);
}

// The seek follows the switch, so that playback takes up the new stream from the present second.
void CVideoControlSoft::ChangeAudioStream(const int& index)
{
    if (player != nullptr)
        player->ChangeAudioStream(index);
    SeekToCurrentSecond();
}

void CVideoControlSoft::ChangeSubtitleStream(const int& index)
{
    if (player != nullptr)
        player->ChangeSubtitleStream(index);
    SeekToCurrentSecond();
}

// The caller owns the returned copy and must delete it. Changes to it have no effect until it is
// handed back through SetVideoEffectParameter or UpdateFiltre.
CVideoEffectParameter* CVideoControlSoft::GetVideoEffectParameter()
{
    auto* copy = new CVideoEffectParameter();
    std::lock_guard<std::mutex> hold(effectLock);
    *copy = effect;
    return copy;
}

namespace
{
// A record's indexes stay within its own lists.
void ClampIndexes(CVideoEffectParameter& record)
{
    const int aspects = static_cast<int>(record.aspectRatios.size());
    const int levels = static_cast<int>(record.zoomLevels.size());
    // With five entries, index 7 becomes 4. The count is tested first because std::clamp must not
    // be given an upper bound of -1. An empty list then gets the single entry 1.0, which index 0
    // fits.
    record.aspectIndex = aspects > 0 ? std::clamp(record.aspectIndex, 0, aspects - 1) : 0;
    record.zoomIndex = levels > 0 ? std::clamp(record.zoomIndex, 0, levels - 1) : 0;
    if (record.aspectRatios.empty())
        record.aspectRatios.push_back(1.0f);
    if (record.zoomLevels.empty())
        record.zoomLevels.push_back(1.0f);
}
}

void CVideoControlSoft::SetVideoEffectParameter(const CVideoEffectParameter* parameter)
{
    if (parameter == nullptr)
        return;
    std::lock_guard<std::mutex> hold(effectLock);
    effect = *parameter;
    // Done under the same lock as the copy, so no reader sees an index outside the new lists.
    ClampIndexes(effect);
}

void CVideoControlSoft::UpdateFiltre(CEffectParameter* parameter)
{
    // Records of another kind are ignored, and so is null.
    auto* record = dynamic_cast<CVideoEffectParameter*>(parameter);
    if (record == nullptr)
        return;
    if (record->audioStreamChanged)
    {
        ChangeAudioStream(record->audioStream);
        // Cleared in the caller's record before it is copied into effect, so that passing the same
        // record again does not switch the stream twice.
        record->audioStreamChanged = 0;
    }
    else if (record->videoStreamChanged)
        record->videoStreamChanged = 0;
    else if (record->subtitleStreamChanged)
        record->subtitleStreamChanged = 0;
    // Kept aside because the flag is cleared below but needed again after the copy.
    // ComputeFractions must see the old zoom and ScrollFromFractions the new one, so they stand on
    // either side of the copy.
    const bool geometry = record->geometryChanged;
    if (geometry)
    {
        record->geometryChanged = false;
        ComputeFractions();
    }
    {
        // The block ends before ScrollFromFractions, whose size methods take this lock again.
        std::lock_guard<std::mutex> hold(effectLock);
        effect = *record;
        ClampIndexes(effect);
    }
    if (geometry)
    {
        ScrollFromFractions();
        UpdateScrollBar();
    }
    else if (paused)
        RequestRepaint();
}

// ---- Events ----

void CVideoControlSoft::OnCommand(wxCommandEvent& event)
{
    const int type = event.GetEventType();
    if (type == wxEVENT_VIDEOROTATION)
    {
        const long r = event.GetExtraLong();
        if (r == 90 || r == -90)
            rotation = 270;
        else if (r == 180 || r == -180)
            rotation = 180;
        else if (r == 270 || r == -270)
            rotation = 90;
        // Keeps the stream's own turn before a stored orientation replaces rotation: RunStillFetch
        // has to undo exactly this one.
        streamRotation = rotation;
        Lumivex::Sqlite::CSqlPhotos photos;
        const int code = photos.GetExifOrientation(fileName);
        // -1 means that nothing is stored for the file, and the stream's angle stands. Flips need
        // only be set here, since OpenVideo has cleared them.
        if (code != -1)
        {
            int angle = rotation;
            // Bit 0 of the code is the vertical flip, bit 1 the horizontal.
            int vertical = 0;
            int horizontal = 0;
            Lumivex::Sqlite::CSqlPhotos::GetAngleAndFlip(code, angle, vertical, horizontal);
            rotation = angle;
            if (vertical)
                flipVertical = true;
            if (horizontal)
                flipHorizontal = true;
        }
        if (canvas != nullptr)
            canvas->Refresh();
    }
    else if (type == wxEVENT_SETPOSITIONX)
    {
        scrollX = event.GetInt();
        RequestRepaint();
    }
    else if (type == wxEVENT_SETPOSITIONY)
    {
        scrollY = event.GetInt();
        RequestRepaint();
    }
    else if (type == wxEVENT_SETPOSITION)
        OnSeek(event.GetExtraLong());
    else if (type == wxEVENT_SCROLLMOVE)
        LUMIVEX_TRACE("Is moving !!");
    else if (type == wxEVENT_VIDEOEND)
        OnVideoEnd();
    else if (type == wxEVENT_VIDEOSTOPPED)
        OnVideoStopped();
    else if (type == wxEVENT_VIDEODURATION)
    {
        if (const auto* carried = dynamic_cast<const CVideoRecordEvent<CVideoDuration>*>(&event))
        {
            // The owner gets a pointer to this local copy, valid only during the call.
            CVideoDuration record = carried->GetRecord();
            startTime = static_cast<float>(record.startTime);
            if (owner != nullptr)
                owner->SetVideoDuration(&record);
        }
        // Opening and duration arrive as separate events; each handler tries the pending seek, and
        // the later one carries it out.
        durationKnown = true;
        RunPendingSeek();
    }
    else if (type == wxEVENT_VIDEOPOSITION)
    {
        // A position queued before the end would move the bar off 0 again.
        if (ended || stopped)
            return;
        position = static_cast<int64_t>(event.GetExtraLong());
        const int64_t now = position;
        if (owner != nullptr)
            owner->OnPositionVideo(now);
    }
    else if (type == wxEVENT_NEWVIDEOFRAME)
    {
        if (const auto* carried = dynamic_cast<const CVideoRecordEvent<FrameRecord>*>(&event))
        {
            const FrameRecord& record = carried->GetRecord();
            frameWidth = record.width;
            frameHeight = record.height;
            sampleAspect = record.sampleAspect;
        }
        {
            std::lock_guard<std::mutex> hold(repaintLock);
            // The Refresh below serves any waiting request too, which saves a second paint at the
            // next idle pass.
            repaintRequested = false;
        }
        if (canvas != nullptr)
            canvas->Refresh();
    }
    else if (type == wxEVENT_PAUSEMOVIE)
        Pause();
    else if (type == wxEVENT_VIDEOOPENED)
        OnVideoOpened();
}

// The player has finished. The flags are cleared before anything else because OpenVideo, called at
// the end, would only note the file while playerQuitting is set, or return if the last one still
// counted as running.
void CVideoControlSoft::OnVideoEnd()
{
    playerQuitting = false;
    playerStarted = false;
    playerOpen = false;
    // When the program is ending, the owner is not told and no waiting file is opened.
    if (quittingAtEnd || endProgram)
    {
        if (fpsTimer != nullptr)
            fpsTimer->Stop();
        ended = true;
        showingVideo = false;
        stopped = true;
        return;
    }
    ended = true;
    if (owner != nullptr)
    {
        const int64_t zero = 0;
        owner->OnPositionVideo(zero);
        owner->OnVideoEnd();
    }
    if (fpsTimer != nullptr)
        fpsTimer->Stop();
    showingVideo = false;
    stopped = true;
    if (hardwareReopenPending)
    {
        hardwareReopenPending = false;
        // A file requested in the meantime takes precedence over reopening the current one in
        // software.
        if (!openAfterQuit)
        {
            openAfterQuit = true;
            fileAfterQuit = fileName;
        }
    }
    if (openAfterQuit)
    {
        openAfterQuit = false;
        OpenVideo(fileAfterQuit);
    }
}

void CVideoControlSoft::OnVideoStopped()
{
    // After StopVideo the flag is already set, so the owner hears OnVideoStop only when playback
    // stopped by itself.
    if (stopped)
        return;
    if (owner != nullptr)
    {
        const int64_t zero = 0;
        owner->OnPositionVideo(zero);
        owner->OnVideoStop();
    }
    if (fpsTimer != nullptr)
        fpsTimer->Stop();
    stopped = true;
    showingVideo = false;
    // The reader ended by itself; the player still runs until it is quit.
    // A hardware failure asked for that quit already.
    if (hardwareReopenPending)
        playerQuitting = true;
    else if (!playerQuitting && !ended)
    {
        // When the quit is refused no end event will follow, so its work is done here directly.
        if (!QuitPlayer())
        {
            OnVideoEnd();
            return;
        }
    }
    // For a repeat while the player is quitting, OpenVideo only notes the file, and OnVideoEnd
    // opens it.
    if (repeat && !endProgram && !slideshow && player != nullptr && player->GetFilename() == fileName)
        OpenVideo(fileName);
    if (hardwareReopenPending && !playerQuitting)
    {
        hardwareReopenPending = false;
        OpenVideo(fileName);
    }
}

void CVideoControlSoft::OnHardwareDecodingFailed()
{
    // The first report alone acts; later ones find the flag already set. OnVideoEnd sees it once
    // the player has quit and opens the same file again.
    if (hardwareReopenPending.exchange(true))
        return;
    // Set before the quit, so that the reopening already asks for software decoding.
    hardwareAllowed = false;
    if (player != nullptr)
        player->Quit();
}

wxString CVideoControlSoft::GetAcceleratorHardware()
{
    if (!hardwareAllowed)
        return "none";
    const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    return settings != nullptr ? settings->GetHardwareDecoder() : wxString("none");
}

// Takes whole seconds from the start of the video; position is kept in milliseconds, so 90 becomes
// 90000.
void CVideoControlSoft::OnSeek(int64_t seconds)
{
    const int64_t ms = seconds * 1000;
    if (ms == position)
        return;
    if (stopped)
    {
        // The player opens the file a moment later; the seek waits for it.
        OpenVideo(fileName);
        paused = false;
        // Set after OpenVideo, which puts position back to 0 and may clear the pending seek.
        pendingSeekMs = ms;
        position = ms;
        return;
    }
    position = ms;
    // The stabilizer starts afresh, since the frames after a jump do not continue those before it.
    if (stabilizer != nullptr)
        stabilizer->Init();
    if (player != nullptr)
        player->SetTimePosition(ms * 1000);
    // While paused, the picture at the target is read by the still reader on a thread of its own.
    if (paused && stillReader != nullptr)
        StartStillFetch();
}

void CVideoControlSoft::StartStillFetch()
{
    // Stored before the test: a fetch already under way compares it after each read and goes round
    // again, so quick seeks need no further thread.
    stillPosition = position.load();
    if (!stillFetchIdle)
        return;
    // The last thread has done its work but is still joinable, and assigning over a joinable
    // std::thread ends the program.
    JoinStillFetch();
    stillFetchIdle = false;
    stillThread = std::thread([this] { RunStillFetch(); });
}

void CVideoControlSoft::RunStillFetch()
{
    const int turn = streamRotation;
    for (;;)
    {
        const int64_t target = stillPosition.load();
        // The reader is asked in whole seconds: 83000 ms is read at 83. With a stream turn of 90
        // the picture is then rotated by 270.
        cv::Mat picture = stillReader->GetVideoFrameTime(target / 1000, 0, 0);
        // The reader's frames are upright: back to the stored orientation,
        // which the paint turns like every decoded frame.
        if (!picture.empty() && turn != 0)
            RotateMat(picture, (360 - turn) % 360);
        if (!picture.empty())
        {
            // Picture, buffer index and flag change together under the lock. An empty read skips
            // this and leaves the previous picture in place.
            std::lock_guard<std::mutex> hold(frameLock);
            cpuFrame = picture;
            shownBuffer = -1;
            frameOnCpu = true;
        }
        // The position moved while this one was read: read again.
        if (stillPosition.load() == target)
            break;
    }
    stillFetchIdle = true;
    RequestRepaint();
}

// Blocks until the fetch has finished its reads. It must come before stillReader is deleted or
// replaced, and must not be called from the fetch thread itself.
void CVideoControlSoft::JoinStillFetch()
{
    if (stillThread.joinable())
        stillThread.join();
}

void CVideoControlSoft::SetCurrentClock(const int64_t& clockMs)
{
    // The clock is in milliseconds and the start time in microseconds. A clock of 12500 with a
    // start of 500000 leaves 12000000, sent on as 12000 ms.
    const float micro = static_cast<float>(clockMs) * 1000.0f - startTime.load();
    const long ms = static_cast<long>(static_cast<int64_t>(micro) / 1000);
    wxCommandEvent event(wxEVENT_VIDEOPOSITION);
    event.SetExtraLong(ms);
    if (canvas != nullptr)
        canvas->GetEventHandler()->AddPendingEvent(event);
}

// Gives 0 without a canvas, and so does the height.
int CVideoControlSoft::GetWidth()
{
    return canvas != nullptr ? canvas->GetSize().GetWidth() : 0;
}

int CVideoControlSoft::GetHeight()
{
    return canvas != nullptr ? canvas->GetSize().GetHeight() : 0;
}

void CVideoControlSoft::SetSubtitulePicture(cv::Mat& picture)
{
    std::lock_guard<std::mutex> hold(subtitleLock);
    // A deep copy: the engine may reuse its picture after the call, while the paint reads this one
    // under the same lock.
    picture.copyTo(subtitle);
    subtitleChanged = true;
}

void CVideoControlSoft::DeleteSubtitulePicture()
{
    std::lock_guard<std::mutex> hold(subtitleLock);
    // Only a change is worth a new texture.
    if (!subtitle.empty())
        subtitleChanged = true;
    subtitle.release();
}

// Comes from the reader thread, so the angle is only queued; OnCommand applies it and looks up the
// stored orientation.
void CVideoControlSoft::SetRotation(const int& value)
{
    wxCommandEvent event(wxEVENT_VIDEOROTATION);
    event.SetExtraLong(value);
    if (canvas != nullptr)
        canvas->GetEventHandler()->AddPendingEvent(event);
}

void CVideoControlSoft::SetVideoDuration(const int64_t& duration, const int64_t& start)
{
    CVideoDuration record;
    record.duration = duration;
    record.startTime = start;
    // The event carries its own copy of the record, which OnCommand unpacks later on the UI side.
    CVideoRecordEvent<CVideoDuration> event(wxEVENT_VIDEODURATION, record);
    if (canvas != nullptr)
        canvas->GetEventHandler()->AddPendingEvent(event);
}

void CVideoControlSoft::OnRButtonDown(wxMouseEvent&)
{
    if (rightClickWindow == nullptr)
        return;
    wxCommandEvent event(wxEVENT_RIGHTCLICK);
    event.SetId(0);
    rightClickWindow->GetEventHandler()->AddPendingEvent(event);
}
