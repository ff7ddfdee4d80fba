#pragma once

// One item of a thumbnail list: the file (or page or frame of a file) that
// one cell of a grid shows, the numbers and texts the list keeps with it, and
// how its picture is obtained. The base kind has no picture; the storage
// kind keeps the picture handed to it. A record holds no lock: its owner
// serialises the calls.

#include <wx/image.h>
#include <wx/string.h>

#include "libPicture/CompactPicture.h"

#include <cstdint>

class CThumbnailData
{
public:
    explicit CThumbnailData(const wxString& filename);
    virtual ~CThumbnailData();

    virtual void NoOperation() {}
    // 0 base, 1 storage, 2 catalogue-backed.
    virtual int GetType();
    // Ignored by the base kind.
    virtual void SetBitmap(wxImage bitmap);
    virtual wxImage GetwxImage();
    virtual int GetNbFrame();
    virtual int GetNumFrame();
    virtual void SetNumFrame(const int& numFrame);
    virtual wxString GetKeyString();
    virtual void SetKeyString(const wxString& keyString);
    virtual bool TestBitmap();

    // Every field of this class except the processed flag.
    void CopyFrom(const CThumbnailData& other);
    // TestBitmap remembered once true, until SetPictureTestMemory(false).
    bool IsPictureLoad();
    void SetPictureTestMemory(const bool& value) { pictureTestMemory = value; }

    // Also writes the "hh:mm:ss" text (hours of more than two digits as they are).
    void SetTimePosition(const int& seconds);
    int GetTimePosition() const { return timePosition; }
    wxString GetTimePositionText() const { return timePositionText; }

    wxString GetFilename() const { return filename; }
    void SetFilename(const wxString& value) { filename = value; }
    int GetNumElement() const { return numElement; }
    void SetNumElement(const int& value) { numElement = value; }
    int GetNumPhotoId() const { return numPhotoId; }
    void SetNumPhotoId(const int& value) { numPhotoId = value; }
    int GetTypeElement() const { return typeElement; }
    void SetTypeElement(const int& value) { typeElement = value; }
    int GetPercent() const { return percent; }
    void SetPercent(const int& value) { percent = value; }
    bool GetLoadingFlag() const { return loadingFlag; }
    void SetLoadingFlag(const bool& value) { loadingFlag = value; }
    bool GetProcessedFlag() const { return processedFlag; }
    void SetProcessedFlag(const bool& value) { processedFlag = value; }
    bool GetRefreshFlag() const { return refreshFlag; }
    void SetRefreshFlag(const bool& value) { refreshFlag = value; }

    int GetSpareNumber1() const { return spareNumber1; }
    void SetSpareNumber1(const int& value) { spareNumber1 = value; }
    int GetSpareNumber2() const { return spareNumber2; }
    void SetSpareNumber2(const int& value) { spareNumber2 = value; }
    int GetSpareNumber3() const { return spareNumber3; }
    void SetSpareNumber3(const int& value) { spareNumber3 = value; }
    wxString GetSpareText() const { return spareText2; }
    void SetSpareText(const wxString& value) { spareText2 = value; }

    // Kinds of item that lists declare.
    static constexpr int TypePicture = 1;
    static constexpr int TypeVideo = 6;
    static constexpr int TypePage = 8;

protected:
    int32_t spareNumber1 = 0;
    bool pictureTestMemory = false;
    bool refreshFlag = false;
    wxString filename;
    int32_t numElement = 0;
    int32_t numPhotoId = -1;
    wxString spareText1;
    wxString spareText2;
    wxString timePositionText;
    int32_t spareNumber2 = 0;
    int32_t spareNumber3 = 0;
    int32_t typeElement = TypePicture;
    int32_t timePosition = 0;
    int32_t percent = 10;
    bool loadingFlag = false;
    bool processedFlag = false;
    int32_t numFrame = 0;
    wxString keyString;
};

class CThumbnailDataStorage : public CThumbnailData
{
public:
    explicit CThumbnailDataStorage(const wxString& filename);
    ~CThumbnailDataStorage() override;

    int GetType() override;
    // Keeps a valid picture; an invalid one leaves the kept one.
    void SetBitmap(wxImage bitmap) override;
    // The picture kept compressed, unpacked the first time it is asked for
    // (a list of many pages unpacks only the cells it draws).
    void SetCompactPicture(const Lumivex::Picture::CCompactPicture& compact);
    wxImage GetwxImage() override;
    bool TestBitmap() override;

private:
    wxImage picture;
    Lumivex::Picture::CCompactPicture compactPicture;
};
