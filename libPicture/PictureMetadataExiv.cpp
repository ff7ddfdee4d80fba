// exiv2 0.27 hands its images out as std::auto_ptr; they move into
// std::unique_ptr at once.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include "libPicture/PictureMetadataExiv.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include <exiv2/exiv2.hpp>
#include <exiv2/matroskavideo.hpp>
#include <exiv2/quicktimevideo.hpp>
#include <exiv2/riffvideo.hpp>
#include <libexif/exif-data.h>
#include <wx/mstream.h>

#include "libPicture/IsoBoxes.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"

namespace
{
// exiv2 0.27 trusts the sizes of a QuickTime file's boxes: for a box
// claiming gigabytes in a file of a few hundred bytes it goes on reading
// past the end for minutes, and on a box of size 0 it stalls; it also walks
// every entry a sample table claims. Such a file gets no metadata from
// exiv2.
bool BoxesFitForExiv2(Lumivex::Picture::Iso::BoxSource& source)
{
    Lumivex::Picture::Iso::Rules rules;
    rules.tables = true;
    return Lumivex::Picture::Iso::BoxesFit(source, rules);
}

// Exiv2::ImageType::asf: its header does not build on its own.
constexpr int kAsfType = 24;

bool IsQuickTime(int type)
{
    return type == Exiv2::ImageType::qtime;
}

// The length is passed along, so text with embedded nulls is not cut. Bytes that are not valid
// UTF-8 give an empty string.
wxString ToText(const std::string& text)
{
    return wxString::FromUTF8(text.c_str(), text.size());
}

// Streaming an EXIF item prints its readable meaning, where toString() gives the raw value. Code
// that needs the number, such as GetOrientation, must therefore use toString().
std::string ItemText(const Exiv2::Metadatum& item)
{
    std::ostringstream stream;
    stream << item;
    return stream.str();
}
}

CPictureMetadataExiv::CPictureMetadataExiv(const wxString& name)
{
    fileName = name;
    // The lambda runs inside Open's try block, so whatever it throws is reported there and leaves
    // the object invalid. The box check has to sit here, because Open calls readMetadata as soon
    // as the lambda returns.
    Open([&] {
        exif.reset(Exiv2::ImageFactory::open(ConvertToStdString(name)).release());
        if (exif && IsQuickTime(exif->imageType()))
        {
            Lumivex::Picture::Iso::FileBoxSource boxes(ConvertToStdString(name));
            if (!BoxesFitForExiv2(boxes))
                throw Exiv2::Error(Exiv2::kerCorruptedMetadata);
        }
    });
}

// The image works on the caller's bytes in place, so they must outlive this object. fileName stays
// empty, which leaves GetExifBlock without a file to load; CPictureMetadata serves that call for
// HEIF and AVIF itself.
CPictureMetadataExiv::CPictureMetadataExiv(const uint8_t* data, const int& size)
{
    Open([&] {
        exif.reset(Exiv2::ImageFactory::open(data, size).release());
        // A negative size becomes 0 instead of wrapping to a huge size_t.
        Lumivex::Picture::Iso::MemoryBoxSource boxes(data, size > 0 ? static_cast<size_t>(size) : 0);
        if (exif && IsQuickTime(exif->imageType()) && !BoxesFitForExiv2(boxes))
            throw Exiv2::Error(Exiv2::kerCorruptedMetadata);
    });
}

CPictureMetadataExiv::~CPictureMetadataExiv() = default;

bool CPictureMetadataExiv::IsStillPicture(const wxString& fileName)
{
    int type = Exiv2::ImageType::none;
    try
    {
        // By the signature alone: nothing of the file is parsed.
        type = Exiv2::ImageFactory::getType(ConvertToStdString(fileName));
    }
    catch (const std::exception& e)
    {
        // Its signature looked like a picture's whose header is damaged
        // (a TIFF's, for one): no video container either.
        fprintf(stderr, "Caught Exiv2 exception '%s'\n", e.what());
        return true;
    }
    // An unknown signature counts as no still picture, as do the four video container types. For a
    // file with a video's name, CPictureMetadata::GetMetadataList then turns to MediaInfo.
    return type != Exiv2::ImageType::none && type != Exiv2::ImageType::qtime && type != Exiv2::ImageType::riff &&
           type != Exiv2::ImageType::mkv && type != kAsfType;
}

