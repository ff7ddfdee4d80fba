#pragma once
// A vector icon rasterised at a size and kept until the size changes, and
// the mapping between a track pixel and a time that both time sliders use.
#include <wx/image.h>
#include <wx/string.h>

namespace Lumivex::Control
{
class CCachedIcon
{
public:
    explicit CCachedIcon(const wxString& key) : resourceKey(key) {}
    // The icon at width x height, loaded again only when the size differs.
    const wxImage& Get(int width, int height);

private:
    wxString resourceKey;
    wxImage picture;
};

// The time under track pixel x (left end 0, right end total); 0 on a
// track without width.
float TimeAtPixel(int x, int trackLeft, int trackWidth, float total);
// The pixel offset of time on a track; 0 when total is 0.
int PixelOfTime(float time, int trackWidth, float total);

// True while the left button is really down: a release outside the window
// sends it no button-up event.
bool IsLeftButtonDown();
}
