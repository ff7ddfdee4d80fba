#pragma once

// Events of the thumbnail grids. The integer types are wxCommandEvents with
// id 0 posted with AddPendingEvent; the two made at start-up carry the
// background loading's results and progress.

#include <wx/event.h>

#include <cstdint>

// To the window of id ThumbnailZoomWindowId: Ctrl + wheel up / down.
inline constexpr int wxEVENT_THUMBNAILZOOMIN = 63;
inline constexpr int wxEVENT_THUMBNAILZOOMOUT = 64;
// To a grid: extra long = index of the cell to mark as processing.
inline constexpr int wxEVENT_THUMBNAILSELECT = 140;
// To a grid: the processing cell is done.
inline constexpr int wxEVENT_THUMBNAILUNSELECT = 141;
// To a grid: id = photo id of the cell to redraw.
inline constexpr int wxEVENT_THUMBNAILREFRESHICON = 154;
// To the status window: string = the text.
inline constexpr int wxEVENT_SETSTATUSTEXT = 238;
// To the status window: a Lumivex::CValueEvent<CThumbnailProgress>, int 3.
inline constexpr int wxEVENT_SETRANGEPROGRESSBAR = 242;

inline constexpr int ThumbnailStatusWindowId = 16;
inline constexpr int ThumbnailZoomWindowId = 19;

// A thumbnail was loaded: int = the loader's job number.
extern const wxEventType wxEVENT_ICONEUPDATE;
// Loading progress: extra long = number of pictures waiting.
extern const wxEventType wxEVENT_UPDATEMESSAGE;

struct CThumbnailProgress
{
    int32_t waiting = 0;
    int64_t cellCount = 0;
    int32_t progress = 0;
    int32_t kind = 3;
};
