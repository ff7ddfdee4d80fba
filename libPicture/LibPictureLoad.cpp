// The picture library object, format identification, the video reader
// cache, codec start and stop, and loading pictures by format.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <libde265/de265.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <turbojpeg.h>

#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "libPicture/AvifPicture.h"
#include "libPicture/ExrPicture.h"
#include "libPicture/FrameThumbnail.h"
#include "libPicture/HeifPicture.h"
#include "libPicture/JxlPicture.h"
#include "libPicture/LibPicture.h"
#include "libPicture/LibPictureInternal.h"
#include "libPicture/PageThumbnailCache.h"
#include "libPicture/PdfRenderer.h"
#include "libPicture/PictureFormat.h"
#include "libPicture/PfmPicture.h"
#include "libPicture/PictureMetadata.h"
#include "libPicture/RawPicture.h"
#include "libPicture/VideoThumbnailReader.h"
#include "libPicture/WebpPicture.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"
#include "platform/bpg/BpgCodec.h"
#include "platform/ondemand/OnDemand.h"
#include "platform/cximage/CxImage.h"
#include "resources/ResourceLibrary.h"
// Last: FreeImage.h defines Windows type names that wx checks for.
#include <FreeImage.h>

namespace Lumivex::Picture
{
namespace
{
// One entry per video file name; the reader is made once, outside the
// cache mutex, by whichever thread asks first.
struct VideoReaderEntry
{
    std::once_flag made;
    std::unique_ptr<CVideoThumbnailReader> reader;
};

struct VideoReaderCache
{
    std::mutex mutex;
    std::map<wxString, std::shared_ptr<VideoReaderEntry>> readers;
};

VideoReaderCache& Cache()
{
    static VideoReaderCache cache;
    return cache;
}
}

void WithVideoReader(const wxString& fileName, const std::function<void(CVideoThumbnailReader&)>& use)
{
    VideoReaderCache& cache = Cache();
    std::shared_ptr<VideoReaderEntry> entry;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        std::shared_ptr<VideoReaderEntry>& slot = cache.readers[fileName];
        if (!slot)
            slot = std::make_shared<VideoReaderEntry>();
        entry = slot;
    }
    // Opening may take long: other files go on meanwhile, and a second
    // thread asking for the same file waits for this reader.
    std::call_once(entry->made, [&] { entry->reader = std::make_unique<CVideoThumbnailReader>(fileName); });
    std::lock_guard<std::mutex> lock(cache.mutex);
    use(*entry->reader);
}

CLibPicture::CLibPicture() = default;

CLibPicture::~CLibPicture() = default;

void CLibPicture::SetSvgSize(const int& width, const int& height)
{
    svgWidth = width;
    svgHeight = height;
}

// ---- Identification ----

bool CLibPicture::IsVideoReaderId(int id)
{
    return (id >= Format::Mp4 && id <= Format::M2ts) || id == Format::OtherVideo;
}

bool CLibPicture::IsExifId(int id)
{
    switch (id)
    {
    case Format::Jpeg:
    case Format::Tiff:
    case Format::CameraRaw:
    case Format::Png:
    case Format::Webp:
    case Format::Heif:
    case Format::Avif:
    case Format::JpegXl:
        return true;
    default:
        return false;
    }
}

int CLibPicture::GetExtensionId(const wxString& extension)
{
    return CResourceLibrary::GetExtensionId(extension);
}

int CLibPicture::GetPictureFormatId(const wxString& fileName, const bool& picturesOnly)
{
    if (wxDir::Exists(fileName))
        return Format::Unknown;
    const wxString extension = wxFileName(fileName).GetExt();
    if (extension.length() < 3)
        return Format::Unknown;
    const int id = CResourceLibrary::GetExtensionId(extension.Lower());
    if (id == Format::AsciiArt && picturesOnly)
        return Format::Unknown;
    return id;
}

int CLibPicture::GetPictureFormatId(const wxString& fileName)
{
    return GetPictureFormatId(fileName, false);
}

bool CLibPicture::IsPdf(const wxString& fileName)
{
    return CResourceLibrary::GetExtensionId(wxFileName(fileName).GetExt().Lower()) == Format::Pdf;
}

bool CLibPicture::IsVideo(const wxString& fileName)
{
    return CResourceLibrary::GetExtensionId(wxFileName(fileName).GetExt().Lower()) > Format::kVideoIdsAbove;
}

bool CLibPicture::CanHaveExif(const wxString& fileName)
{
    return IsExifId(GetPictureFormatId(fileName, true));
}

bool CLibPicture::IsPictureFile(const wxString& fileName)
{
    const std::string name = ConvertToUTF8(fileName);
    if (FreeImage_GetFileType(name.c_str(), 0) != FIF_UNKNOWN ||
        FreeImage_GetFIFFromFilename(name.c_str()) != FIF_UNKNOWN)
        return true;
    const int id = CResourceLibrary::GetExtensionId(wxFileName(fileName).GetExt().Lower());
    return id != Format::Unknown && id != Format::AnimatedCursor && id < Format::kVideoIdsAbove;
}

// ---- Video readers ----

int64_t CLibPicture::GetVideoDuration(const wxString& fileName)
{
    int64_t duration = 0;
    WithVideoReader(fileName, [&](CVideoThumbnailReader& reader) { duration = reader.GetMovieDuration(); });
    return duration;
}

bool CLibPicture::IsVideoReadable(const wxString& fileName)
{
    bool ok = false;
    WithVideoReader(fileName, [&](CVideoThumbnailReader& reader) { ok = reader.IsOk(); });
    return ok;
}

