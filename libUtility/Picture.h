#pragma once
// The in-memory picture that crosses the system: an 8-bit BGRA matrix with the
// file it came from and the EXIF orientation its pixels still need.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <wx/image.h>
#include <wx/string.h>

#include "libUtility/RgbaColor.h"
#include "platform/cximage/CxImage.h"

struct FIBITMAP;

// wxImage (RGB plus optional alpha plane) to an owning BGRA matrix.
cv::Mat ConvertWxImageToMat(const wxImage& image);

class CPicture
{
public:
    CPicture();
    ~CPicture();

    cv::Mat GetMatrix() const;
    void SetMatrix(const cv::Mat& matrix);
    int GetWidth() const;
    int GetHeight() const;
    bool IsOk() const;
    wxString GetFilename() const { return filename; }
    void SetFilename(const wxString& name) { filename = name; }
    int GetOrientation() const;
    // The EXIF code the pixels still need (they are not turned).
    void SetOrientation(int code) { orientation = code; }
    int GetPixelOffset(int x, int y) const;
    uint8_t* GetPixelPtr(int x, int y);
    CRgbaColor GetPixelColor(int x, int y) const;

    void SetPicture(const cv::Mat& matrix);
    // A BGRA matrix taken over as it is, without a copy of its pixels (the
    // caller makes no other use of them); other matrices as SetPicture.
    void TakeMatrix(cv::Mat&& matrix);
    void SetPictureAndOrientation(const cv::Mat& matrix, int orientation, const wxString& name, bool swapRedBlue);
    void SetwxImage(const wxImage& image);
    void SetCxImage(CxImage& image);
    void LoadFile(const wxString& path);

    wxImage GetwxImage() const;
    CxImage GetCxImage() const;
    // The caller frees the bitmap (FreeImage_Unload).
    FIBITMAP* GetFreeImage() const;
    cv::Mat GetFloatMatrix() const;
    std::vector<uint8_t> GetJpegData() const;
    void SaveFile(const wxString& path) const;

    void FlipVertical();
    void FlipHorizontal();
    bool Rotate90();
    bool Rotate180();
    bool Rotate270();
    void RotateByAngle(int angle);
    void RotateExif(int code);
    void ApplyOrientation(int code);
    void RotateRawExif(int code);
    void ConvertToRgba();
    float GetFitRatio(int boxWidth, int boxHeight) const;
    int ResizeToFit(int boxWidth, int boxHeight);
    int InsertBitmap(CPicture* other, int x, int y, bool blend);

    // Defined by the picture library (libPicture), which can read pages.
    CPicture* LoadPage(const int& index);
    int GetPageCount();

private:
    cv::Mat matrix;
    wxString filename;
    int orientation = 0;
};
