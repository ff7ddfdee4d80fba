/*
 * Puts a player behind a hidden window and turns calls on it into work done from the event queue.
 * Commands such as pause, seek, volume and stream change are posted as events to the window
 * itself, and the matching handlers check that a file is still open before they call the player.
 * SetFile opens a file directly, after closing the one before it, and the parent window hears of
 * opening, stopping and ending through events of its own. The player is kept from one file to the
 * next, while the state pointer stands for the file open now and is null between files.
 */
#include "video/FFmfc.h"

#include <cmath>
#include <cstdio>

#include "libUtility/Trace.h"
#include "libUtility/utility.h"
#include "video/FFmfcPlayer.h"
#include "video/VideoControlInterface.h"
#include "video/VideoEvents.h"
#include "video/VideoSeek.h"

namespace
{
// The control this window registered, so that its destructor forgets only
// its own.
std::atomic<CVideoControlInterface*> ownRegistration{nullptr};
}

// Connect without an id matches any id, so the events that PostCommand sends with id 0 reach these
// handlers.
CFFmfc::CFFmfc(wxWindow* parent, wxWindowID id)
{
    Create(parent, id, wxDefaultPosition, wxDefaultSize, 0, wxPanelNameStr);
    // Nothing to show: the canvas draws the pictures.
    Hide();
    Connect(wxEVENT_VIDEOEXIT, wxCommandEventHandler(CFFmfc::OnExit));
    Connect(wxEVENT_PLAYERCLOSED, wxCommandEventHandler(CFFmfc::OnPlayerClosed));
    Connect(wxEVENT_READTHREADEND, wxCommandEventHandler(CFFmfc::OnReadThreadEnd));
    Connect(wxEVENT_VIDEOSTEPFRAME, wxCommandEventHandler(CFFmfc::OnStepFrame));
    Connect(wxEVENT_VIDEOPAUSE, wxCommandEventHandler(CFFmfc::OnPause));
    Connect(wxEVENT_VIDEOPLAY, wxCommandEventHandler(CFFmfc::OnPlay));
    Connect(wxEVENT_VIDEOSIZE, wxCommandEventHandler(CFFmfc::OnVideoSize));
    Connect(wxEVENT_CHANGEAUDIOSTREAM, wxCommandEventHandler(CFFmfc::OnChangeAudioStream));
    Connect(wxEVENT_CHANGESUBTITLESTREAM, wxCommandEventHandler(CFFmfc::OnChangeSubtitleStream));
    Connect(wxEVENT_CHANGEVOLUME, wxCommandEventHandler(CFFmfc::OnChangeVolume));
    Connect(wxEVENT_SEEKPOSITION, wxCommandEventHandler(CFFmfc::OnSeekPosition));
    Connect(wxEVENT_SEEKRELATIVE, wxCommandEventHandler(CFFmfc::OnSeekRelative));
    Connect(wxEVENT_SEEKFRACTION, wxCommandEventHandler(CFFmfc::OnSeekFraction));
    Connect(wxEVENT_VIDEOREFRESH, wxCommandEventHandler(CFFmfc::OnRefresh));
}

// The registration is withdrawn only if it is still the one made from here; a control registered
// since then by other code stays. The player drops its pointer to this window before it is
// destroyed.
CFFmfc::~CFFmfc()
{
    // No engine thread may outlive the player or call a control that goes.
    CloseQuietly();
    CVideoControlInterface* mine = ownRegistration.exchange(nullptr);
    if (mine != nullptr && GetRegisteredVideoControl() == mine)
        RegisterVideoControl(nullptr);
    if (player)
        player->eventTarget = nullptr;
    player.reset();
}

// Microseconds of a whole file fit an extra long.
static_assert(sizeof(long) >= sizeof(int64_t));

// The event is copied into the queue, so this returns before the handler has run, and the handler
// must check the state again. The tag travels as a bare pointer that the event does not own.
void CFFmfc::PostCommand(int type, int value, void* tag, long extra)
{
    wxCommandEvent event(type);
    event.SetId(0);
    event.SetInt(value);
    event.SetExtraLong(extra);
    event.SetClientData(tag);
    GetEventHandler()->AddPendingEvent(event);
}