void CLibPicture::RemoveVideoReaders(const std::vector<wxString>& fileNames)
{
    VideoReaderCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (const wxString& name : fileNames)
        cache.readers.erase(name);
}

size_t CLibPicture::GetVideoReaderCount()
{
    VideoReaderCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.readers.size();
}

// ---- Codec start and stop ----

namespace
{
// Set once the library was opened and prepared: stopping one that never
// started would open it only to close it.
std::atomic<bool> freeImageStarted{false};
std::atomic<bool> de265Started{false};

void PrepareFreeImage()
{
    FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT format, const char* message) {
        FreeImageErrorHandler(static_cast<int>(format), message);
    });
    freeImageStarted = true;
}

void PrepareDe265()
{
    de265_init();
    de265Started = true;
}
}

void CLibPicture::InitFreeImage()
{
    // The shared FreeImage initialises itself as it is loaded, which is when
    // a picture first needs it; its error handler goes in before any use.
    Lumivex::OnDemand::WhenLoaded("libfreeimage.so.3", PrepareFreeImage);
    // Start-up runs on the UI thread: note the screen now, so that loader
    // threads making the first thumbnails get the box it gives.
    int width = 0;
    int height = 0;
    GetThumbnailBox(width, height);
}

void CLibPicture::UninitFreeImage()
{
    if (freeImageStarted.exchange(false))
        FreeImage_DeInitialise();
}

void CLibPicture::InitDe265()
{
    Lumivex::OnDemand::WhenLoaded("libde265.so.0", PrepareDe265);
}

void CLibPicture::UninitDe265()
{
    if (de265Started.exchange(false))
        de265_free();
}

// ---- Conversions ----

wxImage CLibPicture::ConvertMatToWxImage(const cv::Mat& matrix)
{
    return ::ConvertMatToWxImage(matrix);
}

wxImage* CLibPicture::ConvertMatToNewWxImage(const cv::Mat& matrix)
{
    return ::ConvertMatToNewWxImage(matrix);
}

cv::Mat CLibPicture::ConvertWxImageToMat(const wxImage& image)
{
    return ::ConvertWxImageToMat(image);
}

// ---- Loading ----

bool ForOpenCV(const std::string& path)
{
    uint8_t head[32] = {0};
    size_t length = 0;
    if (FILE* file = fopen(path.c_str(), "rb"))
    {
        length = fread(head, 1, sizeof(head), file);
        fclose(file);
    }
    auto starts = [&](const char* text, size_t size) { return length >= size && memcmp(head, text, size) == 0; };
    return starts("BM", 2) || starts("#?RGBE", 6) || starts("#?RADIANCE", 10) || starts("\xFF\xD8\xFF", 3) ||
           (length > 0 && CWebpPicture::IsWebp(head, length)) || starts("\x59\xA6\x6A\x95", 4) ||
           (length >= 2 && head[0] == 'P' &&
            ((head[1] >= '1' && head[1] <= '7') || head[1] == 'F' || head[1] == 'f')) ||
           starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4) ||
           starts("\x89PNG\r\n\x1A\n", 8);
}

namespace
{
// Whether the frame header of the JPEG (its first SOFn marker) is that of
// a progressive frame.
bool IsProgressive(const uint8_t* bytes, int64_t size)
{
    int64_t at = 2;
    while (at + 4 <= size && bytes[at] == 0xFF)
    {
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF)
        {
            ++at;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        at += 2 + ((int64_t(bytes[at + 2]) << 8) | bytes[at + 3]);
    }
    return false;
}

// libjpeg's error manager of RowsMissing: errors jump out, and a warning
// that the data ended (or a marker came) before the last row of blocks is
// noted.
struct RowsMissingErrors
{
    jpeg_error_mgr base;
    jmp_buf jump;
    bool missing = false;
};

void RowsMissingExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<RowsMissingErrors*>(info->err)->jump, 1);
}

void RowsMissingMessage(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<RowsMissingErrors*>(info->err);
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
    {
        // The decoder reads a row of blocks ahead of the data: data that
        // ran out in the last row of blocks lack at most its end marker.
        auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
        if (decompress->total_iMCU_rows == 0 || decompress->input_iMCU_row + 1 < decompress->total_iMCU_rows)
            errors->missing = true;
    }
}

// Whether a JPEG's data end before its last rows: decoded once more with
// libjpeg, which tells in which row of blocks the data ran out. A file
// that lacks only its end marker is whole.
bool RowsMissing(const uint8_t* bytes, unsigned long size)
{
    jpeg_decompress_struct info;
    RowsMissingErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = RowsMissingExit;
    errors.base.emit_message = RowsMissingMessage;
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump) != 0)
    {
        jpeg_destroy_decompress(&info);
        return true;
    }
    jpeg_mem_src(&info, bytes, size);
    jpeg_read_header(&info, TRUE);
    // Rows are only counted; their pixels are dropped at the smallest scale.
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&info);
    // From libjpeg's own pool: an error jumps past any destructor of ours.
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return errors.missing;
}

// A JPEG file in memory with its decoder and the size its header gives.
struct JpegSource
{
    std::unique_ptr<uint8_t[]> data;
    int64_t length = 0;
    std::unique_ptr<void, int (*)(tjhandle)> decoder{nullptr, tjDestroy};
    int width = 0;
    int height = 0;
    int colorspace = TJCS_RGB;
    // The last decode ran out of data before the picture's end.
    bool truncated = false;

