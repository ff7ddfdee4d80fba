/*
 * Composes one thumbnail cell into a cached bitmap and answers clicks on it. The setters store
 * state and raise `dirty`; `DrawIcone` then asks `GetBitmapIcone` for the bitmap, which is
 * recomposed when `dirty` is set, when its size no longer matches, or when a real picture replaces
 * the placeholder. Recomposing takes the record's image, flips and fits it, then hands it to the
 * picture or video renderer. Fitted placeholders and film strips sit in static caches shared by
 * the cells, while the bicubic resampler at the end serves both picture and strip scaling.
 */
#include "libThumbnail/Icone.h"

#include "libThumbnail/ThumbnailData.h"
#include "libWindow/WindowMain.h"
#include "libUtility/FileUtility.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"
#include "theme/Theme.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <wx/dcmemory.h>

#include <cmath>
#include <vector>

using namespace Lumivex::Window;

namespace
{
// Shared by all cells, UI thread only: the placeholder at the last
// fitted size and the film strip at the last cell width.
wxImage& PlaceholderCache()
{
    static wxImage image;
    return image;
}

wxImage& FilmStripCache()
{
    static wxImage image;
    return image;
}

// Truncated power: negative arguments give 0, which is what lets `SplineWeight` switch its terms
// on one after another as x grows.
double Cube(double t)
{
    return t > 0.0 ? t * t * t : 0.0;
}

// Cubic B-spline kernel built from truncated cubes. It is zero outside -2..2 and not negative
// inside. At x = 0 it gives (8 - 4) / 6 = 2/3, and at x = 1 or x = -1 it gives 1/6, so the taps
// 1/6, 2/3 and 1/6 on a whole position add up to 1.
double SplineWeight(double x)
{
    return (Cube(x + 2.0) - 4.0 * Cube(x + 1.0) + 6.0 * Cube(x) - 4.0 * Cube(x - 1.0)) / 6.0;
}

// Prepares, for one axis, the four source indices and weights behind each destination index, so
// the pixel loop needs no kernel maths. `oldSize` must be at least 1, or the clamped offsets would
// be negative.
void BicubicPrecalcTable(std::vector<BicubicPrecalc>& table, int newSize, int oldSize)
{
    table.resize(static_cast<size_t>(newSize));
    for (int d = 0; d < newSize; ++d)
    {
        // Maps the first and last destination pixels onto the first and last source pixels. Going
        // from 7 to 5 pixels, d = 1 lands on 1 * 6 / 4 = 1.5. A single destination pixel takes the
        // centre of the source, which also avoids dividing by zero.
        const double source =
            newSize > 1 ? static_cast<double>(d) * (oldSize - 1) / (newSize - 1) : (oldSize - 1) * 0.5;
        const double fraction = source - std::trunc(source);
        BicubicPrecalc& entry = table[static_cast<size_t>(d)];
        // The taps run from one pixel before the source position to two after it. For position 1.5
        // the offsets are 0, 1, 2 and 3, with weights of about 0.021, 0.479, 0.479 and 0.021.
        for (int k = -1; k <= 2; ++k)
        {
            const double position = source + k;
            int offset = 0;
            // Taps beyond either end repeat the edge pixel, so the weights still add up to 1 and
            // the resampler stays inside the source buffer.
            if (position < 0.0)
                offset = 0;
            else if (position >= oldSize)
                offset = oldSize - 1;
            else
                offset = static_cast<int>(std::trunc(position));
            entry.offset[k + 1] = offset;
            entry.weight[k + 1] = SplineWeight(k - fraction);
        }
    }
}

void Gradient(wxDC* dc, const wxRect& rect, const wxColour& start, const wxColour& end)
{
    dc->GradientFillLinear(rect, start, end, wxRIGHT);
}

// Skips invalid or empty images, so callers can pass the result of a failed load or resample
// straight through. The final `true` makes the bitmap's mask count when it is drawn.
void DrawPicture(wxDC* dc, const wxImage& picture, int x, int y)
{
    if (picture.IsOk() && picture.GetWidth() > 0 && picture.GetHeight() > 0)
        dc->DrawBitmap(wxBitmap(picture), x, y, true);
}

// Returns a converted copy and leaves the argument as it was; an invalid image gives an empty one.
// Callers rely on this to keep the coloured version for other states.
wxImage Disabled(const wxImage& picture)
{
    return picture.IsOk() ? picture.ConvertToDisabled(255) : wxImage();
}

wxImage Greyscale(const wxImage& picture)
{
    return picture.IsOk() ? picture.ConvertToGreyscale() : wxImage();
}

bool HasSize(const wxImage& picture, int width, int height)
{
    return picture.IsOk() && picture.GetWidth() == width && picture.GetHeight() == height;
}
}

