/*
 * Keeps the fields of one list item and answers for its picture. The base kind reports none, while
 * the storage kind holds one as an image, in compact form, or both once it has been unpacked.
 * Setting a valid picture drops the other form, and GetwxImage unpacks on first request.
 * IsPictureLoad remembers a positive TestBitmap.
 */
#include "libThumbnail/ThumbnailData.h"

namespace
{
wxString TwoDigits(int value)
{
    wxString text = wxString::Format("%d", value);
    // 7 becomes "07", while 123 keeps its three digits.
    if (text.length() < 2)
        text = "0" + text;
    return text;
}
}

// The key starts equal to the file name, but a later SetFilename does not change it.
CThumbnailData::CThumbnailData(const wxString& name) : filename(name), keyString(name)
{
}

CThumbnailData::~CThumbnailData() = default;

int CThumbnailData::GetType()
{
    return 0;
}

void CThumbnailData::SetBitmap(wxImage)
{
}

wxImage CThumbnailData::GetwxImage()
{
    return wxImage();
}

int CThumbnailData::GetNbFrame()
{
    return 1;
}

int CThumbnailData::GetNumFrame()
{
    return numFrame;
}

void CThumbnailData::SetNumFrame(const int& value)
{
    numFrame = value;
}

wxString CThumbnailData::GetKeyString()
{
    return keyString;
}

void CThumbnailData::SetKeyString(const wxString& value)
{
    keyString = value;
}

bool CThumbnailData::TestBitmap()
{
    return false;
}

// The remembered picture test is copied too, but a storage record's picture is not.
void CThumbnailData::CopyFrom(const CThumbnailData& other)
{
    if (&other == this)
        return;
    spareNumber1 = other.spareNumber1;
    pictureTestMemory = other.pictureTestMemory;
    refreshFlag = other.refreshFlag;
    filename = other.filename;
    numElement = other.numElement;
    numPhotoId = other.numPhotoId;
    spareText1 = other.spareText1;
    spareText2 = other.spareText2;
    timePositionText = other.timePositionText;
    spareNumber2 = other.spareNumber2;
    spareNumber3 = other.spareNumber3;
    typeElement = other.typeElement;
    timePosition = other.timePosition;
    percent = other.percent;
    loadingFlag = other.loadingFlag;
    numFrame = other.numFrame;
    keyString = other.keyString;
}

bool CThumbnailData::IsPictureLoad()
{
    if (pictureTestMemory)
        return true;
    // Only true is remembered; after false, the next call tests again.
    pictureTestMemory = TestBitmap();
    return pictureTestMemory;
}

void CThumbnailData::SetTimePosition(const int& seconds)
{
    timePosition = seconds;
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int rest = seconds % 60;
    // 3725 seconds give 1, 2 and 5, hence "01:02:05".
    timePositionText = TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(rest);
}

CThumbnailDataStorage::CThumbnailDataStorage(const wxString& name) : CThumbnailData(name)
{
}

CThumbnailDataStorage::~CThumbnailDataStorage() = default;

int CThumbnailDataStorage::GetType()
{
    return 1;
}

void CThumbnailDataStorage::SetBitmap(wxImage bitmap)
{
    if (bitmap.IsOk())
    {
        picture = bitmap;
        // The old compact form must go, or it would remain beside a newer picture.
        compactPicture = Lumivex::Picture::CCompactPicture();
    }
}

void CThumbnailDataStorage::SetCompactPicture(const Lumivex::Picture::CCompactPicture& compact)
{
    if (compact.IsOk())
    {
        compactPicture = compact;
        // GetwxImage prefers an unpacked image, so a kept one would hide the new compact picture.
        picture = wxImage();
    }
}

wxImage CThumbnailDataStorage::GetwxImage()
{
    // The unpacked image is kept, so later calls skip this work; the compact form stays as well.
    if (!picture.IsOk() && compactPicture.IsOk())
        picture = compactPicture.Unpack();
    return picture;
}

bool CThumbnailDataStorage::TestBitmap()
{
    // Answers without unpacking, which keeps the test cheap for long lists.
    return picture.IsOk() || compactPicture.IsOk();
}
