/*
 * Answers resource questions by building a fresh CSqlResource for each query, so the buffers a
 * request fills are not shared between calls. The query functions rely on the "ResourceDB"
 * connection having been registered first. Icons take a longer path: a query gives the file's
 * path, librsvg parses the file once for its proportions and again to draw it through cairo, and
 * the pixels are then converted and centred in a wxImage. Failures on that path print to stderr
 * and return an invalid image.
 */
#include "resources/ResourceLibrary.h"
#include "resources/SqlResource.h"
#include "database/SqlEngine.h"
#include "database/SqlLib.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"
#include "settings/LumivexConfigParam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

using Lumivex::Sqlite::CSqlEngine;
using Lumivex::Sqlite::CSqlLibResource;
using Lumivex::Sqlite::CSqlResource;

namespace
{
const char* const ResourceConnection = "ResourceDB";

struct CHandleDeleter
{
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
using CSvgHandle = std::unique_ptr<RsvgHandle, CHandleDeleter>;

// Parses the file at 96 dots per inch; null when it cannot be read or
// parsed.
CSvgHandle ParseSvg(const std::string& path)
{
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    // The error is freed here because callers learn of a failure only through the null handle.
    if (error != nullptr)
        g_error_free(error);
    if (handle != nullptr)
        rsvg_handle_set_dpi(handle, 96.0);
    return CSvgHandle(handle);
}

// The document's own size in pixels: its width and height, or its view
// box when it gives none.
void DocumentSize(RsvgHandle* handle, double& width, double& height)
{
    width = 0;
    height = 0;
    // This fails when the width and height cannot be turned into pixels by themselves, for example
    // when they are percentages. With no view box either, both sizes end up 0 and the caller draws
    // into the full square.
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height))
        return;
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength w, h;
    RsvgRectangle viewBox;
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
    if (hasViewBox)
    {
        width = viewBox.width;
        height = viewBox.height;
    }
}

// Straight (not premultiplied) red, green, blue of one cairo pixel.
inline void Unpremultiply(uint32_t pixel, unsigned char* rgb, unsigned char& alpha)
{
    const unsigned a = pixel >> 24;
    alpha = static_cast<unsigned char>(a);
    const unsigned channels[3] = {(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff};
    // Adding a / 2 rounds to nearest: alpha 128 with a stored channel of 64 gives (64 * 255 + 64)
    // / 128 = 128. Alpha 0 is handled apart to avoid dividing by zero, and the cap keeps a channel
    // larger than its alpha from wrapping in the cast.
    for (int c = 0; c < 3; ++c)
        rgb[c] = a == 0 ? 0 : static_cast<unsigned char>(std::min(255u, (channels[c] * 255 + a / 2) / a));
}

// Lets a failing step report and return in one statement; the default wxImage it returns is the
// invalid image that callers test for.
wxImage Fail(const char* message)
{
    fprintf(stderr, "%s", message);
    return wxImage();
}
}

void CResourceLibrary::OpenResourceDatabase(const wxString& folder)
{
    const wxString path = folder + "/resource.db";
    LUMIVEX_TRACE("ResourceDB %s\n", ConvertToUTF8(path).c_str());
    // A connection that is already registered stays as it is, even when this call names another
    // folder.
    if (CSqlEngine::FindConnection(ResourceConnection) != nullptr)
        return;
    CSqlEngine::RegisterConnection(path, ResourceConnection, new CSqlLibResource(true, true));
}

void CResourceLibrary::CloseResourceDatabase()
{
    CSqlEngine::RemoveConnection(ResourceConnection);
}

wxString CResourceLibrary::GetTranslation(const wxString& key, int language)
{
    // The settings' language replaces the argument, which therefore counts only while there is no
    // settings object.
    if (const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam())
        language = settings->GetLanguage();
    CSqlResource request;
    return request.GetTranslation(key, language);
}

int CResourceLibrary::GetExtensionId(const wxString& extension)
{
    CSqlResource request;
    return request.GetExtensionId(extension);
}