CIcone::CIcone() : settings(CConfigParamInit::GetConfigParam())
{
}

// The record is freed only when the cell owns it, as decided by `SetData` or by an assignment,
// which makes the cell own its clone.
CIcone::~CIcone()
{
    if (ownsRecord)
        delete record;
}

// Copies the look and state of the other cell and gives this one its own clone of the record, so
// the two can be destroyed independently. The composed bitmap is not copied; `dirty` makes the
// next draw build it.
CIcone& CIcone::operator=(const CIcone& other)
{
    if (&other == this)
        return *this;
    theme = other.theme;
    tickedPicture = other.tickedPicture;
    untickedPicture = other.untickedPicture;
    hasCustomColour = other.hasCustomColour;
    customColour = other.customColour;
    showCheckBox = other.showCheckBox;
    showDelete = other.showDelete;
    ticked = other.ticked;
    selected = other.selected;
    pictureReal = other.pictureReal;
    pictureX = other.pictureX;
    numElement = other.numElement;
    posX = other.posX;
    posY = other.posY;
    state = other.state;
    areaWidth = other.areaWidth;
    areaHeight = other.areaHeight;
    processing = other.processing;
    overlayPicture = other.overlayPicture;
    veilPicture = other.veilPicture;

    // The clone is made before the old record is deleted, because both cells may point to the same
    // record and deleting first would leave nothing valid to copy from.
    CThumbnailData* clone = nullptr;
    if (other.record != nullptr)
    {
        clone = new CThumbnailData(other.record->GetFilename());
        clone->CopyFrom(*other.record);
    }
    if (ownsRecord)
        delete record;
    record = clone;
    // Holds for a null clone too, since deleting a null pointer does nothing.
    ownsRecord = true;
    dirty = true;
    return *this;
}

// `deleteData` hands the record over: true lets this cell delete it, false leaves its lifetime to
// the caller, who must then keep it alive as long as the cell uses it.
void CIcone::SetData(CThumbnailData* data, const bool& deleteData)
{
    record = data;
    ownsRecord = deleteData;
}

// Drops the fitted picture as well as raising `dirty`, so the next draw fits the record's image
// afresh instead of reusing the old one.
void CIcone::PictureChanged()
{
    scaledPicture = wxImage();
    pictureReal = false;
    dirty = true;
}

// The copy belongs to the caller, who must delete it. Null when the cell has no record.
CThumbnailData* CIcone::CopyData()
{
    if (record == nullptr)
        return nullptr;
    auto* copy = new CThumbnailData(record->GetFilename());
    copy->CopyFrom(*record);
    return copy;
}

int CIcone::Scaled(int value) const
{
    return CTheme::ScaleValue(value);
}

void CIcone::SetTheme(const CThemeIcone& value)
{
    theme = value;
    dirty = true;
}

// Takes sizes before scaling; they pass through `Scaled` each time they are read. An unchanged
// size returns early, which keeps the fitted picture and the composed bitmap.
void CIcone::SetSizeIcone(const int& width, const int& height)
{
    if (width == theme.width && height == theme.height)
        return;
    theme.width = width;
    theme.height = height;
    scaledPicture.Destroy();
    pictureReal = false;
    dirty = true;
}