void CFFmfc::NotifyParent(int type)
{
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    wxCommandEvent event(type);
    event.SetId(0);
    parent->GetEventHandler()->AddPendingEvent(event);
}

// True from the opening of a file until closing is set or the state is dropped. It says nothing
// about pause.
bool CFFmfc::IsPlaying() const
{
    return player && player->closing.load() == 0 && state != nullptr;
}

// A state can exist while it has no format context. The handlers that read the input's duration,
// start time or I/O context rely on this check for a non-null pointer.
bool CFFmfc::IsInputOpen() const
{
    return IsPlaying() && state->formatContext.load() != nullptr;
}

// The state is cleared before the close begins, so a command handled from then on finds no file
// instead of one being torn down.
void CFFmfc::CloseQuietly()
{
    if (!player || state == nullptr)
        return;
    PlayerState* open = state;
    state = nullptr;
    player->CloseFile(open, false);
}

int CFFmfc::SetFile(CVideoControlInterface* control, const wxString& name, const wxString& hardwareDecoder,
                    const uint8_t& flag, const int& volume)
{
    if (!player)
        player = std::make_unique<CFFmfcPlayer>();
    // A file left open (a replay after the natural end, where nobody quit)
    // would keep its threads and sound device running beside the new one.
    CloseQuietly();

    fileName = name;
    player->hardwareDecoderName = hardwareDecoder;
    player->flagByte = flag;
    player->appliedVolume = volume;
    LUMIVEX_TRACE("SetFile Volume index : %d \n", volume);
    fflush(stdout);

    RegisterVideoControl(control);
    ownRegistration = control;
    player->eventTarget = this;
    ResetSpareValues();
    // IsPlaying stays false while this is set, so it must be cleared for the new file or the
    // refresh, size and seek handlers would ignore their events.
    player->closing = 0;
    if (player->displayDisabled)
        player->videoDisabled = 1;
    player->exitAtEnd = 1;

    state = player->OpenFile(ConvertToUTF8(name).c_str(), nullptr);
    player->currentState = state;
    if (state == nullptr)
        player->Exit(nullptr);
    else if (control != nullptr)
    {
        state->displayWidth = control->GetWidth();
        state->displayHeight = control->GetHeight();
    }
    // Posted whether or not OpenFile gave a state, and the result is 0 in both cases; the state is
    // what tells them apart.
    NotifyParent(wxEVENT_VIDEOOPENED);
    return 0;
}

// Returns 0 when a close has been queued for OnExit, and 1 when no file was open and nothing is
// left to wait for.
int CFFmfc::Quit()
{
    if (!player)
        return 1;
    if (state != nullptr)
    {
        SetPlayerStopFlag();
        // The file's number goes along: a later file may live at the same
        // address.
        PostCommand(wxEVENT_VIDEOEXIT, state->fileNumber, state);
        return 0;
    }
    player->Exit(nullptr);
    return 1;
}

void CFFmfc::Pause()
{
    PostCommand(wxEVENT_VIDEOPAUSE);
}

void CFFmfc::Play()
{
    PostCommand(wxEVENT_VIDEOPLAY);
}

void CFFmfc::StepFrame()
{
    PostCommand(wxEVENT_VIDEOSTEPFRAME);
}

void CFFmfc::SeekRelative(const int& seconds)
{
    PostCommand(wxEVENT_SEEKRELATIVE, seconds);
}

void CFFmfc::SeekFraction(const int& thousandths)
{
    PostCommand(wxEVENT_SEEKFRACTION, thousandths);
}

// The requested position is stored at once, while the seek itself waits for its event.
void CFFmfc::SetTimePosition(const int64_t& microseconds)
{
    if (player)
        player->lastRequestedPosition = microseconds;
    PostCommand(wxEVENT_SEEKPOSITION, 0, nullptr, static_cast<long>(microseconds));
}

void CFFmfc::SetVolume(const int& volume)
{
    if (player)
        player->requestedVolume = volume;
    PostCommand(wxEVENT_CHANGEVOLUME, volume);
}

