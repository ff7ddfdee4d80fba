// PDF page operations: pages counted through poppler; inserted, extracted
// and removed over qpdf; pictures written as PDF pages through the PDF writer.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "libPicture/LibPicture.h"
#include "libPicture/PdfRenderer.h"
#include "libPicture/LibPictureTexts.h"
#include "libPicture/ReplaceFile.h"
#include "libPicture/SaveDialogs.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"
#include "platform/pdfwriter/PdfDocument.h"

namespace Lumivex::Picture
{
namespace
{
wxString TempWorkingPath(const wxString& name)
{
    // Makes "temp" when a test or a tool runs without the programs' start-up.
    return GetTempFilePath(name, false);
}

void Report(const char* operation, const std::string& what)
{
    fprintf(stderr, "CLibPicture::%s %s\n", operation, what.c_str());
}

// libjpeg's error manager of WritePageJpeg: an error jumps back out.
struct PageJpegErrors
{
    jpeg_error_mgr base;
    jmp_buf jump;
};

void PageJpegExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<PageJpegErrors*>(info->err)->jump, 1);
}

// The picture laid on white paper as a JPEG file at that quality, one row
// at a time: no second copy of a large picture is made.
bool WritePageJpeg(const wxString& fileName, const cv::Mat& picture, int quality)
{
    if (picture.empty() || picture.depth() != CV_8U ||
        (picture.channels() != 1 && picture.channels() != 3 && picture.channels() != 4))
        return false;
    const std::string name = ConvertToUTF8(fileName);
    // A working file: never written through a link put in its place.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr)
    {
        if (fd >= 0)
            close(fd);
        return false;
    }
    std::vector<JSAMPLE> row(static_cast<size_t>(picture.cols) * 3);
    jpeg_compress_struct info;
    PageJpegErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = PageJpegExit;
    jpeg_create_compress(&info);
    if (setjmp(errors.jump) != 0)
    {
        jpeg_destroy_compress(&info);
        std::fclose(file);
        std::remove(name.c_str());
        return false;
    }
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(picture.cols);
    info.image_height = static_cast<JDIMENSION>(picture.rows);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const int channels = picture.channels();
    while (info.next_scanline < info.image_height)
    {
        const uchar* in = picture.ptr<uchar>(static_cast<int>(info.next_scanline));
        for (int x = 0; x < picture.cols; ++x, in += channels)
        {
            JSAMPLE* out = &row[static_cast<size_t>(x) * 3];
            if (channels == 1)
                out[0] = out[1] = out[2] = in[0];
            else
            {
                const int alpha = channels == 4 ? in[3] : 255;
                // Blue, green, red in; red, green, blue out.
                for (int c = 0; c < 3; ++c)
                    out[2 - c] = static_cast<JSAMPLE>((in[c] * alpha + 255 * (255 - alpha) + 127) / 255);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // A write that failed inside the stream's buffer shows only now.
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    if (std::fclose(file) != 0 || !written)
    {
        std::remove(name.c_str());
        return false;
    }
    return true;
}

// A busy note while a document is read and written, when there is a screen.
std::unique_ptr<wxBusyInfo> ShowBusy()
{
    if (!HasGuiApp())
        return nullptr;
    return std::make_unique<wxBusyInfo>(LibPictureText("LBLBUSYINFO"));
}

// The documents the operation running on this thread has read, and whether
// one of them was damaged: qpdf then repairs what it can (its cross-reference
// table, lengths, broken objects read as null), and the result carries what
// it could read. Such a result cannot read back without a warning (a page's
// resources may be null), so only its structure and bytes are checked.
thread_local std::vector<std::weak_ptr<QPDF>> documentsRead;
thread_local bool lastReadRepaired = false;

// Marks one page operation: what it reads is noted anew.
struct Operation
{
    Operation()
    {
        documentsRead.clear();
        lastReadRepaired = false;
    }
    ~Operation() { documentsRead.clear(); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
};

std::shared_ptr<QPDF> ReadPdf(const wxString& file)
{
    auto pdf = std::make_shared<QPDF>();
    // Said once, for the whole operation (RepairedRead), not line by line.
    pdf->setSuppressWarnings(true);
    const std::string name = ConvertToUTF8(file);
    if (IsWorkingFilePath(name))
    {
        // The program's own file: read only as itself, never through a link
        // put in its place, and only from a folder nobody else can write.
        if (!WorkingFileFolderIsPrivate(name))
            throw std::runtime_error(name + ": its folder is not the user's own, or others can write into it");
        const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        FILE* in = fd >= 0 ? fdopen(fd, "rb") : nullptr;
        if (in == nullptr)
        {
            const int error = errno;
            if (fd >= 0)
                close(fd);
            throw std::runtime_error(name + ": " + std::strerror(error));
        }
        pdf->processFile(name.c_str(), in, true);
    }
    else
        pdf->processFile(name.c_str());
    documentsRead.erase(std::remove_if(documentsRead.begin(), documentsRead.end(),
                                       [](const std::weak_ptr<QPDF>& read) { return read.expired(); }),
                        documentsRead.end());
    documentsRead.push_back(pdf);
    return pdf;
}

// Whether qpdf warned about a document read so far (warnings come as its
// objects are resolved, the last ones while the result is written); the
// first warning in `what`.
bool RepairedRead(std::string& what)
{
    for (const std::weak_ptr<QPDF>& read : documentsRead)
        if (std::shared_ptr<QPDF> document = read.lock())
            if (document->anyWarnings())
            {
                const std::vector<QPDFExc> warnings = document->getWarnings();
                what = warnings.empty() ? std::string("damaged") : warnings.front().what();
                return true;
            }
    return false;
}

// FNV-1a: the bytes that reached the disk are those that were written.
struct Digest
{
    uint64_t value = 1469598103934665603ull;
    void Add(const unsigned char* data, size_t length)
    {
        for (size_t i = 0; i < length; ++i)
            value = (value ^ data[i]) * 1099511628211ull;
    }
};

std::shared_ptr<QPDF> EmptyPdf()
{
    auto pdf = std::make_shared<QPDF>();
    pdf->emptyPDF();
    return pdf;
}

// The document's bytes into a working file, in large writes, each checked.
// After the first failure nothing more is written (a buffered writer would
// drop the data and go on, leaving a hole); qpdf calls finish() where it
// must not throw, so the failure is kept for Failed().
class WorkingFileOutput : public Pipeline
{
public:
    explicit WorkingFileOutput(WorkingFile& file) : Pipeline("working file", nullptr), file(file) {}
    void write(unsigned char const* data, size_t length) override
    {
        if (failed)
            return;
        digest.Add(data, length);
        buffer.append(reinterpret_cast<const char*>(data), length);
        if (buffer.size() >= kChunk)
            Flush();
    }
    void finish() override { Flush(); }
    bool Failed() const { return failed; }
    uint64_t Written() const { return digest.value; }

private:
    static constexpr size_t kChunk = 1 << 16;
    void Flush()
    {
        if (!failed && !file.Write(buffer.data(), buffer.size()))
            failed = true;
        buffer.clear();
    }
    WorkingFile& file;
    std::string buffer;
    Digest digest;
    bool failed = false;
};

// The file reads back exactly as written: no repair of its structure, the
// expected number of pages, and, for a document made of sound ones, no
// warning while every object and stream is walked. A result carrying what
// qpdf repaired of a damaged document walks with the warnings of that
// damage: its bytes are checked against those written instead. `why` says
// what was wrong.
bool ReadsBackSound(const std::string& file, size_t expectedPages, bool strict, uint64_t written, std::string& why)
{
    try
    {
        if (!strict)
        {
            FILE* in = std::fopen(file.c_str(), "rb");
            if (in == nullptr)
            {
                why = std::strerror(errno);
                return false;
            }
            Digest digest;
            std::vector<unsigned char> buffer(1 << 16);
            size_t got;
            while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
                digest.Add(buffer.data(), got);
            const bool failed = std::ferror(in) != 0;
            std::fclose(in);
            if (failed || digest.value != written)
            {
                why = "its bytes differ from those written";
                return false;
            }
        }
        QPDF check;
        check.setSuppressWarnings(true);
        check.setAttemptRecovery(false);
        check.processFile(file.c_str());
        if (check.getAllPages().size() != expectedPages)
        {
            why = "a wrong page count";
            return false;
        }
        if (!strict)
            return true;
        Pl_Discard discard;
        QPDFWriter walk(check);
        walk.setOutputPipeline(&discard);
        walk.setPreserveEncryption(false);
        walk.setCompressStreams(false);
        walk.setDecodeLevel(qpdf_dl_none);
        walk.write();
        if (check.anyWarnings())
        {
            why = check.getWarnings().front().what();
            return false;
        }
        return true;
    }
    catch (const std::exception& e)
    {
        why = e.what();
        return false;
    }
}

// Writes the document into a working file beside `path`, checks that it
// reads back sound with `expectedPages` pages, then puts it in place of
// `path` in one rename. On any failure `path` is untouched and the new file
// removed. With `readAs`, `path` is replaced only while it is still the
// file that was read: when another program changed it meanwhile, both are
// kept (the result beside it, named in keptAs) and the answer is false.
// With an encrypted `original`, the result keeps its encryption, passwords
// and permissions: pages taken out of a protected document stay protected.
bool WriteAndReplace(QPDF& document, const wxString& path, size_t expectedPages, bool compress, const char* operation,
                     QPDF* original, const FileIdentity* readAs = nullptr, wxString* keptAs = nullptr)
{
    const std::string target = ResolvedTarget(ConvertToUTF8(path));
    uint64_t written = 0;
    WorkingFile working(target);
    if (!working.IsOpen())
    {
        Report(operation, "cannot write beside " + target + ": " + DescribeWriteError(LastWriteError()));
        return false;
    }
    try
    {
        WorkingFileOutput output(working);
        QPDFWriter writer(document);
        writer.setOutputPipeline(&output);
        if (original != nullptr && original->isEncrypted())
            writer.copyEncryptionParameters(*original);
        if (compress)
        {
            writer.setCompressStreams(true);
            writer.setRecompressFlate(true);
        }
        writer.write();
        if (output.Failed())
        {
            Report(operation, "cannot write " + working.Path() + ": " + DescribeWriteError(LastWriteError()));
            return false;
        }
        written = output.Written();
    }
    catch (const std::exception& e)
    {
        Report(operation, e.what());
        return false;
    }
    std::string damage;
    const bool repaired = RepairedRead(damage);
    if (repaired)
    {
        lastReadRepaired = true;
        Report(operation, "a damaged document, read as far as it could be repaired (" + damage + ")");
    }
    std::string why;
    if (!ReadsBackSound(working.Path(), expectedPages, !repaired, written, why))
    {
        Report(operation, "the written document does not read back: " + why);
        return false;
    }
    std::string kept;
    switch (working.PutInPlace(readAs, &kept))
    {
    case WorkingFile::Outcome::Replaced:
        return true;
    case WorkingFile::Outcome::KeptBeside:
        Report(operation, target +
                              " was changed by another program meanwhile: it is kept as it is, and the result "
                              "was written as " +
                              kept);
        if (keptAs != nullptr)
            *keptAs = wxString::FromUTF8(kept.c_str());
        return false;
    case WorkingFile::Outcome::Failed:
        break;
    }
    Report(operation, "cannot replace " + target + ": " + DescribeWriteError(LastWriteError()));
    return false;
}

// Appends, in document order, the pages whose index is (or, with keep
// false, is not) in the list; each once.
void AppendPages(QPDF& output, QPDF& document, const std::vector<int>& list, bool keep)
{
    const std::set<int> listed(list.begin(), list.end());
    const std::vector<QPDFObjectHandle> pages = document.getAllPages();
    for (int i = 0; i < static_cast<int>(pages.size()); ++i)
        if ((listed.count(i) != 0) == keep)
            output.addPage(pages[i], false);
}

bool ImageResolution(const wxImage& image, int& resolution)
{
    if (!image.HasOption(wxIMAGE_OPTION_RESOLUTIONUNIT))
        return false;
    if (image.HasOption(wxIMAGE_OPTION_RESOLUTION))
    {
        resolution = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTION);
        return true;
    }
    if (image.HasOption(wxIMAGE_OPTION_RESOLUTIONX) && image.HasOption(wxIMAGE_OPTION_RESOLUTIONY) &&
        image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX) == image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONY))
    {
        resolution = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX);
        return true;
    }
    return false;
}

