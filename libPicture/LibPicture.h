#pragma once
// Front of the picture library: identifying, loading, thumbnailing, saving
// and exporting pictures, PDF pages and video frames of every supported
// file type; and the PDF page operations.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <wx/image.h>
#include <wx/string.h>

#include "libPicture/PageProgress.h"

class CPicture;
class CFrameThumbnail;
class wxPdfDocument;

// FreeImage's message callback: the format's name and the message on
// standard output.
void FreeImageErrorHandler(int format, const char* message);

namespace Lumivex::Picture
{
class CLibPicture
{
public:
    CLibPicture();
    virtual ~CLibPicture();
    CLibPicture(const CLibPicture&) = delete;
    CLibPicture& operator=(const CLibPicture&) = delete;

    // Size at which SVG pictures are rasterised (1024 x 1024 at first).
    void SetSvgSize(const int& width, const int& height);

    // ---- Format identification ----

    // Id of the lower-cased extension (0 for folders, short or unknown
    // extensions; 36, the text export, reads as 0 when picturesOnly).
    static int GetPictureFormatId(const wxString& fileName, const bool& picturesOnly);
    // The extension exactly as given.
    static int GetExtensionId(const wxString& extension);
    static bool IsPdf(const wxString& fileName);
    static bool IsVideo(const wxString& fileName);
    static bool CanHaveExif(const wxString& fileName);
    static bool IsPictureFile(const wxString& fileName);
    // Ids read through the cached video reader (101 to 111 and 113).
    static bool IsVideoReaderId(int id);
    static bool IsExifId(int id);

    // ---- Video readers, one per file name for the process ----

    static int64_t GetVideoDuration(const wxString& fileName);
    static bool IsVideoReadable(const wxString& fileName);
    static void RemoveVideoReaders(const std::vector<wxString>& fileNames);
    // Readers in the cache now (for tests and diagnostics).
    static size_t GetVideoReaderCount();

    // ---- Codec start and stop (once per program) ----

    static void InitFreeImage();
    // The most memory one read may take (half of the machine's, 2 GB at
    // least); a process whose memory is limited below the machine's sets
    // its own (0: the machine's again).
    static int64_t GetMemoryBudget();
    static void SetMemoryBudget(int64_t bytes);
    static void UninitFreeImage();
    static void InitDe265();
    static void UninitDe265();

    // ---- Loading (LibPictureLoad.cpp) ----

    // Fills the picture; the placeholder when nothing could be read. The
    // picture's file name is always the requested one.
    void LoadPicture(const wxString& fileName, const bool& thumbnail, const int& index, CPicture* picture);
    // LoadPicture without the placeholder: false (and an empty picture) when
    // no reader delivered pixels.
    bool ReadPicture(const wxString& fileName, const bool& thumbnail, const int& index, CPicture* picture);
    // The last ReadPicture gave no picture because the file is damaged (a
    // JPEG cut short), not because it is no picture of its format.
    bool WasLastReadDamaged() const { return lastReadDamaged; }
    // The last ReadPicture gave no picture because it would take more memory
    // than a read may (Lumivex::Picture::PictureMemoryBudget).
    bool WasLastReadOverBudget() const { return lastReadOverBudget; }
    // Whether the picture can be read, at a fraction of the cost of reading
    // it (a JPEG at an eighth of its size, other formats as a thumbnail);
    // damaged tells a JPEG whose data end before the picture does, and
    // WasLastReadOverBudget a picture too large to be read.
    bool CheckPicture(const wxString& fileName, bool& damaged);
    // A new picture the caller owns; never null.
    CPicture* LoadNewPicture(const wxString& fileName, const bool& thumbnail, const int& index);
    // Page `index` of a PDF rendered directly fitted into the box (what a
    // screen shows of it), or at the loaders' 300 dpi when that is smaller;
    // reduced tells which. Null when the page cannot be rendered. With
    // `pointsWide` and `pointsHigh`, the page's size as shown (crop box,
    // turned as /Rotate says), in points.
    static CPicture* LoadPdfPageToFit(const wxString& fileName, const int& index, const int& boxWidth,
                                      const int& boxHeight, bool& reduced, double* pointsWide = nullptr,
                                      double* pointsHigh = nullptr);
    static CPicture* LoadCancelPicture(const wxString& fileName, const int& width, const int& height);
    static CPicture* LoadPictureToFit(const wxString& fileName, bool& ok, const int& width, const int& height);
    static cv::Mat LoadWithFreeImage(const std::string& utf8FileName);
    static wxImage LoadwxImageJpeg(const wxString& fileName);
    void ApplyExifOrientation(const wxString& fileName, const bool& apply, CPicture* picture);