// Steps from the requested volume, which changes at once, not from the applied one, which waits
// for the event. Two quick calls at 50 therefore give 60 and then 70, even if neither event has
// been handled yet.
void CFFmfc::VolumeUp()
{
    int volume = GetVolume();
    if (volume < 100)
        volume += 10;
    if (player)
        player->requestedVolume = volume;
    PostCommand(wxEVENT_CHANGEVOLUME, volume);
}

void CFFmfc::VolumeDown()
{
    int volume = GetVolume();
    if (volume > 0)
        volume -= 10;
    if (player)
        player->requestedVolume = volume;
    PostCommand(wxEVENT_CHANGEVOLUME, volume);
}

// Before the first SetFile there is no player, and 100 is reported.
int CFFmfc::GetVolume()
{
    return player ? player->requestedVolume.load() : 100;
}

wxString CFFmfc::GetFilename()
{
    return fileName;
}

int CFFmfc::GetCurrentClock()
{
    return player ? player->GetClockMs(state) : 0;
}

void CFFmfc::ChangeAudioStream(const int& index)
{
    PostCommand(wxEVENT_CHANGEAUDIOSTREAM, index);
}

void CFFmfc::ChangeSubtitleStream(const int& index)
{
    PostCommand(wxEVENT_CHANGESUBTITLESTREAM, index);
}

// Writes the state directly, without an event. Unlike OnVideoSize it leaves the player's own
// display size alone and asks for no refresh.
void CFFmfc::SetScreenSize(const int& width, const int& height)
{
    if (state == nullptr)
        return;
    state->displayWidth = width;
    state->displayHeight = height;
}

void CFFmfc::SetDisplaySize(const int& numerator, const int& denominator)
{
    if (state == nullptr || denominator == 0)
        return;
    // Read once, so that the width is worked out from the same height that is posted. Multiplying
    // first keeps the fraction in integer arithmetic: 720 * 16 / 9 gives 1280, while 16 / 9 alone
    // would be 1.
    const int height = state->displayHeight.load();
    PostCommand(wxEVENT_VIDEOSIZE, height * numerator / denominator, nullptr, height);
}

// Goes back to the size stored in the stream's codec parameters, through the same event as
// SetDisplaySize. Without a video stream nothing is posted.
void CFFmfc::UpdateVideoSize()
{
    const AVStream* stream = state != nullptr ? state->videoStream.load() : nullptr;
    if (stream == nullptr)
        return;
    PostCommand(wxEVENT_VIDEOSIZE, stream->codecpar->width, nullptr, stream->codecpar->height);
}

// The values are kept in the player, which the first SetFile creates; a call before that stores
// nothing.
void CFFmfc::SetAudioSpec(const uint64_t& layout, const int& channels, const int& rate)
{
    if (!player)
        return;
    player->wantedAudioLayout = layout;
    player->wantedAudioChannels = channels;
    player->wantedAudioRate = rate;
}

void CFFmfc::ResetSpareValues()
{
    if (!player)
        return;
    for (int& value : player->spareValues)
        value = 0;
}

void CFFmfc::SetSpareFourth(const int& value)
{
    if (player)
        player->spareFourth = value;
}

void CFFmfc::OnPlayerClosed(wxCommandEvent&)
{
    NotifyParent(wxEVENT_VIDEOEND);
}

void CFFmfc::OnReadThreadEnd(wxCommandEvent& event)
{
    // Only the reader of the file open now ended by itself; the end of a
    // file closed since then is old news.
    if (state != nullptr && event.GetInt() == state->fileNumber)
        NotifyParent(wxEVENT_VIDEOSTOPPED);
}

void CFFmfc::OnStepFrame(wxCommandEvent&)
{
    if (player && state != nullptr)
        player->StepOneFrame(state);
}

void CFFmfc::OnPause(wxCommandEvent&)
{
    if (player && state != nullptr)
        player->TogglePause(state);
}

void CFFmfc::OnPlay(wxCommandEvent&)
{
    if (player && state != nullptr)
        player->ResumePlayback(state);
}

// The width comes in the event's int and the height in its extra long, as both senders pack them.
// State and player are given the same size before the refresh is requested.
void CFFmfc::OnVideoSize(wxCommandEvent& event)
{
    if (IsPlaying())
    {
        const int width = event.GetInt();
        const int height = static_cast<int>(event.GetExtraLong());
        state->displayWidth = width;
        state->displayHeight = height;
        player->displayWidth = width;
        player->displayHeight = height;
        state->forceRefresh = 1;
    }
}