bool HasUsableResolution(const wxImage& image)
{
    int resolution = 0;
    return ImageResolution(image, resolution) && resolution != 0;
}

// A page of the picture's orientation (landscape unless it is taller than
// wide) with the picture fitted into it, centred, its proportions kept.
bool PlacePictureOnNewPage(wxPdfDocument& document, const wxString& pictureFile, int width, int height, int option)
{
    if (width <= 0 || height <= 0)
        return false;
    document.AddPage(width >= height ? wxLANDSCAPE : wxPORTRAIT);
    const double pageWidth = document.GetPageWidth();
    const double pageHeight = document.GetPageHeight();
    const double ratio = std::min(pageWidth / width, pageHeight / height);
    const double w = width * ratio;
    const double h = height * ratio;
    return document.Image(pictureFile, (pageWidth - w) / 2, (pageHeight - h) / 2, w, h,
                          option != 0 ? "image/tiff" : "image/jpeg", wxPdfLink(-1), 0);
}

bool LoadWorkingPicture(const wxString& file, wxImage& image)
{
    wxLogNull quiet;
    if (!image.LoadFile(file, wxBITMAP_TYPE_ANY, -1) || !image.IsOk())
        return false;
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_INCHES);
    return true;
}
}

bool CLibPicture::WasLastPdfRepaired()
{
    return lastReadRepaired;
}