    // False for a missing or empty file, and for a header that gives no
    // size: nothing is allocated from a damaged header.
    bool Open(const uint8_t* bytes, int64_t size)
    {
        if (!bytes || size <= 0)
            return false;
        decoder.reset(tjInitDecompress());
        if (!decoder)
            return false;
        int subsampling = 0;
        if (tjDecompressHeader3(decoder.get(), bytes, static_cast<unsigned long>(size), &width, &height, &subsampling,
                                &colorspace) != 0 ||
            width <= 0 || height <= 0)
        {
            fprintf(stderr, "CLibPicture JPEG header: %s\n", tjGetErrorStr2(decoder.get()));
            return false;
        }
        progressive = IsProgressive(bytes, size);
        return true;
    }

    bool progressive = false;

    // A decode to outWidth x outHeight holds the result, its alpha plane and
    // the picture's copy; the CMYK path its own buffer as well, and a
    // progressive file the decoder's coefficients (two bytes a sample).
    bool SizeAllowed(int outWidth, int outHeight) const
    {
        int64_t bytes = 9;
        if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
            bytes += 4;
        const bool fits = PictureSizeAllowed(width, height) && PictureFitsBudget(outWidth, outHeight, bytes) &&
                          (!progressive || PictureFitsBudget(width, height, 8));
        if (!fits)
            fprintf(stderr, "CLibPicture JPEG: %d x %d is too large a picture\n", width, height);
        return fits;
    }

    bool ReadFile(const wxString& fileName)
    {
        data = ReadFileToBuffer(fileName, length);
        return data && length > 0;
    }

    // A truncated file still decodes what it holds (then truncated is set);
    // only a hard error fails. format is TJPF_BGRX or TJPF_RGB.
    bool Decode(uint8_t* target, int outWidth, int outHeight, int format)
    {
        if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
            return DecodeCmyk(target, outWidth, outHeight, format);
        return DecodeTo(target, outWidth, outHeight, format);
    }

private:
    bool DecodeTo(uint8_t* target, int outWidth, int outHeight, int format)
    {
        // A progressive file of thousands of scans would take minutes: such
        // a file is refused.
        if (tjDecompress2(decoder.get(), data.get(), static_cast<unsigned long>(length), target, outWidth, 0, outHeight,
                          format, TJFLAG_FASTDCT | TJFLAG_LIMITSCANS) == 0)
            return true;
        if (tjGetErrorCode(decoder.get()) == TJERR_FATAL)
        {
            fprintf(stderr, "CLibPicture JPEG: %s\n", tjGetErrorStr2(decoder.get()));
            return false;
        }
        // A warning: the picture may be whole (extraneous bytes, a missing
        // end marker) or lack its last rows, which the decoder made grey.
        truncated = RowsMissing(data.get(), static_cast<unsigned long>(length));
        return true;
    }

    // Print workflows write four-channel JPEGs that the decoder hands out
    // only as CMYK: each channel is stored inverted (the Adobe convention),
    // so a colour is its ink value times the black value.
    bool DecodeCmyk(uint8_t* target, int outWidth, int outHeight, int format)
    {
        const size_t count = static_cast<size_t>(outWidth) * outHeight;
        std::unique_ptr<uint8_t[]> cmyk(new uint8_t[count * 4]);
        if (!DecodeTo(cmyk.get(), outWidth, outHeight, TJPF_CMYK))
            return false;
        const bool bgrx = format == TJPF_BGRX;
        const int step = bgrx ? 4 : 3;
        for (size_t i = 0; i < count; ++i)
        {
            const uint8_t* in = cmyk.get() + i * 4;
            uint8_t* out = target + i * step;
            const int k = in[3];
            const uint8_t red = static_cast<uint8_t>((in[0] * k + 127) / 255);
            const uint8_t green = static_cast<uint8_t>((in[1] * k + 127) / 255);
            const uint8_t blue = static_cast<uint8_t>((in[2] * k + 127) / 255);
            out[0] = bgrx ? blue : red;
            out[1] = green;
            out[2] = bgrx ? red : blue;
        }
        return true;
    }

public:
};

// False when FreeImage's header reader gives a size beyond what a read may
// cost: the bitmap as stored, its 32-bit copy, the matrix and the picture's
// own copy. Formats without a header reader are not refused here.
bool FreeImageSizeFits(const std::string& name, FREE_IMAGE_FORMAT format)
{
    if (!FreeImage_FIFSupportsNoPixels(format))
        return true;
    FIBITMAP* header = nullptr;
    {
        // See LoadWithFreeImage for libtiff's notes.
        wxLogNull quiet;
        header = FreeImage_Load(format, name.c_str(), FIF_LOAD_NOPIXELS);
    }
    if (header == nullptr)
        return true;
    const int64_t width = FreeImage_GetWidth(header);
    const int64_t height = FreeImage_GetHeight(header);
    const int64_t bytes = (int64_t(FreeImage_GetBPP(header)) + 7) / 8 + 12;
    FreeImage_Unload(header);
    if (PictureFitsBudget(width, height, bytes))
        return true;
    fprintf(stderr, "CLibPicture FreeImage: %lld x %lld is too large a picture\n", static_cast<long long>(width),
            static_cast<long long>(height));
    return false;
}

FREE_IMAGE_FORMAT FreeImageFormat(const std::string& name)
{
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.c_str(), 0);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(name.c_str());
    return format;
}

void PrintOpenCVFailure(const cv::Exception& e)
{
    fprintf(stderr, "exception caught: %s\n", e.what());
    fprintf(stderr, "wrong file format, please input the name of an IMAGE file\n");
}

