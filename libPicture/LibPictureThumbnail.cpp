// Thumbnails, frame and page lists, page counts, dimensions and frame
// delays of the picture library.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/gdicmn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/thread.h>

#include "libPicture/AvifPicture.h"
#include "libPicture/ExrPicture.h"
#include "libPicture/FrameThumbnail.h"
#include "libPicture/HeifPicture.h"
#include "libPicture/JxlPicture.h"
#include "libPicture/LibPicture.h"
#include "libPicture/LibPictureInternal.h"
#include "libPicture/LibPictureTexts.h"
#include "libPicture/PageThumbnailCache.h"
#include "libPicture/PdfRenderer.h"
#include "libPicture/PfmPicture.h"
#include "libPicture/PictureFormat.h"
#include "libPicture/PictureMetadata.h"
#include "libPicture/RawPicture.h"
#include "libPicture/VideoThumbnailReader.h"
#include "libPicture/WebpPicture.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"
#include "platform/bpg/BpgCodec.h"
#include "platform/cximage/CxImage.h"
#include "resources/ResourceLibrary.h"
// Last: FreeImage.h defines Windows type names that wx checks for.
#include <FreeImage.h>

namespace Lumivex::Picture
{
namespace
{
// The null test comes first, so a loader that returned nothing can be passed straight in. Both
// thumbnail loaders use this to choose between handing out their picture and the placeholder.
bool IsOkPicture(const CPicture* picture)
{
    return picture && picture->IsOk() && picture->GetWidth() > 0 && picture->GetHeight() > 0;
}

// A type name given by the caller overrides the file's extension. GetFrameDelay passes "gif", so
// its file is read as a GIF whatever its name ends in; the other callers let the extension decide.
std::unique_ptr<CxImage> LoadAllCxFrames(const wxString& fileName, const char* type = nullptr)
{
    auto image = std::make_unique<CxImage>();
    // Must be set before Load: without it the reader keeps a single frame, and GetNumFrames and
    // GetFrame would have nothing more to offer.
    image->SetRetreiveAllFrames(true);
    const std::string kind = type ? std::string(type) : ConvertToUTF8(wxFileName(fileName).GetExt().Lower());
    image->Load(ConvertToUTF8(fileName).c_str(), CxImage::GetTypeIdFromName(kind.c_str()));
    return image;
}

// Index 3 of 8 gives 37.5, cut to 37. The division is done in double because integers would give 0
// for every index below count. The count must not be zero; the callers divide only inside loops
// that run below it.
int PercentOf(size_t index, size_t count)
{
    return static_cast<int>(static_cast<double>(index) / static_cast<double>(count) * 100.0);
}

// After a failure in a frame list: the file as the toolkit reads it, or the
// placeholder, resampled to the box.
void AppendWholeFileFrame(const wxString& fileName, std::vector<CFrameThumbnail*>& frames, int boxWidth, int boxHeight,
                          const char* why)
{
    // Called from the catch handlers of LoadAllFrames. Frames appended before the failure stay in
    // the list, and this record is added after them.
    fprintf(stderr, "CLibPicture::LoadAllFrames %s: %s\n", static_cast<const char*>(fileName.utf8_str()), why);
    // A second failure is expected here and answered with the placeholder, so wxWidgets must not
    // report it to the user.
    wxLogNull quiet;
    auto* record = new CFrameThumbnail();
    wxImage image;
    if (image.LoadFile(fileName, wxBITMAP_TYPE_ANY, -1) && image.IsOk())
        record->image = image.ResampleBicubic(boxWidth, boxHeight);
    else
    {
        // The placeholder is needed just long enough to take its image; the unique_ptr then frees
        // the picture.
        std::unique_ptr<CPicture> placeholder(CLibPicture::LoadCancelPicture(fileName, boxWidth, boxHeight));
        record->image = placeholder->GetwxImage();
    }
    record->delay = 0;
    record->filename = fileName;
    // The list holds raw pointers, so from here on the record belongs to whoever owns the list and
    // must be deleted there.
    frames.push_back(record);
}
}

void CLibPicture::GetThumbnailBox(int& width, int& height)
{
    // The toolkit may only be asked on the UI thread; workers use the size
    // it saw last (none yet: the smallest box).
    static std::atomic<int> screenWidth{0};
    static std::atomic<int> screenHeight{0};
    // Workers may call this while the UI thread stores a new size, which is why both values are
    // atomic. A worker skips this block and reads the last stored values; a console program never
    // enters it and stays at the smallest box.
    if (HasGuiApp() && wxThread::IsMain())
    {
        const wxSize screen = wxGetDisplaySize();
        screenWidth = screen.GetWidth();
        screenHeight = screen.GetHeight();
    }
    // A quarter of the screen, but at least 200 each way: 1920 x 1080 gives 480 x 270, and 800 x
    // 600 gives 200 x 200, since 150 is raised to 200. The values stored at start, 0, also end up
    // as 200.
    width = std::max(screenWidth.load() / 4, 200);
    height = std::max(screenHeight.load() / 4, 200);
}

float CLibPicture::CalculateFitRatio(const int& width, const int& height, const int& boxWidth, const int& boxHeight)
{
    // The leading :: picks the global function of the same name. Without it this method would call
    // itself without end.
    return ::CalculateFitRatio(width, height, boxWidth, boxHeight);
}

// Camera raw files are answered by their format alone, without a look for a preview. JPEG and TIFF
// need their metadata read; every other format counts as having none.
bool CLibPicture::HasThumbnail(const wxString& fileName)
{
    const int id = GetPictureFormatId(fileName, true);
    if (id == Format::CameraRaw)
        return true;
    if (id == Format::Jpeg || id == Format::Tiff)
    {
        CPictureMetadata metadata(fileName);
        return metadata.HasThumbnail();
    }
    return false;
}

// Tries the cheapest source for the format first: the raw file's preview, the HEIF thumbnail or
// the EXIF thumbnail. If that gives nothing, the whole picture is loaded and shrunk. The caller
// owns the result and deletes it. exifThumbnailOnly matters only in the last branch, where it
// leaves out the full load when no embedded thumbnail is found, so that the placeholder is
// returned.
CPicture* CLibPicture::LoadThumbnail(const wxString& fileName, const bool& exifThumbnailOnly)
{
    int boxWidth = 0;
    int boxHeight = 0;
    GetThumbnailBox(boxWidth, boxHeight);
    const int id = GetPictureFormatId(fileName, true);
    CPicture* picture = nullptr;
    // Works on the outer picture by reference: what a failed attempt left there is freed first,
    // then replaced by the fully loaded file. Deleting a null pointer is harmless, so it can also
    // be called before anything was loaded.
    auto fallback = [&] {
        delete picture;
        picture = nullptr;  // a throwing load below must not leave it to be freed again
        picture = LoadNewPicture(fileName, true, 0);
        if (picture && picture->IsOk())
            picture->ResizeToFit(boxWidth, boxHeight);
    };
    try
    {
        if (id == Format::CameraRaw)
        {
            bool isJpeg = false;
            picture = CRawPicture::LoadThumbnail(fileName, isJpeg);
            if (IsOkPicture(picture))
                picture->ResizeToFit(boxWidth, boxHeight);
            else
                fallback();
        }
        else if (IsVideo(fileName))
        {
            picture = LoadNewPicture(fileName, true, 0);
            if (picture->IsOk())
                picture->ResizeToFit(boxWidth, boxHeight);
        }
        else if (id == Format::Heif)
        {
            int angle = 0;
            cv::Mat matrix = CHeifPicture::GetThumbnail(ConvertToStdString(fileName), angle);
            // An empty matrix means that no usable thumbnail came back, and the full picture is
            // loaded instead.
            if (!matrix.empty())
            {
                picture = new CPicture();
                picture->SetFilename(fileName);
                picture->SetPicture(matrix);
                // Rotation goes before fitting: a quarter turn swaps width and height, so a
                // picture fitted first could stick out of the box afterwards.
                ApplyHeifRotation(picture, angle);
                picture->ResizeToFit(boxWidth, boxHeight);
            }
            else
                fallback();
        }
        else
        {
            LUMIVEX_TRACE("CLibPicture::LoadThumbnail \n");
            int orientation = -1;
            CPictureMetadata metadata(fileName);
            wxString extension;
            // The stream stays null when the metadata has no thumbnail. GetExifThumbnail also
            // hands back the orientation, which is applied further down because the thumbnail's
            // pixels are stored unturned.
            const std::unique_ptr<wxMemoryInputStream> stream =
                metadata.HasThumbnail() ? metadata.GetExifThumbnail(extension, orientation) : nullptr;
            if (stream)
            {
                LUMIVEX_TRACE("File to process : %s \n", static_cast<const char*>(fileName.utf8_str()));
                wxLogNull quiet;
                wxImage image;
                // A stream that does not decode to at least one pixel each way is treated like a
                // missing thumbnail, but here the full load follows even with exifThumbnailOnly.
                if (image.LoadFile(*stream, wxBITMAP_TYPE_JPEG, -1) && image.GetWidth() >= 1 && image.GetHeight() >= 1)
                {
                    picture = new CPicture();
                    picture->SetFilename(fileName);
                    picture->SetwxImage(image);
                    picture->ApplyOrientation(orientation);
                    picture->ResizeToFit(boxWidth, boxHeight);
                }
                else
                    fallback();
            }
            else if (!exifThumbnailOnly)
                fallback();
        }
    }
    catch (const std::exception& e)
    {
        // The exception ends here. Whatever picture holds at this point, null or partly set up, is
        // judged by the common exit below.
        fprintf(stderr, "CLibPicture::LoadThumbnail %s: %s\n", static_cast<const char*>(fileName.utf8_str()), e.what());
    }
    catch (...)
    {
        fprintf(stderr, "CLibPicture::LoadThumbnail %s: %s\n", static_cast<const char*>(fileName.utf8_str()),
                "unreadable file");
    }
    // Common exit of every branch, including those that threw. An unusable picture is freed and
    // the placeholder returned in its place, so callers need no error path of their own.
    if (IsOkPicture(picture))
        return picture;
    delete picture;
    return LoadCancelPicture(fileName, boxWidth, boxHeight);
}

// Appends one record per readable page of a TIFF, an animated cursor or a PDF. PDF thumbnails come
// from the page cache, PDF pages in full size from a renderer, and the other two from the
// toolkit's own reader. With compact set, cached pages are passed on in packed form, and the
// record's image stays empty.
void CLibPicture::LoadwxImageThumbnail(const wxString& fileName, std::vector<CFrameThumbnail*>& frames,
                                       const int& formatId, const int& boxWidth, const int& boxHeight, const bool&,
                                       const bool& thumbnail, const PageProgress& progress, const bool& compact)
{
    wxLogNull quiet;
    int count = 0;
    // A PDF gets the ANI type here too, but it is never used for one: its count and its pages come
    // from the cache or the renderer, not from wxImage.
    const wxBitmapType type = formatId == Format::Tiff ? wxBITMAP_TYPE_TIFF : wxBITMAP_TYPE_ANI;
    // PDF thumbnails are rendered at their size, by several workers, once
    // per document: what the cache holds for the file as it is now.
    std::shared_ptr<const PageThumbnails> rendered;
    if (formatId == Format::Pdf && thumbnail)
    {
        rendered = CPageThumbnailCache::Instance().GetPdfPages(fileName, boxWidth, boxHeight, progress);
        count = rendered->pageCount;
    }
    else if (formatId == Format::Pdf)
    {
        bool failed = false;
        count = GetPdfPageCount(fileName, failed);
    }
    else
        count = wxImage::GetImageCount(fileName, type);
    // With no page to show, the list still gets one record with the cancel picture, at 100
    // percent, so that the caller has something to display. Returning here also keeps the renderer
    // from being opened for nothing.
    if (count <= 0)
    {
        auto* record = new CFrameThumbnail();
        record->image.LoadFile(GetPhotoCancelPath(), wxBITMAP_TYPE_ANY, -1);
        record->delay = 4;
        record->percent = 100;
        record->index = 0;
        record->filename = fileName;
        frames.push_back(record);
        return;
    }
    // One renderer serves the whole loop, so the document is opened once and not again for each
    // page. It stays null when the cache supplied the pages, and the loop uses that to choose its
    // source.
    std::unique_ptr<CPdfRenderer> renderer;
    if (formatId == Format::Pdf && !rendered)
        renderer = std::make_unique<CPdfRenderer>(fileName);
    for (int i = 0; i < count; ++i)
    {
        wxImage page;
        CCompactPicture kept;
        // Each source below sets this in its own way. For a TIFF, TiffPageFits is asked before
        // LoadFile, so a page that it turns down is never decoded.
        bool ok = false;
        if (rendered)
        {
            kept = rendered->pages[static_cast<size_t>(i)];
            ok = kept.IsOk();
            // Unpacking costs time and memory and is done only for callers that want a wxImage. A
            // compact caller gets the packed page as it is, which is why the next test does not
            // ask for a valid page in that case.
            if (ok && !compact)
                page = kept.Unpack();
            ok = ok && (compact || page.IsOk());
        }
        else if (renderer)
        {
            page = renderer->GetPicture(i);
            ok = renderer->IsOk() && page.IsOk();
        }
        else
            ok = (type != wxBITMAP_TYPE_TIFF || TiffPageFits(ConvertToUTF8(fileName), i)) &&
                 page.LoadFile(fileName, type, i) && page.IsOk();
        if (!ok)
        {
            // A bad page is left out and the rest go on. The others keep their own index and
            // percent: if page 2 of 5 fails, the list holds the indexes 0, 1, 3 and 4. An index is
            // therefore not a position in the list.
            fprintf(stderr, "Can't load image number %d\n", i);
            continue;
        }
        auto* record = new CFrameThumbnail();
        // Cached pages were already rendered for the box and are not scaled again. The size test
        // keeps the divisions below from dividing by zero.
        if (thumbnail && !rendered && page.GetWidth() > 0 && page.GetHeight() > 0)
        {
            // The smaller ratio wins, so that both sides fit: a 960 x 1080 page in a 480 x 270 box
            // gives min(0.5, 0.25) = 0.25 and becomes 240 x 270. A page smaller than the box is
            // enlarged, as the ratio may exceed 1.
            const float ratio = std::min(static_cast<float>(boxWidth) / static_cast<float>(page.GetWidth()),
                                         static_cast<float>(boxHeight) / static_cast<float>(page.GetHeight()));
            // At least one pixel, because cv::resize refuses an empty size. A 10000 x 10 page in a
            // 480 x 270 box has the ratio 0.048, and its height of 0.48 would be cut to 0.
            const int width = std::max(1, static_cast<int>(page.GetWidth() * ratio));
            const int height = std::max(1, static_cast<int>(page.GetHeight() * ratio));
            cv::Mat matrix = ConvertWxImageToMat(page);
            cv::resize(matrix, matrix, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
            record->image = ConvertMatToWxImage(matrix);
        }
        else if (rendered && compact)
            record->compact = kept;
        else
            record->image = page;
        record->delay = 4;
        record->percent = PercentOf(static_cast<size_t>(i), static_cast<size_t>(count));
        record->index = i;
        record->filename = fileName;
        frames.push_back(record);
    }
}

// Appends to frames and never clears it, so records already there stay in front. The reader is
// chosen by format; a format without frames or pages gives one record made by LoadThumbnail.
// Exceptions do not leave this method: they turn into one more record for the whole file.
void CLibPicture::LoadAllFrames(const wxString& fileName, std::vector<CFrameThumbnail*>& frames, const bool&,
                                const bool& thumbnail, const PageProgress& progress, const bool& compact)
{
    int boxWidth = 0;
    int boxHeight = 0;
    GetThumbnailBox(boxWidth, boxHeight);
    const int id = GetPictureFormatId(fileName, true);
    try
    {
        if (IsVideoReaderId(id))
        {
            WithVideoReader(fileName, [&](CVideoThumbnailReader& reader) {
                // Collected in a list of its own first, so a reader that throws on the way adds
                // nothing to frames. The insert copies the pointers, and with them the duty to
                // delete the records.
                std::vector<CFrameThumbnail*> list = reader.GetVideoListFrame(boxWidth, boxHeight);
                frames.insert(frames.end(), list.begin(), list.end());
            });
        }
        else if (id == Format::Tiff || id == Format::AnimatedCursor || id == Format::Pdf)
            LoadwxImageThumbnail(fileName, frames, id, boxWidth, boxHeight, false, thumbnail, progress, compact);
        else if (id == Format::Gif || id == Format::Png)
        {
            // All frames are decoded before the count is known, as the count decides whether the
            // file is a still picture or an animation.
            std::unique_ptr<CxImage> image = LoadAllCxFrames(fileName);
            const int count = image->GetNumFrames();
            if (count < 2)
            {
                // A still GIF or PNG shows itself, fitted like any thumbnail.
                CPicture* still = LoadThumbnail(fileName, false);
                auto* record = new CFrameThumbnail();
                record->image = still->GetwxImage();
                record->delay = static_cast<int>(image->GetFrameDelay());
                record->filename = fileName;
                // The record's wxImage shares the pixel data by reference count, so it outlives
                // the picture deleted here.
                delete still;
                frames.push_back(record);
            }
            else
            {
                for (int t = 0; t < count; ++t)
                {
                    // The frame belongs to image and is not deleted here. A missing frame is
                    // skipped, and the ones after it keep their own numbers.
                    CxImage* frame = image->GetFrame(t);
                    if (!frame)
                        continue;
                    CPicture temporary;
                    temporary.SetCxImage(*frame);
                    auto* record = new CFrameThumbnail();
                    record->image = temporary.GetwxImage();
                    // Read from the file's image and not from the frame, so every record of the
                    // animation carries the same delay.
                    record->delay = static_cast<int>(image->GetFrameDelay());
                    record->percent = PercentOf(static_cast<size_t>(t), static_cast<size_t>(count));
                    record->index = t;
                    record->filename = fileName;
                    frames.push_back(record);
                }
            }
        }
        else if (id == Format::Webp || id == Format::Heif || id == Format::Avif)
        {
            // One value for the whole file: the decoder is handed this variable, and each record
            // below gets what it holds afterwards.
            int delay = 4;
            std::vector<cv::Mat> list;
            if (id == Format::Heif)
            {
                bool sequence = false;
                list = CHeifPicture::GetAllFrames(ConvertToStdString(fileName), sequence, delay);
            }
            else if (id == Format::Webp)
                list = CWebpPicture::GetAllFrames(fileName, delay);
            else
                list = CAvifPicture::GetAllFrames(ConvertToStdString(fileName), delay);
            // The frames are taken over at the size the decoder gave them; no fitting to the box
            // happens here. An empty list adds no record.
            for (size_t i = 0; i < list.size(); ++i)
            {
                auto* record = new CFrameThumbnail();
                record->image = ConvertMatToWxImage(list[i]);
                record->delay = delay;
                record->percent = PercentOf(i, list.size());
                record->index = static_cast<int>(i);
                record->filename = fileName;
                frames.push_back(record);
            }
        }
        else
        {
            // LoadThumbnail deals with its own load errors and returns the placeholder for an
            // unreadable file, so that case also ends as an ordinary record. A delay of 0 goes
            // with a still picture.
            CPicture* still = LoadThumbnail(fileName, false);
            auto* record = new CFrameThumbnail();
            record->image = still->GetwxImage();
            record->delay = 0;
            record->filename = fileName;
            delete still;
            frames.push_back(record);
        }
    }
    catch (const std::exception& e)
    {
        AppendWholeFileFrame(fileName, frames, boxWidth, boxHeight, e.what());
    }
    catch (...)
    {
        AppendWholeFileFrame(fileName, frames, boxWidth, boxHeight, "unreadable file");
    }
}

std::vector<CFrameThumbnail*> CLibPicture::GetLoadingFrames(const wxString& fileName, const int& count)
{
    std::vector<CFrameThumbnail*> frames;
    if (count < 1)
        return frames;
    int boxWidth = 0;
    int boxHeight = 0;
    GetThumbnailBox(boxWidth, boxHeight);
    // Loaded and scaled once, before the loop. The records share its pixels through wxImage's
    // reference count, so a long list costs little more than a short one.
    wxImage loading;
    {
        wxLogNull quiet;
        if (loading.LoadFile(JoinPath(GetResourcesFolder(), "loading.png"), wxBITMAP_TYPE_ANY) && loading.IsOk())
            loading = loading.ResampleBilinear(boxWidth, boxHeight);
    }
    // Asked once and not per record, since the answer needs the file opened to count its pages.
    // For a single picture every record points at index 0.
    const bool several = IsMultiPicture(fileName);
    for (int i = 0; i < count; ++i)
    {
        auto* record = new CFrameThumbnail();
        record->image = loading;
        record->filename = fileName;
        record->delay = 50;
        record->percent = PercentOf(static_cast<size_t>(i), static_cast<size_t>(count));
        record->index = several ? i : 0;
        frames.push_back(record);
    }
    return frames;
}

// Gives the frame found at a percentage of the video's duration. A file that is no video skips the
// reader and gets the placeholder, as does one whose frame cannot be read. The caller owns the
// result.
CPicture* CLibPicture::LoadVideoThumbnail(const wxString& fileName, const int& percent)
{
    int boxWidth = 0;
    int boxHeight = 0;
    GetThumbnailBox(boxWidth, boxHeight);
    CPicture* picture = nullptr;
    if (IsVideoReaderId(GetPictureFormatId(fileName, true)))
    {
        try
        {
            // Declared outside the callback because the picture is built from it after the reader
            // has finished.
            cv::Mat frame;
            WithVideoReader(fileName, [&](CVideoThumbnailReader& reader) {
                // Multiplied before dividing, in 64 bits: 50 percent of a duration of 75 gives
                // 3750 / 100 = 37, while 75 / 100 first would give 0. The cast keeps a long
                // duration from overflowing an int.
                reader.SetPosition(static_cast<int64_t>(percent) * reader.GetMovieDuration() / 100);
                reader.GetFrameAtCurrentPosition(frame, boxWidth, boxHeight);
            });
            // Created only after the reader has succeeded, so a throw in the callback leaves
            // picture null and the exit below returns the placeholder.
            picture = new CPicture();
            picture->SetFilename(fileName);
            picture->SetPicture(frame);
            // Frames come upright from the reader.
            picture->ApplyOrientation(1);
        }
        catch (const std::exception& e)
        {
            fprintf(stderr, "CLibPicture::LoadVideoThumbnail %s: %s\n", static_cast<const char*>(fileName.utf8_str()),
                    e.what());
        }
        catch (...)
        {
            fprintf(stderr, "CLibPicture::LoadVideoThumbnail %s: %s\n", static_cast<const char*>(fileName.utf8_str()),
                    "unreadable file");
        }
    }
    if (IsOkPicture(picture))
        return picture;
    delete picture;
    return LoadCancelPicture(fileName, boxWidth, boxHeight);
}

// Counts pages or frames, depending on the format. A format without either counts as 1, and a
// reader that throws gives 0, so a caller can tell a single picture from a failed read.
int CLibPicture::GetPageCount(const wxString& fileName)
{
    const int id = GetPictureFormatId(fileName, true);
    try
    {
        switch (id)
        {
        case Format::Tiff:
        case Format::AnimatedCursor:
        {
            wxLogNull quiet;
            return wxImage::GetImageCount(fileName, wxBITMAP_TYPE_ANY);
        }
        case Format::Gif:
        case Format::Png:
            // Decodes the whole animation just to count it, so avoid calling this repeatedly. The
            // temporary image lives until the return value has been read.
            return LoadAllCxFrames(fileName)->GetNumFrames();
        case Format::Webp:
            return CWebpPicture::GetFrameCount(fileName);
        case Format::Heif:
            return CHeifPicture::GetFrameCount(ConvertToStdString(fileName));
        case Format::Avif:
            return CAvifPicture::GetFrameCount(ConvertToStdString(fileName));
        case Format::Pdf:
        {
            bool failed = false;
            return GetPdfPageCount(fileName, failed);
        }
        default:
            break;
        }
        // Videos are recognised by a function and not by one id, so they are tested after the
        // switch instead of in a case of it.
        if (IsVideoReaderId(id))
        {
            int64_t duration = 0;
            WithVideoReader(fileName, [&](CVideoThumbnailReader& reader) { duration = reader.GetMovieDuration(); });
            // A video counts one page per unit of duration, up to 20: a duration of 8 gives 8, one
            // of 300 gives 20. The limit is applied in 64 bits, before the cast, so a huge
            // duration cannot wrap around.
            return static_cast<int>(std::min<int64_t>(duration, 20));
        }
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "CLibPicture::GetPageCount %s: %s\n", static_cast<const char*>(fileName.utf8_str()), e.what());
        return 0;
    }
    catch (...)
    {
        fprintf(stderr, "CLibPicture::GetPageCount %s: %s\n", static_cast<const char*>(fileName.utf8_str()),
                "unreadable file");
        return 0;
    }
    return 1;
}

// A video is always several pictures, even when its duration of 0 or 1 gives a page count no
// higher than 1. A page count of 0 after a failed read counts as not several.
bool CLibPicture::IsMultiPicture(const wxString& fileName)
{
    const bool several = GetPageCount(fileName) > 1;
    const bool video = IsVideo(fileName);
    return several || video;
}

namespace
{
// The first bytes of a file; false when it is shorter or cannot be read.
bool ReadFileStart(const wxString& fileName, uint8_t* header, size_t count)
{
    FILE* file = fopen(ConvertToUTF8(fileName).c_str(), "rb");
    if (!file)
        return false;
    // A short read counts as a failure, so callers never interpret a header that is only partly
    // filled.
    const bool complete = fread(header, 1, count, file) == count;
    fclose(file);
    return complete;
}

// A GIF's logical screen size, which its reader decodes every frame onto;
// false when the file is no GIF. FreeImage has no header-only GIF reading
// and would decode the first frame at whatever size a damaged descriptor
// claims, just to answer a size.
bool ReadGifHeaderSize(const wxString& fileName, int& width, int& height)
{
    // Six bytes of signature, then width and height with two bytes each.
    uint8_t header[10] = {};
    if (!ReadFileStart(fileName, header, sizeof(header)))
        return false;
    if (memcmp(header, "GIF87a", 6) != 0 && memcmp(header, "GIF89a", 6) != 0)
        return false;
    // The low byte comes first: 0x40 0x01 gives 64 + 256 = 320. Two bytes reach 65535 at most, so
    // an int always holds the result.
    const int w = header[6] | (header[7] << 8);
    const int h = header[8] | (header[9] << 8);
    if (w == 0 || h == 0)
        return false;
    // Written only after every test has passed. On false the caller's values are untouched, and
    // GetPictureDimensions relies on that to keep its zeros.
    width = w;
    height = h;
    return true;
}

// Width and height of a BMP file's info header, whichever version it is
// (12 bytes: 16-bit sizes; 40 to 124 bytes: 32-bit, height negative for
// top-down rows); false when the file is no BMP or the size makes no sense.
bool ReadBmpHeaderSize(const wxString& fileName, int& width, int& height)
{
    // 14 bytes of file header and the start of the info header, up to the end of the 32-bit height
    // at offset 22: 22 + 4 = 26.
    uint8_t header[26] = {};
    if (!ReadFileStart(fileName, header, sizeof(header)) || header[0] != 'B' || header[1] != 'M')
        return false;
    // Builds a little-endian number from its highest byte down: the two bytes 0x80 0x02 give 0x02,
    // then 0x0280 = 640. Done by bytes, it depends neither on alignment nor on the machine's byte
    // order.
    auto little = [&](int offset, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | header[offset + i];
        return value;
    };
    // The info header starts with its own size, and that size tells which layout the following
    // fields have.
    const uint32_t infoSize = little(14, 4);
    int64_t w = 0;
    int64_t h = 0;
    if (infoSize == 12)
    {
        w = little(18, 2);
        h = little(20, 2);
    }
    else if (infoSize >= 40 && infoSize <= 124)
    {
        // The cast to int32_t brings back the sign: 0xFFFFFC00 becomes -1024, which is a height of
        // 1024 with top-down rows. The int64_t variable also lets the lowest 32-bit value be
        // negated without overflow; the range test below then rejects it.
        w = static_cast<int32_t>(little(18, 4));
        h = static_cast<int32_t>(little(22, 4));
        if (h < 0)
            h = -h;
    }
    else
        return false;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}
}

bool CLibPicture::GetFreeImageDimensions(const std::string& name, int& width, int& height)
{
    // The content is asked first, so a file with a wrong extension is still recognised. The name
    // decides only when the content gives no answer.
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.c_str(), 0);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(name.c_str());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return false;
    FIBITMAP* bitmap = nullptr;
    {
        // As in LoadWithFreeImage: libtiff's notes on EXIF tags would reach
        // the user as wxWidgets errors. The header alone where the reader
        // can: no pixels are decoded (nor allocated) for a size.
        wxLogNull quiet;
        bitmap = FreeImage_Load(format, name.c_str(), FreeImage_FIFSupportsNoPixels(format) ? FIF_LOAD_NOPIXELS : 0);
    }
    if (!bitmap)
        return false;
    // The sizes must be read before the bitmap is unloaded. On each failure above, width and
    // height keep the caller's values.
    width = static_cast<int>(FreeImage_GetWidth(bitmap));
    height = static_cast<int>(FreeImage_GetHeight(bitmap));
    FreeImage_Unload(bitmap);
    return true;
}