    // ---- Thumbnails, frames, pages and dimensions (LibPictureThumbnail.cpp) ----

    // Screen size / 4 on each side, each at least 200; off the UI thread the
    // screen size last seen there.
    static void GetThumbnailBox(int& width, int& height);
    // Never null; the caller owns it.
    CPicture* LoadThumbnail(const wxString& fileName, const bool& exifThumbnailOnly);
    bool HasThumbnail(const wxString& fileName);
    // The pages of a PDF in thumbnail mode come from the page-thumbnail
    // cache (PageThumbnailCache.h): rendered once per document as it is on
    // disk. Progress, when given, is reported while they are rendered.
    // With `compact`, such a page's record holds the cache's compressed
    // picture (CFrameThumbnail::compact) and no unpacked image: a window
    // of many pages unpacks only those it shows.
    void LoadAllFrames(const wxString& fileName, std::vector<CFrameThumbnail*>& frames, const bool& unused,
                       const bool& thumbnail, const PageProgress& progress = {}, const bool& compact = false);
    void LoadwxImageThumbnail(const wxString& fileName, std::vector<CFrameThumbnail*>& frames, const int& formatId,
                              const int& boxWidth, const int& boxHeight, const bool& unused, const bool& thumbnail,
                              const PageProgress& progress = {}, const bool& compact = false);
    std::vector<CFrameThumbnail*> GetLoadingFrames(const wxString& fileName, const int& count);
    CPicture* LoadVideoThumbnail(const wxString& fileName, const int& percent);
    int GetPageCount(const wxString& fileName);
    bool IsMultiPicture(const wxString& fileName);
    int GetPictureDimensions(const wxString& fileName, int& width, int& height, int& extra);
    static bool GetFreeImageDimensions(const std::string& utf8FileName, int& width, int& height);
    int GetFrameDelay(const wxString& fileName);
    static float CalculateFitRatio(const int& width, const int& height, const int& boxWidth, const int& boxHeight);

    // ---- Matrix and image conversions ----

    static wxImage ConvertMatToWxImage(const cv::Mat& matrix);
    static cv::Mat ConvertWxImageToMat(const wxImage& image);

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
    static bool WritePictureFormat(const int& formatId, const wxString& fileName, CPicture* picture, const int& option,
                                   const int& quality);
    // SavePicture once the format id is known: the writer, the metadata of
    // the picture's source file, and the user told when nothing was written.
    static bool SavePictureInFormat(const int& formatId, const wxString& fileName, CPicture* picture, const int& option,
                                    const int& quality);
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

    // ---- PDF page operations (PdfPageOperations.cpp) ----

    static int GetPdfPageCount(const wxString& pdfFile, bool& failed);
    // A PDF that cannot be read without its user password (the programs
    // read it as unreadable).
    static bool IsPdfPasswordProtected(const wxString& pdfFile);
    // Inserts the chosen pages of the source after target page `after`
    // (-1: before the first). The target is replaced only by a complete
    // result that reads back sound: on failure it stays as it was and false
    // is returned. A target that another program changed while this ran is
    // kept as it is, the result written beside it (its path in keptAs) and
    // false returned. A new target keeps the source's encryption.
    // The last page operation of this thread read a damaged document, which
    // qpdf repaired as far as it could: its result holds what could be read.
    static bool WasLastPdfRepaired();
    // Whether qpdf reads the document only by repairing it (or not at
    // all): such a file is not taken as it is.
    static bool IsPdfDamaged(const wxString& pdfFile);
    static bool AddPdfPages(const wxString& sourceFile, const wxString& targetFile, const std::vector<int>& pages,
                            const int& after, wxString* keptAs = nullptr);
    // The chosen pages in a new working file; its path, or empty on failure.
    static wxString ExtractPdfPages(const wxString& sourceFile, const std::vector<int>& pages);
    // Same guarantees as AddPdfPages.
    static bool DeletePdfPages(const wxString& pdfFile, const std::vector<int>& pages, wxString* keptAs = nullptr);

