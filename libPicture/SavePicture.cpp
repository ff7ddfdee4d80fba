// Saving pictures in every written format, with the format's options, and
// exporting every page of a file.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <exiv2/exiv2.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/progdlg.h>
// After wx: FreeImage.h defines Windows type names that wx checks for.
#include <FreeImage.h>

#include "database/SqlPhotos.h"
#include "libPicture/AsciiArt.h"
#include "libPicture/AvifPicture.h"
#include "libPicture/HeifPicture.h"
#include "libPicture/JxlPicture.h"
#include "libPicture/LibPicture.h"
#include "libPicture/PfmPicture.h"
#include "libPicture/PictureFormat.h"
#include "libPicture/PictureMetadata.h"
#include "libPicture/ReplaceFile.h"
#include "libPicture/WebpPicture.h"
#include "libPicture/LibPictureTexts.h"
#include "libPicture/SaveDialogs.h"
#include "libPicture/SaveOptions.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"
#include "platform/bpg/BpgCodec.h"
#include "platform/cximage/CxImage.h"

namespace Lumivex::Picture
{
namespace
{
// Runs a one-choice dialog. The option is written after a confirmation only, so a closed dialog
// leaves the caller's value as it was and gives false.
template <class Dialog>
bool AskCompression(int& option)
{
    Dialog dialog(nullptr);
    dialog.ShowModal();
    if (dialog.IsOk())
        option = dialog.GetCompression();
    return dialog.IsOk();
}

// Like AskCompression, for the dialogs with a quality slider: codec and quality are taken together
// or not at all.
template <class Dialog>
bool AskCodecAndQuality(int& option, int& quality)
{
    Dialog dialog(nullptr);
    dialog.ShowModal();
    if (dialog.IsOk())
    {
        option = dialog.GetCodec();
        quality = dialog.GetQuality();
    }
    return dialog.IsOk();
}

// The success test for writers whose call tells nothing here: the name must lead to a regular file
// with at least one byte. An empty file left by a writer that stopped early counts as a failure.
bool FileWritten(const wxString& file)
{
    struct stat info;
    return stat(ConvertToUTF8(file).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// Colour drops the alpha plane; Palette makes 256 colours (the BMP
// run-length encoding works on 8-bit pictures only).
enum class Pixels
{
    AsIs,
    Colour,
    Palette,
    // RGBA in floating point, for OpenEXR, whose pixels are floats and not bytes.
    Floats
};

// Saves through a FreeImage plugin. The bitmap from GetFreeImage belongs to this function, and so
// does the converted copy when the pixels ask for one; both are unloaded before the return,
// whether or not the save worked.
bool SaveWithFreeImage(CPicture* picture, const wxString& file, FREE_IMAGE_FORMAT format, int flags,
                       Pixels pixels = Pixels::AsIs)
{
    FIBITMAP* bitmap = picture->GetFreeImage();
    if (!bitmap)
        return false;
    FIBITMAP* toSave = bitmap;
    if (pixels == Pixels::Floats)
        toSave = FreeImage_ConvertToRGBAF(bitmap);
    else if (pixels == Pixels::Colour || pixels == Pixels::Palette)
        toSave = FreeImage_ConvertTo24Bits(bitmap);
    // The quantizer wants a 24-bit bitmap, so Palette takes two steps. The 24-bit copy is unloaded
    // at once; when quantizing fails, toSave is null and the save below is skipped.
    if (toSave && pixels == Pixels::Palette)
    {
        FIBITMAP* colour = toSave;
        toSave = FreeImage_ColorQuantize(colour, FIQ_WUQUANT);
        FreeImage_Unload(colour);
    }
    bool saved = false;
    {
        // libtiff's warnings reach wxWidgets' log, whose message box would
        // tell a user saving a Deflate TIFF about the codec's identifier; a
        // failure is told below.
        wxLogNull quiet;
        saved = toSave && FreeImage_Save(format, toSave, ConvertToUTF8(file).c_str(), flags);
    }
    // With AsIs both pointers name the same bitmap, and unloading it here as well would free it
    // twice.
    if (toSave && toSave != bitmap)
        FreeImage_Unload(toSave);
    FreeImage_Unload(bitmap);
    // Shown after the block above has ended, since the log is quiet only inside it.
    if (!saved)
        ShowLibPictureError(LibPictureText("LBLUNABLETOSAVEFILE"));
    return saved;
}

// Saves through wxWidgets' image handlers. A negative jpegQuality sets no option, which leaves the
// handler its own default; PCX and XPM are saved that way.
bool SaveWithWx(CPicture* picture, const wxString& file, wxBitmapType type, int jpegQuality = -1)
{
    wxLogNull quiet;
    wxImage image = picture->GetwxImage();
    if (!image.IsOk())
        return false;
    if (jpegQuality >= 0)
        image.SetOption(wxIMAGE_OPTION_QUALITY, jpegQuality);
    return image.SaveFile(file, type);
}

// imwrite picks its encoder by the extension of the name and throws when it has none for it. The
// exception is turned into false here, so that callers have one kind of failure to handle.
bool SaveWithOpenCV(const cv::Mat& matrix, const wxString& file, const std::vector<int>& parameters = {})
{
    try
    {
        return cv::imwrite(ConvertToUTF8(file), matrix, parameters);
    }
    catch (const cv::Exception& e)
    {
        fprintf(stderr, "exception caught: %s\n", e.what());
        return false;
    }
}

// The picture as BGR for PNM, which has no alpha plane. Four channels are converted into a new
// matrix; any other count is passed on as it is, sharing the picture's pixels.
cv::Mat ThreeChannels(CPicture* picture)
{
    cv::Mat matrix = picture->GetMatrix();
    cv::Mat bgr;
    if (matrix.channels() == 4)
        cv::cvtColor(matrix, bgr, cv::COLOR_BGRA2BGR);
    else
        bgr = matrix;
    return bgr;
}

// Saves through CxImage. The option belongs to one type, so it is set with the same typeId that
// Save gets: the compression for a GIF, the zlib level for a PNG. With reportKitError the
// library's own message is shown too.
bool SaveWithKit(CPicture* picture, const wxString& file, const char* type, int option, bool reportKitError,
                 bool interlaced = false)
{
    CxImage image = picture->GetCxImage();
    const uint32_t typeId = CxImage::GetTypeIdFromName(type);
    image.SetCodecOption(static_cast<uint32_t>(option), typeId);
    image.SetPngInterlaced(interlaced);
    const bool saved = image.Save(ConvertToUTF8(file).c_str(), typeId);
    if (reportKitError && image.GetLastError()[0] != '\0')
        ShowLibPictureError(wxString::FromUTF8(image.GetLastError()));
    return saved;
}

// The BPG encoder takes a PNG, so the picture is first encoded to one in memory. That buffer comes
// from CxImage and goes back through its FreeMemory, after the encoder has read it and before the
// result is looked at.
bool SaveBpg(CPicture* picture, const wxString& file, int option, int quality)
{
    CxImage image = picture->GetCxImage();
    uint8_t* png = nullptr;
    int32_t size = 0;
    if (!image.Encode(png, size, CxImage::GetTypeIdFromName("png")))
        return false;
    const int result = BPG_SavePNGPicture(png, size, quality, option, 8, ConvertToUTF8(file).c_str());
    CxImage::FreeMemory(png);
    // Both must hold: the encoder's 0 for success and a file that is not empty.
    return result == 0 && FileWritten(file);
}

// Orientation upright (1, a SHORT as EXIF defines it): the pixels written
// are turned already. Errors are ignored: the picture itself is saved.
void WriteUprightOrientation(const wxString& file)
{
    try
    {
        auto written = Exiv2::ImageFactory::open(ConvertToUTF8(file));
        // Read before the change: writeMetadata writes the metadata held in memory, so without
        // this step the file's other entries would be lost.
        written->readMetadata();
        Exiv2::ExifData& exif = written->exifData();
        exif["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
        written->writeMetadata();
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "CLibPicture::SavePicture orientation not written: %s\n", e.what());
    }
}

// The EXIF block of the source for the HEIF and AVIF writers, gathered in a
// JPEG of the temporary folder (the source itself is never written), with
// the orientation upright. Camera raw sources included: their pixels come
// out of the decoder turned as well.
std::vector<uint8_t> SourceExifBlock(const wxString& source, const cv::Mat& matrix)
{
    // An empty block means that there is no EXIF to embed. Each early return below gives it, so a
    // source that cannot be read costs the metadata but not the save.
    std::vector<uint8_t> block;
    if (source.empty() || !wxFileExists(source))
        return block;
    CPictureMetadata original(source);
    if (!original.HasExif())
        return block;
    const wxString working = GetTempFilePath("temp_exif.jpg", true);
    // bgr starts as a second view of the same pixels. The conversion gives it storage of its own,
    // because the channel count changes, and the caller's matrix keeps its alpha for the real
    // save.
    cv::Mat bgr = matrix;
    if (matrix.channels() == 4)
        cv::cvtColor(matrix, bgr, cv::COLOR_BGRA2BGR);
    // The order matters: the JPEG must exist before metadata can be copied into it, and the
    // orientation is set last, over the one that came with the copy.
    if (!SaveWithOpenCV(bgr, working) || !original.CopyMetadata(working))
        return block;
    WriteUprightOrientation(working);

    CPictureMetadata copy(working);
    unsigned int size = 0;
    uint8_t* none = nullptr;
    // Asked twice: the null pointer gets the size alone, then the second call fills a buffer made
    // to that size.
    copy.GetExifBlock(none, size);
    if (size == 0)
        return block;
    std::vector<uint8_t> buffer(size + 1);
    uint8_t* data = buffer.data();
    copy.GetExifBlock(data, size);
    // The writers take the TIFF structure itself, without the JPEG
    // segment's "Exif" header.
    static const uint8_t header[] = {'E', 'x', 'i', 'f', 0, 0};
    size_t start = 0;
    // With the header found, the first six bytes are left out: 1000 bytes read become a block of
    // 994. Without it the block is taken from its start.
    if (size > sizeof header && std::equal(header, header + sizeof header, buffer.begin()))
        start = sizeof header;
    // The end is counted from size and not from the buffer's length, which is one byte more.
    block.assign(buffer.begin() + static_cast<std::ptrdiff_t>(start), buffer.begin() + size);
    return block;
}

// For HEIF and AVIF only: any id other than Heif goes to the AVIF writer. The EXIF goes in while
// encoding, so it has to be gathered first, from the file the picture was loaded from and not from
// the one being written.
bool SaveWithExif(int formatId, CPicture* picture, const wxString& file, int quality)
{
    wxLogNull quiet;
    const cv::Mat matrix = picture->GetMatrix();
    std::vector<uint8_t> exif = SourceExifBlock(picture->GetFilename(), matrix);
    const bool hasExif = !exif.empty();
    if (formatId == Format::Heif)
        CHeifPicture::SavePicture(ConvertToUTF8(file), matrix, hasExif ? exif.data() : nullptr,
                                  static_cast<unsigned int>(exif.size()), quality, hasExif);
    else
        CAvifPicture::SavePicture(ConvertToUTF8(file), matrix, hasExif ? exif.data() : nullptr,
                                  static_cast<int>(exif.size()), static_cast<unsigned int>(quality), hasExif);
    // Neither writer's call gives a result here, so the file itself is the answer.
    return FileWritten(file);
}

// The source's metadata copied into the new file, and its orientation set
// upright: the pixels are upright now.
void WriteMetadataAfterSave(const wxString& source, const wxString& target, bool copySource)
{
    // HEIF and AVIF come with copySource false, since SaveWithExif has embedded their EXIF
    // already.
    if (copySource && !source.empty() && wxFileExists(source))
    {
        CPictureMetadata original(source);
        original.CopyMetadata(target);
    }
    // Must follow the copy, which brings the source's orientation along: a source marked 6 would
    // otherwise have its upright pixels turned once more by viewers.
    WriteUprightOrientation(target);
}
}

// Asks for the format's choices. True means that saving may go on: the dialog was confirmed, or
// the format has none. What option and quality mean depends on the format, and WritePictureFormat
// must read them the same way.
bool CLibPicture::ChooseSaveOptions(const int& formatId, int& option, int& quality)
{
    switch (formatId)
    {
    case Format::Jpeg:
    case Format::Jp2:
    case Format::Heif:
    case Format::Avif:
    {
        CompressionOption dialog(nullptr);
        dialog.ShowModal();
        if (dialog.IsOk())
        {
            // This dialog has a slider and no codec. WritePictureFormat takes option 1 of a JP2 as
            // the plugin's default rate, so 0 is set to let the quality count.
            option = 0;
            quality = dialog.GetQuality();
        }
        return dialog.IsOk();
    }
    case Format::Bmp:
        return AskCompression<BmpOption>(option);
    case Format::Tiff:
        return AskCompression<TiffOption>(option);
    case Format::Gif:
        return AskCompression<GifOption>(option);
    case Format::Png:
        return AskCompression<PngOption>(option);
    case Format::OpenExr:
        return AskCompression<ExrOption>(option);
    case Format::Bpg:
        return AskCodecAndQuality<CBpgOption>(option, quality);
    case Format::JpegXr:
        return AskCodecAndQuality<JxrOption>(option, quality);
    case Format::J2k:
    case Format::Jpx:
        return AskCodecAndQuality<J2kOption>(option, quality);
    case Format::Webp:
    {
        WebpOption dialog(nullptr);
        dialog.ShowModal();
        if (dialog.IsOk())
            quality = dialog.GetQuality();
        return dialog.IsOk();
    }
    case Format::Pdf:
        return ChoosePdfOptions(option, quality);
    // Nothing to choose for these: saving goes on with the option and quality the caller passed
    // in.
    case Format::SunRaster:
    case Format::Psd:
    case Format::Pcx:
    case Format::Targa:
    case Format::Mng:
    case Format::Pnm:
    case Format::Iff:
    case Format::Xpm:
    case Format::Pfm:
    case Format::AsciiArt:
    case Format::JpegXl:
        return true;
    // A format that is not written: false stops SavePictureWithDialog and ExportFile before a file
    // is touched.
    default:
        return false;
    }
}

// Sends the picture to the writer of its format and gives whether it worked. It writes straight to
// the name it gets, so SavePictureInFormat calls it with a working file and checks and moves the
// result itself.
bool CLibPicture::WritePictureFormat(const int& formatId, const wxString& fileName, CPicture* picture,
                                     const int& option, const int& quality)
{
    if (!picture || !picture->IsOk())
        return false;
    switch (formatId)
    {
    case Format::Jpeg:
        return SaveWithWx(picture, fileName, wxBITMAP_TYPE_JPEG, quality);
    case Format::Bmp:
        // Option 1 is run-length encoding, which needs the palette picture; every other value
        // saves the pixels uncompressed as they are.
        return option == 1 ? SaveWithFreeImage(picture, fileName, FIF_BMP, BMP_SAVE_RLE, Pixels::Palette)
                           : SaveWithFreeImage(picture, fileName, FIF_BMP, BMP_DEFAULT);
    case Format::Tiff:
    {
        // The cast checks nothing. A number outside the enum ends in FreeImageTiffFlags' default.
        const auto compression = static_cast<TiffCompression>(option);
        // JPEG compression takes no alpha plane.
        return SaveWithFreeImage(picture, fileName, FIF_TIFF, FreeImageTiffFlags(compression),
                                 compression == TiffCompression::Jpeg ? Pixels::Colour : Pixels::AsIs);
    }
    case Format::Gif:
        return SaveWithKit(picture, fileName, "gif", option, true);
    case Format::Pcx:
        return SaveWithWx(picture, fileName, wxBITMAP_TYPE_PCX);
    case Format::Png:
    {
        // Splits the dialog's one number again: 264 is 0x108, level 8 with interlacing. A negative
        // option or a level above 9 falls back to libpng's default level.
        const PngSaveOptions png = PngSaveOptions::FromOption(option);
        return SaveWithKit(picture, fileName, "png", png.level, false, png.interlaced);
    }
    case Format::Targa:
        return SaveWithFreeImage(picture, fileName, FIF_TARGA, 0);
    case Format::Jp2:
    case Format::Jpx:
        // FreeImage reads these flags as a compression rate, so a higher quality must give a
        // smaller number: 80 becomes 20, a rate of 20 to 1. Option 1 passes 0, the plugin's
        // default rate.
        return SaveWithFreeImage(picture, fileName, FIF_JP2, option == 1 ? 0 : 100 - quality);
    case Format::J2k:
        return SaveWithFreeImage(picture, fileName, FIF_J2K, option == 1 ? 0 : 100 - quality);
    case Format::Mng:
        return SaveWithFreeImage(picture, fileName, FIF_MNG, 0);
    case Format::Pnm:
        return SaveWithOpenCV(ThreeChannels(picture), fileName);
    case Format::Xpm:
        return SaveWithWx(picture, fileName, wxBITMAP_TYPE_XPM);
    case Format::Webp:
    {
        // libwebp takes a quality of 0 to 100 (the second entry's 256 is
        // kept at the best quality).
        const int value = option == 1 ? 0 : (option == 2 ? 100 : std::clamp(100 - quality, 0, 100));
        CWebpPicture::SavePicture(fileName, picture->GetMatrix(), value);
        return FileWritten(fileName);
    }
    case Format::Bpg:
        return SaveBpg(picture, fileName, option, quality);
    case Format::Heif:
    case Format::Avif:
        return SaveWithExif(formatId, picture, fileName, quality);
    case Format::Pfm:
        CPfmPicture::WritePicture(picture->GetFloatMatrix(), fileName, 1.0f);
        return FileWritten(fileName);
    case Format::AsciiArt:
        CAsciiArt::SaveToText(picture, ConvertToUTF8(fileName));
        return FileWritten(fileName);
    case Format::JpegXl:
        CJxlPicture::SavePicture(picture->GetFloatMatrix(), fileName);
        return FileWritten(fileName);
    case Format::OpenExr:
    {
        int flags = EXR_DEFAULT;
        // Indexed by the option, so the order must stay that of the dialog's answers: 3 is ZIP, 4
        // is PIZ. The range check keeps 0 and unknown options on EXR_DEFAULT and inside the table.
        static const int exrFlags[] = {EXR_DEFAULT, EXR_FLOAT, EXR_NONE, EXR_ZIP, EXR_PIZ, EXR_PXR24, EXR_B44, EXR_LC};
        if (option >= 1 && option <= 7)
            flags = exrFlags[option];
        return SaveWithFreeImage(picture, fileName, FIF_EXR, flags, Pixels::Floats);
    }
    case Format::Pdf:
        return SavePictureAsPdf(fileName, picture, option, quality);
    case Format::JpegXr:
    {
        // Without a mode the flags carry the quality, the slider turned round: 20 gives 80. Modes
        // 1 to 3 replace that number altogether, so the slider has no effect with them.
        int flags = 100 - quality;
        switch (option)
        {
        case 1:
            flags = JXR_DEFAULT;
            break;
        case 2:
            flags = JXR_LOSSLESS;
            break;
        case 3:
            flags = JXR_PROGRESSIVE;
            break;
        default:
            break;
        }
        return SaveWithFreeImage(picture, fileName, FIF_JXR, flags);
    }
    default:
        return false;
    }
}

bool CLibPicture::SavePictureInFormat(const int& formatId, const wxString& fileName, CPicture* picture,
                                      const int& option, const int& quality)
{
    // Written beside the destination and moved over it only when complete,
    // so a failed save leaves an existing file as it was. The working file
    // is made new (never through a link or a file found at its name) and
    // keeps the destination's extension for the writers that go by it.
    const std::string target = ResolvedTarget(ConvertToUTF8(fileName));
    WorkingFile working(target);
    const wxString workingName = wxString::FromUTF8(working.Path().c_str());
    // Each step runs only when the one before it worked. The file is checked even after a writer
    // has reported success, so that an empty one cannot replace the destination.
    bool written = working.IsOpen() && WritePictureFormat(formatId, workingName, picture, option, quality) &&
                   FileWritten(workingName);
    // The metadata go into the working file too, so that the destination
    // is replaced once, complete (and a source saved over itself is still
    // there to copy from).
    if (written && IsExifId(formatId))
        WriteMetadataAfterSave(picture->GetFilename(), workingName,
                               formatId != Format::Heif && formatId != Format::Avif);
    // The last step, since the destination changes here. Any outcome other than Replaced counts as
    // a failed save.
    if (written)
        written = working.PutInPlace(nullptr, nullptr) == WorkingFile::Outcome::Replaced;

    if (!written)
        ShowLibPictureError(LibPictureText("ImpossibleOpenFile"));
    return written;
}

// Turns the picture in place as the catalogue records it for this file. It must run once per
// loaded picture: a second call would add the same turn again.
void CLibPicture::ApplyCatalogueOrientation(const wxString& fileName, CPicture* picture)
{
    if (!picture)
        return;
    Lumivex::Sqlite::CSqlPhotos photos;
    const int code = photos.GetExifOrientation(fileName);
    // No orientation is known for the file, so the pixels stay as they were loaded.
    if (code == -1)
        return;
    int angle = 0, mirror = 0, upsideDown = 0;
    Lumivex::Sqlite::CSqlPhotos::GetAngleAndFlip(code, angle, mirror, upsideDown);
    // The angle comes before the flips: a quarter turn and a mirroring give different pictures in
    // the other order.
    picture->RotateByAngle(angle);
    if (upsideDown)
        picture->FlipVertical();
    if (mirror)
        picture->FlipHorizontal();
}

// The name for one page, counted from 1: page index 2 of 5 for "scan.png" becomes
// "scan_page_3.png" in the same folder. A single page keeps the name the user gave.
wxString CLibPicture::ExportPageFileName(const wxString& destinationFileName, int index, int count)
{
    if (count < 2)
        return destinationFileName;
    wxFileName name(destinationFileName);
    const wxString folder = name.GetPath().empty() ? wxString(".") : name.GetPath();
    return JoinPath(folder, name.GetName() + "_page_" + wxString::Format("%d", index + 1) + "." + name.GetExt());
}

// Saves the pages one after another and gives the number written. Each picture from loadPage is
// owned here and freed before the next is loaded, so a long document holds one page in memory at a
// time.
int CLibPicture::ExportPages(int count, const std::function<CPicture*(int)>& loadPage,
                             const wxString& destinationFileName, const int& formatId, const int& option,
                             const int& quality)
{
    std::unique_ptr<wxProgressDialog> progress;
    if (HasGuiApp())
    {
        // The maximum is kept at 1 or more, so that a source without pages still makes a valid
        // dialog. Without a GUI there is no dialog, and the loop cannot be cancelled.
        progress = std::make_unique<wxProgressDialog>("Export File", "Checking...", std::max(count, 1), nullptr,
                                                      wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        progress->Update(0, "in progress");
    }
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        std::unique_ptr<CPicture> page(loadPage(i));
        // False means that the user cancelled. The page just loaded is dropped, while the files
        // written before it stay. The value goes up to count - 1, so the dialog does not close
        // itself during the last save.
        if (progress && !progress->Update(i, wxString::Format("In progress : %d/%d", i + 1, count)))
            break;
        // A page that fails to load or save is left out of the count, and the loop goes on with
        // the next.
        if (page && SavePictureInFormat(formatId, ExportPageFileName(destinationFileName, i, count), page.get(), option,
                                        quality))
            ++written;
    }
    return written;
}
}