bool CLibPicture::IsPdfDamaged(const wxString& pdfFile)
{
    try
    {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(ConvertToUTF8(pdfFile).c_str());
        // Damage shows only as objects are resolved: every one is, as a
        // write would, with the streams left as they are.
        Pl_Discard discard;
        QPDFWriter walk(pdf);
        walk.setOutputPipeline(&discard);
        walk.setPreserveEncryption(false);
        walk.setCompressStreams(false);
        walk.setDecodeLevel(qpdf_dl_none);
        walk.write();
        return pdf.anyWarnings();
    }
    catch (const std::exception&)
    {
        return true;
    }
}

int CLibPicture::GetPdfPageCount(const wxString& pdfFile, bool& failed)
{
    // Counted by the renderer's own reader: a file it cannot open would
    // show no page anyway.
    wxPoppler poppler;
    if (!poppler.OpenFile(pdfFile))
    {
        failed = true;
        return 0;
    }
    failed = false;
    return poppler.GetPageCount();
}

bool CLibPicture::IsPdfPasswordProtected(const wxString& pdfFile)
{
    wxPoppler poppler;
    return !poppler.OpenFile(pdfFile) && poppler.IsLocked();
}

bool CLibPicture::AddPdfPages(const wxString& sourceFile, const wxString& targetFile, const std::vector<int>& pages,
                              const int& after, wxString* keptAs)
{
    const Operation operation;
    ClearWriteError();
    auto busy = ShowBusy();
    try
    {
        // Taken before reading: a change during the reading shows as well.
        const FileIdentity readAs = FileIdentity::Of(ResolvedTarget(ConvertToUTF8(targetFile)));
        std::shared_ptr<QPDF> target;
        if (!targetFile.empty() && wxFileExists(targetFile))
            target = ReadPdf(targetFile);
        std::shared_ptr<QPDF> source = ReadPdf(sourceFile);
        std::shared_ptr<QPDF> output = EmptyPdf();

        std::vector<QPDFObjectHandle> targetPages;
        if (target)
            targetPages = target->getAllPages();
        const int count = static_cast<int>(targetPages.size());
        for (int i = 0; i <= after && i < count; ++i)
            output->addPage(targetPages[i], false);
        AppendPages(*output, *source, pages, true);
        for (int i = std::max(after + 1, 0); i < count; ++i)
            output->addPage(targetPages[i], false);
        const size_t expected = output->getAllPages().size();
        // A new document is made of the source's pages alone and keeps the
        // source's protection, as an existing one keeps its own.
        return WriteAndReplace(*output, targetFile, expected, true, "AddPdfPages", target ? target.get() : source.get(),
                               &readAs, keptAs);
    }
    catch (const std::exception& e)
    {
        Report("AddPdfPages", e.what());
        return false;
    }
}

