/*
 * Turns camera raw files into CPicture objects through LibRaw. CRawDecoder opens and unpacks a
 * file once and can then develop it repeatedly, while CRawPicture's static functions that take a
 * path open the file afresh on each call. Both development paths run dcraw_process and end in
 * CopyProcessedImage, which moves LibRaw's pixels into the picture. The thumbnail path skips
 * development: it decodes the embedded JPEG or bitmap and turns it by the flip value read from the
 * file.
 */
#include "libPicture/RawPicture.h"
#include "libPicture/LibPictureInternal.h"

#include "libUtility/Picture.h"
#include "libUtility/utility.h"

#include <libraw/libraw.h>
#include <opencv2/imgcodecs.hpp>
#include <wx/mstream.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

// A picture larger than this is taken for a damaged header.

void ApplyOptions(libraw_output_params_t& p, const CRawDevelopOptions& o)
{
    // Only the fields named here change. The output bit depth is not among them and stays as
    // LibRaw has it; CopyProcessedImage accepts nothing but 8 bits per colour.
    p.bright = o.brightness;
    p.highlight = o.highlightMode;
    p.threshold = o.noiseThreshold;
    p.use_auto_wb = o.autoWhiteBalance;
    p.use_camera_wb = o.cameraWhiteBalance;
    p.half_size = o.halfSize;
    p.use_camera_matrix = o.cameraMatrix;
    if (o.blueAberrationOn)
        p.aber[2] = double(o.blueAberration);
    if (o.redAberrationOn)
        p.aber[0] = double(o.redAberration);
    for (int i = 0; i < 4; ++i)
        p.user_mul[i] = float(o.userMultipliers[i]);
    p.user_flip = o.flip;
    p.user_qual = o.demosaicQuality;
    p.user_black = o.blackLevel;
    for (int i = 0; i < 4; ++i)
        p.user_cblack[i] = o.channelBlack[i];
    p.user_sat = o.saturationLevel;
    p.med_passes = o.medianPasses;
    p.no_auto_bright = o.noAutoBrightness ? 1 : 0;
    p.auto_bright_thr = o.autoBrightnessThreshold;
    p.adjust_maximum_thr = o.adjustMaximumThreshold;
    p.use_fuji_rotate = o.fujiRotate ? 1 : 0;
    p.green_matching = o.greenMatching;
    p.dcb_iterations = o.dcbIterations;
    p.dcb_enhance_fl = o.dcbEnhance;
    p.fbdd_noiserd = o.fbddNoiseReduction;
    p.exp_correc = o.exposureCorrection ? 1 : 0;
    p.exp_shift = o.exposureShift;
    p.exp_preser = o.exposurePreservation;
}

}  // namespace

bool CRawPicture::CopyProcessedImage(LibRaw& processor, CPicture& picture)
{
    int width = 0, height = 0, colors = 0, bps = 0;
    processor.get_mem_image_format(&width, &height, &colors, &bps);
    // LibRaw's own developed picture is there already: its copy, the
    // canvas and the picture's own matrix.
    if (!Lumivex::Picture::PictureFitsBudget(width, height, 10) || colors != 3 || bps != 8)
    {
        fprintf(stderr, "RAW: unexpected developed image %dx%d, %d colours, %d bits\n", width, height, colors, bps);
        return false;
    }
    CxImage canvas;
    if (!canvas.Create(uint32_t(width), uint32_t(height), uint32_t(colors * bps)))
        return false;
    // CxImage pads rows to a multiple of 4 bytes, so a width of 101 takes 304 bytes a row, not
    // 303; hence GetEffWidth as the stride. LibRaw writes the top row first, where CxImage keeps
    // its bottom one, so the picture is upside down until FlipVertical. The final 1 asks for
    // blue-green-red order, as CxImage stores it.
    if (processor.copy_mem_image(canvas.GetBits(0), int(canvas.GetEffWidth()), 1) != LIBRAW_SUCCESS)
        return false;
    picture.SetCxImage(canvas);
    picture.FlipVertical();
    return true;
}

// A file that fails to open or unpack still gives an object: GetLastResult holds the LibRaw error,
// and DevelopPicture returns null because dcraw_process refuses to run without unpacked data.
CRawDecoder::CRawDecoder(const std::string& path) : processor(new LibRaw())
{
    result = processor->open_file(path.c_str());
    if (result == LIBRAW_SUCCESS)
        result = processor->unpack();
    if (result != LIBRAW_SUCCESS)
        fprintf(stderr, "RAW: %s: %s\n", path.c_str(), libraw_strerror(result));
    // Copied before any options are applied, so DevelopPicture can come back to these values.
    defaults = new libraw_output_params_t(processor->imgdata.params);
}

CRawDecoder::~CRawDecoder()
{
    processor->recycle();
    delete processor;
    delete defaults;
}

// Each call overwrites the result of the one before. When only the copy into the picture fails,
// null is returned although GetLastResult reports success.
CPicture* CRawDecoder::DevelopPicture(const CRawDevelopOptions* options)
{
    if (options)
        ApplyOptions(processor->imgdata.params, *options);
    else
        processor->imgdata.params = *defaults;
    result = processor->dcraw_process();
    if (result != LIBRAW_SUCCESS)
    {
        fprintf(stderr, "RAW: development failed: %s\n", libraw_strerror(result));
        return nullptr;
    }
    auto* picture = new CPicture();
    if (!CRawPicture::CopyProcessedImage(*processor, *picture))
    {
        delete picture;
        return nullptr;
    }
    return picture;
}

