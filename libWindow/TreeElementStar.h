#pragma once

#include "libWindow/TreeElement.h"
#include "theme/ThemeTree.h"

#include <wx/image.h>

namespace Lumivex::Window
{
// Five stars rating a photo of the catalogue; a click sets the rating and
// stores it as the photo's "<n> Star" criterion.
class CTreeElementStar : public CTreeElementThemed<CThemeTreeTriangle>
{
public:
    CTreeElementStar();

    void ClickElement(wxWindow* window, int& mouseX, int& mouseY) override;
    void DrawElement(wxDC* dc, int& posX, int& posY) override;

    void SetValue(const int& value) { rating = value; }
    int GetValue() const { return rating; }
    void SetPhotoId(const int& value) { photoId = value; }
    int GetPhotoId() const { return photoId; }
    // Width of one star as drawn.
    int GetStarWidth() const { return yellowStar.IsOk() ? yellowStar.GetWidth() : 0; }

    // The rating that a click at mouseX gives, with the stars last drawn
    // at lastX; the current rating for a click outside them.
    int RatingAt(int mouseX) const;

private:
    int rating = 0;
    wxImage emptyStar;
    wxImage yellowStar;
    int lastX = 0;
    int lastY = 0;
    int photoId = 0;
};
}
