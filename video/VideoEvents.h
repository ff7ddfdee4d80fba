#pragma once
#include <wx/event.h>

// Event numbers of video playback. Every event is a wxCommandEvent posted
// with AddPendingEvent; payloads made with new are freed by the receiver.
// The control's own reports from the engine's threads are CVideoRecordEvents
// carrying their record by value, freed with the event even when it is
// never handled.

// Commands to the player window (CFFmfc), from any thread.
inline constexpr int wxEVENT_PLAYERCLOSED = 4096;  // the player core finished a close
inline constexpr int wxEVENT_VIDEOSTEPFRAME = 4097;
inline constexpr int wxEVENT_VIDEOPAUSE = 4098;
inline constexpr int wxEVENT_VIDEOPLAY = 4099;
inline constexpr int wxEVENT_VIDEOSIZE = 4100;      // int: width; extra long: height
inline constexpr int wxEVENT_VIDEOEXIT = 4102;      // client data: the state to close (not freed)
inline constexpr int wxEVENT_READTHREADEND = 4104;  // the reader thread ended
inline constexpr int wxEVENT_VIDEOREFRESH = 32769;
inline constexpr int wxEVENT_SEEKFRACTION = 32772;       // int: thousandths of the file
inline constexpr int wxEVENT_SEEKPOSITION = 32775;       // extra long: microseconds
inline constexpr int wxEVENT_CHANGEAUDIOSTREAM = 32776;  // int: stream index
inline constexpr int wxEVENT_CHANGESUBTITLESTREAM = 32777;
inline constexpr int wxEVENT_CHANGEVOLUME = 32778;  // int: 0..100
inline constexpr int wxEVENT_SEEKRELATIVE = 32779;  // int: seconds

// Notifications of the player window to its parent (the canvas).
inline constexpr int wxEVENT_VIDEOOPENED = 1001;
inline constexpr int wxEVENT_VIDEOEND = 234;      // the player was closed
inline constexpr int wxEVENT_VIDEOSTOPPED = 259;  // the reader ended

// Notifications of the engine's threads to the canvas, through the control.
inline constexpr int wxEVENT_VIDEOROTATION = 166;  // extra long: degrees
inline constexpr int wxEVENT_VIDEODURATION = 293;  // payload: CVideoDuration
inline constexpr int wxEVENT_VIDEOPOSITION = 294;  // extra long: milliseconds from the start
inline constexpr int wxEVENT_NEWVIDEOFRAME = 295;  // payload: the control's frame record
inline constexpr int wxEVENT_VIDEOPAUSED = 254;
inline constexpr int wxEVENT_VIDEOPLAYING = 255;

// A command event that holds its record by value, so that an event its
// handler discards (destroyed, or no renderer any more) frees the record too.
template <typename Record>
class CVideoRecordEvent : public wxCommandEvent
{
public:
    CVideoRecordEvent(int type, const Record& record) : wxCommandEvent(type), record(record) {}
    wxEvent* Clone() const override { return new CVideoRecordEvent(*this); }
    const Record& GetRecord() const { return record; }

private:
    Record record;
};
