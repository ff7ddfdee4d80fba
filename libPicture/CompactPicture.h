#pragma once
// A picture kept small in memory, unpacked only when shown: its RGB pixels
// compressed without loss (PNG, quickly), or, for a picture that came from
// a JPEG (a scanned page), as a high-quality JPEG again: the grain of a
// scan is what no lossless form takes out. Copies share the data; any
// thread may read one.
#include <cstddef>
#include <memory>
#include <vector>

#include <wx/image.h>

namespace Lumivex::Picture
{
class CCompactPicture
{
public:
    enum class Kind
    {
        Exact,
        Photograph
    };
    CCompactPicture() = default;
    // The image's RGB pixels (its alpha is not kept); invalid for an
    // invalid image.
    explicit CCompactPicture(const wxImage& picture, Kind kind = Kind::Exact);

    bool IsOk() const { return data != nullptr; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    // Whether Unpack gives back exactly the pixels it was made of.
    bool IsLossless() const { return lossless; }
    // The pixels as a new image; an invalid one when there are none.
    wxImage Unpack() const;
    // Bytes held.
    size_t GetBytes() const { return data != nullptr ? data->size() : 0; }

private:
    std::shared_ptr<const std::vector<unsigned char>> data;
    int width = 0;
    int height = 0;
    bool lossless = true;
};
}
