#pragma once
// The hidden window through which the video control drives the playback
// engine. Every command that changes playback is posted to this window as
// a command event, so that the engine's state changes only on the UI thread;
// the posting operations are safe from any thread. Three engine happenings
// become notifications for the parent (the canvas): wxEVENT_VIDEOOPENED at
// the end of SetFile, wxEVENT_VIDEOEND once a close has run and
// wxEVENT_VIDEOSTOPPED when the reader ended by itself.
#include <cstdint>
#include <memory>

#include <wx/window.h>

class CFFmfcPlayer;
class CVideoControlInterface;
struct PlayerState;

class CFFmfc : public wxWindow
{
public:
    CFFmfc(wxWindow* parent, wxWindowID id);
    // Closes a file still open (joining every engine thread) and forgets the
    // registered control before the player goes.
    ~CFFmfc() override;

    // Opens the file and starts playing; a file still open is closed first,
    // quietly (no wxEVENT_VIDEOEND). hardwareDecoder: an FFmpeg device type
    // name, "none" or "" for software. Returns 0; a file that cannot be read
    // still gives wxEVENT_VIDEOOPENED, then wxEVENT_VIDEOSTOPPED.
    int SetFile(CVideoControlInterface* control, const wxString& fileName, const wxString& hardwareDecoder,
                const uint8_t& flag, const int& volume);
    // 0 when a close was posted (wxEVENT_VIDEOEND follows), 1 when the
    // player was left at once.
    int Quit();
    void Pause();
    void Play();
    void StepFrame();
    // Relative seek: 10, 60, 600 or their negatives; other values seek 10 s.
    void SeekRelative(const int& seconds);
    void SeekFraction(const int& thousandths);
    // Microseconds from the file's start (its start time not included).
    void SetTimePosition(const int64_t& microseconds);
    void SetVolume(const int& volume);
    void VolumeUp();
    void VolumeDown();
    int GetVolume();
    wxString GetFilename();
    // Master clock in milliseconds, 0 when it has no value.
    int GetCurrentClock();
    void ChangeAudioStream(const int& index);
    void ChangeSubtitleStream(const int& index);
    void SetScreenSize(const int& width, const int& height);
    void SetDisplaySize(const int& numerator, const int& denominator);
    void UpdateVideoSize();
    void SetAudioSpec(const uint64_t& layout, const int& channels, const int& rate);
    void ResetSpareValues();
    void SetSpareFourth(const int& value);

    CFFmfcPlayer* GetPlayer() const { return player.get(); }
    PlayerState* GetState() const { return state; }

private:
    // Everything travels in the event itself: one still queued when the
    // window goes frees nothing. `tag` is not owned.
    void PostCommand(int type, int value = 0, void* tag = nullptr, long extra = 0);
    void NotifyParent(int type);
    bool IsPlaying() const;
    bool IsInputOpen() const;
    void CloseQuietly();

    void OnPlayerClosed(wxCommandEvent& event);
    void OnStepFrame(wxCommandEvent& event);
    void OnPause(wxCommandEvent& event);
    void OnPlay(wxCommandEvent& event);
    void OnVideoSize(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnReadThreadEnd(wxCommandEvent& event);
    void OnRefresh(wxCommandEvent& event);
    void OnSeekFraction(wxCommandEvent& event);
    void OnSeekPosition(wxCommandEvent& event);
    void OnChangeAudioStream(wxCommandEvent& event);
    void OnChangeSubtitleStream(wxCommandEvent& event);
    void OnChangeVolume(wxCommandEvent& event);
    void OnSeekRelative(wxCommandEvent& event);

    wxString fileName;
    PlayerState* state = nullptr;
    std::unique_ptr<CFFmfcPlayer> player;
};
