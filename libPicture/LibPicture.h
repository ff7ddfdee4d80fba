#pragma once
// Front of the picture library: loading, saving and identifying pictures,
// and the PDF page operations. All operations here are static.
#include <functional>
#include <vector>

#include <wx/string.h>

class CPicture;
class wxImage;
class wxPdfDocument;

namespace Lumivex::Picture
{
class CLibPicture
{
public:
    CLibPicture() = default;
    virtual ~CLibPicture() = default;

    // ---- Saving and exporting pictures (SavePicture.cpp) ----

    // Shows the save-option dialog of the format; false when cancelled or
    // when the format is not written.
    static bool ChooseSaveOptions(const int& formatId, int& option, int& quality);
    // Writes the picture in the format of the file name's extension; tells
    // the user about failures itself. True when the file was written.
    static bool SavePicture(const wxString& fileName, CPicture* picture, const int& option, const int& quality);
    static bool SavePictureWithDialog(const wxString& fileName, CPicture* picture);
    // Every page or frame of the source in the destination's format.
    static int ExportFile(const wxString& sourceFileName, const wxString& destinationFileName);

    // The writer of one format id alone: true when the file was written.
    static bool WritePictureFormat(const int& formatId, const wxString& fileName, CPicture* picture,
                                   const int& option, const int& quality);
    // SavePicture once the format id is known: the writer, the metadata of
    // the picture's source file, and the user told when nothing was written.
    static bool SavePictureInFormat(const int& formatId, const wxString& fileName, CPicture* picture,
                                    const int& option, const int& quality);
    // The export loop of ExportFile over `count` pages that loadPage makes
    // (with new; this function deletes them); the number of pages written.
    static int ExportPages(int count, const std::function<CPicture*(int)>& loadPage,
                           const wxString& destinationFileName, const int& formatId, const int& option,
                           const int& quality);
    // Turns the picture as the catalogue's stored orientation of the file
    // says (nothing when the catalogue has none).
    static void ApplyCatalogueOrientation(const wxString& fileName, CPicture* picture);
    // Name of page `index` (0-based) of an export of `count` pages.
    static wxString ExportPageFileName(const wxString& destinationFileName, int index, int count);

    // ---- Identification and loading (defined with the loaders) ----

    static int GetPictureFormatId(const wxString& fileName, const bool& picturesOnly);
    int GetPageCount(const wxString& fileName);
    void LoadPicture(const wxString& fileName, const bool& thumbnail, const int& index, CPicture* picture);

    // ---- PDF page operations (PdfPageOperations.cpp) ----

    static int GetPdfPageCount(const wxString& pdfFile, bool& failed);
    // Inserts the chosen pages of the source after target page `after`
    // (-1: before the first). The target is replaced only by a complete,
    // checked result: on failure it stays as it was and false is returned.
    static bool AddPdfPages(const wxString& sourceFile, const wxString& targetFile,
                            const std::vector<int>& pages, const int& after);
    // The chosen pages in a new working file; its path, or empty on failure.
    static wxString ExtractPdfPages(const wxString& sourceFile, const std::vector<int>& pages);
    // Same guarantee as AddPdfPages.
    static bool DeletePdfPages(const wxString& pdfFile, const std::vector<int>& pages);

    // Pictures as PDF pages: option 0 JPEG working files at `quality`,
    // anything else TIFF. Each reports whether it did its work.
    static bool AddPictureToPdf(wxPdfDocument* document, CPicture* picture, const int& option, const int& quality,
                                const int& number);
    static bool SaveJpegOrTiff(const wxString& fileName, CPicture* picture, const int& option, const int& quality);
    static bool SavePictureAsPdf(const wxString& pdfFile, CPicture* picture, const int& option, const int& quality);
    static bool WriteImageToPdf(const wxImage& image, const wxString& pdfFile, const wxString& pictureFile,
                                const int& option, const int& quality);
    static bool SaveScanToPdf(const wxImage& image, const wxString& pdfFile, const int& option, const int& quality);
    static bool ChoosePdfOptions(int& option, int& quality);
    static int SavePdfWithDialog(const wxString& pdfFile, CPicture* picture);
};
}
