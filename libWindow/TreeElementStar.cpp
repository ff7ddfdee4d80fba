/*
 * Draws five stars and turns a click into a rating, kept in the database as a link between the
 * photo and a criterion. RatingAt measures from the left edge stored by the last draw. The photo
 * id has to be set before a click, since both the removal and the insertion of a link use it.
 */
#include "libWindow/TreeElementStar.h"

#include "database/SqlCriteria.h"
#include "database/SqlPhotoCriteria.h"
#include "resources/ResourceLibrary.h"

#include <wx/bitmap.h>

using namespace Lumivex::Window;
using namespace Lumivex::Sqlite;

namespace
{
const int StarCount = 5;
const int CatalogueNumber = 1;
const int RatingCategory = 6;

wxString RatingLabel(int rating)
{
    return wxString::Format("%d Star", rating);
}

int64_t RatingCriterion(int rating)
{
    bool inserted = false;
    CSqlCriteria criteria;
    return criteria.GetOrInsertCriteriaId(CatalogueNumber, RatingCategory, RatingLabel(rating), inserted);
}
}

CTreeElementStar::CTreeElementStar()
{
    // The images are loaded once, at twice the scaled theme size; their real width then decides
    // both the spacing and the click areas.
    const int width = 2 * CTheme::ScaleValue(theme.width);
    const int height = 2 * CTheme::ScaleValue(theme.height);
    emptyStar = CResourceLibrary::LoadSvgIcon("IDB_STAREMPTY", width, height);
    yellowStar = CResourceLibrary::LoadSvgIcon("IDB_STARYELLOW", width, height);
}

int CTreeElementStar::RatingAt(int mouseX) const
{
    const int star = GetStarWidth();
    if (star <= 0 || mouseX <= lastX || mouseX >= lastX + StarCount * star)
        return rating;
    const int offset = mouseX - lastX;
    // The left half of the first star clears the rating. With stars 32 wide, offset 10 gives 0,
    // offset 20 gives 1 and offset 40 gives 2.
    if (offset < star / 2)
        return 0;
    return offset / star + 1;
}

void CTreeElementStar::ClickElement(wxWindow* /*window*/, int& mouseX, int& /*mouseY*/)
{
    // The old rating's link goes first, 0 included: a photo has one rating.
    // Looking the criterion up is enough, a missing one has no link.
    if (rating >= 0 && rating <= StarCount)
    {
        CSqlCriteria criteria;
        const int64_t criterion = criteria.GetCriteriaId(CatalogueNumber, RatingCategory, RatingLabel(rating));
        if (criterion >= 0)
        {
            CSqlPhotoCriteria links;
            links.DeletePhotoCriteria(photoId, criterion);
        }
    }

    // Must come after the removal above, which still needs the old rating. A click outside the
    // stars returns the same rating, so its link is simply put back.
    rating = RatingAt(mouseX);

    if (rating >= 0 && rating <= StarCount)
    {
        const int64_t criterion = RatingCriterion(rating);
        if (criterion >= 0)
        {
            CSqlPhotoCriteria links;
            links.InsertPhotoCriteria(photoId, criterion);
        }
    }
}

void CTreeElementStar::DrawElement(wxDC* dc, int& posX, int& posY)
{
    lastX = posX;
    lastY = posY;
    if (!emptyStar.IsOk() || !yellowStar.IsOk())
        return;
    const wxBitmap empty(emptyStar);
    const wxBitmap yellow(yellowStar);
    int x = posX;
    for (int i = 0; i < StarCount; ++i)
    {
        dc->DrawBitmap(i < rating ? yellow : empty, x, posY, true);
        x += emptyStar.GetWidth();
    }
}
