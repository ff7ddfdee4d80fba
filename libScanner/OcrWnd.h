#pragma once
// The OCR tab of the side panel: picks a recognition language, recognises
// the text of the page shown in the viewer (the page cleaned up by
// Leptonica, then read by Tesseract as hOCR), shows the recognised lines as
// a tree of check boxes, outlines the ticked lines on the page and writes
// the recognition as PDF, text, box file or hOCR.
//
// The host makes it as a child of its side panel and calls ClearOcr
// whenever the viewer shows another page or a new file. It works on the
// page view its host gives it (SetPageView).
#include "filters/MouseUpdate.h"
#include "libScanner/OcrLine.h"
#include "libScanner/ScannerEvents.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeScrollBar.h"
#include "theme/ThemeTree.h"

#include <wx/weakref.h>

#include <vector>

class wxButton;
class wxChoice;
class wxPanel;

namespace Lumivex::Control
{
class CBitmapWndViewer;
class CShowElement;
}

namespace Lumivex::Scanner
{
class COcrLabelWnd;

// The mouse tool set while the outlines show: no filter has it.
inline constexpr int kOcrToolId = 99;

class COcrWnd : public Lumivex::Window::CWindowMain, public IMouseUpdate
{
public:
    // tessdataFolder: where the language data and configurations lie;
    // empty for Tesseract's own (TesseractDataFolder), so that every
    // installed language is offered.
    COcrWnd(wxWindow* parent, wxWindowID id, const wxString& tessdataFolder = wxEmptyString);
    ~COcrWnd() override;

    // The page view whose page is recognised and outlined (nullptr for
    // none); another view, or none, takes the tab's outlines off the one
    // before. A view that goes first is let go.
    void SetPageView(Lumivex::Control::CShowElement* view);
    Lumivex::Control::CShowElement* GetPageView() const { return pageView.get(); }
    // Back to ready: OCR enabled, export disabled, the tree empty.
    void ClearOcr();
    // The resolution of the shown page in dots per inch, told to
    // Tesseract so that a PDF export has the page's size; 0 (unknown)
    // counts as 300.
    void SetResolution(int dotsPerInch) { resolution = dotsPerInch; }
    int GetResolution() const { return resolution > 0 ? resolution : kDefaultResolution; }
    static constexpr int kDefaultResolution = 300;

    // The steps of a run. Each returns false with the reason in error.
    // Any picture depth becomes 8-bit grey, dark pages are inverted,
    // then sharpened and binarised.
    static bool PreprocessImage(const wxString& input, const wxString& output, wxString& error);
    // Writes Tesseract's output of the kind named by output's extension
    // (pdf, txt, boxfile or box, hocr or html) at exactly that path, replacing it in one
    // step; on failure output is untouched. "odt" writes nothing.
    bool RunTesseract(const wxString& input, const wxString& output, const wxString& language, wxString& error);
    // The document page being read, which an exported hOCR names as its
    // picture (page from 0); an empty document leaves Tesseract's name.
    void SetDocumentPage(const wxString& document, int page);
    const wxString& GetDocumentFile() const { return documentFile; }
    int GetDocumentPage() const { return documentPage; }
    // Replaces the line list and the tree by the lines of the file;
    // malformed XML throws std::runtime_error.
    void LoadHocrFile(const wxString& path);
    static COcrBox ParseBbox(const wxString& title);
    static std::vector<COcrLine*> ReadHocrFile(const wxString& path);

    // The OCR button: a whole run on the shown page; false (after a
    // message) when it failed, the panel then stays ready.
    bool RunOcr();
    // Reads a recognition result into the panel: recognised state, or a
    // message and the panel ready.
    bool ShowRecognition(const wxString& hocrPath);
    // The export button after the dialog: the filter's extension is added
    // when the name has no extension of the four kinds; an existing file is
    // replaced only after the user agreed.
    bool ExportToFile(const wxString& chosenPath, int filterIndex);

    // CMasterWindow
    void UpdateScreenRatio() override;
    void Resize() override;

    // IMouseUpdate
    void* GetUpdateObject() override { return nullptr; }
    void ApplyPreviewEffectSource(CEffectParameter* effectParameter, IBitmapDisplay* display, CFiltreEffet* engine,
                                  Lumivex::FiltreEffet::CDraw* tool) override;
    void ApplyPreviewEffect(CEffectParameter*, IBitmapDisplay*, CFiltreEffet*, Lumivex::FiltreEffet::CDraw*) override {}
    bool NeedPreview() override { return false; }
    void RestoreSource(IBitmapDisplay*) override {}
    bool NeedResize() override { return false; }
    // The outlines go on a copy of the shown view at each paint; true
    // makes the viewer start the next paint from the page itself.
    bool NeedRefresh() override { return true; }

    const std::vector<COcrLine*>& GetLines() const { return lines; }
    COcrLabelWnd* GetLabelWnd() const { return labelWnd; }
    wxButton* GetOcrButton() const { return ocrButton; }
    wxButton* GetExportButton() const { return exportButton; }
    wxChoice* GetLanguageChoice() const { return languageChoice; }
    const std::vector<wxString>& GetLanguageFiles() const { return languageFiles; }
    const wxString& GetTessdataFolder() const { return tessdataFolder; }
    wxString GetLanguage() const;
    // The text of the line clicked last in the tree.
    const wxString& GetClickedText() const { return clickedText; }

    static wxString GetExportWildcard();

private:
    bool RunTesseract(const wxString& input, const wxString& output, const wxString& language,
                      const wxString& configuration, wxString& error);
    // The recognised text as an invisible layer over the page picture.
    bool ExportPdf(const wxString& cleaned, const wxString& path, wxString& error);
    bool NameDocumentPage(const wxString& hocrPath, wxString& error);
    void CreateControls();
    void FreeLines();
    void OnOcr(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnSelectLine(wxCommandEvent& event);
    void OnLineText(wxCommandEvent& event);
    Lumivex::Control::CBitmapWndViewer* FindViewer() const;
    void RefreshCanvas() const;
    // The viewer must not call into a tab that is gone or no longer its.
    void ReleaseViewer();

    wxWeakRef<Lumivex::Control::CShowElement> pageView;

    wxPanel* controlsPanel = nullptr;
    COcrLabelWnd* labelWnd = nullptr;
    wxButton* exportButton = nullptr;
    wxButton* ocrButton = nullptr;
    std::vector<wxString> languageFiles;
    wxChoice* languageChoice = nullptr;
    std::vector<COcrLine*> lines;

    wxString tessdataFolder;
    wxString clickedText;
    wxString documentFile;
    int documentPage = 0;
    int resolution = 0;
    CThemeScrollBar themeScroll;
    CThemeTree themeTree;
};
}