wxString CLibPicture::ExtractPdfPages(const wxString& sourceFile, const std::vector<int>& pages)
{
    const Operation operation;
    ClearWriteError();
    const wxString working = TempWorkingPath("extract.pdf");
    if (wxFileExists(working))
        wxRemoveFile(working);
    try
    {
        std::shared_ptr<QPDF> source = ReadPdf(sourceFile);
        std::shared_ptr<QPDF> output = EmptyPdf();
        AppendPages(*output, *source, pages, true);
        const size_t expected = output->getAllPages().size();
        return WriteAndReplace(*output, working, expected, false, "ExtractPdfPages", source.get()) ? working
                                                                                                   : wxString();
    }
    catch (const std::exception& e)
    {
        Report("ExtractPdfPages", e.what());
        return wxString();
    }
}

bool CLibPicture::DeletePdfPages(const wxString& pdfFile, const std::vector<int>& pages, wxString* keptAs)
{
    const Operation operation;
    ClearWriteError();
    auto busy = ShowBusy();
    try
    {
        const FileIdentity readAs = FileIdentity::Of(ResolvedTarget(ConvertToUTF8(pdfFile)));
        std::shared_ptr<QPDF> document = ReadPdf(pdfFile);
        std::shared_ptr<QPDF> output = EmptyPdf();
        AppendPages(*output, *document, pages, false);
        const size_t expected = output->getAllPages().size();
        return WriteAndReplace(*output, pdfFile, expected, false, "DeletePdfPages", document.get(), &readAs, keptAs);
    }
    catch (const std::exception& e)
    {
        Report("DeletePdfPages", e.what());
        return false;
    }
}