// Whether a PNG file is large enough for the rows its header claims: they
// are deflated, and deflate packs at most about 1032 bytes into one.
bool PngFileCanHold(const wxString& fileName)
{
    const std::string name = ConvertToUTF8(fileName);
    FILE* file = fopen(name.c_str(), "rb");
    if (file == nullptr)
        return true;
    uint8_t head[29] = {0};
    const bool read = fread(head, 1, sizeof(head), file) == sizeof(head);
    const bool sized = fseeko(file, 0, SEEK_END) == 0;
    const int64_t fileSize = sized ? ftello(file) : -1;
    fclose(file);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!read || fileSize <= 0 || memcmp(head, signature, 8) != 0 || memcmp(head + 12, "IHDR", 4) != 0)
        return true;  // not ours to judge: the reader says what it makes of it
    auto big = [&](int at) {
        return (int64_t(head[at]) << 24) | (int64_t(head[at + 1]) << 16) | (int64_t(head[at + 2]) << 8) | head[at + 3];
    };
    const int64_t width = big(16);
    const int64_t height = big(20);
    const int depth = head[24];
    const int channels = head[25] == 2 ? 3 : head[25] == 4 ? 2 : head[25] == 6 ? 4 : 1;
    if (width <= 0 || height <= 0 || width > (int64_t(1) << 31) || height > (int64_t(1) << 31))
        return true;
    const int64_t rowBytes = (width * channels * depth + 7) / 8 + 1;
    if (static_cast<double>(rowBytes) * static_cast<double>(height) <= static_cast<double>(fileSize) * 1100.0)
        return true;
    fprintf(stderr, "CLibPicture PNG: the file is too small for %lld x %lld pixels\n", static_cast<long long>(width),
            static_cast<long long>(height));
    return false;
}

// cv::imread stored when it gave pixels; false otherwise.
bool ReadWithOpenCV(const wxString& fileName, int flags, CPicture* picture)
{
    const std::string name = ConvertToUTF8(fileName);
    // OpenCV's own limit is a gigapixel: the size is checked first, from the
    // header of the format its decoder reads.
    if (!OpenCVReadFits(name) || !PngFileCanHold(fileName))
        return false;
    try
    {
        cv::Mat matrix = cv::imread(ConvertToStdString(fileName), flags);
        if (matrix.empty())
            return false;
        picture->SetPicture(matrix);
        return true;
    }
    catch (const cv::Exception& e)
    {
        PrintOpenCVFailure(e);
        return false;
    }
}

// As ReadWithOpenCV in colour, with the alpha the file carries kept (a
// picture becomes a page composited on white by it): any depth to 8 bits,
// blue-green-red-alpha.
bool ReadKeepingAlpha(const wxString& fileName, CPicture* picture)
{
    const std::string name = ConvertToUTF8(fileName);
    if (!OpenCVReadFits(name) || !PngFileCanHold(fileName))
        return false;
    try
    {
        cv::Mat matrix = cv::imread(ConvertToStdString(fileName), cv::IMREAD_UNCHANGED);
        if (matrix.empty())
            return false;
        if (matrix.depth() == CV_16U)
            matrix.convertTo(matrix, CV_8U, 1.0 / 257.0);
        else if (matrix.depth() != CV_8U)
            matrix.convertTo(matrix, CV_8U);
        if (matrix.channels() == 2)
        {
            // Grey and alpha: the grey in each colour.
            std::vector<cv::Mat> planes;
            cv::split(matrix, planes);
            cv::merge(std::vector<cv::Mat>{planes[0], planes[0], planes[0], planes[1]}, matrix);
        }
        picture->SetPicture(matrix);
        return true;
    }
    catch (const cv::Exception& e)
    {
        PrintOpenCVFailure(e);
        return false;
    }
}

bool ReadWithWx(const wxString& fileName, wxBitmapType type, int index, CPicture* picture)
{
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(fileName, type, index) || !image.IsOk())
        return false;
    picture->SetwxImage(image);
    return true;
}

bool ReadHdr(const wxString& fileName, CPicture* picture)
{
    if (!OpenCVReadFits(ConvertToUTF8(fileName)))
        return false;
    try
    {
        cv::Mat matrix = cv::imread(ConvertToStdString(fileName), cv::IMREAD_UNCHANGED);
        if (matrix.empty())
            return false;
        if (matrix.depth() != CV_32F)
            matrix.convertTo(matrix, CV_32F, 1.0 / 255.0);
        if (matrix.channels() == 1)
            cv::cvtColor(matrix, matrix, cv::COLOR_GRAY2BGR);
        else if (matrix.channels() == 4)
            cv::cvtColor(matrix, matrix, cv::COLOR_BGRA2BGR);
        cv::Ptr<cv::TonemapReinhard> tonemap = cv::createTonemapReinhard(1.0f, 0.0f, 1.0f, 0.0f);
        tonemap->process(matrix.clone(), matrix);
        matrix.convertTo(matrix, CV_8UC3, 255.0);
        picture->SetPicture(matrix);
        return true;
    }
    catch (const cv::Exception& e)
    {
        PrintOpenCVFailure(e);
        return false;
    }
}

bool ReadGif(const wxString& fileName, const int& index, CPicture* picture)
{
    CxImage image;
    image.SetRetreiveAllFrames(true);
    const wxString extension = wxFileName(fileName).GetExt().Lower();
    if (!image.Load(ConvertToUTF8(fileName).c_str(), CxImage::GetTypeIdFromName(ConvertToUTF8(extension).c_str())))
        return false;
    if (image.GetNumFrames() < 2)
        picture->SetCxImage(image);
    else
    {
        CxImage* frame = image.GetFrame(index);
        if (!frame)
            return false;
        picture->SetCxImage(*frame);
    }
    return picture->IsOk();
}