void CRawPicture::GetDimensions(const wxString& path, int& width, int& height)
{
    GetRawDimensions(ConvertToStdString(path), width, height);
}

// Opening is enough to know the size, so nothing is unpacked. On failure width and height keep the
// caller's values, which should therefore be set beforehand.
void CRawPicture::GetRawDimensions(const std::string& path, int& width, int& height)
{
    std::unique_ptr<LibRaw> raw(new LibRaw());
    int r = raw->open_file(path.c_str());
    if (r != LIBRAW_SUCCESS)
    {
        fprintf(stderr, "RAW: %s: %s\n", path.c_str(), libraw_strerror(r));
        return;
    }
    width = raw->imgdata.sizes.iwidth;
    height = raw->imgdata.sizes.iheight;
}

// 0 stands both for a picture that needs no turning and for a file that could not be opened.
int CRawPicture::GetFlip(const std::string& path)
{
    std::unique_ptr<LibRaw> raw(new LibRaw());
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS)
        return 0;
    return raw->imgdata.sizes.flip;
}

// Appends to out, or leaves it untouched when the image has another format or holds fewer bytes
// than its size calls for. A 160x120 picture of 8 bits gives a 15-byte header with the maximum
// 255, then 160 * 120 * 3 = 57600 bytes.
void CRawPicture::WriteBitmapThumbnailAsPpm(const libraw_processed_image_t* image, std::vector<uint8_t>& out)
{
    if (!image || image->colors != 3 || (image->bits != 8 && image->bits != 16))
        return;
    char header[64];
    int n = snprintf(header, sizeof(header), "P6\n%d %d\n%d\n", image->width, image->height, (1 << image->bits) - 1);
    size_t samples = size_t(image->width) * image->height * 3;
    size_t bytes = samples * (image->bits / 8);
    if (bytes > image->data_size)
        return;
    out.insert(out.end(), header, header + n);
    size_t start = out.size();
    out.insert(out.end(), image->data, image->data + bytes);
    // PPM wants 16-bit samples high byte first, while LibRaw gives them in the machine's order, so
    // a little-endian machine swaps each pair. Starting at start keeps the text header out of the
    // swap.
    uint16_t probe = 1;
    bool little = *reinterpret_cast<uint8_t*>(&probe) == 1;
    if (image->bits == 16 && little)
        for (size_t i = start; i + 1 < out.size(); i += 2)
            std::swap(out[i], out[i + 1]);
}

// A failure to open the file or unpack its thumbnail returns the default, kind 2 without data.
// Kind 3 means that LibRaw unpacked the thumbnail but could not build an image from it.
CRawThumbnailData CRawPicture::GetEmbeddedThumbnail(const std::string& path)
{
    CRawThumbnailData thumb;
    std::unique_ptr<LibRaw> raw(new LibRaw());
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS || raw->unpack_thumb() != LIBRAW_SUCCESS)
        return thumb;
    int err = 0;
    libraw_processed_image_t* image = raw->dcraw_make_mem_thumb(&err);
    if (!image)
    {
        thumb.kind = 3;
        return thumb;
    }
    if (image->type == LIBRAW_IMAGE_JPEG)
    {
        thumb.data.assign(image->data, image->data + image->data_size);
        thumb.kind = 1;
    }
    else if (image->type == LIBRAW_IMAGE_BITMAP)
    {
        WriteBitmapThumbnailAsPpm(image, thumb.data);
    }
    LibRaw::dcraw_clear_mem(image);
    return thumb;
}

CPicture* CRawPicture::LoadThumbnail(const wxString& path, bool& isJpeg)
{
    const std::string narrow = ConvertToStdString(path);
    int flip = GetFlip(narrow);
    CRawThumbnailData thumb = GetEmbeddedThumbnail(ConvertToUTF8(wxString(narrow)));
    auto* picture = new CPicture();
    if (thumb.kind == 1 && !thumb.data.empty())
    {
        wxMemoryInputStream stream(thumb.data.data(), thumb.data.size());
        wxImage image;
        if (image.LoadFile(stream, wxBITMAP_TYPE_JPEG, 0))
        {
            // Set only after a successful decode and never cleared here, so the caller must start
            // it at false.
            isJpeg = true;
            picture->SetwxImage(image);
        }
        picture->SetFilename(path);
    }
    else if (thumb.kind == 2 && !thumb.data.empty())
    {
        cv::Mat decoded = cv::imdecode(thumb.data, cv::IMREAD_COLOR);
        if (!decoded.empty())
            picture->SetPictureAndOrientation(decoded, 0, path, false);
        picture->SetFilename(path);
    }
    else
    {
        picture->SetFilename(path);
    }
    picture->RotateRawExif(flip);
    return picture;
}

bool CRawPicture::LoadPicture(const wxString& path, CPicture* picture)
{
    if (!picture)
        return false;
    std::unique_ptr<LibRaw> raw(new LibRaw());
    const wxScopedCharBuffer name = path.mb_str();
    int r = raw->open_file(name.data());
    if (r == LIBRAW_SUCCESS)
        r = raw->unpack();
    bool ok = false;
    if (r == LIBRAW_SUCCESS)
    {
        raw->imgdata.params.use_camera_wb = 1;
        r = raw->dcraw_process();
        if (r == LIBRAW_SUCCESS)
            ok = CopyProcessedImage(*raw, *picture);
    }
    // A failed CopyProcessedImage leaves r at success and prints nothing here; only ok carries
    // that failure.
    if (r != LIBRAW_SUCCESS)
        fprintf(stderr, "RAW: %s: %s\n", name.data(), libraw_strerror(r));
    raw->recycle();
    return ok;
}
