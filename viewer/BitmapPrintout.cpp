/*
 * Prints either the pages of a document or one page of pixels, as the last call of SetSource or
 * SetPixels decided. The framework asks GetPageInfo and HasPage for the range, then OnPrintPage
 * loads a page, scales it into the margins and draws it. The margins come from process-wide
 * settings that exist between InitPrintData and DeletePrintData; outside that span the getters
 * return null.
 */
#include "viewer/BitmapPrintout.h"

#include "libUtility/Picture.h"

#include <wx/bitmap.h>
#include <wx/cmndata.h>
#include <wx/dc.h>

namespace
{
wxPrintData* printData = nullptr;
wxPageSetupDialogData* pageSetupData = nullptr;
}

wxPrintData* GetPrintData()
{
    return printData;
}

wxPageSetupDialogData* GetPageSetupData()
{
    return pageSetupData;
}

void InitPrintData()
{
    // A second call keeps the objects, and so the pointers handed out, but sets the margins back
    // to 15 mm.
    if (printData == nullptr)
        printData = new wxPrintData();
    if (pageSetupData == nullptr)
        pageSetupData = new wxPageSetupDialogData();
    *pageSetupData = *printData;
    pageSetupData->SetMarginTopLeft(wxPoint(15, 15));
    pageSetupData->SetMarginBottomRight(wxPoint(15, 15));
}

void DeletePrintData()
{
    delete pageSetupData;
    // Cleared so that InitPrintData can make new objects later.
    pageSetupData = nullptr;
    delete printData;
    printData = nullptr;
}

namespace Lumivex::Control
{
CBitmapPrintout::CBitmapPrintout(const wxString& title) : wxPrintout(title)
{
}

CBitmapPrintout::~CBitmapPrintout()
{
    delete source;
}

void CBitmapPrintout::SetSource(CPicture* picture)
{
    // Handing in the picture already held must not delete it.
    if (picture != source)
        delete source;
    source = picture;
    pixels.release();
    // Forgets the count of the former document; PageCount reads it again on demand.
    pageCount = -1;
    mode = source != nullptr ? MODE_DOCUMENT : MODE_NONE;
}

void CBitmapPrintout::SetPixels(const cv::Mat& matrix)
{
    delete source;
    source = nullptr;
    // A deep copy, so the caller may change or free its matrix before printing starts.
    pixels = matrix.clone();
    mode = MODE_PIXELS;
}

int CBitmapPrintout::PageCount()
{
    // Asked by the page range, HasPage and every page: read the file once.
    if (pageCount < 0)
        pageCount = source != nullptr ? source->GetPageCount() : 0;
    return pageCount;
}

bool CBitmapPrintout::OnBeginDocument(int startPage, int endPage)
{
    return wxPrintout::OnBeginDocument(startPage, endPage);
}

void CBitmapPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo)
{
    // Nothing to print is said as an empty range, never left unset.
    int last = 0;
    if (mode == MODE_DOCUMENT)
        last = PageCount();
    else if (mode == MODE_PIXELS)
        last = 1;
    *minPage = last > 0 ? 1 : 0;
    *maxPage = last;
    *pageFrom = last > 0 ? 1 : 0;
    *pageTo = last;
}

bool CBitmapPrintout::HasPage(int page)
{
    if (mode == MODE_DOCUMENT)
        return page >= 1 && page <= PageCount();
    if (mode == MODE_PIXELS)
        return page == 1;
    return false;
}

CPicture* CBitmapPrintout::LoadPagePicture(const int& page)
{
    if (mode == MODE_DOCUMENT && source != nullptr)
        return source->LoadPage(page - 1);
    if (mode == MODE_PIXELS && !pixels.empty())
    {
        auto* picture = new CPicture();
        picture->SetPicture(pixels);
        return picture;
    }
    return nullptr;
}

bool CBitmapPrintout::OnPrintPage(int page)
{
    wxDC* dc = GetDC();
    if (dc == nullptr || !HasPage(page))
        return false;
    CPicture* picture = LoadPagePicture(page);
    if (picture == nullptr)
        return false;
    const int width = picture->GetWidth();
    const int height = picture->GetHeight();
    // A page that could not be read has no size to fit: not printed.
    if (width <= 0 || height <= 0)
    {
        delete picture;
        return false;
    }

    // Before InitPrintData the same 15 mm margins are used from a local object.
    const wxPageSetupDialogData* setup = GetPageSetupData();
    wxPageSetupDialogData defaults;
    defaults.SetMarginTopLeft(wxPoint(15, 15));
    defaults.SetMarginBottomRight(wxPoint(15, 15));
    const wxPageSetupDialogData& margins = setup != nullptr ? *setup : defaults;

    // Sets the scale that makes one picture pixel one logical unit, so it must come before the
    // margin area is read in those units.
    FitThisSizeToPageMargins(wxSize(width, height), margins);
    const wxRect area = GetLogicalPageMarginsRect(margins);
    // Half of the spare room on each axis: a 1000 x 500 picture in a 1000 x 1400 area moves by 0
    // and 450.
    OffsetLogicalOrigin((area.width - width) / 2, (area.height - height) / 2);

    const wxBitmap bitmap(picture->GetwxImage());
    dc->DrawBitmap(bitmap, 0, 0, false);
    delete picture;
    MapScreenSizeToPage();
    return true;
}
}
