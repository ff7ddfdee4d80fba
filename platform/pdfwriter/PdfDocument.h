#pragma once
// A small PDF writer: pages of pictures placed from files, sizes in the
// document's unit. Written over cairo's PDF surface; JPEG files are embedded
// as they are (no recompression), other pictures as lossless pixel data.
#include <map>
#include <memory>
#include <string>

#include <wx/cmndata.h>
#include <wx/string.h>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// Link target of a placed image; -1 is no link.
class wxPdfLink
{
public:
    explicit wxPdfLink(int linkId = -1) : linkId(linkId) {}
    int GetLinkId() const { return linkId; }
    bool IsValid() const { return linkId >= 0; }

private:
    int linkId;
};

class wxPdfDocument
{
public:
    // orientation wxPORTRAIT (1) or wxLANDSCAPE (2); unit "pt", "mm", "cm"
    // or "in"; paper size wxPAPER_A4, wxPAPER_LETTER, ... (A4 otherwise).
    explicit wxPdfDocument(int orientation = wxPORTRAIT, const wxString& unit = "mm", wxPaperSize format = wxPAPER_A4);
    ~wxPdfDocument();
    wxPdfDocument(const wxPdfDocument&) = delete;
    wxPdfDocument& operator=(const wxPdfDocument&) = delete;

    // Starts a page of the document's paper size; a negative orientation
    // keeps the document's.
    void AddPage(int orientation = -1);
    int PageNo() const { return pages; }
    // Of the current page (of the document's orientation before the first).
    double GetPageWidth() const;
    double GetPageHeight() const;

    // Pixels per point of pictures placed at their natural size (1: 72 dpi).
    void SetImageScale(double pixelsPerPoint);
    double GetImageScale() const { return imageScale; }

    // Places a picture file on the current page. A width and height of 0
    // give the picture's natural size under the image scale; one of them 0
    // follows the other in the picture's proportions. mimeType "image/jpeg"
    // embeds the file's JPEG data as is; anything else is decoded and
    // embedded losslessly. A file placed again with the same content is
    // embedded once. False when there is no page, a size is negative or the
    // file cannot be read.
    bool Image(const wxString& file, double x, double y, double w, double h, const wxString& mimeType = wxEmptyString,
               const wxPdfLink& link = wxPdfLink(-1), int maskImage = 0);

    // Ends the last page; nothing can be added afterwards.
    void Close();
    // Closes when needed and writes the document; false when the file was
    // not written completely.
    bool SaveAsFile(const wxString& path);
    // The document's bytes (after Close).
    const std::string& GetBuffer();
    bool IsOk() const;

private:
    struct ImageSource;
    ImageSource* LoadImage(const wxString& file, const wxString& mimeType);
    static double PageSizeInPoints(wxPaperSize format, bool landscape, bool width);

    double scale;             // points per unit
    double imageScale = 1.0;  // pixels per point at natural size
    wxPaperSize format;
    int defaultOrientation;
    int orientation;
    int pages = 0;
    bool closed = false;
    bool failed = false;
    std::string buffer;
    cairo_surface_t* surface = nullptr;
    cairo_t* context = nullptr;
    std::map<wxString, std::unique_ptr<ImageSource>> images;  // by file and content
};