bool CLibPicture::SaveJpegOrTiff(const wxString& fileName, CPicture* picture, const int& option, const int& quality)
{
    if (!picture || !picture->IsOk())
        return false;
    // A page is paper: transparent parts are white (JPEG has no alpha to
    // keep, and a TIFF's would only be dropped or shown see-through).
    if (option == 0)
        return SavePageJpeg(fileName, picture, quality);
    wxLogNull quiet;
    if (wxFileExists(fileName))
        wxRemoveFile(fileName);
    CPicture paper;
    paper.SetPicture(FlattenOnWhite(picture->GetMatrix()));
    wxImage image = paper.GetwxImage();
    paper = CPicture();
    if (!image.IsOk())
        return false;
    // wxWidgets' TIFF writer takes libtiff's codes: 5 is COMPRESSION_LZW.
    constexpr int kLibtiffLzw = 5;
    image.SetOption(wxIMAGE_OPTION_TIFF_COMPRESSION, kLibtiffLzw);
    // Without a resolution the working file would not be placed.
    if (!HasUsableResolution(image))
    {
        image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_INCHES);
        image.SetOption(wxIMAGE_OPTION_RESOLUTIONX, 72);
        image.SetOption(wxIMAGE_OPTION_RESOLUTIONY, 72);
    }
    return image.SaveFile(fileName, wxBITMAP_TYPE_TIFF) && wxFileExists(fileName);
}

bool CLibPicture::SavePageJpeg(const wxString& fileName, CPicture* picture, const int& quality)
{
    if (!picture || !picture->IsOk())
        return false;
    if (wxFileExists(fileName))
        wxRemoveFile(fileName);
    return WritePageJpeg(fileName, picture->GetMatrix(), quality);
}

bool CLibPicture::AddPictureToPdf(wxPdfDocument* document, CPicture* picture, const int& option, const int& quality,
                                  const int& number)
{
    if (!document)
        return false;
    const wxString working =
        TempWorkingPath(wxString::Format("temporary%d", number) + (option != 0 ? ".tiff" : ".jpg"));
    if (!SaveJpegOrTiff(working, picture, option, quality))
        return false;
    // A JPEG page is its working file as it is: its size is the picture's,
    // and it is not decoded again.
    if (option == 0)
        return PlacePictureOnNewPage(*document, working, picture->GetWidth(), picture->GetHeight(), option);
    wxImage image;
    if (!LoadWorkingPicture(working, image) || !HasUsableResolution(image))
        return false;
    return PlacePictureOnNewPage(*document, working, image.GetWidth(), image.GetHeight(), option);
}