// Does not raise `dirty`: the cell is composed with its origin at 0,0 and the position is applied
// when `DrawIcone` copies it out, so moving a cell costs no redraw.
void CIcone::SetPos(const int& x, const int& y)
{
    posX = x;
    posY = y;
}

wxRect CIcone::GetPos()
{
    return wxRect(posX, posY, Scaled(theme.width), Scaled(theme.height));
}

// Holds a single position; a second call overwrites the first.
void CIcone::SavePos()
{
    savedX = posX;
    savedY = posY;
}

void CIcone::RestorePos()
{
    posX = savedX;
    posY = savedY;
}

// Selection outranks hover: a selected cell keeps its state when the pointer enters or leaves.
void CIcone::SetHover(const bool& value)
{
    if (state != StateSelected)
        state = value ? StateHover : StateNormal;
    dirty = true;
}

void CIcone::SetSelected(const bool& value)
{
    selected = value;
    state = value ? StateSelected : StateNormal;
    dirty = true;
}

void CIcone::SetBackgroundColour(const wxColour& colour)
{
    customColour = colour;
    hasCustomColour = true;
    state = StateColoured;
    dirty = true;
}

void CIcone::ShowDelete(const bool& value)
{
    showDelete = value;
    dirty = true;
}

void CIcone::StartProcess()
{
    processing = true;
    dirty = true;
}

void CIcone::EndProcess()
{
    processing = false;
    dirty = true;
}

void CIcone::SetProcessPicture(const wxImage& picture)
{
    overlayPicture = picture;
    dirty = true;
}

void CIcone::SetChecked(const bool& value)
{
    ticked = value;
    dirty = true;
}

// Stores the result in `areaWidth`, which the renderers read later; `GetWidth` computes the same
// value without storing it.
int CIcone::CalculWidth()
{
    areaWidth = GetWidth();
    return areaWidth;
}

int CIcone::CalculHeight()
{
    areaHeight = GetHeight();
    return areaHeight;
}

int CIcone::GetWidth()
{
    return Scaled(theme.width) - 2 * Scaled(theme.marge);
}

// With a label, the picture area is three quarters of the cell height and the rest is left for the
// text: a scaled height of 200 gives 150. Without a label, only the two margins are taken off.
int CIcone::GetHeight()
{
    if (theme.showOnlyThumbnail != 0)
        return Scaled(theme.height) - 2 * Scaled(theme.marge);
    return static_cast<int>(static_cast<double>(Scaled(theme.height)) * 0.75);
}

// Finds the largest size that keeps the proportions and fits the picture area. Small pictures are
// enlarged too. Invalid dimensions give a zero size and a zero scale.
wxSize CIcone::GetFitSize(const int& pictureWidth, const int& pictureHeight, float& scale)
{
    scale = 0.0f;
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return wxSize(0, 0);
    const float areaW = static_cast<float>(GetWidth());
    const float areaH = static_cast<float>(GetHeight());
    const float pw = static_cast<float>(pictureWidth);
    const float ph = static_cast<float>(pictureHeight);
    // Scales by the longer side first, then corrects if the other side overflows. In a 200 x 150
    // area, a 400 x 320 picture starts at 0.5, which makes it 160 high; the factor drops to 150 /
    // 320 = 0.46875 and the result is 187 x 150 after truncation.
    float u = pictureWidth > pictureHeight ? areaW / pw : areaH / ph;
    if (ph * u > areaH)
        u = areaH / ph;
    else if (pw * u > areaW)
        u = areaW / pw;
    scale = u;
    const int width = static_cast<int>(pw * u);
    const int height = static_cast<int>(ph * u);
    return wxSize(width < 0 ? 0 : width, height < 0 ? 0 : height);
}

// Refreshes the stored area and centres the picture horizontally in it. With a margin of 5 and an
// area of 190, a picture 150 wide starts at 5 + 20 = 25. One that fills the area or exceeds it
// starts at the margin.
void CIcone::CalculPosition(const wxImage& picture)
{
    CalculWidth();
    CalculHeight();
    const int width = picture.IsOk() ? picture.GetWidth() : 0;
    const int marge = Scaled(theme.marge);
    pictureX = width < areaWidth ? marge + (areaWidth - width) / 2 : marge;
}

