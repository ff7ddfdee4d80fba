/*
 * Builds a PDF in memory with cairo and hands it out as bytes or writes it to a file. The
 * constructor opens a PDF surface whose output is appended to the document's buffer, and one
 * context draws the pages on it. AddPage has to come before Image, which loads a picture through a
 * cache and scales it from the caller's unit to points. Close finishes the surface, and only then
 * is the buffer a whole document, so GetBuffer and SaveAsFile close first. After that, pages and
 * pictures are refused.
 */
#include "platform/pdfwriter/PdfDocument.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include <wx/ffile.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

// Owns one reference to its surface, so an early return while a picture is being loaded releases
// it too. Width and height are in pixels.
struct wxPdfDocument::ImageSource
{
    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;
    ~ImageSource()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

namespace
{
constexpr double pointsPerInch = 72.0;
constexpr double millimetresPerInch = 25.4;

// Points in one unit of the caller: 1 for "pt", about 28.35 for "cm", 72 for "in". Any other
// string counts as millimetres, about 2.83.
double PointsPerUnit(const wxString& unit)
{
    if (unit == "pt")
        return 1.0;
    if (unit == "cm")
        return pointsPerInch * 10.0 / millimetresPerInch;
    if (unit == "in")
        return pointsPerInch;
    return pointsPerInch / millimetresPerInch;
}

// Cairo hands over the document in pieces, in order. The closure is the address of the buffer,
// which must stay valid until the surface is finished.
cairo_status_t AppendToBuffer(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// False for a file that cannot be opened, is empty or gives fewer bytes than its length; after a
// short read the vector's contents are not to be used.
bool ReadWholeFile(const wxString& file, std::vector<unsigned char>& bytes)
{
    wxFFile input;
    {
        wxLogNull quiet;
        if (!input.Open(file, "rb"))
            return false;
    }
    const wxFileOffset length = input.Length();
    if (length <= 0)
        return false;
    bytes.resize(static_cast<size_t>(length));
    return input.Read(bytes.data(), bytes.size()) == bytes.size();
}

// The size and colour components a JPEG's frame header gives, read from
// its markers without decoding the picture; false when none is found.
bool JpegFrameSize(const std::vector<unsigned char>& bytes, int& width, int& height, int& components)
{
    size_t at = 2;  // after the start-of-image marker
    // Each round needs four bytes: the marker's two and the two of a segment length.
    while (at + 4 <= bytes.size())
    {
        if (bytes[at] != 0xFF)
            return false;
        const unsigned char marker = bytes[at + 1];
        // Only one byte is skipped, since the second 0xFF may itself begin the marker.
        if (marker == 0xFF)  // fill byte
        {
            ++at;
            continue;
        }
        // These markers stand alone, with no length after them.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
        {
            at += 2;
            continue;
        }
        // The length is big-endian and counts its own two bytes but not the marker's. A segment at
        // 2 with length 16 therefore ends at 20, where the next marker is expected.
        const size_t length = (static_cast<size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        if (length < 2 || at + 2 + length > bytes.size())
            return false;
        // Start of frame: every SOFn but DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        {
            // Length 8 reaches just to the component count at offset 9, so with the bounds check
            // above the reads below stay inside the file.
            if (length < 8)
                return false;
            height = (bytes[at + 5] << 8) | bytes[at + 6];
            width = (bytes[at + 7] << 8) | bytes[at + 8];
            components = bytes[at + 9];
            return width > 0 && height > 0;
        }
        if (marker == 0xDA || marker == 0xD9)  // scan data before any frame
            return false;
        at += 2 + length;
    }
    return false;
}

// Pixels of a decoded picture in cairo's native-endian 0xAARRGGBB layout,
// premultiplied when there is alpha.
cairo_surface_t* SurfaceFromImage(const wxImage& image)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const bool alpha = image.HasAlpha();
    cairo_surface_t* surface =
        cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        // Cairo returns an error surface rather than null, and that too has to be released.
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* rgb = image.GetData();
    const unsigned char* alphaPlane = alpha ? image.GetAlpha() : nullptr;
    for (int y = 0; y < height; ++y)
    {
        // The stride is in bytes and may exceed four times the width, so rows are found by it and
        // not by the pixel count.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x)
        {
            const size_t i = static_cast<size_t>(y) * width + x;
            uint32_t a = alphaPlane ? alphaPlane[i] : 255;
            // Premultiplied with integer division: red 200 at alpha 128 gives 25600 / 255 = 100.
            // At alpha 255 the value is unchanged.
            uint32_t r = rgb[3 * i] * a / 255;
            uint32_t g = rgb[3 * i + 1] * a / 255;
            uint32_t b = rgb[3 * i + 2] * a / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Tells cairo that the pixels were changed behind its back, the counterpart of the flush
    // before the writing.
    cairo_surface_mark_dirty(surface);
    return surface;
}
}

// A side of the page in points; formats not listed get the A4 size. The width of landscape A4
// takes the long side: 297 mm * 72 / 25.4, about 841.9.
double wxPdfDocument::PageSizeInPoints(wxPaperSize format, bool landscape, bool width)
{
    double shortSide = 210.0;
    double longSide = 297.0;  // millimetres
    switch (format)
    {
    case wxPAPER_A3:
        shortSide = 297.0;
        longSide = 420.0;
        break;
    case wxPAPER_A5:
        shortSide = 148.0;
        longSide = 210.0;
        break;
    case wxPAPER_LETTER:
        shortSide = 215.9;
        longSide = 279.4;
        break;
    case wxPAPER_LEGAL:
        shortSide = 215.9;
        longSide = 355.6;
        break;
    default:
        break;
    }
    const double side = (width != landscape) ? shortSide : longSide;
    return side * pointsPerInch / millimetresPerInch;
}

wxPdfDocument::wxPdfDocument(int orientation, const wxString& unit, wxPaperSize format)
    : scale(PointsPerUnit(unit)), format(format),
      defaultOrientation(orientation == wxLANDSCAPE ? wxLANDSCAPE : wxPORTRAIT), orientation(defaultOrientation)
{
    const bool landscape = defaultOrientation == wxLANDSCAPE;
    surface = cairo_pdf_surface_create_for_stream(AppendToBuffer, &buffer, PageSizeInPoints(format, landscape, true),
                                                  PageSizeInPoints(format, landscape, false));
    context = cairo_create(surface);
    // A context made on a surface in error is in error itself, so this one check covers both.
    failed = cairo_status(context) != CAIRO_STATUS_SUCCESS;
}

// Without an earlier Close, destroying the surface still writes to the buffer, which lives until
// this body has ended.
wxPdfDocument::~wxPdfDocument()
{
    images.clear();
    if (context)
        cairo_destroy(context);
    if (surface)
        cairo_surface_destroy(surface);
}

bool wxPdfDocument::IsOk() const
{
    return !failed;
}

void wxPdfDocument::AddPage(int pageOrientation)
{
    if (closed || failed)
        return;
    // Ends the page before. The first page needs no such call, and the last one is ended when the
    // surface is finished.
    if (pages > 0)
        cairo_show_page(context);
    orientation =
        pageOrientation < 0 ? defaultOrientation : (pageOrientation == wxLANDSCAPE ? wxLANDSCAPE : wxPORTRAIT);
    const bool landscape = orientation == wxLANDSCAPE;
    // Cairo takes a new size only before anything is drawn on the page, hence after the page
    // before is shown.
    cairo_pdf_surface_set_size(surface, PageSizeInPoints(format, landscape, true),
                               PageSizeInPoints(format, landscape, false));
    ++pages;
}

double wxPdfDocument::GetPageWidth() const
{
    return PageSizeInPoints(format, orientation == wxLANDSCAPE, true) / scale;
}

double wxPdfDocument::GetPageHeight() const
{
    return PageSizeInPoints(format, orientation == wxLANDSCAPE, false) / scale;
}

// The cache owns the result, which is valid until Close or the destructor; null when the file
// cannot be read or decoded. Failures are not kept, so a later call tries again.
wxPdfDocument::ImageSource* wxPdfDocument::LoadImage(const wxString& file, const wxString& mimeType)
{
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(file, bytes))
        return nullptr;
    // A picture placed again is embedded once; a file rewritten with another
    // picture since (a reused working file) is a new picture.
    const size_t hash =
        std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const wxString key = file + wxString::Format("\n%zu:%zx", bytes.size(), hash);
    auto found = images.find(key);
    if (found != images.end())
        return found->second.get();
    const bool jpegFile = bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    int jpegWidth = 0;
    int jpegHeight = 0;
    int components = 0;
    // The type given by the caller is checked against the file's first bytes. JPEGs with other
    // component counts go on to the decoder below.
    if (mimeType == "image/jpeg" && jpegFile && JpegFrameSize(bytes, jpegWidth, jpegHeight, components) &&
        (components == 1 || components == 3))
    {
        // Embedded as it is: a surface that holds no pixels, only the size
        // and the file's JPEG stream (a large picture is never decoded).
        auto source = std::make_unique<ImageSource>();
        source->width = jpegWidth;
        source->height = jpegHeight;
        const cairo_rectangle_t extents{0, 0, static_cast<double>(jpegWidth), static_cast<double>(jpegHeight)};
        source->surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, &extents);
        auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
        if (copy == nullptr || cairo_surface_status(source->surface) != CAIRO_STATUS_SUCCESS)
        {
            std::free(copy);
            return nullptr;
        }
        std::memcpy(copy, bytes.data(), bytes.size());
        // On success cairo owns the copy and calls free on it when done; on failure it stays ours.
        // A copy is needed because the bytes end with this call.
        if (cairo_surface_set_mime_data(source->surface, CAIRO_MIME_TYPE_JPEG, copy, bytes.size(), std::free, copy) !=
            CAIRO_STATUS_SUCCESS)
        {
            std::free(copy);
            return nullptr;
        }
        ImageSource* result = source.get();
        images[key] = std::move(source);
        return result;
    }
    wxImage image;
    {
        wxLogNull quiet;
        wxMemoryInputStream stream(bytes.data(), bytes.size());
        if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY) || !image.IsOk())
            return nullptr;
    }
    auto source = std::make_unique<ImageSource>();
    source->width = image.GetWidth();
    source->height = image.GetHeight();
    source->surface = SurfaceFromImage(image);
    // The surface has its own pixels, so the decoded ones are let go before the JPEG is copied.
    image.Destroy();
    if (!source->surface)
        return nullptr;
    if (mimeType == "image/jpeg" && jpegFile)
    {
        // cairo then writes the file's own JPEG stream instead of the pixels.
        auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
        // Failing here is no error: the surface still has its pixels to embed.
        if (copy)
        {
            std::memcpy(copy, bytes.data(), bytes.size());
            if (cairo_surface_set_mime_data(source->surface, CAIRO_MIME_TYPE_JPEG, copy, bytes.size(), std::free,
                                            copy) != CAIRO_STATUS_SUCCESS)
                std::free(copy);
        }
    }
    ImageSource* result = source.get();
    images[key] = std::move(source);
    return result;
}

