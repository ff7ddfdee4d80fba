#pragma once
// One picture of the resource table BitmapResource: raw pixels, four bytes a
// pixel in blue, green, red, alpha order, top row first.
#include <opencv2/core.hpp>
#include <wx/string.h>

class CPicture;

class CBitmapResource
{
public:
    CBitmapResource() = default;
    ~CBitmapResource();

    // Copies the bytes when present and size > 0.
    void SetData(int width, int height, const void* bytes, int size);
    // Shares the picture's pixels; nothing for null.
    void SetPicture(CPicture* picture);

    wxString GetName() const { return name; }
    void SetName(const wxString& value) { name = value; }
    const uint8_t* GetData() const { return pixels.data; }
    int GetWidth() const { return pixels.cols; }
    int GetHeight() const { return pixels.rows; }
    int GetSize() const { return size; }
    cv::Mat GetMatrix() const { return pixels; }
    float GetFitRatio(int width, int height) const;

private:
    wxString name;
    cv::Mat pixels;
    int size = 0;
};