// Returns 1 for the check box, whose tick is already toggled here, 2 for the delete mark, whose
// action is left to the caller, and 0 for anything else.
int CIcone::OnClickElement(const int& x, const int& y, const int& scrollX, const int& scrollY)
{
    // Turns the click into cell coordinates. With x = 130, a scroll of 300 and a cell at 400, the
    // click is 30 pixels into the cell.
    const int rx = x - posX + scrollX;
    const int ry = y - posY + scrollY;
    const int width = Scaled(theme.width);
    const int height = Scaled(theme.height);
    const int marge = Scaled(theme.marge);
    const int boxWidth = Scaled(theme.checkboxWidth);
    const int boxHeight = Scaled(theme.checkboxHeight);
    const bool inBottomBand = height - boxHeight < ry && ry < height;
    // A hidden check box is no target: the click falls on the picture.
    if (showCheckBox && marge < rx && rx < marge + boxWidth && inBottomBand)
    {
        ticked = !ticked;
        dirty = true;
        return 1;
    }
    // The delete image is loaded while drawing, so until then its width is 0 and the range below
    // matches no click.
    const int deleteWidth = deletePicture.IsOk() ? deletePicture.GetWidth() : 0;
    if (showDelete && width - marge - deleteWidth < rx && rx < width - marge && inBottomBand)
        return 2;
    return 0;
}

// Paints the cell at its position plus the given offset. The result is 1 while a placeholder
// stands in for the record's picture, otherwise 0.
int CIcone::DrawIcone(wxDC* dc, const int& offsetX, const int& offsetY, const bool& flipHorizontal,
                      const bool& flipVertical, const bool& forceRedraw)
{
    if (dc == nullptr)
        return 0;
    // Each draw of a hovered or selected multi-frame record advances it by one, so the pace
    // follows the repaints. This comes before `GetBitmapIcone` so that a recompose in the same
    // call reads the record after the step.
    if (record != nullptr && record->GetNbFrame() > 1 && (state == StateHover || state == StateSelected))
        record->SetNumFrame(record->GetNumFrame() + 1);
    int placeholder = 0;
    const wxBitmap bitmap = GetBitmapIcone(flipHorizontal, flipVertical, forceRedraw, placeholder);
    if (bitmap.IsOk())
        dc->DrawBitmap(bitmap, posX + offsetX, posY + offsetY, false);
    return placeholder;
}

// Scales to the fitted size by one of three routes: the toolkit's own scaling at quality 0,
// bicubic for a real picture, or the shared placeholder icon. On the last route only the size of
// `source` matters, not its pixels. Missing settings count as quality 1.
wxImage CIcone::FitPicture(const wxImage& source, bool real)
{
    float scale = 0.0f;
    const wxSize fitted = GetFitSize(source.GetWidth(), source.GetHeight(), scale);
    if (fitted.x < 1 || fitted.y < 1)
        return wxImage();
    const int quality = settings != nullptr ? settings->GetThumbnailQuality() : 1;
    if (quality == 0)
        return source.Scale(fitted.x, fitted.y, wxIMAGE_QUALITY_NORMAL);
    if (real)
        return ResampleBicubic(&source, fitted.x, fitted.y);
    wxImage& cache = PlaceholderCache();
    // The cache has one slot, so a different fitted size replaces its content. A failed load
    // leaves it invalid and is tried again on the next call.
    if (!HasSize(cache, fitted.x, fitted.y))
    {
        cache = CResourceLibrary::LoadSvgIcon("IDB_PHOTOTEMP", fitted.x, fitted.y);
        if (cache.IsOk())
            cache.Replace(0, 0, 0, 255, 255, 255);
    }
    return cache;
}