// Position and size are in the document's unit. With both sizes 0 the image scale decides: 144
// pixels at scale 2 are 72 points, or 25.4 mm. With one size 0 the proportions are kept: 300 x 150
// pixels at width 100 get height 50.
bool wxPdfDocument::Image(const wxString& file, double x, double y, double w, double h, const wxString& mimeType,
                          const wxPdfLink&, int)
{
    if (closed || failed || pages == 0 || w < 0 || h < 0)
        return false;
    ImageSource* source = LoadImage(file, mimeType);
    if (!source)
        return false;
    if (w == 0 && h == 0)
    {
        w = source->width / imageScale / scale;
        h = source->height / imageScale / scale;
    }
    else if (w == 0)
        w = h * source->width / source->height;
    else if (h == 0)
        h = w * source->height / source->width;
    cairo_save(context);
    cairo_translate(context, x * scale, y * scale);
    // From here one unit is one picture pixel. The translation comes first, or the offset would be
    // scaled as well.
    cairo_scale(context, w * scale / source->width, h * scale / source->height);
    cairo_set_source_surface(context, source->surface, 0, 0);
    // The filter belongs to the pattern that the call above has just made, so it cannot be set
    // earlier.
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
    cairo_rectangle(context, 0, 0, source->width, source->height);
    cairo_fill(context);
    cairo_restore(context);
    // A context keeps its first error: once drawing has failed, later pictures return false too,
    // and Close marks the document as failed.
    return cairo_status(context) == CAIRO_STATUS_SUCCESS;
}