// Runs the opener, then parses the metadata. valid turns true only after readMetadata has
// returned, so a failed parse can leave exif set with valid still false. Methods that read parsed
// data mostly test valid; those testing exif alone can meet an image whose parse failed.
void CPictureMetadataExiv::Open(const std::function<void()>& opener)
{
    try
    {
        opener();
        if (!exif)
            throw Exiv2::Error(Exiv2::kerErrorMessage, "exif.get() != 0");
        exif->readMetadata();
        valid = true;
    }
    catch (const Exiv2::AnyError& e)
    {
        // A format Exiv2 does not know (a PDF, for one) carries no metadata
        // it could read: no fault of the file.
        if (e.code() == Exiv2::kerFileContainsUnknownImageType)
            LUMIVEX_TRACE("Caught Exiv2 exception '%s'\n", e.what());
        else
            fprintf(stderr, "Caught Exiv2 exception '%s'\n", e.what());
    }
    catch (const std::exception& e)
    {
        // Damaged data can surface as a standard exception too.
        fprintf(stderr, "Caught Exiv2 exception '%s'\n", e.what());
    }
}

int CPictureMetadataExiv::GetOrientation()
{
    if (!valid)
        return -1;
    try
    {
        Exiv2::ExifData& data = exif->exifData();
        if (data.empty())
            return -1;
        auto it = data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it == data.end())
            return -1;
        // The raw value is a number in text form, so "6" gives 6; text that does not start with a
        // number gives 0, which differs from the -1 for a missing key.
        return atoi(it->toString().c_str());
    }
    catch (...)
    {
        return -1;
    }
}

// Returns the stored text unchanged, without checking its format; a missing key or an exception
// gives an empty string.
wxString CPictureMetadataExiv::GetCreationDate()
{
    wxString date;
    if (!valid)
        return date;
    try
    {
        Exiv2::ExifData& data = exif->exifData();
        auto it = data.findKey(Exiv2::ExifKey("Exif.Image.DateTime"));
        if (it != data.end())
            date = ToText(it->toString());
    }
    catch (...)
    {
    }
    return date;
}

// Copies the thumbnail out to see whether it really has bytes, since the EXIF data alone do not
// prove it. Exceptions pass to the caller; CPictureMetadata::HasThumbnail catches them.
bool CPictureMetadataExiv::HasThumbnail()
{
    if (!exif)
        return false;
    Exiv2::ExifData& data = exif->exifData();
    if (data.empty())
        return false;
    Exiv2::ExifThumbC thumb(data);
    Exiv2::DataBuf buffer = thumb.copy();
    return buffer.size_ > 0 && buffer.pData_ != nullptr;
}

std::unique_ptr<wxMemoryInputStream> CPictureMetadataExiv::GetExifThumbnail(wxString& extension, int& orientation)
{
    if (!exif)
        return nullptr;
    try
    {
        Exiv2::ExifData& data = exif->exifData();
        if (data.empty())
            return nullptr;
        Exiv2::ExifThumbC thumb(data);
        Exiv2::DataBuf buffer = thumb.copy();
        if (buffer.size_ <= 0 || buffer.pData_ == nullptr)
            return nullptr;
        // The outputs are touched only once a thumbnail is known to exist. The extension loses its
        // dot (".jpg" becomes "jpg"), and orientation keeps the caller's value when the key is
        // absent.
        wxString ext = thumb.extension();
        if (ext.StartsWith("."))
            ext = ext.Mid(1);
        extension = ext;
        auto it = data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it != data.end())
            orientation = atoi(it->toString().c_str());
        // The stream owns its copy of the bytes (the exiv2 buffer dies here).
        wxMemoryOutputStream copy;
        copy.Write(buffer.pData_, static_cast<size_t>(buffer.size_));
        return std::make_unique<wxMemoryInputStream>(copy);
    }
    catch (...)
    {
        return nullptr;
    }
}

// The result is in UTC. The offset is 24107 days of 86400 seconds, so 2082931200 leaves 86400 and
// gives 1970-01-02T00:00:00.
wxString CPictureMetadataExiv::QuickTimeDateText(long long seconds)
{
    // QuickTime counts from 1904-01-01; Unix time from 1970-01-01.
    const long long unixSeconds = seconds - 2082844800LL;
    const time_t when = static_cast<time_t>(unixSeconds);
    struct tm parts;
    if (!gmtime_r(&when, &parts))
        return wxString();
    // Room for the 19 characters of a four-digit year and the terminator. A longer year does not
    // fit, strftime returns 0 and the result is empty.
    char text[20];
    if (strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &parts) == 0)
        return wxString();
    return wxString(text);
}