// Returns the cached cell when nothing has changed and composes it again otherwise. An empty
// bitmap means the cell has no size or the bitmap could not be created.
wxBitmap CIcone::GetBitmapIcone(const bool& flipHorizontal, const bool& flipVertical, const bool& forceRedraw,
                                int& placeholder)
{
    placeholder = 0;
    const int width = Scaled(theme.width);
    const int height = Scaled(theme.height);
    if (width <= 0 || height <= 0)
        return wxBitmap();
    if (forceRedraw)
        dirty = true;
    wxImage picture;
    if (record != nullptr)
        picture = record->GetwxImage();
    // The cell was last composed without a real picture and the record now has one, so the cached
    // bitmap is out of date even though no setter was called.
    if (!pictureReal && picture.IsOk())
        dirty = true;
    if (!dirty && cellBitmap.IsOk() && cellBitmap.GetWidth() == width && cellBitmap.GetHeight() == height)
    {
        // Reports the value from the last composition, so the caller still learns that the cached
        // cell shows a placeholder.
        placeholder = lastPlaceholder;
        return cellBitmap;
    }

    // A new bitmap is created instead of painting over the old one, copies of which may have been
    // returned earlier. If creation fails, `cellBitmap` stays invalid and the next call composes
    // again.
    cellBitmap = wxBitmap(width, height);
    if (!cellBitmap.IsOk())
        return wxBitmap();
    wxMemoryDC dc(cellBitmap);

    if (!(scaledPicture.IsOk() && pictureReal && HasSize(scaledPicture, width, height)))
    {
        if (record != nullptr)
        {
            if (picture.IsOk())
                pictureReal = true;
            else
            {
                pictureReal = false;
                // A blank image of the cell's size stands in, so that `FitPicture` can work out
                // the size of the placeholder.
                picture = wxImage(width, height, true);
                placeholder = 1;
            }
        }
        else
        {
            // Nothing to show: the cell draws its background and marks only.
            pictureReal = false;
            picture = wxImage();
        }
        if (picture.IsOk())
        {
            if (flipHorizontal)
                picture = picture.Mirror(true);
            if (flipVertical)
                picture = picture.Mirror(false);
            scaledPicture = FitPicture(picture, pictureReal);
        }
        else
            scaledPicture = wxImage();
    }

    RenderIcone(&dc, scaledPicture, state);
    // The bitmap has to be released from the memory DC before it can be drawn through another one.
    dc.SelectObject(wxNullBitmap);
    dirty = false;
    lastPlaceholder = placeholder;
    return cellBitmap;
}

// A cell without a record goes to `RenderPicture`, which copes with null and still draws the
// background and marks.
void CIcone::RenderIcone(wxDC* dc, const wxImage& picture, const int& cellState)
{
    if (record != nullptr && record->GetTypeElement() == CThumbnailData::TypeVideo)
        RenderVideo(dc, picture, cellState);
    else
        RenderPicture(dc, picture, cellState);
}

// Lowers the font size one step at a time until the text fits, stopping at 1, where it may still
// be too wide. `font` is changed in place so the caller draws with the size measured here; callers
// pass a copy to keep the theme's font intact.
wxSize CIcone::FitLabel(wxDC* dc, const wxString& text, int maxWidth, CThemeFont& font)
{
    wxSize size = CWindowMain::GetSizeTexte(dc, text, font);
    while (size.GetWidth() > maxWidth && font.fontSize > 1)
    {
        --font.fontSize;
        size = CWindowMain::GetSizeTexte(dc, text, font);
    }
    return size;
}

// Loads the two box images again only when their size no longer matches the scaled theme, so
// ordinary redraws reuse them. A box size of zero or less clears both, and no box is drawn.
void CIcone::UpdateCheckBoxPictures()
{
    const int boxWidth = Scaled(theme.checkboxWidth);
    const int boxHeight = Scaled(theme.checkboxHeight);
    if (boxWidth <= 0 || boxHeight <= 0)
    {
        tickedPicture = wxImage();
        untickedPicture = wxImage();
        return;
    }
    if (!HasSize(tickedPicture, boxWidth, boxHeight))
        tickedPicture = CResourceLibrary::LoadSvgIcon("IDB_CHECKBOX_ON", boxWidth, boxHeight);
    if (!HasSize(untickedPicture, boxWidth, boxHeight))
        untickedPicture = CResourceLibrary::LoadSvgIcon("IDB_CHECKBOX_OFF", boxWidth, boxHeight);
}

