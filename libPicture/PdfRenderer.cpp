#include "libPicture/PdfRenderer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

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

wxPoppler::wxPoppler() : dpi(defaultDpi) {}

wxPoppler::~wxPoppler()
{
    delete page;
    delete document;
    free(fileData);
}

bool wxPoppler::Open(const char* data, uint32_t length)
{
    if (data && length != 0)
    {
        delete document;
        document = poppler::document::load_from_raw_data(data, static_cast<int>(length));
    }
    if (!document)
    {
        wxLogError("wxPoppler::Open -- GError: %s", "");
        return false;
    }
    return true;
}

bool wxPoppler::OpenFile(const wxString& path)
{
    free(fileData);
    fileData = nullptr;
    delete document;
    document = poppler::document::load_from_file(ConvertToStdString(path));
    if (!document)
    {
        // Paths poppler cannot open by name still open from a copy in memory.
        int64_t length = 0;
        uint8_t* buffer = ReadFileToBuffer(path, length);
        if (buffer && length > 0 && length <= INT32_MAX)
        {
            fileData = static_cast<char*>(malloc(static_cast<size_t>(length)));
            if (fileData)
            {
                memcpy(fileData, buffer, static_cast<size_t>(length));
                document = poppler::document::load_from_raw_data(fileData, static_cast<int>(length));
            }
        }
        delete[] buffer;
    }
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
    const int stride = rendered.bytes_per_row();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(rendered.const_data());
    target = wxImage(width, height, true);
    if (!target.IsOk() || !data)
        return false;
    unsigned char* rgb = target.GetData();
    const poppler::image::format_enum format = rendered.format();
    if (format == poppler::image::format_argb32)
        target.SetAlpha();
    unsigned char* alpha = target.GetAlpha();
    for (int y = 0; y < height; ++y)
    {
        const unsigned char* row = data + static_cast<size_t>(y) * stride;
        unsigned char* out = rgb + static_cast<size_t>(y) * width * 3;
        switch (format)
        {
        case poppler::image::format_argb32:
        {
            unsigned char* outAlpha = alpha + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x, row += 4, out += 3)
            {
                out[0] = row[2];
                out[1] = row[1];
                out[2] = row[0];
                outAlpha[x] = row[3];
            }
            break;
        }
        case poppler::image::format_bgr24:
            for (int x = 0; x < width; ++x, row += 3, out += 3)
            {
                out[0] = row[2];
                out[1] = row[1];
                out[2] = row[0];
            }
            break;
        case poppler::image::format_rgb24:
            memcpy(out, row, static_cast<size_t>(width) * 3);
            break;
        case poppler::image::format_gray8:
            for (int x = 0; x < width; ++x, out += 3)
                out[0] = out[1] = out[2] = row[x];
            break;
        default:
            fprintf(stderr, "PDF format no good\n");
            return false;
        }
    }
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
            if (complete && document.Open(buffer.data(), static_cast<uint32_t>(buffer.size()))
                && document.SelectPage(index < 0 ? 0 : index) && document.RenderPage())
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
