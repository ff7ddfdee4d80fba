/*
 * Answers metadata questions about one picture by passing them to a CPictureMetadataExiv. The
 * constructor picks the source: HEIF and AVIF files first have their EXIF block pulled into
 * memory, other files are opened by name. When that block is absent or reading it throws, wrapper
 * stays null, and the methods that pass calls on test for this and fall back to a neutral result.
 * The setters run through GuardedWrite, so their callers get no return value or exception for a
 * failed write, just a line on stderr.
 */
#include "libPicture/PictureMetadata.h"

#include <cstdio>
#include <exception>

#include <opencv2/imgproc.hpp>

#include "libPicture/AvifPicture.h"
#include "libPicture/HeifPicture.h"
#include "libPicture/LibPicture.h"
#include "libPicture/MediaInfoReader.h"
#include "libPicture/PictureFormat.h"
#include "libPicture/PictureMetadataExiv.h"
#include "libUtility/utility.h"

using Lumivex::Picture::CLibPicture;
namespace Format = Lumivex::Picture::Format;

namespace
{
// The constructor calls this twice: with null and size 0 to learn the length, then with a buffer
// to fill. Any id but Heif goes to the AVIF reader, so callers test the id first.
void ReadContainerExif(int id, const std::string& name, uint8_t* data, unsigned int& size)
{
    if (id == Format::Heif)
        CHeifPicture::GetExif(name, data, size);
    else
        CAvifPicture::GetExif(name, data, size);
}

template <class Write>
void GuardedWrite(const char* what, Write write)
{
    try
    {
        write();
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "CPictureMetadata::%s failed: %s\n", what, e.what());
    }
}
}

CPictureMetadata::CPictureMetadata(const wxString& name) : fileName(name)
{
    const int id = CLibPicture::GetPictureFormatId(name, true);
    if (id == Format::Heif || id == Format::Avif)
    {
        const std::string narrow = ConvertToStdString(name);
        unsigned int size = 0;
        try
        {
            ReadContainerExif(id, narrow, nullptr, size);
            if (size == 0)
                return;
            // Zero-filled, and one byte longer than the length just reported.
            exifBlock.reset(new uint8_t[size + 1]());
            ReadContainerExif(id, narrow, exifBlock.get(), size);
        }
        catch (const std::exception& e)
        {
            fprintf(stderr, "CPictureMetadata: %s\n", e.what());
            exifBlock.reset();
            return;
        }
        wrapper = std::make_unique<CPictureMetadataExiv>(exifBlock.get(), static_cast<int>(size));
        return;
    }
    wrapper = std::make_unique<CPictureMetadataExiv>(name);
}

// Members die in reverse order of declaration, which would free exifBlock before wrapper, hence
// the explicit resets.
CPictureMetadata::~CPictureMetadata()
{
    // The wrapper reads the block in place: it goes first.
    wrapper.reset();
    exifBlock.reset();
}

int CPictureMetadata::GetOrientation()
{
    return wrapper ? wrapper->GetOrientation() : 0;
}

bool CPictureMetadata::HasExif()
{
    return wrapper ? wrapper->IsValid() : false;
}

bool CPictureMetadata::HasThumbnail()
{
    if (!wrapper)
        return false;
    // The wrapper's HasThumbnail has no handler of its own, unlike its GetExifThumbnail.
    try
    {
        return wrapper->HasThumbnail();
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "CPictureMetadata::HasThumbnail: %s\n", e.what());
        return false;
    }
}

std::unique_ptr<wxMemoryInputStream> CPictureMetadata::GetExifThumbnail(wxString& extension, int& orientation)
{
    return wrapper ? wrapper->GetExifThumbnail(extension, orientation) : nullptr;
}

wxString CPictureMetadata::GetCreationDate()
{
    return wrapper ? wrapper->GetCreationDate() : wxString();
}

void CPictureMetadata::GetGpsInfo(bool& hasGps, bool& hasDate, wxString& date, wxString& latitude, wxString& longitude)
{
    // Without a wrapper the five outputs keep what the caller put in them, so they need initial
    // values.
    if (wrapper)
        wrapper->GetGpsInfo(hasGps, hasDate, date, latitude, longitude);
}

bool CPictureMetadata::CopyMetadata(const wxString& targetFile)
{
    return wrapper ? wrapper->CopyMetadata(targetFile) : false;
}

void CPictureMetadata::SetOrientation(const int& orientation)
{
    if (wrapper)
        GuardedWrite("SetOrientation", [&] { wrapper->SetOrientation(orientation); });
}

void CPictureMetadata::SetCreationDate(const wxString& date)
{
    if (wrapper)
        GuardedWrite("SetCreationDate", [&] { wrapper->SetCreationDate(date); });
}

void CPictureMetadata::SetGps(const wxString& latitudeRef, const wxString& longitudeRef, const wxString& latitude,
                              const wxString& longitude)
{
    if (wrapper)
        GuardedWrite("SetGps", [&] { wrapper->SetGps(latitudeRef, longitudeRef, latitude, longitude); });
}

std::vector<CMetadata> CPictureMetadata::GetMetadataList()
{
    // A picture behind a video's name is listed as the picture it is:
    // MediaInfo's TIFF reader can loop for ever on a damaged one.
    if (CLibPicture::IsVideo(fileName) && !CPictureMetadataExiv::IsStillPicture(fileName))
        return CMediaInfoReader::GetMetadata(fileName);
    return wrapper ? wrapper->GetMetadataList() : std::vector<CMetadata>();
}

// HEIF and AVIF are read from the file again, with the caller's own buffer and size; exifBlock is
// not used.
void CPictureMetadata::GetExifBlock(uint8_t*& data, unsigned int& size)
{
    const int id = CLibPicture::GetPictureFormatId(fileName, true);
    try
    {
        if (id == Format::Heif || id == Format::Avif)
            ReadContainerExif(id, ConvertToStdString(fileName), data, size);
        else if (wrapper)
            wrapper->GetExifBlock(data, size);
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "CPictureMetadata::GetExifBlock: %s\n", e.what());
    }
}

void CPictureMetadata::ConvertToRgba(cv::Mat& matrix)
{
    if (matrix.empty())
        return;
    if (matrix.channels() == 3)
        cv::cvtColor(matrix, matrix, cv::COLOR_BGR2BGRA);
    else if (matrix.channels() == 1)
        cv::cvtColor(matrix, matrix, cv::COLOR_GRAY2BGRA);
    // Grey and three-channel input is BGRA by now, so one exchange of blue and red serves all. An
    // 8-bit pixel 10, 20, 30 became 10, 20, 30, 255 and ends as 30, 20, 10, 255. The matrix must
    // come with 1, 3 or 4 channels.
    cv::cvtColor(matrix, matrix, cv::COLOR_BGRA2RGBA);
}