void CIcone::UpdateDeletePicture()
{
    const int boxWidth = Scaled(theme.checkboxWidth);
    const int boxHeight = Scaled(theme.checkboxHeight);
    if (boxWidth <= 0 || boxHeight <= 0)
    {
        deletePicture = wxImage();
        return;
    }
    // The greyed version is what gets stored, so it must not be passed through `Disabled` again
    // when drawn.
    if (!HasSize(deletePicture, boxWidth, boxHeight))
        deletePicture = Disabled(CResourceLibrary::LoadSvgIcon("IDB_DELETE", boxWidth, boxHeight));
}

// Paints from back to front: background, picture, label, check box, delete mark, then the
// processing veil and overlay. Later layers cover earlier ones, so the order matters.
void CIcone::RenderPicture(wxDC* dc, const wxImage& picture, const int& cellState)
{
    const int width = Scaled(theme.width);
    const int height = Scaled(theme.height);
    const int marge = Scaled(theme.marge);
    const wxRect rect(0, 0, width, height);

    if (cellState == StateNormal)
    {
        if (ticked)
            Gradient(dc, rect, theme.colorSelectTop, theme.colorSelectBottom);
        else
            Gradient(dc, rect, theme.colorBack, theme.colorBack);
    }
    else if (cellState == StateHover || cellState == StateSelected)
    {
        if (ticked)
            Gradient(dc, rect, theme.colorSelectTop, theme.colorSelectBottom);
        else
            Gradient(dc, rect, theme.colorTop, theme.colorBottom);
    }
    else
        CWindowMain::FillRect(dc, rect, hasCustomColour ? customColour : theme.colorBack);

    if (record != nullptr)
    {
        // Must come before the drawing and the label: it sets `pictureX` and the `areaWidth` that
        // limits the text.
        CalculPosition(picture);
        DrawPicture(dc, picture, pictureX, marge);

        if (theme.showOnlyThumbnail == 0)
        {
            wxString text;
            if (record->GetTypeElement() == CThumbnailData::TypePicture)
                text = GetFileName(record->GetFilename());
            else if (record->GetTypeElement() == CThumbnailData::TypePage)
                text = record->GetKeyString();
            else
                text = record->GetFilename();
            if (!text.IsEmpty())
            {
                CThemeFont font = theme.themeFont;
                const wxSize size = FitLabel(dc, text, areaWidth, font);
                // Centred across the whole cell and set two margins above the bottom edge. With a
                // height of 200, a margin of 5 and text 16 high, the label starts at 200 - 10 - 16
                // = 174.
                CWindowMain::DrawTexte(dc, text, (width - size.GetWidth()) / 2, height - 2 * marge - size.GetHeight(),
                                       font);
            }
        }
    }

    if (showCheckBox)
    {
        UpdateCheckBoxPictures();
        // The unticked image also serves when the ticked one could not be loaded.
        const wxImage& box = ticked && tickedPicture.IsOk() ? tickedPicture : untickedPicture;
        if (box.IsOk())
            DrawPicture(dc, cellState == StateNormal ? Disabled(box) : box, marge, height - marge - box.GetHeight());
    }

    if (showDelete)
    {
        UpdateDeletePicture();
        if (deletePicture.IsOk())
            DrawPicture(dc, deletePicture, width - marge - deletePicture.GetWidth(),
                        height - marge - deletePicture.GetHeight());
    }

    if (processing && overlayPicture.IsOk())
    {
        const int pictureWidth = picture.IsOk() ? picture.GetWidth() : 0;
        const int pictureHeight = picture.IsOk() ? picture.GetHeight() : 0;
        if (pictureWidth > 0 && pictureHeight > 0)
        {
            // The half-transparent white veil is kept between draws and rebuilt only when the
            // picture size changes.
            if (!HasSize(veilPicture, pictureWidth, pictureHeight))
            {
                veilPicture = wxImage(pictureWidth, pictureHeight, false);
                veilPicture.SetRGB(wxRect(0, 0, pictureWidth, pictureHeight), 255, 255, 255);
                // The alpha channel has to exist before `GetAlpha` can return a buffer to fill.
                veilPicture.InitAlpha();
                unsigned char* alpha = veilPicture.GetAlpha();
                for (size_t i = 0, n = static_cast<size_t>(pictureWidth) * pictureHeight; i < n; ++i)
                    alpha[i] = 128;
            }
            DrawPicture(dc, veilPicture, pictureX, marge);
        }
        DrawPicture(dc, Greyscale(overlayPicture), pictureX + (pictureWidth - overlayPicture.GetWidth()) / 2,
                    marge + (pictureHeight - overlayPicture.GetHeight()) / 2);
    }
}