void CFFmfc::OnExit(wxCommandEvent& event)
{
    if (!player)
        return;
    if (state == nullptr)
    {
        player->Exit(nullptr);
        return;
    }
    // A close asked for a file that has been replaced since does not close
    // the new one.
    if (event.GetClientData() != nullptr && event.GetInt() != state->fileNumber)
        return;
    // Cleared first, as in CloseQuietly, so commands still queued behind this one find no file.
    PlayerState* open = state;
    state = nullptr;
    player->Exit(open);
}

void CFFmfc::OnRefresh(wxCommandEvent&)
{
    if (!IsPlaying())
        return;
    // Held for the whole refresh. The remaining time is not used afterwards: one event makes one
    // refresh call and schedules no other.
    std::lock_guard<std::mutex> hold(state->refreshLock);
    double remaining = 0.0;
    player->RefreshVideo(state, remaining);
}

void CFFmfc::OnSeekFraction(wxCommandEvent& event)
{
    if (!IsInputOpen())
        return;
    // The duration and the byte size are both handed over, and seekByBytes tells FractionSeek
    // which way to seek. An input without an I/O context counts as 0 bytes.
    const AVFormatContext* input = state->formatContext.load();
    const Lumivex::Video::SeekRequest request =
        Lumivex::Video::FractionSeek(event.GetInt(), player->seekByBytes != 0, input->duration, input->start_time,
                                     input->pb != nullptr ? avio_size(input->pb) : 0);
    player->RequestSeek(state, request.target, request.relative, request.byBytes);
}

// Seeks by time even when seekByBytes is set, because the caller gives microseconds. The input's
// start time goes into the target, as a file's timestamps need not begin at zero.
void CFFmfc::OnSeekPosition(wxCommandEvent& event)
{
    if (IsInputOpen())
    {
        const int64_t position = event.GetExtraLong();
        const AVFormatContext* input = state->formatContext.load();
        // The subtitle stream chosen stays chosen.
        player->RequestSeek(state, Lumivex::Video::AbsoluteSeek(position, input->start_time), 0, false);
    }
}

void CFFmfc::OnChangeAudioStream(wxCommandEvent& event)
{
    if (IsInputOpen())
        player->SwitchStream(state, kPlayerAudio, event.GetInt());
}

void CFFmfc::OnChangeSubtitleStream(wxCommandEvent& event)
{
    if (IsInputOpen())
        player->SwitchStream(state, kPlayerSubtitle, event.GetInt());
}

// This is where the applied volume catches up with the requested one. An event handled while the
// player is closing is dropped.
void CFFmfc::OnChangeVolume(wxCommandEvent& event)
{
    if (!player || player->closing.load() != 0)
        return;
    player->appliedVolume = event.GetInt();
    LUMIVEX_TRACE("ChangeVolumeEvent Volume index : %d \n", event.GetInt());
    fflush(stdout);
}

void CFFmfc::OnSeekRelative(wxCommandEvent& event)
{
    if (!IsInputOpen())
        return;
    const AVFormatContext* input = state->formatContext.load();
    Lumivex::Video::SeekRequest request;
    if (player->seekByBytes)
    {
        // A negative position means unknown. The last picture is asked first, then the last sound
        // sample, and the read position of the input only as a last resort, since reading runs
        // ahead of what is shown.
        int64_t position = state->pictureQueue.LastPosition();
        if (position < 0)
            position = state->sampleQueue.LastPosition();
        if (position < 0 && input->pb != nullptr)
            position = avio_tell(input->pb);
        request = Lumivex::Video::RelativeByteSeek(event.GetInt(), position, input->bit_rate);
    }
    else
        request = Lumivex::Video::RelativeTimeSeek(event.GetInt(), player->GetMasterClock(state),
                                                   static_cast<double>(state->seekTarget.load()) / 1000000.0,
                                                   input->start_time);
    player->RequestSeek(state, request.target, request.relative, request.byBytes);
}
