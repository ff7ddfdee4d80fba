#pragma once
// PDF pages as pictures through poppler-cpp: the document object, the
// page renderer of the picture library and a wxImage handler for PDF.
#include <cstdint>
#include <memory>

#include <wx/image.h>
#include <wx/string.h>

namespace poppler
{
class document;
class page;
class image;
}

class wxPoppler
{
public:
    wxPoppler();
    virtual ~wxPoppler();
    wxPoppler(const wxPoppler&) = delete;
    wxPoppler& operator=(const wxPoppler&) = delete;

    // The data stay the caller's while the document is used.
    virtual bool Open(const char* data, uint32_t length);
    virtual bool OpenFile(const wxString& path);
    virtual int GetPageCount();
    virtual bool SelectPage(int page);
    // False without a page, or when poppler's output cannot be converted.
    virtual bool RenderPage();
    virtual int SetDpi(int dpi);
    virtual wxImage GetImage();

    // Poppler's rendered image into an RGB(+alpha) wxImage; false for a
    // pixel format we do not read.
    static bool CopyRendered(const poppler::image& rendered, wxImage& target);

    // True when the last open found a document that needs a user password:
    // poppler hands such a document back, but nothing of it can be read, so
    // it is not kept and the open failed.
    bool IsLocked() const { return locked; }
    // The selected page's size in points as it is shown (its rotation
    // applied); false without a page or for a page of no area.
    bool GetPageSize(double& width, double& height) const;
    // The selected page rendered to exactly width x height pixels (an RGB
    // image, no alpha), without the full-resolution picture in between.
    bool RenderPageToSize(int width, int height);
    // The pixel size of the selected page at the resolution set; 0 x 0
    // without a page.
    void GetPagePixelSize(int& width, int& height) const;

    static int defaultDpi;

private:
    // Keeps a loaded document only when it can be read.
    bool Accept(poppler::document* loaded);

    wxImage image;
    int dpi;
    bool locked = false;
    poppler::page* page = nullptr;
    poppler::document* document = nullptr;
    // The file read into memory when poppler could not open it by name.
    std::unique_ptr<uint8_t[]> fileData;
};

class CPdfRenderer
{
public:
    explicit CPdfRenderer(const wxString& path);
    ~CPdfRenderer();
    CPdfRenderer(const CPdfRenderer&) = delete;
    CPdfRenderer& operator=(const CPdfRenderer&) = delete;

    // The page at 300 dpi; an empty image when it does not exist or fails.
    wxImage GetPicture(const int& page);
    bool IsOk() const { return ok; }

private:
    wxPoppler* poppler;
    bool ok = false;
};

class wxPDFHandler : public wxImageHandler
{
public:
    wxPDFHandler();

    bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose = true, int index = -1) override;
    bool SaveFile(wxImage* image, wxOutputStream& stream, bool verbose = true) override;

protected:
    int DoGetImageCount(wxInputStream& stream) override;
    bool DoCanRead(wxInputStream& stream) override;

private:
    int pageCount = 0;
    wxDECLARE_DYNAMIC_CLASS(wxPDFHandler);
};