bool CLibPicture::WriteImageToPdf(const wxImage& image, const wxString& pdfFile, const wxString& pictureFile,
                                  const int& option, const int&)
{
    if (!image.IsOk() || !HasUsableResolution(image))
        return false;
    wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
    if (!PlacePictureOnNewPage(document, pictureFile, image.GetWidth(), image.GetHeight(), option))
        return false;
    document.Close();
    return document.SaveAsFile(pdfFile);
}

bool CLibPicture::SavePictureAsPdf(const wxString& pdfFile, CPicture* picture, const int& option, const int& quality)
{
    const wxString working = TempWorkingPath(option != 0 ? "temporary.tiff" : "temporary.jpg");
    bool written = false;
    wxImage image;
    if (option == 0)
    {
        // The JPEG is placed as it is, without decoding it again.
        wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
        written = SaveJpegOrTiff(working, picture, option, quality) &&
                  PlacePictureOnNewPage(document, working, picture->GetWidth(), picture->GetHeight(), option) &&
                  document.SaveAsFile(pdfFile);
    }
    else if (SaveJpegOrTiff(working, picture, option, quality) && LoadWorkingPicture(working, image))
        written = WriteImageToPdf(image, pdfFile, working, option, quality);
    if (wxFileExists(working))
        wxRemoveFile(working);
    return written;
}

bool CLibPicture::SaveScanToPdf(const wxImage& image, const wxString& pdfFile, const int& option, const int& quality)
{
    wxLogNull quiet;
    const wxString working = GetTempFilePath(option != 0 ? "scanner.tif" : "scanner.jpg", true);
    if (wxFileExists(working))
        wxRemoveFile(working);
    if (!image.IsOk() || !image.SaveFile(working, option != 0 ? wxBITMAP_TYPE_TIFF : wxBITMAP_TYPE_JPEG))
        return false;
    return WriteImageToPdf(image, pdfFile, working, option, quality);
}

bool CLibPicture::ChoosePdfOptions(int& option, int& quality)
{
    PDFOption pageKind(nullptr);
    pageKind.ShowModal();
    if (!pageKind.IsOk())
        return false;
    option = pageKind.GetCompression();
    if (option == 0)
    {
        CompressionOption jpeg(nullptr);
        jpeg.ShowModal();
        if (jpeg.IsOk())
            quality = jpeg.GetQuality();
    }
    else if (option == 1)
    {
        TiffOption tiff(nullptr);
        tiff.ShowModal();
        if (tiff.IsOk())
            quality = tiff.GetCompression();
    }
    return true;
}

int CLibPicture::SavePdfWithDialog(const wxString& pdfFile, CPicture* picture)
{
    int option = 0;
    int quality = 0;
    if (ChoosePdfOptions(option, quality))
        SavePictureAsPdf(pdfFile, picture, option, quality);
    return 0;
}

// ---- One page as it is shown ----

cv::Mat FlattenOnWhite(const cv::Mat& picture)
{
    if (picture.empty() || picture.depth() != CV_8U)
        return cv::Mat();
    cv::Mat paper;
    if (picture.channels() == 1)
        cv::cvtColor(picture, paper, cv::COLOR_GRAY2BGR);
    else if (picture.channels() == 3)
        paper = picture.clone();
    else if (picture.channels() == 4)
    {
        paper.create(picture.size(), CV_8UC3);
        for (int y = 0; y < picture.rows; ++y)
        {
            const cv::Vec4b* in = picture.ptr<cv::Vec4b>(y);
            cv::Vec3b* out = paper.ptr<cv::Vec3b>(y);
            for (int x = 0; x < picture.cols; ++x)
            {
                const int alpha = in[x][3];
                for (int c = 0; c < 3; ++c)
                    out[x][c] = static_cast<uchar>((in[x][c] * alpha + 255 * (255 - alpha) + 127) / 255);
            }
        }
    }
    return paper;
}