bool ReadBpg(const wxString& fileName, CPicture* picture)
{
    int64_t length = 0;
    std::unique_ptr<uint8_t[]> data = ReadFileToBuffer(fileName, length);
    if (!data || length <= 0)
        return false;
    int width = 0;
    int height = 0;
    if (BPG_GetDimensions(data.get(), static_cast<long>(length), &width, &height) != 0 ||
        !PictureSizeAllowed(width, height))
        return false;
    cv::Mat matrix(height, width, CV_8UC4);
    if (BPG_GetPictureBGRA(data.get(), static_cast<long>(length), matrix.data, static_cast<long>(width) * height * 4,
                           width, height, 1) != 0)
        return false;
    picture->SetPicture(matrix);
    return true;
}

bool ReadJbig(const wxString& fileName, CPicture* picture)
{
    CxImage image(ConvertToUTF8(fileName).c_str(), CxImage::GetTypeIdFromName("jbg"));
    picture->SetCxImage(image);
    return picture->IsOk();
}
}

bool CLibPicture::LoadExr(const wxString& fileName, const bool& thumbnail, CPicture* picture)
{
    int boxWidth = 0;
    int boxHeight = 0;
    if (thumbnail)
        GetThumbnailBox(boxWidth, boxHeight);
    cv::Mat matrix = Exr::Read(ConvertToUTF8(fileName), boxWidth, boxHeight);
    if (matrix.empty())
        return false;
    picture->SetPicture(matrix);
    return true;
}

bool CLibPicture::LoadJpeg(const wxString& fileName, const bool& thumbnail, CPicture* picture, bool& damaged)
{
    LUMIVEX_TRACE("CLibPicture LoadPicture JPEG \n");
    if (!thumbnail)
        LUMIVEX_TRACE("CLibPicture LoadPicture TURBOJPEG \n");
    JpegSource jpeg;
    if (!jpeg.ReadFile(fileName))
    {
        if (!thumbnail)
            fprintf(stderr, "File Failed To Load\n");
        return false;
    }
    if (!jpeg.Open(jpeg.data.get(), jpeg.length) || !PictureSizeAllowed(jpeg.width, jpeg.height))
    {
        if (jpeg.width > 0)
            fprintf(stderr, "CLibPicture JPEG: %d x %d is too large a picture\n", jpeg.width, jpeg.height);
        return false;
    }
    int outWidth = jpeg.width;
    int outHeight = jpeg.height;
    if (thumbnail)
    {
        int count = 0;
        tjscalingfactor* factors = tjGetScalingFactors(&count);
        if (!factors || count <= 0)
            throw "executing tjGetScalingFactors()";
        int boxWidth = 0;
        int boxHeight = 0;
        GetThumbnailBox(boxWidth, boxHeight);
        const float ratio = ::CalculateFitRatio(jpeg.width, jpeg.height, boxWidth, boxHeight);
        // The smallest listed scale that is not below the wanted ratio.
        int chosen = count - 1;
        for (int i = 0; i < count; ++i)
        {
            const float factor = static_cast<float>(factors[i].num) / static_cast<float>(factors[i].denom);
            if (factor < ratio)
            {
                chosen = i > 0 ? i - 1 : 0;
                break;
            }
        }
        outWidth = TJSCALED(jpeg.width, factors[chosen]);
        outHeight = TJSCALED(jpeg.height, factors[chosen]);
    }
    if (!jpeg.SizeAllowed(outWidth, outHeight))
        return false;
    cv::Mat matrix(outHeight, outWidth, CV_8UC4);
    if (!jpeg.Decode(matrix.data, outWidth, outHeight, TJPF_BGRX))
        return false;
    // A picture cut short is no picture to work on (it would be mostly
    // grey); a thumbnail of what it holds may still be shown.
    if (jpeg.truncated && !thumbnail)
    {
        damaged = true;
        fprintf(stderr, "CLibPicture JPEG: %s is damaged: its data ends before the picture does\n",
                static_cast<const char*>(fileName.utf8_str()));
        return false;
    }
    // TJPF_BGRX leaves the fourth byte unset: make it opaque, in place (a
    // large picture is held once).
    matrix.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) { pixel[3] = 255; });
    if (!thumbnail)
        LUMIVEX_TRACE("JPEGTURBO END File Loaded Successfully\n");
    jpeg.data.reset();
    picture->TakeMatrix(std::move(matrix));
    picture->SetFilename(fileName);
    if (!thumbnail)
        LUMIVEX_TRACE("JPEGTURBO DELETE File Loaded Successfully\n");
    return true;
}

wxImage CLibPicture::LoadwxImageJpeg(const wxString& fileName)
{
    LUMIVEX_TRACE("CLibPicture LoadPicture JPEG \n");
    LUMIVEX_TRACE("CLibPicture LoadPicture TURBOJPEG \n");
    JpegSource jpeg;
    if (!jpeg.ReadFile(fileName))
    {
        fprintf(stderr, "File Failed To Load\n");
        return wxImage();
    }
    if (!jpeg.Open(jpeg.data.get(), jpeg.length) || !jpeg.SizeAllowed(jpeg.width, jpeg.height))
        return wxImage();
    wxImage image(jpeg.width, jpeg.height, false);
    if (!image.IsOk() || !jpeg.Decode(image.GetData(), jpeg.width, jpeg.height, TJPF_RGB))
        return wxImage();
    LUMIVEX_TRACE("JPEGTURBO END File Loaded Successfully\n");
    LUMIVEX_TRACE("JPEGTURBO DELETE File Loaded Successfully\n");
    return image;
}

