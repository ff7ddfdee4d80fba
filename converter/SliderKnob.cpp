#include "converter/SliderKnob.h"

#include <wx/utils.h>

#include "resources/ResourceLibrary.h"

namespace Lumivex::Control
{
const wxImage& CCachedIcon::Get(int width, int height)
{
    if (!picture.IsOk() || picture.GetWidth() != width || picture.GetHeight() != height)
        picture = CResourceLibrary::LoadSvgIcon(resourceKey, width, height);
    return picture;
}

float TimeAtPixel(int x, int trackLeft, int trackWidth, float total)
{
    if (trackWidth <= 0)
        return 0.0f;
    return static_cast<float>(x - trackLeft) / static_cast<float>(trackWidth) * total;
}

int PixelOfTime(float time, int trackWidth, float total)
{
    if (total <= 0.0f)
        return 0;
    return static_cast<int>(static_cast<float>(trackWidth) * time / total);
}

bool IsLeftButtonDown()
{
    return wxGetMouseState().LeftIsDown();
}
}
