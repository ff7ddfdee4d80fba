#pragma once
// One recognised line of a page (header, caption and floating-text lines
// included), with its box in page pixels.
#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace Lumivex::Scanner
{
struct COcrBox
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class COcrLine
{
public:
    int32_t id = 0;  // 0 for the first kept line, then one more each
    COcrBox box;
    wxString text;
    bool selected = true;
};
}