// Finds the size from the header where a reader allows it, without decoding pixels. The answer is
// in width and height; 0 x 0 means that no size was found. extra is written only for JBIG and
// otherwise keeps the caller's value, so set it before the call.
int CLibPicture::GetPictureDimensions(const wxString& fileName, int& width, int& height, int& extra)
{
    width = 0;
    height = 0;
    const int id = GetPictureFormatId(fileName, true);
    const std::string narrow = ConvertToStdString(fileName);
    try
    {
        switch (id)
        {
        case Format::Jpeg:
        case Format::Bpg:
        {
            int64_t length = 0;
            std::unique_ptr<uint8_t[]> data = ReadFileToBuffer(fileName, length);
            // Leaves the switch with the size still at 0 x 0, as for any file that cannot be read.
            if (!data || length <= 0)
                break;
            if (id == Format::Bpg)
            {
                BPG_GetDimensions(data.get(), static_cast<long>(length), &width, &height);
                break;
            }
            ReadJpegHeaderSize(data.get(), length, width, height);
            break;
        }
        case Format::Gif:
            // The result can be ignored: on failure the function writes nothing, and the zeros set
            // at the start remain.
            ReadGifHeaderSize(fileName, width, height);
            break;
        case Format::Bmp:
            // FreeImage reads no BMP with a version 4 or 5 info header
            // (ImageMagick's default); the header gives the size directly.
            if (!ReadBmpHeaderSize(fileName, width, height))
                GetFreeImageDimensions(ConvertToUTF8(fileName), width, height);
            break;
        case Format::CameraRaw:
            CRawPicture::GetDimensions(fileName, width, height);
            break;
        case Format::Iff:
        case Format::Xpm:
        case Format::Icon:
        case Format::Cursor:
        {
            // The reader that loads these gives their size; FreeImage's ICO
            // reader would allocate what a damaged directory claims.
            static const wxBitmapType types[] = {wxBITMAP_TYPE_IFF, wxBITMAP_TYPE_XPM, wxBITMAP_TYPE_ICO,
                                                 wxBITMAP_TYPE_CUR};
            wxLogNull quiet;
            wxImage image;
            // The format id serves as an index into the table, Iff being entry 0. This holds only
            // while the four ids follow each other in the order of the table, so change ids and
            // table together.
            if (image.LoadFile(fileName, types[id - Format::Iff], -1) && image.IsOk())
            {
                width = image.GetWidth();
                height = image.GetHeight();
            }
            break;
        }
        case Format::Svg:
            // Taken from the library's own SVG size; the file is not opened, so every SVG reports
            // the same dimensions.
            width = svgWidth;
            height = svgHeight;
            break;
        case Format::Webp:
            CWebpPicture::GetDimensions(fileName, width, height);
            break;
        case Format::Heif:
            CHeifPicture::GetDimensions(narrow, width, height);
            break;
        case Format::Jbig:
        {
            CxImage image(ConvertToUTF8(fileName).c_str(), CxImage::GetTypeIdFromName("jbg"));
            if (image.IsValid())
            {
                width = static_cast<int>(image.GetWidth());
                height = static_cast<int>(image.GetHeight());
                extra = static_cast<int>(image.GetJbgPlanes());
            }
            break;
        }
        case Format::OpenExr:
        {
            // The header alone: the pixel reader would make its buffers.
            int64_t wideWidth = 0;
            int64_t wideHeight = 0;
            // The sizes are read in 64 bits and checked before they are narrowed. A header
            // claiming more than an int can hold leaves 0 x 0 and not a wrapped number.
            if (Exr::ReadSize(ConvertToUTF8(fileName), wideWidth, wideHeight) && wideWidth > 0 && wideHeight > 0 &&
                wideWidth <= INT32_MAX && wideHeight <= INT32_MAX)
            {
                width = static_cast<int>(wideWidth);
                height = static_cast<int>(wideHeight);
            }
            break;
        }
        case Format::Hdr:
        {
            // From the header: the pixels need not be decoded for a size.
            int64_t wideWidth = 0;
            int64_t wideHeight = 0;
            int64_t bytes = 0;
            if (ForOpenCV(narrow) && OpenCVHeaderSize(ConvertToUTF8(fileName), wideWidth, wideHeight, bytes) &&
                wideWidth > 0 && wideHeight > 0 && wideWidth <= INT32_MAX && wideHeight <= INT32_MAX)
            {
                width = static_cast<int>(wideWidth);
                height = static_cast<int>(wideHeight);
            }
            break;
        }
        case Format::Pdf:
        {
            // Page 0's size at the loaders' 300 dpi, from its rectangle.
            wxPoppler document;
            if (document.OpenFile(fileName) && document.SelectPage(0))
            {
                // The resolution must be set before the size is asked for, as the pixel size
                // depends on it: a page 612 points wide is 612 / 72 * 300 = 2550 pixels.
                document.SetDpi(300);
                document.GetPagePixelSize(width, height);
            }
            break;
        }
        case Format::Pfm:
            CPfmPicture::GetDimensions(fileName, width, height);
            break;
        case Format::Avif:
            CAvifPicture::GetDimensions(narrow, width, height);
            break;
        case Format::JpegXl:
            CJxlPicture::GetDimensions(fileName, width, height);
            break;
        default:
            // Videos report the size of the movie; whatever else has no case above is left to
            // FreeImage.
            if (IsVideoReaderId(id))
                WithVideoReader(fileName, [&](CVideoThumbnailReader& reader) { reader.GetMovieSize(width, height); });
            else
                GetFreeImageDimensions(ConvertToUTF8(fileName), width, height);
            break;
        }
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "CLibPicture::GetPictureDimensions %s: %s\n", static_cast<const char*>(fileName.utf8_str()),
                e.what());
    }
    catch (...)
    {
        fprintf(stderr, "CLibPicture::GetPictureDimensions %s: %s\n", static_cast<const char*>(fileName.utf8_str()),
                "unreadable file");
    }
    // The same value after success and failure, so callers have to look at width and height.
    return 0;
}

int CLibPicture::GetFrameDelay(const wxString& fileName)
{
    const int id = GetPictureFormatId(fileName, true);
    try
    {
        // Decodes the whole GIF to get at its delay.
        if (id == Format::Gif)
            return static_cast<int>(LoadAllCxFrames(fileName, "gif")->GetFrameDelay());
        if (id == Format::Heif)
            return CHeifPicture::GetFrameDelay(ConvertToStdString(fileName));
        if (id == Format::Avif)
            return CAvifPicture::GetFrameDelay(ConvertToStdString(fileName));
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "CLibPicture::GetFrameDelay %s: %s\n", static_cast<const char*>(fileName.utf8_str()), e.what());
    }
    catch (...)
    {
        fprintf(stderr, "CLibPicture::GetFrameDelay %s: %s\n", static_cast<const char*>(fileName.utf8_str()),
                "unreadable file");
    }
    // Used for every format not asked above and after a reader that threw.
    return 10;
}
}

int CPicture::GetPageCount()
{
    // The count comes from the file under the picture's name, not from the pixels in memory, so
    // the file is opened again with each call.
    Lumivex::Picture::CLibPicture library;
    return library.GetPageCount(GetFilename());
}
