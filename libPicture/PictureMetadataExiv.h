#pragma once
// The EXIF, IPTC and XMP data of one picture read with exiv2 from a file or
// from a block in memory; the raw EXIF block through libexif.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/mstream.h>
#include <wx/string.h>

#include "libPicture/Metadata.h"

namespace Exiv2
{
class Image;
class ExifData;
class Value;
}

class CPictureMetadataExiv
{
public:
    explicit CPictureMetadataExiv(const wxString& fileName);
    // The block stays the caller's and must outlive the wrapper.
    CPictureMetadataExiv(const uint8_t* data, const int& size);
    ~CPictureMetadataExiv();
    CPictureMetadataExiv(const CPictureMetadataExiv&) = delete;
    CPictureMetadataExiv& operator=(const CPictureMetadataExiv&) = delete;

    bool IsValid() const { return valid; }
    // True when the file's signature is that of a still picture of a kind
    // exiv2 knows (whatever its name says, and even when the picture is
    // damaged), not a video container's.
    static bool IsStillPicture(const wxString& fileName);
    int GetOrientation();
    wxString GetCreationDate();
    bool HasThumbnail();
    // A stream of the thumbnail's own bytes, or null.
    std::unique_ptr<wxMemoryInputStream> GetExifThumbnail(wxString& extension, int& orientation);
    std::vector<CMetadata> GetMetadataList();
    void GetGpsInfo(bool& hasGps, bool& hasDate, wxString& date, wxString& latitude, wxString& longitude);
    void GetVideoGpsInfo(bool& hasGps, bool& hasDate, wxString& date, wxString& latitude, wxString& longitude);
    // Size 0: sets size to the room the block needs; else fills data.
    void GetExifBlock(uint8_t*& data, unsigned int& size);

    void SetOrientation(const int& orientation);
    void SetCreationDate(const wxString& date);
    void SetGps(const wxString& latitudeRef, const wxString& longitudeRef, const wxString& latitude,
                const wxString& longitude);
    bool CopyMetadata(const wxString& targetFile);

    // "41/1 24/1 1234/100" as decimal degrees printed with "%f".
    static wxString GpsTextToDecimal(const wxString& text);
    // Degrees, minutes, hundredths of seconds as three unsigned rationals.
    static std::unique_ptr<Exiv2::Value> DecimalToRational(const wxString& decimal);
    // Seconds since 1904-01-01 (QuickTime's epoch) as "%Y-%m-%dT%H:%M:%S".
    static wxString QuickTimeDateText(long long seconds);

private:
    void Open(const std::function<void()>& opener);
    static void SetKeyValue(const wxString& key, const wxString& text, Exiv2::ExifData& data);
    static void SetKeyRational(const wxString& key, const wxString& decimal, Exiv2::ExifData& data);
    void WriteExif(const std::function<void(Exiv2::ExifData&)>& change);

    std::unique_ptr<Exiv2::Image> exif;
    bool valid = false;
    wxString fileName;
};