wxString CResourceLibrary::GetOpenCLUcharProgram(const wxString& key)
{
    CSqlResource request;
    return request.GetOpenCLUcharFile(key);
}

wxString CResourceLibrary::GetOpenCLFloatProgram(const wxString& key)
{
    CSqlResource request;
    return request.GetOpenCLFloatFile(key);
}

wxString CResourceLibrary::GetOpenGLShader(const wxString& key)
{
    CSqlResource request;
    return request.GetOpenGLFile(key);
}

wxString CResourceLibrary::GetVectorFileText(const wxString& key)
{
    CSqlResource request;
    return request.GetVectorFile(key);
}

std::vector<wxString> CResourceLibrary::GetSavePictureExtensions()
{
    CSqlResource request;
    return request.GetSaveExtensions();
}

std::vector<wxString> CResourceLibrary::GetFileExtensions()
{
    CSqlResource request;
    return request.GetFileExtensions();
}

std::vector<wxString> CResourceLibrary::GetSavePictureLabels()
{
    CSqlResource request;
    return request.GetSaveLabels();
}

wxString CResourceLibrary::GetBitmapPath(const wxString& key)
{
    CSqlResource request;
    return request.GetBitmapPath(key);
}

wxString CResourceLibrary::GetPhotoCancel()
{
    return GetResourcesFolder() + "/photo_cancel.png";
}

wxString CResourceLibrary::GetExifLabel(const wxString& id)
{
    CSqlResource request;
    return request.GetExifName(id);
}

wxImage CResourceLibrary::LoadSvgIcon(const wxString& key, int width, int height)
{
    wxString path;
    {
        // The inner block ends the request before the slower drawing starts. An unknown key leaves
        // a path with no file name after the vector folder.
        CSqlResource request;
        path = request.GetVectorPath(key);
    }
    return RasterizeSvgFile(path, width, height);
}