cv::Mat CLibPicture::LoadWithFreeImage(const std::string& name)
{
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.c_str(), 0);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(name.c_str());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return cv::Mat();
    if (!FreeImageSizeFits(name, format))
        return cv::Mat();
    FIBITMAP* bitmap = nullptr;
    {
        // FreeImage's TIFF reader asks libtiff about EXIF tags libtiff does
        // not know; libtiff's complaints reach wxWidgets' TIFF handler and
        // would be shown to the user as errors.
        wxLogNull quiet;
        bitmap = FreeImage_Load(format, name.c_str(), 0);
    }
    if (!bitmap)
        return cv::Mat();
    cv::Mat matrix;
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(bitmap);
    if (converted)
    {
        const int width = static_cast<int>(FreeImage_GetWidth(converted));
        const int height = static_cast<int>(FreeImage_GetHeight(converted));
        if (width > 0 && height > 0)
        {
            matrix.create(height, width, CV_8UC4);
            // FreeImage keeps rows bottom-up.
            for (int y = 0; y < height; ++y)
                memcpy(matrix.ptr(height - 1 - y), FreeImage_GetScanLine(converted, y), static_cast<size_t>(width) * 4);
        }
        FreeImage_Unload(converted);
    }
    FreeImage_Unload(bitmap);
    return matrix;
}

void CLibPicture::LoadSvg(const wxString& fileName, CPicture* picture)
{
    wxImage drawing = CResourceLibrary::RasterizeSvgFile(fileName, svgWidth, svgHeight);
    if (!drawing.IsOk() || svgWidth <= 0 || svgHeight <= 0)
        return;
    wxImage canvas(svgWidth, svgHeight, false);
    // White behind the drawing, which keeps its aspect at the top left.
    memset(canvas.GetData(), 255, static_cast<size_t>(svgWidth) * svgHeight * 3);
    const int width = std::min(drawing.GetWidth(), svgWidth);
    const int height = std::min(drawing.GetHeight(), svgHeight);
    const unsigned char* rgb = drawing.GetData();
    const unsigned char* alpha = drawing.HasAlpha() ? drawing.GetAlpha() : nullptr;
    unsigned char* out = canvas.GetData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t source = static_cast<size_t>(y) * drawing.GetWidth() + x;
            const size_t target = static_cast<size_t>(y) * svgWidth + x;
            const int a = alpha ? alpha[source] : 255;
            for (int c = 0; c < 3; ++c)
                out[target * 3 + c] =
                    static_cast<unsigned char>((rgb[source * 3 + c] * a + 255 * (255 - a) + 127) / 255);
        }
    picture->SetwxImage(canvas);
}

void CLibPicture::LoadVideoFrame(const wxString& fileName, const int& index, CPicture* picture)
{
    const int percent = static_cast<int>(index * 5.0);
    cv::Mat frame;
    WithVideoReader(fileName,
                    [&](CVideoThumbnailReader& reader) { frame = reader.GetVideoFramePercent(percent, 0, 0); });
    picture->SetPicture(frame);
    // The reader hands frames out upright: nothing is left to turn.
    picture->ApplyOrientation(1);
    picture->SetFilename(fileName);
}

void CLibPicture::ApplyExifOrientation(const wxString& fileName, const bool& apply, CPicture* picture)
{
    if (!apply || !picture || !IsExifId(GetPictureFormatId(fileName, true)))
        return;
    CPictureMetadata metadata(fileName);
    picture->ApplyOrientation(metadata.GetOrientation());
}

void CLibPicture::LoadPicture(const wxString& fileName, const bool& thumbnail, const int& index, CPicture* picture)
{
    if (ReadPicture(fileName, thumbnail, index, picture))
        return;
    fprintf(stderr, "CLibPicture::LoadPicture: no picture in %s, placeholder shown\n",
            static_cast<const char*>(fileName.utf8_str()));
    try
    {
        cv::Mat placeholder = cv::imread(ConvertToStdString(GetPhotoCancelPath()), cv::IMREAD_COLOR);
        if (!placeholder.empty())
            picture->SetPicture(placeholder);
    }
    catch (const cv::Exception& e)
    {
        PrintOpenCVFailure(e);
    }
    picture->SetFilename(fileName);
}

