// Saving pictures in every written format, with the format's options, and
// exporting every page of a file.
#include <sys/stat.h>
#include <unistd.h>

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
#include <wx/progdlg.h>
#include <wx/quantize.h>
// After wx: FreeImage.h defines Windows type names that wx checks for.
#include <FreeImage.h>

#include "database/SqlPhotos.h"
#include "libPicture/LibPicture.h"
#include "libPicture/LibPictureTexts.h"
#include "libPicture/SaveDialogs.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"

namespace Lumivex::Picture
{
namespace
{
bool InExifSet(int id)
{
    switch (id)
    {
    case 1: case 3: case 4: case 9: case 25: case 26: case 35: case 37: return true;
    default: return false;
    }
}

template <class Dialog>
bool AskCompression(int& option)
{
    Dialog dialog(nullptr);
    dialog.ShowModal();
    if (dialog.IsOk())
        option = dialog.GetCompression();
    return dialog.IsOk();
}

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

bool FileWritten(const wxString& file)
{
    struct stat info;
    return stat(ConvertToUTF8(file).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// Colour drops the alpha plane; Palette makes 256 colours (the BMP
// run-length encoding works on 8-bit pictures only).
enum class Pixels { AsIs, Colour, Palette, Floats };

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
    if (toSave && pixels == Pixels::Palette)
    {
        FIBITMAP* colour = toSave;
        toSave = FreeImage_ColorQuantize(colour, FIQ_WUQUANT);
        FreeImage_Unload(colour);
    }
    bool saved = toSave && FreeImage_Save(format, toSave, ConvertToUTF8(file).c_str(), flags);
    if (toSave && toSave != bitmap)
        FreeImage_Unload(toSave);
    FreeImage_Unload(bitmap);
    if (!saved)
        ShowLibPictureError(LibPictureText("LBLUNABLETOSAVEFILE"));
    return saved;
}

bool SaveWithWx(CPicture* picture, const wxString& file, wxBitmapType type, int jpegQuality = -1)
{
    wxLogNull quiet;
    wxImage image = picture->GetwxImage();
    if (!image.IsOk())
        return false;
    if (type == wxBITMAP_TYPE_GIF)
    {
        // GIF holds at most 256 colours.
        wxImage reduced;
        if (!wxQuantize::Quantize(image, reduced, 256, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE))
            return false;
        image = reduced;
    }
    if (jpegQuality >= 0)
        image.SetOption(wxIMAGE_OPTION_QUALITY, jpegQuality);
    return image.SaveFile(file, type);
}

bool SaveWithOpenCV(const cv::Mat& matrix, const wxString& file, const std::vector<int>& parameters = {})
{
    try
    {
        return cv::imwrite(ConvertToUTF8(file), matrix, parameters);
    }
    catch (const cv::Exception& e)
    {
        printf("exception caught: %s\n", e.what());
        return false;
    }
}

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

// The source's metadata copied into the new file, and its orientation set
// to upright (1, a SHORT as EXIF defines it): the pixels are upright now.
void WriteMetadataAfterSave(const wxString& source, const wxString& target, bool copySource)
{
    try
    {
        auto written = Exiv2::ImageFactory::open(ConvertToUTF8(target));
        written->readMetadata();
        if (copySource && !source.empty() && wxFileExists(source) && source != target)
        {
            auto original = Exiv2::ImageFactory::open(ConvertToUTF8(source));
            original->readMetadata();
            written->setExifData(original->exifData());
            written->setIptcData(original->iptcData());
            written->setXmpData(original->xmpData());
        }
        Exiv2::ExifData& exif = written->exifData();
        exif["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
        written->writeMetadata();
    }
    catch (const std::exception& e)
    {
        printf("CLibPicture::SavePicture metadata not written: %s\n", e.what());
    }
}

// A name beside the destination that keeps its extension, for writers
// that choose the format by extension.
wxString SiblingWorkingName(const wxString& fileName)
{
    wxFileName name(fileName);
    wxString working;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        working = JoinPath(name.GetPath().empty() ? wxString(".") : name.GetPath(),
                           wxString::Format(".lumivex-%d-%d-", static_cast<int>(getpid()), attempt) + name.GetFullName());
        if (!wxFileExists(working))
            break;
    }
    return working;
}
}

bool CLibPicture::ChooseSaveOptions(const int& formatId, int& option, int& quality)
{
    switch (formatId)
    {
    case 1: case 11: case 26: case 35:
    {
        CompressionOption dialog(nullptr);
        dialog.ShowModal();
        if (dialog.IsOk())
        {
            option = 0;
            quality = dialog.GetQuality();
        }
        return dialog.IsOk();
    }
    case 2: return AskCompression<BmpOption>(option);
    case 3: return AskCompression<TiffOption>(option);
    case 5: return AskCompression<GifOption>(option);
    case 9: return AskCompression<PngOption>(option);
    case 28: return AskCompression<ExrOption>(option);
    case 18: return AskCodecAndQuality<CBpgOption>(option, quality);
    case 31: return AskCodecAndQuality<JxrOption>(option, quality);
    case 32: case 33: return AskCodecAndQuality<J2kOption>(option, quality);
    case 25:
    {
        WebpOption dialog(nullptr);
        dialog.ShowModal();
        if (dialog.IsOk())
            quality = dialog.GetQuality();
        return dialog.IsOk();
    }
    case 30: return ChoosePdfOptions(option, quality);
    case 6: case 7: case 8: case 10: case 16: case 17: case 19: case 20: case 34: case 36: case 37: return true;
    default: return false;
    }
}

bool CLibPicture::WritePictureFormat(const int& formatId, const wxString& fileName, CPicture* picture,
                                     const int& option, const int& quality)
{
    if (!picture || !picture->IsOk())
        return false;
    switch (formatId)
    {
    case 1: return SaveWithWx(picture, fileName, wxBITMAP_TYPE_JPEG, quality);
    case 2: return option == 1 ? SaveWithFreeImage(picture, fileName, FIF_BMP, BMP_SAVE_RLE, Pixels::Palette)
                           : SaveWithFreeImage(picture, fileName, FIF_BMP, BMP_DEFAULT);
    case 3:
    {
        int flags = TIFF_DEFAULT;
        switch (option)
        {
        case 1: flags = TIFF_DEFLATE; break;
        case 2: flags = TIFF_LZW; break;
        case 3: flags = TIFF_JPEG; break;
        case 4: flags = TIFF_NONE; break;
        default: break;
        }
        // JPEG compression takes no alpha plane.
        return SaveWithFreeImage(picture, fileName, FIF_TIFF, flags, option == 3 ? Pixels::Colour : Pixels::AsIs);
    }
    case 5:
        // GIF through wxWidgets' quantising writer until the GIF kit writes.
        return SaveWithWx(picture, fileName, wxBITMAP_TYPE_GIF);
    case 8: return SaveWithWx(picture, fileName, wxBITMAP_TYPE_PCX);
    case 9:
    {
        // The option is interlace (0 or 1) plus a zlib level; OpenCV writes
        // the level and no interlacing until the PNG kit writes.
        const int level = option - (option % 2);
        std::vector<int> parameters;
        if (level > 0)
            parameters = {cv::IMWRITE_PNG_COMPRESSION, std::min(level, 9)};
        return SaveWithOpenCV(picture->GetMatrix(), fileName, parameters);
    }
    case 10: return SaveWithFreeImage(picture, fileName, FIF_TARGA, 0);
    case 11: case 33: return SaveWithFreeImage(picture, fileName, FIF_JP2, option == 1 ? 0 : 100 - quality);
    case 32: return SaveWithFreeImage(picture, fileName, FIF_J2K, option == 1 ? 0 : 100 - quality);
    case 16: return SaveWithFreeImage(picture, fileName, FIF_MNG, 0);
    case 17: return SaveWithOpenCV(ThreeChannels(picture), fileName);
    case 20: return SaveWithWx(picture, fileName, wxBITMAP_TYPE_XPM);
    case 25:
    {
        // libwebp takes a quality of 0 to 100.
        const int value = option == 1 ? 0 : (option == 2 ? 100 : std::clamp(100 - quality, 0, 100));
        return SaveWithOpenCV(picture->GetMatrix(), fileName, {cv::IMWRITE_WEBP_QUALITY, std::max(value, 1)});
    }
    case 28:
    {
        int flags = EXR_DEFAULT;
        static const int exrFlags[] = {EXR_DEFAULT, EXR_FLOAT, EXR_NONE, EXR_ZIP, EXR_PIZ, EXR_PXR24, EXR_B44, EXR_LC};
        if (option >= 1 && option <= 7)
            flags = exrFlags[option];
        return SaveWithFreeImage(picture, fileName, FIF_EXR, flags, Pixels::Floats);
    }
    case 30: return SavePictureAsPdf(fileName, picture, option, quality);
    case 31:
    {
        int flags = 100 - quality;
        switch (option)
        {
        case 1: flags = JXR_DEFAULT; break;
        case 2: flags = JXR_LOSSLESS; break;
        case 3: flags = JXR_PROGRESSIVE; break;
        default: break;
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
    // so a failed save leaves an existing file as it was.
    const wxString working = SiblingWorkingName(fileName);
    bool written = WritePictureFormat(formatId, working, picture, option, quality) && FileWritten(working);
    if (written)
        written = wxRenameFile(working, fileName, true);
    if (wxFileExists(working))
        wxRemoveFile(working);

    if (written && InExifSet(formatId))
        WriteMetadataAfterSave(picture ? picture->GetFilename() : wxString(), fileName, formatId != 26 && formatId != 35);
    if (!written)
        ShowLibPictureError(LibPictureText("ImpossibleOpenFile"));
    return written;
}

void CLibPicture::ApplyCatalogueOrientation(const wxString& fileName, CPicture* picture)
{
    if (!picture)
        return;
    Lumivex::Sqlite::CSqlPhotos photos;
    const int code = photos.GetExifOrientation(fileName);
    if (code == -1)
        return;
    int angle = 0, mirror = 0, upsideDown = 0;
    Lumivex::Sqlite::CSqlPhotos::GetAngleAndFlip(code, angle, mirror, upsideDown);
    picture->RotateByAngle(angle);
    if (upsideDown)
        picture->FlipVertical();
    if (mirror)
        picture->FlipHorizontal();
}

wxString CLibPicture::ExportPageFileName(const wxString& destinationFileName, int index, int count)
{
    if (count < 2)
        return destinationFileName;
    wxFileName name(destinationFileName);
    const wxString folder = name.GetPath().empty() ? wxString(".") : name.GetPath();
    return JoinPath(folder, name.GetName() + "_page_" + wxString::Format("%d", index + 1) + "." + name.GetExt());
}

int CLibPicture::ExportPages(int count, const std::function<CPicture*(int)>& loadPage,
                             const wxString& destinationFileName, const int& formatId, const int& option,
                             const int& quality)
{
    std::unique_ptr<wxProgressDialog> progress;
    if (wxTheApp && wxTheApp->IsGUI())
    {
        progress = std::make_unique<wxProgressDialog>("Export File", "Checking...", std::max(count, 1), nullptr,
                                                      wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        progress->Update(0, "in progress");
    }
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        std::unique_ptr<CPicture> page(loadPage(i));
        if (progress && !progress->Update(i, wxString::Format("In progress : %d/%d", i + 1, count)))
            break;
        if (page && SavePictureInFormat(formatId, ExportPageFileName(destinationFileName, i, count), page.get(),
                                        option, quality))
            ++written;
    }
    return written;
}
}