namespace
{
// The page's crop box (its media box when it has none), its rotation
// applied: what a viewer draws.
bool ShownPageSize(QPDFObjectHandle page, double& width, double& height)
{
    QPDFPageObjectHelper helper(page);
    QPDFObjectHandle box = helper.getCropBox(false, false);
    if (!box.isRectangle())
        return false;
    const QPDFObjectHandle::Rectangle rect = box.getArrayAsRectangle();
    width = std::abs(rect.urx - rect.llx);
    height = std::abs(rect.ury - rect.lly);
    QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
    const long long turn = rotate.isInteger() ? rotate.getIntValue() : 0;
    if (((turn % 360) + 360) % 180 == 90)
        std::swap(width, height);
    return width > 0 && height > 0;
}

// The picture as JPEG data of its colours laid on white paper.
bool EncodePagePicture(CPicture* picture, std::string& jpeg)
{
    if (picture == nullptr || !picture->IsOk())
        return false;
    const cv::Mat paper = FlattenOnWhite(picture->GetMatrix());
    std::vector<uchar> bytes;
    if (paper.empty() || !cv::imencode(".jpg", paper, bytes, {cv::IMWRITE_JPEG_QUALITY, 92}))
        return false;
    jpeg.assign(bytes.begin(), bytes.end());
    return true;
}

// The JPEG data as an image of output.
QPDFObjectHandle PictureImage(QPDF& output, const std::string& jpeg, int pixelsWide, int pixelsHigh)
{
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&output);
    QPDFObjectHandle info = image.getDict();
    info.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    info.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    info.replaceKey("/Width", QPDFObjectHandle::newInteger(pixelsWide));
    info.replaceKey("/Height", QPDFObjectHandle::newInteger(pixelsHigh));
    info.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    info.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    image.replaceStreamData(jpeg, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    return image;
}

// A new page of output, width by height points, that the picture fills.
QPDFObjectHandle PicturePage(QPDF& output, const std::string& jpeg, int pixelsWide, int pixelsHigh, double width,
                             double height)
{
    QPDFObjectHandle image = PictureImage(output, jpeg, pixelsWide, pixelsHigh);
    char drawing[128];
    std::snprintf(drawing, sizeof(drawing), "q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q\n", width, height);
    QPDFObjectHandle content = QPDFObjectHandle::newStream(&output, drawing);

    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", content);
    return output.makeIndirectObject(page);
}

// The document with page `page` in place of its own page `at`.
bool WriteWithPageReplaced(QPDF& document, const wxString& pdfFile, int at, QPDF& output, QPDFObjectHandle page)
{
    const std::vector<QPDFObjectHandle> pages = document.getAllPages();
    for (int i = 0; i < static_cast<int>(pages.size()); ++i)
        output.addPage(i == at ? page : pages[i], false);
    return WriteAndReplace(output, pdfFile, pages.size(), false, "ReplacePdfPage", &document);
}
}

bool CLibPicture::GetPdfPageSize(const wxString& pdfFile, int page, double& width, double& height)
{
    try
    {
        std::shared_ptr<QPDF> document = ReadPdf(pdfFile);
        const std::vector<QPDFObjectHandle> pages = document->getAllPages();
        if (page < 0 || page >= static_cast<int>(pages.size()))
            return false;
        return ShownPageSize(pages[page], width, height);
    }
    catch (const std::exception& e)
    {
        Report("GetPdfPageSize", e.what());
        return false;
    }
}

bool CLibPicture::ReplacePdfPageWithPicture(const wxString& pdfFile, int page, CPicture* picture, int resolution)
{
    const Operation operation;
    std::string jpeg;
    if (!EncodePagePicture(picture, jpeg))
        return false;
    auto busy = ShowBusy();
    try
    {
        std::shared_ptr<QPDF> document = ReadPdf(pdfFile);
        const std::vector<QPDFObjectHandle> pages = document->getAllPages();
        double width = 0;
        double height = 0;
        if (page < 0 || page >= static_cast<int>(pages.size()) || !ShownPageSize(pages[page], width, height))
            return false;
        if (resolution > 0)
        {
            // The picture's own size; the page's when that is the same (a
            // changed colour), or turned (a quarter turn).
            const double wide = picture->GetWidth() * 72.0 / resolution;
            const double high = picture->GetHeight() * 72.0 / resolution;
            auto near = [](double a, double b) { return std::abs(a - b) <= 1.0; };
            if (near(wide, height) && near(high, width) && !(near(wide, width) && near(high, height)))
                std::swap(width, height);
            else if (!(near(wide, width) && near(high, height)))
            {
                width = wide;
                height = high;
            }
        }
        std::shared_ptr<QPDF> output = EmptyPdf();
        QPDFObjectHandle replacement =
            PicturePage(*output, jpeg, picture->GetWidth(), picture->GetHeight(), width, height);
        return WriteWithPageReplaced(*document, pdfFile, page, *output, replacement);
    }
    catch (const std::exception& e)
    {
        Report("ReplacePdfPageWithPicture", e.what());
        return false;
    }
}

