/*
 * Serves one file's picture from the catalogue or, for multi-frame files, from the file itself.
 * The constructor fixes the frame count, and GetwxImage branches on it: zero reads the single
 * stored thumbnail, more tries an OpenCV reader first and falls back to the stored frames.
 * SetBitmap and TestBitmap share the size mark from FileHash, so a thumbnail is stored only when
 * none matches the file's present size. The reader, its buffer and the last picture are kept
 * between calls.
 */
#include "libThumbnail/ThumbnailDataSQL.h"

#include "libThumbnail/SqlThumbnail.h"
#include "libThumbnail/SqlThumbnailVideo.h"
#include "libThumbnail/ThumbnailFiles.h"
#include "libPicture/LibPicture.h"
#include "libUtility/FileUtility.h"
#include "libUtility/utility.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <wx/filename.h>
#include <wx/log.h>

#include <cstring>
#include <vector>

using Lumivex::Picture::CLibPicture;

CThumbnailDataSQL::CThumbnailDataSQL(const wxString& name) : CThumbnailData(name)
{
    CLibPicture library;
    const bool video = CLibPicture::IsVideo(name);
    multiFrame = video || CLibPicture::IsPdf(name) || library.IsMultiPicture(name);
    if (multiFrame)
    {
        // A video gets the fixed count of 20. A PDF or multi-picture file gets the number of
        // frames stored by now; if that is 0, GetwxImage uses the single thumbnail.
        if (video)
            frameCount = VideoFrameCount;
        else
        {
            Lumivex::Sqlite::CSqlThumbnailVideo frames;
            frameCount = frames.GetNbThumbnailVideo(name);
        }
    }
}

CThumbnailDataSQL::~CThumbnailDataSQL() = default;

int CThumbnailDataSQL::GetType()
{
    return 2;
}

wxString CThumbnailDataSQL::FileHash(const wxString& name)
{
    return wxFileName(name).GetSize().ToString();
}

bool CThumbnailDataSQL::TestBitmap()
{
    Lumivex::Sqlite::CSqlThumbnail thumbnails;
    return thumbnails.TestThumbnail(filename, FileHash(filename));
}

void CThumbnailDataSQL::SetBitmap(wxImage bitmap)
{
    if (!bitmap.IsOk() || TestBitmap())
        return;
    const std::vector<uint8_t> buffer = Lumivex::Sqlite::EncodeJpeg(bitmap);
    if (buffer.empty())
        return;
    Lumivex::Sqlite::CSqlThumbnail thumbnails;
    thumbnails.InsertThumbnail(filename, buffer.data(), buffer.size(), bitmap.GetWidth(), bitmap.GetHeight(),
                               FileHash(filename));
}

int CThumbnailDataSQL::GetNbFrame()
{
    return frameCount < 1 ? 1 : frameCount;
}

wxImage CThumbnailDataSQL::ReadVideoFrame(bool& read)
{
    read = false;
    if (!videoReader->read(frameBuffer))
    {
        // A failed read is taken as the end of the file: go back to 0 ms and try once more, so
        // that playback loops. A second failure leaves read false.
        videoReader->set(cv::CAP_PROP_POS_MSEC, 0.0);
        if (!videoReader->read(frameBuffer))
            return wxImage();
    }
    if (frameBuffer.empty() || frameBuffer.type() != CV_8UC3)
        return wxImage();
    cv::cvtColor(frameBuffer, frameBuffer, cv::COLOR_BGR2RGB);
    const int width = frameBuffer.cols;
    const int height = frameBuffer.rows;
    wxImage picture(width, height, false);
    if (!picture.IsOk())
        return wxImage();
    // Row by row, because a cv::Mat may pad its rows while wxImage packs them: at width 160, row 2
    // starts at byte 2 * 160 * 3 = 960.
    for (int row = 0; row < height; ++row)
        std::memcpy(picture.GetData() + static_cast<size_t>(row) * width * 3, frameBuffer.ptr(row),
                    static_cast<size_t>(width) * 3);
    read = true;
    return picture;
}

wxImage CThumbnailDataSQL::StoredFramePicture()
{
    Lumivex::Sqlite::CSqlThumbnailVideo frames;
    wxImage picture = frames.GetThumbnailVideo(filename, numFrame);
    if (!picture.IsOk())
        picture = frames.GetThumbnailVideo(filename, 0);
    if (!picture.IsOk())
    {
        numFrame = 0;
        wxLogNull quiet;
        picture.LoadFile(JoinPath(GetResourcesFolder(), "photo_cancel.png"), wxBITMAP_TYPE_PNG);
    }
    return picture;
}

wxImage CThumbnailDataSQL::GetwxImage()
{
    if (numFrame >= frameCount)
        numFrame = 0;
    if (frameCount == 0)
    {
        Lumivex::Sqlite::CSqlThumbnail thumbnails;
        cachedPicture = thumbnails.GetThumbnail(filename);
        return cachedPicture;
    }
    if (multiFrame && !videoReader)
    {
        // Made before the open, so a file that fails to open is not opened again on every call;
        // its reads fail and the stored frames are used.
        videoReader = std::make_unique<cv::VideoCapture>();
        try
        {
            videoReader->open(ConvertToUTF8(filename), cv::CAP_FFMPEG);
        }
        catch (const cv::Exception& e)
        {
            fprintf(stderr, "The video %s did not open: %s\n", ConvertToUTF8(filename).c_str(), e.what());
        }
    }
    if (videoReader)
    {
        // ReadVideoFrame takes the next frame in the file, whatever numFrame is, so a repaint of
        // the same frame must use the cache or it would advance the video.
        if (cachedFrame == numFrame && cachedPicture.IsOk())
            return cachedPicture;
        bool read = false;
        wxImage picture;
        try
        {
            picture = ReadVideoFrame(read);
        }
        catch (const cv::Exception& e)
        {
            fprintf(stderr, "A frame of %s was not read: %s\n", ConvertToUTF8(filename).c_str(), e.what());
        }
        if (read)
        {
            cachedPicture = picture;
            cachedFrame = numFrame;
            return cachedPicture;
        }
    }
    cachedPicture = StoredFramePicture();
    // -1 matches no frame number, so the next call tries the reader again.
    cachedFrame = -1;
    return cachedPicture;
}