void wxPdfDocument::SetImageScale(double pixelsPerPoint)
{
    // Zero and negative values are ignored, since Image divides by the scale.
    if (pixelsPerPoint > 0)
        imageScale = pixelsPerPoint;
}

void wxPdfDocument::Close()
{
    if (closed)
        return;
    closed = true;
    if (context)
    {
        // Read before the context is destroyed, because drawing errors are kept there.
        failed = failed || cairo_status(context) != CAIRO_STATUS_SUCCESS;
        cairo_destroy(context);
        context = nullptr;
    }
    images.clear();
    if (surface)
    {
        // Writes what is still outstanding through AppendToBuffer, so the status is asked only
        // afterwards.
        cairo_surface_finish(surface);
        failed = failed || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        surface = nullptr;
    }
}

// The reference is to the document's own buffer and lasts no longer than the document. After a
// failure it may be incomplete, which IsOk tells.
const std::string& wxPdfDocument::GetBuffer()
{
    Close();
    return buffer;
}

bool wxPdfDocument::SaveAsFile(const wxString& path)
{
    Close();
    if (failed || buffer.empty())
        return false;
    const std::string name(path.utf8_str());
    FILE* output = std::fopen(name.c_str(), "wb");
    if (!output)
        return false;
    // Every step checked and the bytes on the disk: a write that failed
    // inside the stream's buffer shows only in its error flag. A failed
    // write leaves no part of a document behind.
    bool written = std::fwrite(buffer.data(), 1, buffer.size(), output) == buffer.size();
    // The earlier result comes last in the condition, so that the flush runs even after a short
    // write; the close below is ordered likewise and releases the stream in each case.
    written = std::fflush(output) == 0 && !std::ferror(output) && written;
    written = written && fsync(fileno(output)) == 0;
    written = std::fclose(output) == 0 && written;
    if (!written)
        std::remove(name.c_str());
    return written;
}