bool CLibPicture::ReadPicture(const wxString& fileName, const bool& thumbnail, const int& index, CPicture* picture)
{
    const int id = GetPictureFormatId(fileName, true);
    picture->SetFilename(fileName);
    lastReadDamaged = false;
    lastReadOverBudget = false;
    ClearOverBudget();
    bool applyOrientation = true;
    bool readerFailed = false;
    try
    {
        const std::string narrow = ConvertToStdString(fileName);
        switch (id)
        {
        case Format::Jpeg:
            LoadJpeg(fileName, thumbnail, picture, lastReadDamaged);
            break;
        case Format::Bmp:
        case Format::SunRaster:
        case Format::Pnm:
            ReadWithOpenCV(fileName, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION, picture);
            break;
        case Format::Webp:
        {
            // Through libwebp itself: it keeps the alpha, and each frame of
            // an animation is read as itself (frame 0 for a still picture).
            cv::Mat matrix = index > 0 ? CWebpPicture::GetFrame(fileName, index) : CWebpPicture::GetPicture(fileName);
            if (!matrix.empty())
                picture->SetPicture(matrix);
            break;
        }
        case Format::Tiff:
        {
            // Further pages as the page strip shows them (its record index
            // comes back here); the EXIF orientation belongs to the first.
            if (index > 0)
            {
                applyOrientation = false;
                if (TiffPageFits(ConvertToUTF8(fileName), index))
                    ReadWithWx(fileName, wxBITMAP_TYPE_TIFF, index, picture);
                break;
            }
            // Read in stored order, so that the EXIF orientation is applied
            // below, as for JPEG (OpenCV's TIFF reader turns pixels itself,
            // whatever the flags say).
            cv::Mat matrix = LoadWithFreeImage(ConvertToUTF8(fileName));
            if (!matrix.empty())
                picture->SetPicture(matrix);
            else if (!FreeImageSizeFits(ConvertToUTF8(fileName), FreeImageFormat(ConvertToUTF8(fileName))))
                break;  // refused for its size: no other reader tries it either
            else if (ReadWithOpenCV(fileName, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION, picture))
                applyOrientation = false;
            break;
        }
        case Format::CameraRaw:
            CRawPicture::LoadPicture(fileName, picture);
            picture->SetFilename(fileName);
            applyOrientation = false;
            break;
        case Format::Gif:
            ReadGif(fileName, index, picture);
            break;
        case Format::Png:
            ReadKeepingAlpha(fileName, picture);
            break;
        case Format::Bpg:
            ReadBpg(fileName, picture);
            break;
        case Format::Iff:
            ReadWithWx(fileName, wxBITMAP_TYPE_IFF, -1, picture);
            break;
        case Format::Xpm:
            ReadWithWx(fileName, wxBITMAP_TYPE_XPM, -1, picture);
            break;
        case Format::Icon:
            ReadWithWx(fileName, wxBITMAP_TYPE_ICO, -1, picture);
            break;
        case Format::Cursor:
            ReadWithWx(fileName, wxBITMAP_TYPE_CUR, -1, picture);
            break;
        case Format::AnimatedCursor:
            ReadWithWx(fileName, wxBITMAP_TYPE_ANY, index, picture);
            break;
        case Format::Svg:
            LoadSvg(fileName, picture);
            break;
        case Format::Heif:
        {
            cv::Mat matrix;
            int rotation = 0;
            if (index != 0)
            {
                int delay = 0;
                bool sequence = applyOrientation;
                matrix = CHeifPicture::GetFrame(narrow, sequence, delay, index);
                applyOrientation = sequence;
            }
            else
            {
                if (thumbnail)
                    matrix = CHeifPicture::GetThumbnail(narrow, rotation);
                if (matrix.empty())
                    matrix = CHeifPicture::GetPicture(narrow, rotation);
            }
            if (!matrix.empty())
            {
                picture->SetPicture(matrix);
                picture->SetFilename(fileName);
                ApplyHeifRotation(picture, rotation);
            }
            break;
        }
        case Format::Jbig:
            ReadJbig(fileName, picture);
            break;
        case Format::OpenExr:
            LoadExr(fileName, thumbnail, picture);
            break;
        case Format::Hdr:
            ReadHdr(fileName, picture);
            break;
        case Format::Pdf:
        {
            CPdfRenderer renderer(fileName);
            wxImage page = renderer.GetPicture(index);
            if (page.IsOk())
                picture->SetwxImage(page);
            break;
        }
        case Format::Pfm:
        {
            cv::Mat matrix = CPfmPicture::ReadPicture(fileName, thumbnail);
            if (!matrix.empty())
            {
                matrix.convertTo(matrix, CV_8UC4, 255.0);
                picture->SetPicture(matrix);
                picture->FlipVertical();
            }
            break;
        }
        case Format::Avif:
        {
            cv::Mat matrix;
            if (index != 0)
            {
                int delay = 0;
                matrix = CAvifPicture::GetFrame(narrow, delay, index);
            }
            else
                matrix = CAvifPicture::GetPicture(narrow);
            if (!matrix.empty())
                picture->SetPicture(matrix);
            break;
        }
        case Format::JpegXl:
        {
            cv::Mat matrix = CJxlPicture::GetPicture(fileName);
            if (!matrix.empty())
            {
                matrix.convertTo(matrix, CV_8UC4, 255.0);
                picture->SetPicture(matrix);
                picture->ConvertToRgba();
            }
            break;
        }
        default:
            if (IsVideoReaderId(id))
                LoadVideoFrame(fileName, index, picture);
            else
            {
                cv::Mat matrix = LoadWithFreeImage(ConvertToUTF8(fileName));
                if (!matrix.empty())
                {
                    picture->SetPicture(matrix);
                    picture->SetFilename(fileName);
                }
            }
            break;
        }
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "CLibPicture::LoadPicture %s: %s\n", static_cast<const char*>(fileName.utf8_str()), e.what());
        readerFailed = true;
    }
    catch (const char* text)
    {
        fprintf(stderr, "CLibPicture::LoadPicture %s: %s\n", static_cast<const char*>(fileName.utf8_str()), text);
        readerFailed = true;
    }
    catch (...)
    {
        fprintf(stderr, "CLibPicture::LoadPicture %s: unreadable file\n",
                static_cast<const char*>(fileName.utf8_str()));
        readerFailed = true;
    }
    if (!readerFailed && applyOrientation && IsExifId(id) && picture->IsOk())
    {
        try
        {
            CPictureMetadata metadata(fileName);
            picture->ApplyOrientation(metadata.GetOrientation());
        }
        catch (const std::exception& e)
        {
            fprintf(stderr, "CLibPicture::LoadPicture orientation: %s\n", e.what());
        }
    }
    picture->SetFilename(fileName);
    lastReadOverBudget = !picture->IsOk() && LastReadOverBudget();
    return picture->IsOk();
}

