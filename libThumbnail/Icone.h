#pragma once

// One cell of a thumbnail grid: the record of one item (owned or borrowed),
// its place and state in the grid, and the bitmap it renders of itself:
// background, the item's picture fitted into the picture area, a label, an
// optional check box and delete mark, and an optional processing veil.
// Video items get a film-strip frame. All drawing runs on the UI thread.

#include "theme/ThemeThumbnail.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <mutex>

class CThumbnailData;
class CLumivexConfigParam;

namespace Lumivex::Window
{
// Weights and source offsets of one destination row or column.
struct BicubicPrecalc
{
    double weight[4];
    int offset[4];
};

class CIcone
{
public:
    // States of a cell.
    static constexpr int StateNormal = 1;
    static constexpr int StateHover = 2;
    static constexpr int StateSelected = 3;
    static constexpr int StateColoured = 4;

    CIcone();
    ~CIcone();
    CIcone(const CIcone&) = delete;
    // Copies the look, flags and position; the record becomes an owned
    // clone of the other's (none when the other has none).
    CIcone& operator=(const CIcone& other);

    void Lock() { mutex.lock(); }
    void Unlock() { mutex.unlock(); }

    void SetData(CThumbnailData* data, const bool& deleteData = true);
    // The record's picture changed: the cell fits and draws it anew.
    void PictureChanged();
    CThumbnailData* GetData() const { return record; }
    // A new plain record with the fields of this one (null without a
    // record); the caller deletes it.
    CThumbnailData* CopyData();

    void SetTheme(const CThemeIcone& theme);
    const CThemeIcone& GetTheme() const { return theme; }
    void SetSizeIcone(const int& width, const int& height);
    void SetPos(const int& x, const int& y);
    void SetWindowPos(const int& x, const int& y) { SetPos(x, y); }
    wxRect GetPos();
    void SavePos();
    void RestorePos();
    int GetXPos() const { return posX; }
    int GetYPos() const { return posY; }

    void SetHover(const bool& value);
    void SetSelected(const bool& value);
    bool IsSelected() const { return selected; }
    void SetBackgroundColour(const wxColour& colour);
    void SetChecked(const bool& value);
    bool IsChecked() const { return ticked; }
    // Each of these changes the look: the next draw rebuilds the bitmap.
    void ShowDelete(const bool& value);
    void StartProcess();
    void EndProcess();
    bool IsProcessing() const { return processing; }
    void SetProcessPicture(const wxImage& picture);
    int GetState() const { return state; }
    bool IsDeleteData() const { return ownsRecord; }

    // 1: the check box was hit (its mark toggled); 2: the delete mark;
    // 0 elsewhere. x, y in the grid's window, scroll of the grid.
    int OnClickElement(const int& x, const int& y, const int& scrollX, const int& scrollY);
    // Draws the cell at its position plus the offset; 1 when a placeholder
    // stood in for the item's picture.
    int DrawIcone(wxDC* dc, const int& offsetX, const int& offsetY, const bool& flipHorizontal,
                  const bool& flipVertical, const bool& forceRedraw);
    // The cell's bitmap, rebuilt when its look changed; an invalid bitmap
    // for a cell size of 0 or less.
    wxBitmap GetBitmapIcone(const bool& flipHorizontal, const bool& flipVertical, const bool& forceRedraw,
                            int& placeholder);
    void RenderIcone(wxDC* dc, const wxImage& picture, const int& state);
    void RenderPicture(wxDC* dc, const wxImage& picture, const int& state);
    void RenderVideo(wxDC* dc, const wxImage& picture, const int& state);
    void CalculPosition(const wxImage& picture);
    wxImage GetCadreVideo();

    // The picture area of the theme; the Calcul forms also store it.
    int GetWidth();
    int GetHeight();
    int CalculWidth();
    int CalculHeight();
    int GetAreaWidth() const { return areaWidth; }
    int GetAreaHeight() const { return areaHeight; }
    int GetPictureX() const { return pictureX; }
    // Size of a picture of pictureWidth x pictureHeight fitted into the
    // picture area, and the scale used.
    wxSize GetFitSize(const int& pictureWidth, const int& pictureHeight, float& scale);

    // Cubic B-spline resampling of the RGB channels (no alpha in the
    // result); an empty image for an invalid source or a side below 1.
    static wxImage ResampleBicubic(const wxImage* source, const int& width, const int& height);

    // Draw the check box (set for all cells by the grid or by subclasses).
    bool showCheckBox = false;
    // The item's position given by the list that made the cell; the sort key.
    int numElement = 0;

private:
    int Scaled(int value) const;
    void UpdateCheckBoxPictures();
    void UpdateDeletePicture();
    // The theme font lowered point by point (not below 1) until the text
    // is at most maxWidth wide; its extent in that font.
    wxSize FitLabel(wxDC* dc, const wxString& text, int maxWidth, CThemeFont& font);
    wxImage FitPicture(const wxImage& picture, bool real);

    std::mutex mutex;
    CThemeIcone theme;
    CThumbnailData* record = nullptr;
    wxImage tickedPicture;
    wxImage untickedPicture;
    wxImage deletePicture;
    bool hasCustomColour = false;
    wxColour customColour;
    bool showDelete = false;
    bool ticked = false;
    bool selected = false;
    bool pictureReal = true;
    int pictureX = 0;
    int posX = 0;
    int posY = 0;
    int savedX = 0;
    int savedY = 0;
    bool ownsRecord = true;
    CLumivexConfigParam* settings = nullptr;
    int state = StateNormal;
    int areaWidth = 0;
    int areaHeight = 0;
    bool processing = false;
    wxImage overlayPicture;
    wxImage veilPicture;
    wxImage scaledPicture;
    wxBitmap cellBitmap;
    bool dirty = true;
    int lastPlaceholder = 0;
};
}
