#pragma once

#include <cstdint>
#include <wx/string.h>

namespace Lumivex::Window
{
// What every slider of the programs tells its owner.
class CSliderInterface
{
public:
    virtual ~CSliderInterface() = default;
    virtual void SlidePosChange(const int& position) = 0;
    // The toolbar slider reports the chosen index with an empty key.
    virtual void ZoomPos(const int& position, const wxString& key) = 0;
    virtual void MoveSlider(const int64_t& position) = 0;
    virtual void ClickButton(const int& id) = 0;
    virtual void SetTrackBarPosition(const int& position) = 0;
};
}
