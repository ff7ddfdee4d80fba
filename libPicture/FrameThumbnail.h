#pragma once
// One entry of a frame list (a frame of an animation, a page, a video
// thumbnail), and the conversions of a matrix into an RGB wxImage that every
// frame list uses.

#include <opencv2/core.hpp>
#include <wx/image.h>
#include <wx/string.h>

#include "libPicture/CompactPicture.h"

class CFrameThumbnail
{
public:
    CFrameThumbnail() = default;

    wxImage image;
    // Instead of `image` for a page from the page-thumbnail cache when the
    // caller asked for it compressed.
    Lumivex::Picture::CCompactPicture compact;
    int delay = 50;
    int percent = 0;
    int index = 0;
    wxString filename;
};

// RGB wxImage of the matrix (4, 3 or 1 channels of 8 bits), alpha dropped;
// an empty image for an empty or other matrix. CLibPicture's static
// ConvertMatToWxImage and ConvertMatToNewWxImage hand these on.
wxImage ConvertMatToWxImage(const cv::Mat& matrix);
wxImage* ConvertMatToNewWxImage(const cv::Mat& matrix);