bool CLibPicture::CheckPicture(const wxString& fileName, bool& damaged)
{
    damaged = false;
    if (GetPictureFormatId(fileName, true) != Format::Jpeg)
    {
        CPicture picture;
        return ReadPicture(fileName, true, 0, &picture);
    }
    // Decoded at an eighth of its size: every row of blocks is read, and a
    // file cut short is told as the whole read tells it; a size the whole
    // read could not afford is told as that read would tell it.
    lastReadOverBudget = false;
    ClearOverBudget();
    JpegSource jpeg;
    if (!jpeg.ReadFile(fileName) || !jpeg.Open(jpeg.data.get(), jpeg.length))
        return false;
    if (!PictureSizeAllowed(jpeg.width, jpeg.height) || !jpeg.SizeAllowed(jpeg.width, jpeg.height))
    {
        lastReadOverBudget = LastReadOverBudget();
        return false;
    }
    const tjscalingfactor eighth{1, 8};
    const int width = TJSCALED(jpeg.width, eighth);
    const int height = TJSCALED(jpeg.height, eighth);
    if (!jpeg.SizeAllowed(width, height))
        return false;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!jpeg.Decode(pixels.data(), width, height, TJPF_BGRX))
        return false;
    damaged = jpeg.truncated;
    return !damaged;
}

CPicture* CLibPicture::LoadNewPicture(const wxString& fileName, const bool& thumbnail, const int& index)
{
    CPicture* picture = new CPicture();
    LoadPicture(fileName, thumbnail, index, picture);
    return picture;
}

CPicture* CLibPicture::LoadPdfPageToFit(const wxString& fileName, const int& index, const int& boxWidth,
                                        const int& boxHeight, bool& reduced, double* shownWide, double* shownHigh)
{
    reduced = false;
    wxPoppler document;
    double pointsWide = 0.0;
    double pointsHigh = 0.0;
    if (boxWidth < 1 || boxHeight < 1 || !document.OpenFile(fileName) || !document.SelectPage(index) ||
        !document.GetPageSize(pointsWide, pointsHigh))
        return nullptr;
    if (shownWide != nullptr)
        *shownWide = pointsWide;
    if (shownHigh != nullptr)
        *shownHigh = pointsHigh;
    document.SetDpi(300);
    int fullWidth = 0;
    int fullHeight = 0;
    document.GetPagePixelSize(fullWidth, fullHeight);
    int width = 0;
    int height = 0;
    FitPageIntoBox(pointsWide, pointsHigh, boxWidth, boxHeight, width, height);
    // Never more than the page has at the loaders' resolution.
    const bool smaller = fullWidth > 0 && fullHeight > 0 && width < fullWidth && height < fullHeight;
    const bool rendered = smaller ? document.RenderPageToSize(width, height) : document.RenderPage();
    if (!rendered || !document.GetImage().IsOk())
        return nullptr;
    auto* picture = new CPicture();
    picture->SetwxImage(document.GetImage());
    picture->SetFilename(fileName);
    reduced = smaller;
    return picture;
}

CPicture* CLibPicture::LoadCancelPicture(const wxString& fileName, const int& width, const int& height)
{
    CLibPicture library;
    CPicture* picture = new CPicture();
    library.LoadPicture(GetPhotoCancelPath(), false, 0, picture);
    if (width > 0 && height > 0)
        picture->ResizeToFit(width, height);
    picture->SetFilename(fileName);
    return picture;
}

CPicture* CLibPicture::LoadPictureToFit(const wxString& fileName, bool& ok, const int& width, const int& height)
{
    CLibPicture library;
    CPicture* picture = library.LoadNewPicture(fileName, false, 0);
    ok = picture != nullptr;
    if (picture && width != 0 && height != 0 && picture->IsOk())
    {
        const float ratio = ::CalculateFitRatio(picture->GetWidth(), picture->GetHeight(), width, height);
        const int fitWidth = static_cast<int>(picture->GetWidth() * ratio);
        const int fitHeight = static_cast<int>(picture->GetHeight() * ratio);
        picture->ResizeToFit(fitWidth, fitHeight);
    }
    return picture;
}
}

void FreeImageErrorHandler(int format, const char* message)
{
    // One line on standard error: the format, when known, and the message.
    const char* name =
        format != FIF_UNKNOWN ? FreeImage_GetFormatFromFIF(static_cast<FREE_IMAGE_FORMAT>(format)) : nullptr;
    fprintf(stderr, "FreeImage: %s%s%s\n", name ? name : "", name ? ": " : "", message ? message : "");
}

CPicture* CPicture::LoadPage(const int& index)
{
    Lumivex::Picture::CLibPicture library;
    return library.LoadNewPicture(GetFilename(), false, index);
}

void Lumivex::Picture::ApplyHeifRotation(CPicture* picture, int rotation)
{
    // RotateByAngle turns counter-clockwise for positive angles, as irot counts.
    picture->RotateByAngle(rotation);
}

bool Lumivex::Picture::ReadJpegHeaderSize(const uint8_t* data, int64_t length, int& width, int& height)
{
    JpegSource jpeg;
    if (!jpeg.Open(data, length))
        return false;
    width = jpeg.width;
    height = jpeg.height;
    return true;
}