// Draws the picture between two film strips at the top and bottom of the cell. An unticked cell in
// the normal state shows its picture in grey under coloured strips; a ticked, hovered or selected
// one shows a coloured picture and greyed strips.
void CIcone::RenderVideo(wxDC* dc, const wxImage& picture, const int& cellState)
{
    const int width = Scaled(theme.width);
    const int height = Scaled(theme.height);
    const int marge = Scaled(theme.marge);
    const wxRect rect(0, 0, width, height);
    const wxImage strip = GetCadreVideo();
    const wxImage greyStrip = Disabled(strip);
    const int stripHeight = strip.IsOk() ? strip.GetHeight() : 0;
    const bool normal = cellState == StateNormal;
    const bool active = cellState == StateHover || cellState == StateSelected;

    if (normal && ticked)
        Gradient(dc, rect, theme.colorSelectTop, theme.colorSelectBottom);
    else if (normal)
        CWindowMain::FillRect(dc, rect, theme.colorBack);
    else if (active)
        Gradient(dc, rect, theme.colorTop, theme.colorBottom);

    if (normal)
        DrawPicture(dc, ticked ? greyStrip : strip, 0, 0);
    else if (active)
        DrawPicture(dc, greyStrip, 0, 0);

    // Caps the picture height to leave room for both strips and 40 more pixels: a cell 200 high
    // with strips of 20 allows 120. Below 1, the resampler returns an empty image and no picture
    // is drawn.
    const int limit = height - (2 * stripHeight + 40);
    wxImage shown = picture;
    // Only the height is reduced. The width stays, so the `pictureX` computed from `picture` is
    // right for `shown` too.
    if (shown.IsOk() && shown.GetHeight() > limit)
        shown = ResampleBicubic(&picture, picture.GetWidth(), limit);
    const int shownHeight = shown.IsOk() ? shown.GetHeight() : 0;

    if (record == nullptr)
        return;
    CalculPosition(picture);
    // Without a label the picture is centred between the strips: height 200, strips of 20 and a
    // picture 100 high give 20 + 60 / 2 = 50. With a label it sits directly under the top strip,
    // which leaves the free space below for the text.
    const int pictureY =
        theme.showOnlyThumbnail != 0 ? stripHeight + (height - 2 * stripHeight - shownHeight) / 2 : stripHeight;
    if (normal && ticked)
    {
        DrawPicture(dc, shown, pictureX, pictureY);
        DrawPicture(dc, greyStrip, 0, height - stripHeight);
    }
    else if (normal)
    {
        DrawPicture(dc, Greyscale(shown), pictureX, pictureY);
        DrawPicture(dc, strip, 0, height - stripHeight);
    }
    else if (active)
    {
        DrawPicture(dc, shown, pictureX, pictureY);
        DrawPicture(dc, greyStrip, 0, height - stripHeight);
    }

    if (theme.showOnlyThumbnail == 0)
    {
        const wxString text = record->GetTimePositionText();
        if (!text.IsEmpty())
        {
            CThemeFont font = theme.themeFont;
            const wxSize size = FitLabel(dc, text, width, font);
            // Centres the text in the gap between picture and bottom strip. With the picture
            // ending at 120, the strip starting at 180 and text 16 high, it starts at 120 + 44 / 2
            // = 142.
            CWindowMain::DrawTexte(
                dc, text, (width - size.GetWidth()) / 2,
                pictureY + shownHeight + (height - 2 * stripHeight - size.GetHeight() - shownHeight) / 2, font);
        }
    }

    if (showCheckBox)
    {
        UpdateCheckBoxPictures();
        const wxImage& box = ticked ? tickedPicture : untickedPicture;
        if (box.IsOk())
            DrawPicture(dc, box, marge, height - marge - box.GetHeight());
    }
}