// Lists just the first group that has entries, in the order EXIF, IPTC, XMP; the groups are not
// merged. If an exception ends the loop, the rows collected so far are returned.
std::vector<CMetadata> CPictureMetadataExiv::GetMetadataList()
{
    std::vector<CMetadata> list;
    if (!valid || !exif)
        return list;
    try
    {
        Exiv2::ExifData& exifData = exif->exifData();
        Exiv2::IptcData& iptcData = exif->iptcData();
        Exiv2::XmpData& xmpData = exif->xmpData();
        if (!exifData.empty())
        {
            for (const auto& item : exifData)
            {
                CMetadata row;
                row.key = ToText(item.key());
                row.value = ToText(ItemText(item));
                list.push_back(row);
            }
        }
        else if (!iptcData.empty())
        {
            for (const auto& item : iptcData)
            {
                if (item.typeId() != Exiv2::unsignedByte)
                    continue;
                // Limits the shown text to 1024 bytes, which is 512 UTF-16 units.
                const long size = std::min<long>(item.size(), 1024);
                // Sized by the whole item and not by the limit above, because copy() writes the
                // full value.
                std::vector<Exiv2::byte> raw(static_cast<size_t>(item.size()) + 2, 0);
                item.copy(raw.data(), Exiv2::littleEndian);
                std::u16string wide;
                // Joins byte pairs with the low byte first, so 41 00 becomes U+0041. The bound i +
                // 1 < size drops an odd last byte instead of pairing it with one past the limit.
                for (long i = 0; i + 1 < size; i += 2)
                    wide.push_back(static_cast<char16_t>(raw[i] | (raw[i + 1] << 8)));
                CMetadata row;
                row.key = ToText(item.key());
                row.value = wxString(reinterpret_cast<const char*>(wide.data()), wxMBConvUTF16LE(), wide.size() * 2);
                list.push_back(row);
            }
        }
        else if (!xmpData.empty())
        {
            // Set when the MIME type entry is met, so it affects just the date entries that come
            // after it in the list.
            bool quickTime = false;
            for (const auto& item : xmpData)
            {
                CMetadata row;
                row.key = ToText(item.key());
                std::string value = ItemText(item);
                if (item.key() == "Xmp.video.MimeType" && value == "video/quicktime")
                    quickTime = true;
                if (quickTime && item.key().find("Date") != std::string::npos)
                {
                    const long long number = atoll(value.c_str());
                    // Zero, negative or non-numeric dates keep their original text.
                    if (number > 0)
                        value = ConvertToUTF8(QuickTimeDateText(number));
                }
                row.value = ToText(value);
                list.push_back(row);
            }
        }
    }
    catch (...)
    {
    }
    return list;
}

// Turns three "numerator/denominator" pieces for degrees, minutes and seconds into decimal
// degrees. "48/1 30/1 1800/100" is 48 + 30/60 + 18/3600, about 48.505. Any other number of pieces
// gives "0.000000", and a zero denominator makes its piece 0. The arithmetic is single precision.
wxString CPictureMetadataExiv::GpsTextToDecimal(const wxString& text)
{
    const std::vector<wxString> pieces = SplitString(text, ' ');
    if (pieces.size() != 3)
        return wxString::Format("%f", 0.0);
    float parts[3];
    for (int i = 0; i < 3; ++i)
    {
        const std::vector<wxString> fraction = SplitString(pieces[i], '/');
        // The index below needs both halves; GetGpsInfo catches this exception.
        if (fraction.size() < 2)
            throw std::out_of_range("coordinate piece without a denominator");
        const int numerator = atoi(fraction[0].mb_str());
        const int denominator = atoi(fraction[1].mb_str());
        parts[i] = denominator != 0 ? static_cast<float>(numerator) / static_cast<float>(denominator) : 0.0f;
    }
    const float sum = parts[0] + parts[1] * (1.0f / 60.0f) + parts[2] * (1.0f / 3600.0f);
    return wxString::Format("%f", static_cast<double>(sum));
}