    // Pictures as PDF pages: option 0 JPEG working files at `quality`,
    // anything else TIFF. Each reports whether it did its work.
    static bool AddPictureToPdf(wxPdfDocument* document, CPicture* picture, const int& option, const int& quality,
                                const int& number);
    static bool SaveJpegOrTiff(const wxString& fileName, CPicture* picture, const int& option, const int& quality);
    // The picture laid on white paper as a JPEG at that quality, written row
    // by row (no copy of its pixels); false, and no file, on failure.
    static bool SavePageJpeg(const wxString& fileName, CPicture* picture, const int& quality);
    static bool SavePictureAsPdf(const wxString& pdfFile, CPicture* picture, const int& option, const int& quality);
    static bool WriteImageToPdf(const wxImage& image, const wxString& pdfFile, const wxString& pictureFile,
                                const int& option, const int& quality);
    static bool SaveScanToPdf(const wxImage& image, const wxString& pdfFile, const int& option, const int& quality);
    static bool ChoosePdfOptions(int& option, int& quality);
    static int SavePdfWithDialog(const wxString& pdfFile, CPicture* picture);

    // ---- One page as it is shown (PdfPageOperations.cpp) ----

    // Size of page `page` (from 0) as it is shown, in points: its crop box
    // (else its media box), turned by its rotation. False without that page.
    static bool GetPdfPageSize(const wxString& pdfFile, int page, double& width, double& height);
    // Page `page` becomes the picture (composited on white paper), which
    // fills a page of its size at `resolution` dots per inch: the size page
    // `page` is shown at (or that turned) when it comes within a point of
    // it, and that size itself when resolution is 0. Same guarantee as
    // AddPdfPages; encryption and permissions are kept.
    static bool ReplacePdfPageWithPicture(const wxString& pdfFile, int page, CPicture* picture, int resolution = 0);
    // The picture (composited on white paper) drawn over the whole media
    // box of page `page`, under what the page itself draws (a text layer
    // laid over its page picture). Same guarantee as AddPdfPages.
    static bool LayPictureUnderPage(const wxString& pdfFile, int page, CPicture* picture);
    // Page `page` becomes page `sourcePage` of sourceFile, as it is there.
    // Same guarantee as AddPdfPages.
    static bool ReplacePdfPage(const wxString& pdfFile, int page, const wxString& sourceFile, int sourcePage);
    // Page `page` alone as the PDF targetFile (written beside it and renamed
    // over it); false, with targetFile unchanged, on failure.
    static bool SavePdfPageAs(const wxString& pdfFile, int page, const wxString& targetFile);

private:
    void LoadVideoFrame(const wxString& fileName, const int& index, CPicture* picture);
    void LoadSvg(const wxString& fileName, CPicture* picture);
    static bool LoadJpeg(const wxString& fileName, const bool& thumbnail, CPicture* picture, bool& damaged);
    // In thumbnail mode a picture larger than the thumbnail box is reduced to
    // fit it while it is read.
    static bool LoadExr(const wxString& fileName, const bool& thumbnail, CPicture* picture);

    bool lastReadDamaged = false;
    bool lastReadOverBudget = false;
    int svgWidth = 1024;
    int svgHeight = 1024;

public:
    // The id as the table gives it, the text export (36) included: what the
    // writers and the export dialogs ask.
    static int GetPictureFormatId(const wxString& fileName);
    // ConvertMatToWxImage on the heap; the receiver deletes it.
    static wxImage* ConvertMatToNewWxImage(const cv::Mat& matrix);
};

// The picture's colours laid on white paper by its alpha: an 8-bit BGR
// matrix of the same size; a picture without alpha keeps its colours.
cv::Mat FlattenOnWhite(const cv::Mat& picture);
}
