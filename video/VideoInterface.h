#pragma once
// What the video control calls on its owner (the viewer's show-element
// control), always on the UI thread.
#include <cstdint>
#include <vector>

#include "video/VideoDuration.h"

// One stream of a media file, as the stream listing of the filter catalogue
// gives it.
struct CMediaStreamEntry;

namespace Lumivex::Video
{
class IVideoInterface
{
public:
    virtual ~IVideoInterface() = default;
    virtual void OnVideoEnd() = 0;
    virtual void OnVideoStart() = 0;
    virtual void OnVideoStop() = 0;
    virtual void OnVideoPause() = 0;
    virtual void OnAfterOpenVideo() = 0;
    // Milliseconds from the file's start; 0 at end and stop.
    virtual void OnPositionVideo(const int64_t& positionMs) = 0;
    // The record stays the control's: it frees it when the call returns.
    virtual void SetVideoDuration(CVideoDuration* duration) = 0;
    virtual void SetStreamInfo(std::vector<CMediaStreamEntry>& audio, std::vector<CMediaStreamEntry>& video,
                               std::vector<CMediaStreamEntry>& subtitle) = 0;
};
}
