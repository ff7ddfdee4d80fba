#pragma once
// Thumbnails of scanned pages without rendering them: a page whose whole
// content is one JPEG picture covering the page (what a scanner, img2pdf or
// our own PDF writer make) gets its thumbnail from that JPEG, decoded by
// libjpeg-turbo already scaled down (1/2, 1/4, 1/8 ...) and then resized
// to the box, instead of poppler decoding the whole picture and scaling it.
// Any other page, or anything this reader is unsure of (masks, decode
// arrays, CMYK, transparency groups, drawing besides the picture), is left
// to poppler.
#include <memory>
#include <utility>
#include <vector>

#include <wx/image.h>
#include <wx/string.h>

namespace Lumivex::Picture
{
class CScannedPages
{
public:
    // The document's pages (object number and generation), read once for
    // readers on several threads, so that each of them parses only what
    // its own pages need. Null for a file qpdf cannot read.
    struct PageList
    {
        std::vector<std::pair<int, int>> pages;
    };
    static std::shared_ptr<const PageList> ReadPageList(const wxString& fileName);

    // Reads the document's page list; a file qpdf cannot read has no
    // scanned page.
    explicit CScannedPages(const wxString& fileName);
    // With the list read before: the file's cross-reference table only,
    // and each page's objects when it is asked for.
    CScannedPages(const wxString& fileName, std::shared_ptr<const PageList> list);
    ~CScannedPages();
    CScannedPages(const CScannedPages&) = delete;
    CScannedPages& operator=(const CScannedPages&) = delete;

    // The page (from 0) as a width x height RGB picture when it is a scanned
    // page; false otherwise (the caller renders it).
    bool Thumbnail(int index, int width, int height, wxImage& picture);

private:
    struct Document;
    std::unique_ptr<Document> document;
};
}