wxImage CResourceLibrary::RasterizeSvgFile(const wxString& path, int width, int height)
{
    if (width <= 0 || height <= 0)
        return Fail("Could not alloc image buffer.\n");
    // The drawing must fit both ways, so the smaller side sets the square: a 48 x 32 request uses
    // 32.
    const int side = width == height ? width : std::min(width, height);
    const std::string file = ConvertToUTF8(path);

    // First parse: the document's own size.
    int docWidth = 0;
    int docHeight = 0;
    bool parsed = false;
    if (CSvgHandle first = ParseSvg(file))
    {
        double w = 0, h = 0;
        DocumentSize(first.get(), w, h);
        // A drawing may claim any size; only its proportions count here.
        auto whole = [](double value) {
            // Casting a double outside the int range is undefined behaviour, so the value is
            // clamped first. Infinity and NaN become 0, which means an unknown size.
            return std::isfinite(value) ? static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0)) : 0;
        };
        docWidth = whole(w);
        docHeight = whole(h);
        parsed = true;
    }
    else
    {
        fprintf(stderr, "Could not open SVG image.\n");
    }

    // Target size: the document's aspect ratio inside a side x side square.
    int targetWidth = side;
    int targetHeight = side;
    // Equal sizes, including 0 and 0 for an unknown size, keep the full square. This also keeps
    // the divisions below away from a zero divisor, since the larger of two different non-negative
    // sizes is above 0.
    if (docWidth != docHeight && docWidth >= 0 && docHeight >= 0)
    {
        // The longer side fills the square and the other is scaled and truncated: a 200 x 100
        // document in a square of 32 becomes 32 x 16.
        if (docWidth > docHeight)
            targetHeight = static_cast<int>(static_cast<float>(side) * docHeight / docWidth);
        else
            targetWidth = static_cast<int>(static_cast<float>(side) * docWidth / docHeight);
    }

    // Second parse, drawn at the target size; a target dimension of 0 keeps
    // the document's own.
    CSvgHandle second = parsed ? ParseSvg(file) : CSvgHandle();
    if (!parsed)
        return Fail("Could not init rasterizer.\n");
    // The file is read from disk again, so this parse can fail even though the first one
    // succeeded.
    if (!second)
    {
        fprintf(stderr, "Could not open SVG image.\n");
        return Fail("Could not init rasterizer.\n");
    }
    // Truncation can give 0 for a very narrow drawing: 4000 x 50 in a square of 32 gives a height
    // of 0.4, cut to 0, so the raster takes the document's 50 rows. If that size is 0 as well, the
    // check below rejects it.
    const int rasterWidth = targetWidth != 0 ? targetWidth : docWidth;
    const int rasterHeight = targetHeight != 0 ? targetHeight : docHeight;
    if (rasterWidth <= 0 || rasterHeight <= 0)
        return Fail("Could not alloc image buffer.\n");

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rasterWidth, rasterHeight);
    // Cairo reports failure through the status and still returns a surface object, so it has to be
    // destroyed on this path too.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return Fail("Could not alloc image buffer.\n");
    }
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(rasterWidth), static_cast<double>(rasterHeight)};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(second.get(), cr, &viewport, &error);
    if (error != nullptr)
        g_error_free(error);
    cairo_destroy(cr);
    second.reset();
    if (!drawn)
    {
        cairo_surface_destroy(surface);
        return Fail("Could not init rasterizer.\n");
    }
    // Cairo requires a flush before its pixel memory is read directly, so that pending drawing has
    // reached it.
    cairo_surface_flush(surface);

    // The raster in true colours (cairo keeps premultiplied native-endian
    // ARGB words), row by row in parallel.
    wxImage icon(rasterWidth, rasterHeight, true);
    // This allocates the alpha plane without setting its values; the loop below writes each entry.
    icon.SetAlpha();
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* rgb = icon.GetData();
    unsigned char* alpha = icon.GetAlpha();
    tbb::parallel_for(tbb::blocked_range<int>(0, rasterHeight, 1), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
        {
            // Rows are found by cairo's stride in bytes, which may be larger than rasterWidth * 4.
            // The wxImage buffers have no such padding, so they are indexed by pixel number.
            const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int x = 0; x < rasterWidth; ++x)
            {
                const size_t i = static_cast<size_t>(y) * rasterWidth + x;
                // Each row writes its own range of rgb and alpha, so the parallel tasks need no
                // lock.
                Unpremultiply(row[x], rgb + 3 * i, alpha[i]);
            }
        }
    });
    // The data pointer belongs to the surface, which must therefore outlive the conversion loop.
    cairo_surface_destroy(surface);

    // The result: fully transparent, the icon's colour and alpha copied in at
    // the centre (clipped when the document kept a dimension larger than the
    // request).
    wxImage result(width, height, true);
    result.SetAlpha();
    unsigned char* resultRgb = result.GetData();
    unsigned char* resultAlpha = result.GetAlpha();
    // The constructor cleared the colours only. Without this, the area around the drawing would
    // have undefined alpha.
    std::memset(resultAlpha, 0, static_cast<size_t>(width) * height);
    // Either offset is negative when the raster is larger than the request: 50 rows in a height of
    // 32 give top = -9, so rows 9 to 40 of the raster are shown. A 32 x 16 raster in a 48 x 32
    // request gets left = 8 and top = 8.
    const int left = (width - rasterWidth) / 2;
    const int top = (height - rasterHeight) / 2;
    tbb::parallel_for(tbb::blocked_range<int>(0, height, 1), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
        {
            const int sy = y - top;
            if (sy < 0 || sy >= rasterHeight)
                continue;
            // The bounds clip the columns to both images, which keeps x - left inside the raster
            // row even when left is negative.
            for (int x = std::max(0, left); x < std::min(width, left + rasterWidth); ++x)
            {
                const size_t d = static_cast<size_t>(y) * width + x;
                const size_t s = static_cast<size_t>(sy) * rasterWidth + (x - left);
                std::memcpy(resultRgb + 3 * d, rgb + 3 * s, 3);
                resultAlpha[d] = alpha[s];
            }
        }
    });
    return result;
}