void CPictureMetadataExiv::GetGpsInfo(bool& hasGps, bool& hasDate, wxString& date, wxString& latitude,
                                      wxString& longitude)
{
    hasGps = false;
    hasDate = false;
    if (!valid)
        return;
    try
    {
        Exiv2::ExifData& data = exif->exifData();
        if (data.empty())
            return;
        latitude = wxString();
        longitude = wxString();
        auto it = data.findKey(Exiv2::ExifKey("Exif.Image.DateTime"));
        if (it != data.end())
        {
            hasDate = true;
            date = ToText(ItemText(*it));
        }
        // This tag points to the GPS directory, so without it there are no coordinates to look up.
        if (data.findKey(Exiv2::ExifKey("Exif.Image.GPSTag")) == data.end())
        {
            hasGps = false;
            return;
        }
        hasGps = true;
        auto read = [&](const char* key) {
            auto found = data.findKey(Exiv2::ExifKey(key));
            return found != data.end() ? ToText(found->toString()) : wxString();
        };
        const wxString latitudeRef = read("Exif.GPSInfo.GPSLatitudeRef");
        const wxString longitudeRef = read("Exif.GPSInfo.GPSLongitudeRef");
        latitude = read("Exif.GPSInfo.GPSLatitude");
        longitude = read("Exif.GPSInfo.GPSLongitude");
        // A coordinate without its hemisphere is ambiguous, so all four texts must be present.
        // Otherwise hasGps goes back to false, although latitude and longitude may still hold raw
        // rational text.
        if (!latitude.empty() && !longitude.empty() && !latitudeRef.empty() && !longitudeRef.empty())
        {
            latitude = GpsTextToDecimal(latitude);
            longitude = GpsTextToDecimal(longitude);
            // The rationals carry no sign, so it comes from the reference: 48.5 with "S" becomes
            // "-48.5".
            if (latitudeRef == "S")
                latitude = "-" + latitude;
            if (longitudeRef == "W")
                longitude = "-" + longitude;
        }
        else
            hasGps = false;
    }
    catch (...)
    {
    }
}

// The counterpart of GetGpsInfo for videos, whose position and dates come from the XMP entries.
// Outputs without a matching entry keep the caller's values, apart from the two flags, which start
// as false.
void CPictureMetadataExiv::GetVideoGpsInfo(bool& hasGps, bool& hasDate, wxString& date, wxString& latitude,
                                           wxString& longitude)
{
    hasGps = false;
    hasDate = false;
    if (!valid)
        return;
    try
    {
        Exiv2::XmpData& data = exif->xmpData();
        if (data.empty())
            return;
        bool quickTime = false;
        for (const auto& item : data)
        {
            const std::string key = item.key();
            const std::string value = ItemText(item);
            if (key == "Xmp.video.MimeType")
                quickTime = quickTime || value == "video/quicktime";
            else if (key == "Xmp.video.GPSCoordinates")
            {
                hasGps = true;
                // Each sign begins a number: +48.8577+002.2950+035.000/
                std::vector<std::string> numbers;
                // The example splits into "+48.8577", "+002.2950" and "+035.000/". The first two
                // become latitude 48.8577 and longitude 2.295, and the third is ignored.
                // Characters before the first sign are dropped.
                for (char c : value)
                {
                    if (c == '+' || c == '-')
                        numbers.emplace_back(1, c);
                    else if (!numbers.empty())
                        numbers.back().push_back(c);
                }
                if (numbers.size() >= 1)
                    latitude =
                        wxString::Format("%f", static_cast<double>(static_cast<float>(atof(numbers[0].c_str()))));
                if (numbers.size() >= 2)
                    longitude =
                        wxString::Format("%f", static_cast<double>(static_cast<float>(atof(numbers[1].c_str()))));
            }
            else if (key.find("TrackCreateDate") != std::string::npos)
            {
                hasDate = true;
                // QuickTime dates are second counts from 1904 and need converting; other
                // containers' text is taken as it is.
                if (!quickTime)
                    date = ToText(value);
                else if (atoll(value.c_str()) > 0)
                    date = QuickTimeDateText(atoll(value.c_str()));
            }
        }
    }
    catch (...)
    {
    }
}

// Loads the file afresh with libexif and works in two calls: size 0 on entry returns the needed
// length, any other size copies at most that many bytes into data. With room for 100 bytes and a
// block of 120, 100 are copied and size stays 100. A file libexif cannot load sets size to 0.
void CPictureMetadataExiv::GetExifBlock(uint8_t*& data, unsigned int& size)
{
    ExifData* exifData = exif_data_new_from_file(static_cast<const char*>(fileName.mb_str()));
    if (!exifData)
    {
        size = 0;
        return;
    }
    unsigned char* block = nullptr;
    unsigned int length = 0;
    exif_data_save_data(exifData, &block, &length);
    exif_data_unref(exifData);
    if (size == 0)
        size = length;
    else if (data && block)
        // Never more than the caller made room for, even if the file grew.
        memcpy(data, block, std::min(size, length));
    // The saved block is a separate allocation owned by this method, so it outlives the unref
    // above and must be freed on both paths.
    free(block);
}

