#pragma once
// Printing of a picture or of every page of a document through wxWidgets'
// printing framework, each page fitted inside the page margins and centred,
// and the process-wide paper and margin settings the print dialogs share.

#include <opencv2/core.hpp>
#include <wx/print.h>

class CPicture;
class wxPageSetupDialogData;
class wxPrintData;

namespace Lumivex::Control
{
class CBitmapPrintout : public wxPrintout
{
public:
    enum Mode
    {
        MODE_NONE = 0,
        MODE_DOCUMENT = 1,
        MODE_PIXELS = 2
    };

    explicit CBitmapPrintout(const wxString& title = wxGetTranslation("Printout"));
    ~CBitmapPrintout() override;
    CBitmapPrintout(const CBitmapPrintout&) = delete;
    CBitmapPrintout& operator=(const CBitmapPrintout&) = delete;

    // Every page of the document the picture's file name names; the
    // printout takes the picture.
    void SetSource(CPicture* picture);
    // One page of these pixels (BGRA, BGR or grey).
    void SetPixels(const cv::Mat& pixels);
    int GetMode() const { return mode; }

    bool OnBeginDocument(int startPage, int endPage) override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;

private:
    // The picture of a page (1-based), or null; the caller deletes it.
    CPicture* LoadPagePicture(const int& page);
    int PageCount();

    int mode = MODE_NONE;
    cv::Mat pixels;
    CPicture* source = nullptr;
    int pageCount = -1;
};
}

// Made by InitPrintData at start-up, freed by DeletePrintData at stop.
wxPrintData* GetPrintData();
wxPageSetupDialogData* GetPageSetupData();
void InitPrintData();
void DeletePrintData();
