#include "libPicture/PdfRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stream.h>

#include "libUtility/utility.h"
#include "platform/pdfwriter/PdfDocument.h"

int wxPoppler::defaultDpi = 300;

// Poppler's JPEG source is mended by platform/jpegguard, which every
// program linking this library holds: a JPEG cut inside a marker segment
// would otherwise hang page rendering.

namespace
{
// Poppler makes its shared sRGB and XYZ colour profiles on the first page
// it renders, unguarded: two documents rendering their first pages on two
// threads at once both make them and free each other's. One blank page
// rendered here, once, before any document is opened, makes them for everyone.
void PreparePoppler()
{
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        wxPdfDocument writer;
        writer.AddPage();
        writer.Close();
        const std::string blank = writer.GetBuffer();
        std::unique_ptr<poppler::document> document(
            poppler::document::load_from_raw_data(blank.data(), static_cast<int>(blank.size())));
        std::unique_ptr<poppler::page> page(document ? document->create_page(0) : nullptr);
        if (page)
            poppler::page_renderer().render_page(page.get(), 72.0, 72.0, 0, 0, 1, 1, poppler::rotate_0);
    });
}
}

wxPoppler::wxPoppler() : dpi(defaultDpi)
{
}

wxPoppler::~wxPoppler()
{
    delete page;
    delete document;
}

bool wxPoppler::Accept(poppler::document* loaded)
{
    delete document;
    document = loaded;
    locked = false;
    if (document && document->is_locked())
    {
        // Asking anything of it (its page count first) crashes poppler.
        locked = true;
        delete document;
        document = nullptr;
    }
    return document != nullptr;
}

bool wxPoppler::Open(const char* data, uint32_t length)
{
    PreparePoppler();
    if (data && length != 0)
        Accept(poppler::document::load_from_raw_data(data, static_cast<int>(length)));
    if (!document)
    {
        wxLogError("wxPoppler::Open -- GError: %s", "");
        return false;
    }
    return true;
}

bool wxPoppler::OpenFile(const wxString& path)
{
    PreparePoppler();
    fileData.reset();
    if (Accept(poppler::document::load_from_file(ConvertToStdString(path))) || locked)
        return document != nullptr;
    // Paths poppler cannot open by name still open from a copy in memory,
    // which the document reads from as long as it lives.
    int64_t length = 0;
    fileData = ReadFileToBuffer(path, length);
    if (fileData && length > 0 && length <= INT32_MAX)
        Accept(poppler::document::load_from_raw_data(reinterpret_cast<const char*>(fileData.get()),
                                                     static_cast<int>(length)));
    if (!document)
        fileData.reset();
    return document != nullptr;
}

int wxPoppler::GetPageCount()
{
    return document ? document->pages() : 0;
}

bool wxPoppler::SelectPage(int index)
{
    if (!document || index < 0)
        return false;
    poppler::page* created = document->create_page(index);
    if (!created)
        return false;
    delete page;
    page = created;
    return true;
}

bool wxPoppler::CopyRendered(const poppler::image& rendered, wxImage& target)
{
    const int width = rendered.width();
    const int height = rendered.height();
    const size_t stride = static_cast<size_t>(rendered.bytes_per_row());
    // const_data() of a shared poppler image does not detach it.
    void* data = const_cast<char*>(rendered.const_data());
    target = wxImage(width, height, false);
    if (!target.IsOk() || !data)
        return false;
    // One pass from poppler's rows into the wxImage's own buffers.
    cv::Mat rgb(height, width, CV_8UC3, target.GetData());
    switch (rendered.format())
    {
    case poppler::image::format_argb32:
    {
        // Rows of blue, green, red, alpha.
        const cv::Mat source(height, width, CV_8UC4, data, stride);
        target.SetAlpha();
        cv::Mat alpha(height, width, CV_8UC1, target.GetAlpha());
        cv::cvtColor(source, rgb, cv::COLOR_BGRA2RGB);
        cv::extractChannel(source, alpha, 3);
        break;
    }
    case poppler::image::format_bgr24:
        cv::cvtColor(cv::Mat(height, width, CV_8UC3, data, stride), rgb, cv::COLOR_BGR2RGB);
        break;
    case poppler::image::format_rgb24:
        cv::Mat(height, width, CV_8UC3, data, stride).copyTo(rgb);
        break;
    case poppler::image::format_gray8:
        cv::cvtColor(cv::Mat(height, width, CV_8UC1, data, stride), rgb, cv::COLOR_GRAY2RGB);
        break;
    default:
        fprintf(stderr, "PDF format no good\n");
        rgb.setTo(cv::Scalar::all(0));
        return false;
    }
    return true;
}