namespace
{
// Replaces the key's value, or adds the key when the data lack it.
void SetKey(const wxString& key, const Exiv2::Value& value, Exiv2::ExifData& data)
{
    Exiv2::ExifKey exifKey(ConvertToUTF8(key));
    auto it = data.findKey(exifKey);
    // Both branches store a clone of the value, so callers may pass one that dies right after the
    // call.
    if (!data.empty() && it != data.end())
        it->setValue(&value);
    else
        data.add(exifKey, &value);
}
}

void CPictureMetadataExiv::SetKeyValue(const wxString& key, const wxString& text, Exiv2::ExifData& data)
{
    Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::asciiString);
    value->read(ConvertToUTF8(text));
    SetKey(key, *value, data);
}

std::unique_ptr<Exiv2::Value> CPictureMetadataExiv::DecimalToRational(const wxString& decimal)
{
    double x = 0.0;
    // ToCDouble expects a point as decimal separator whatever the user's locale.
    decimal.ToCDouble(&x);
    // The hemisphere lives in the reference keys; the rationals are unsigned.
    x = std::fabs(x);
    const double degrees = std::floor(x);
    const double m = (x - degrees) * 60.0;
    const double minutes = std::floor(m);
    const long seconds = std::lround((m - minutes) * 6000.0);
    auto value = std::make_unique<Exiv2::URationalValue>();
    value->value_.push_back({static_cast<uint32_t>(degrees), 1});
    value->value_.push_back({static_cast<uint32_t>(minutes), 1});
    value->value_.push_back({static_cast<uint32_t>(seconds), 100});
    return value;
}

void CPictureMetadataExiv::SetKeyRational(const wxString& key, const wxString& decimal, Exiv2::ExifData& data)
{
    SetKey(key, *DecimalToRational(decimal), data);
}

// Applies a change to the EXIF data and writes the file. Existing data are edited in place, so
// keys the change does not touch survive. There is no handler here: exiv2's exceptions travel up
// to GuardedWrite in CPictureMetadata.
void CPictureMetadataExiv::WriteExif(const std::function<void(Exiv2::ExifData&)>& change)
{
    if (!exif)
        return;
    Exiv2::ExifData& current = exif->exifData();
    if (current.empty())
    {
        Exiv2::ExifData fresh;
        change(fresh);
        exif->setExifData(fresh);
    }
    else
    {
        change(current);
        exif->setExifData(current);
    }
    // Up to this call the change exists in memory alone.
    exif->writeMetadata();
}

void CPictureMetadataExiv::SetOrientation(const int& orientation)
{
    WriteExif([&](Exiv2::ExifData& data) {
        SetKeyValue("Exif.Image.Orientation", wxString::Format("%d", orientation), data);
    });
}

void CPictureMetadataExiv::SetCreationDate(const wxString& date)
{
    WriteExif([&](Exiv2::ExifData& data) { SetKeyValue("Exif.Image.DateTime", date, data); });
}

// Puts all four keys into one WriteExif, so the file is written once. Because DecimalToRational
// drops the sign, a southern or western position depends on the reference text: -33.5 needs "S",
// the letter GetGpsInfo looks for.
void CPictureMetadataExiv::SetGps(const wxString& latitudeRef, const wxString& longitudeRef, const wxString& latitude,
                                  const wxString& longitude)
{
    WriteExif([&](Exiv2::ExifData& data) {
        SetKeyValue("Exif.GPSInfo.GPSLatitudeRef", latitudeRef, data);
        SetKeyRational("Exif.GPSInfo.GPSLatitude", latitude, data);
        SetKeyValue("Exif.GPSInfo.GPSLongitudeRef", longitudeRef, data);
        SetKeyRational("Exif.GPSInfo.GPSLongitude", longitude, data);
    });
}

// Copies just the first group that has entries, in the same EXIF, IPTC or XMP split as the list
// but with XMP tried before IPTC. True also covers a source with nothing to copy, in which case
// the target is not written.
bool CPictureMetadataExiv::CopyMetadata(const wxString& targetFile)
{
    if (!valid)
        return false;
    try
    {
        std::unique_ptr<Exiv2::Image> target(Exiv2::ImageFactory::open(ConvertToStdString(targetFile)).release());
        if (!exif || !target)
            return false;
        // Loads what the target already holds, so that replacing one group does not discard the
        // others when the file is written.
        target->readMetadata();
        if (!exif->exifData().empty())
        {
            target->setExifData(exif->exifData());
            target->writeMetadata();
        }
        else if (!exif->xmpData().empty())
        {
            target->setXmpData(exif->xmpData());
            target->writeMetadata();
        }
        else if (!exif->iptcData().empty())
        {
            target->setIptcData(exif->iptcData());
            target->writeMetadata();
        }
        return true;
    }
    catch (...)
    {
        return false;
    }
}