bool CLibPicture::LayPictureUnderPage(const wxString& pdfFile, int page, CPicture* picture)
{
    std::string jpeg;
    if (!EncodePagePicture(picture, jpeg))
        return false;
    try
    {
        std::shared_ptr<QPDF> document = ReadPdf(pdfFile);
        const std::vector<QPDFObjectHandle> pages = document->getAllPages();
        if (page < 0 || page >= static_cast<int>(pages.size()))
            return false;
        QPDFObjectHandle pageObject = pages[page];
        QPDFPageObjectHelper helper(pageObject);
        QPDFObjectHandle box = helper.getMediaBox(false);
        if (!box.isRectangle())
            return false;
        const QPDFObjectHandle::Rectangle rect = box.getArrayAsRectangle();
        QPDFObjectHandle resources = helper.getAttribute("/Resources", true);
        if (!resources.isDictionary())
        {
            resources = QPDFObjectHandle::newDictionary();
            pageObject.replaceKey("/Resources", resources);
        }
        if (!resources.getKey("/XObject").isDictionary())
            resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        // A name the page does not use yet.
        std::string name = "/LvPage";
        for (int n = 1; xobjects.hasKey(name); ++n)
            name = "/LvPage" + std::to_string(n);
        xobjects.replaceKey(name, PictureImage(*document, jpeg, picture->GetWidth(), picture->GetHeight()));
        char drawing[160];
        std::snprintf(drawing, sizeof(drawing), "q %.4f 0 0 %.4f %.4f %.4f cm %s Do Q\n", rect.urx - rect.llx,
                      rect.ury - rect.lly, rect.llx, rect.lly, name.c_str());
        // First, so that the page's own content is drawn over the picture.
        helper.addPageContents(QPDFObjectHandle::newStream(document.get(), drawing), true);
        return WriteAndReplace(*document, pdfFile, pages.size(), false, "LayPictureUnderPage", document.get());
    }
    catch (const std::exception& e)
    {
        Report("LayPictureUnderPage", e.what());
        return false;
    }
}

bool CLibPicture::ReplacePdfPage(const wxString& pdfFile, int page, const wxString& sourceFile, int sourcePage)
{
    const Operation operation;
    auto busy = ShowBusy();
    try
    {
        std::shared_ptr<QPDF> document = ReadPdf(pdfFile);
        std::shared_ptr<QPDF> source = ReadPdf(sourceFile);
        const std::vector<QPDFObjectHandle> pages = document->getAllPages();
        const std::vector<QPDFObjectHandle> sourcePages = source->getAllPages();
        if (page < 0 || page >= static_cast<int>(pages.size()) || sourcePage < 0 ||
            sourcePage >= static_cast<int>(sourcePages.size()))
            return false;
        std::shared_ptr<QPDF> output = EmptyPdf();
        return WriteWithPageReplaced(*document, pdfFile, page, *output, sourcePages[sourcePage]);
    }
    catch (const std::exception& e)
    {
        Report("ReplacePdfPage", e.what());
        return false;
    }
}

bool CLibPicture::SavePdfPageAs(const wxString& pdfFile, int page, const wxString& targetFile)
{
    const Operation operation;
    try
    {
        std::shared_ptr<QPDF> document = ReadPdf(pdfFile);
        if (page < 0 || page >= static_cast<int>(document->getAllPages().size()))
            return false;
        std::shared_ptr<QPDF> output = EmptyPdf();
        AppendPages(*output, *document, {page}, true);
        return WriteAndReplace(*output, targetFile, 1, false, "SavePdfPageAs", document.get());
    }
    catch (const std::exception& e)
    {
        Report("SavePdfPageAs", e.what());
        return false;
    }
}
}