// Stretches the strip to the cell width and keeps its own height. Callers get a deep copy, so they
// cannot alter the shared cache. After a failed load the cache stays empty and the next call tries
// again.
wxImage CIcone::GetCadreVideo()
{
    const int width = Scaled(theme.width);
    wxImage& cache = FilmStripCache();
    if (cache.IsOk() && cache.GetWidth() == width)
        return cache.Copy();
    const wxImage strip = LoadImageFromFile("IDB_CADRE_VIDEO");
    cache = strip.IsOk() ? ResampleBicubic(&strip, width, strip.GetHeight()) : wxImage();
    return cache.IsOk() ? cache.Copy() : wxImage();
}

// Resamples with a 4 x 4 neighbourhood per pixel, using one weight table per axis. The source is
// only read, and the result carries RGB without alpha. Invalid input or a size below 1 gives an
// empty image.
wxImage CIcone::ResampleBicubic(const wxImage* source, const int& width, const int& height)
{
    if (source == nullptr || !source->IsOk() || source->GetWidth() < 1 || source->GetHeight() < 1 || width < 1 ||
        height < 1)
        return wxImage();
    // Left uncleared, since the loop below writes every pixel.
    wxImage result(width, height, false);
    if (!result.IsOk() || result.GetData() == nullptr)
        return wxImage();

    const int sourceWidth = source->GetWidth();
    std::vector<BicubicPrecalc> rows;
    std::vector<BicubicPrecalc> columns;
    BicubicPrecalcTable(rows, height, source->GetHeight());
    BicubicPrecalcTable(columns, width, sourceWidth);

    // Raw buffers are fetched before the parallel part, so the workers do not touch the `wxImage`
    // objects.
    const unsigned char* from = source->GetData();
    unsigned char* to = result.GetData();
    // Rows are shared out among threads without locks: each task writes just its own rows, and the
    // source and tables are read-only. The call returns when all rows are done, so the captured
    // locals outlive the workers.
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& range) {
        for (int y = range.begin(); y != range.end(); ++y)
        {
            const BicubicPrecalc& row = rows[static_cast<size_t>(y)];
            unsigned char* out = to + static_cast<size_t>(y) * width * 3;
            for (int x = 0; x < width; ++x)
            {
                const BicubicPrecalc& column = columns[static_cast<size_t>(x)];
                double red = 0.0;
                double green = 0.0;
                double blue = 0.0;
                for (int k = 0; k < 4; ++k)
                {
                    const size_t line = static_cast<size_t>(row.offset[k]) * sourceWidth;
                    for (int i = 0; i < 4; ++i)
                    {
                        const unsigned char* pixel = from + (line + column.offset[i]) * 3;
                        // The kernel is separable, so the weight of a pixel is its row weight
                        // times its column weight, and the sixteen products add up to 1.
                        const double weight = row.weight[k] * column.weight[i];
                        red += pixel[0] * weight;
                        green += pixel[1] * weight;
                        blue += pixel[2] * weight;
                    }
                }
                // Adding 0.5 before truncation rounds to nearest. No clamp is needed, because
                // weights that are not negative and add up to 1 keep the sum within 0 to 255.
                out[0] = static_cast<unsigned char>(red + 0.5);
                out[1] = static_cast<unsigned char>(green + 0.5);
                out[2] = static_cast<unsigned char>(blue + 0.5);
                out += 3;
            }
        }
    });
    return result;
}