bool wxPoppler::GetPageSize(double& width, double& height) const
{
    if (!page)
        return false;
    const poppler::rectf box = page->page_rect();
    width = box.width();
    height = box.height();
    // Landscape and seascape pages are turned by a quarter when shown.
    const poppler::page::orientation_enum shown = page->orientation();
    if (shown == poppler::page::landscape || shown == poppler::page::seascape)
        std::swap(width, height);
    return width > 0.0 && height > 0.0 && std::isfinite(width) && std::isfinite(height);
}

void wxPoppler::GetPagePixelSize(int& width, int& height) const
{
    width = 0;
    height = 0;
    double pointsWide = 0.0;
    double pointsHigh = 0.0;
    if (!GetPageSize(pointsWide, pointsHigh))
        return;
    // Rounded as poppler rounds the size of a whole-page render.
    const double wide = pointsWide * dpi / 72.0 + 0.5;
    const double high = pointsHigh * dpi / 72.0 + 0.5;
    if (wide < 1.0 || high < 1.0 || wide > INT32_MAX || high > INT32_MAX)
        return;
    width = static_cast<int>(wide);
    height = static_cast<int>(high);
}

bool wxPoppler::RenderPageToSize(int width, int height)
{
    double pointsWide = 0.0;
    double pointsHigh = 0.0;
    if (!GetPageSize(pointsWide, pointsHigh) || width < 1 || height < 1 ||
        static_cast<double>(width) * height > static_cast<double>(1 << 28))
        return false;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    // Rows of red, green and blue: what the wxImage holds.
    renderer.set_image_format(poppler::image::format_rgb24);
    const double xDpi = width * 72.0 / pointsWide;
    const double yDpi = height * 72.0 / pointsHigh;
    poppler::image rendered = renderer.render_page(page, xDpi, yDpi, 0, 0, width, height, poppler::rotate_0);
    if (!rendered.is_valid() || rendered.width() != width || rendered.height() != height)
        return false;
    wxImage result;
    if (!CopyRendered(rendered, result))
        return false;
    const int resolution = static_cast<int>(std::lround(std::min(xDpi, yDpi)));
    result.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, 1);
    result.SetOption(wxIMAGE_OPTION_RESOLUTION, resolution);
    result.SetOption(wxIMAGE_OPTION_RESOLUTIONX, resolution);
    result.SetOption(wxIMAGE_OPTION_RESOLUTIONY, resolution);
    image = result;
    return true;
}

bool wxPoppler::RenderPage()
{
    if (!page)
    {
        wxLogError("wxPoppler::RenderPage -- %s", _("PDF page is not valid."));
        return false;
    }
    // A damaged or hostile MediaBox must not ask for more memory than any
    // page needs (2^28 pixels is a 1 GB picture).
    const poppler::rectf box = page->page_rect();
    const double pixels = box.width() * dpi / 72.0 * box.height() * dpi / 72.0;
    if (!(pixels > 0.0) || pixels > static_cast<double>(1 << 28))
    {
        fprintf(stderr, "wxPoppler::RenderPage: page of %.0f x %.0f points is too large to render\n", box.width(),
                box.height());
        return false;
    }
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    poppler::image rendered = renderer.render_page(page, dpi, dpi, -1, -1, -1, -1, poppler::rotate_0);
    if (!rendered.is_valid())
        return false;
    wxImage result;
    const bool converted = CopyRendered(rendered, result);
    if (result.IsOk())
    {
        result.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, 1);
        result.SetOption(wxIMAGE_OPTION_RESOLUTION, dpi);
        result.SetOption(wxIMAGE_OPTION_RESOLUTIONX, dpi);
        result.SetOption(wxIMAGE_OPTION_RESOLUTIONY, dpi);
    }
    image = result;
    return converted;
}

int wxPoppler::SetDpi(int value)
{
    const int previous = dpi;
    dpi = value;
    return previous;
}

wxImage wxPoppler::GetImage()
{
    return image;
}

CPdfRenderer::CPdfRenderer(const wxString& path) : poppler(new wxPoppler())
{
    ok = poppler->OpenFile(path);
    if (ok)
        poppler->SetDpi(300);
}

CPdfRenderer::~CPdfRenderer()
{
    delete poppler;
}

wxImage CPdfRenderer::GetPicture(const int& index)
{
    ok = poppler->SelectPage(index);
    if (ok)
        ok = poppler->RenderPage();
    return ok ? poppler->GetImage() : wxImage();
}

wxIMPLEMENT_DYNAMIC_CLASS(wxPDFHandler, wxImageHandler);

wxPDFHandler::wxPDFHandler()
{
    m_name = "wxPDFHandler";
    m_extension = "pdf";
    m_type = static_cast<wxBitmapType>(1097);
    m_mime = "application/pdf";
}

bool wxPDFHandler::DoCanRead(wxInputStream& stream)
{
    char signature[4];
    if (!stream.Read(signature, 4) || stream.LastRead() != 4)
        return false;
    return memcmp(signature, "%PDF", 4) == 0;
}

int wxPDFHandler::DoGetImageCount(wxInputStream&)
{
    return pageCount;
}

bool wxPDFHandler::LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index)
{
    if (!CanRead(stream))
    {
        if (verbose)
            wxLogError("wxPDFHandler::LoadFile -- %s", _("PDF: This is not a PDF file."));
        return false;
    }
    bool done = false;
    try
    {
        const wxFileOffset start = stream.TellI();
        const wxFileOffset length = stream.SeekI(0, wxFromEnd);
        stream.SeekI(0, wxFromStart);
        if (length > 0 && length <= INT32_MAX)
        {
            std::vector<char> buffer(static_cast<size_t>(length));
            stream.Read(buffer.data(), buffer.size());
            const bool complete = stream.LastRead() == buffer.size();
            stream.SeekI(start, wxFromStart);
            wxPoppler document;
            if (complete && document.Open(buffer.data(), static_cast<uint32_t>(buffer.size())) &&
                document.SelectPage(index < 0 ? 0 : index) && document.RenderPage())
            {
                *image = document.GetImage();
                pageCount = document.GetPageCount();
                done = true;
            }
        }
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "wxPDFHandler::LoadFile: %s\n", e.what());
    }
    if (!done && verbose)
        wxLogError("wxPDFHandler::LoadFile -- %s", _("Cannot render temporary PDF file."));
    return done;
}

bool wxPDFHandler::SaveFile(wxImage* image, wxOutputStream& stream, bool)
{
    if (!image || !image->IsOk() || !image->HasOption(wxIMAGE_OPTION_RESOLUTIONUNIT))
        return false;
    int resolution = 0;
    if (image->HasOption(wxIMAGE_OPTION_RESOLUTION))
        resolution = image->GetOptionInt(wxIMAGE_OPTION_RESOLUTION);
    else if (image->HasOption(wxIMAGE_OPTION_RESOLUTIONX) && image->HasOption(wxIMAGE_OPTION_RESOLUTIONY))
    {
        const int x = image->GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX);
        if (x != image->GetOptionInt(wxIMAGE_OPTION_RESOLUTIONY))
            return false;
        resolution = x;
    }
    if (resolution <= 0)
        return false;
    const wxString temporary = wxFileName::CreateTempFileName(wxEmptyString);
    if (temporary.empty() || !image->SaveFile(temporary, "image/jpeg"))
    {
        if (!temporary.empty())
            wxRemoveFile(temporary);
        return false;
    }
    const int unit = image->GetOptionInt(wxIMAGE_OPTION_RESOLUTIONUNIT);
    // Points per pixel, so that the picture keeps its physical size.
    const double pixelsPerUnit = unit == 2 ? resolution * 0.035277777777777776 : resolution * 0.013888888888888888;
    wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
    document.AddPage(image->GetWidth() < image->GetHeight() ? wxPORTRAIT : wxLANDSCAPE);
    // Our writer takes sizes in the document's unit: millimetres.
    const double widthMm = image->GetWidth() / pixelsPerUnit * 25.4 / 72.0;
    const double heightMm = image->GetHeight() / pixelsPerUnit * 25.4 / 72.0;
    const bool placed = document.Image(temporary, 0, 0, widthMm, heightMm, "image/jpeg", wxPdfLink(-1), 0);
    wxRemoveFile(temporary);
    if (!placed)
        return false;
    document.Close();
    const std::string& bytes = document.GetBuffer();
    if (!document.IsOk() || bytes.empty())
        return false;
    stream.Write(bytes.data(), bytes.size());
    return stream.LastWrite() == bytes.size();
}
