#pragma once
// Three layouts of the thumbnail grid: one row scrolled sideways, a grid
// filling the window width scrolled vertically (or one row), and a grid
// split into groups under separation bars. Each decides where the cells
// go, which cell lies under a point and how large the content is. A cell
// size of 0 lays out, draws and hits nothing.

#include "libThumbnail/Thumbnail.h"

#include <vector>

namespace Lumivex::Window
{
class CInfosSeparationBar;
}

namespace Lumivex::Control
{
// Columns that cover a width: whole cells plus one partly shown.
int CeilColumns(const int& windowWidth, const int& cellWidth);

class CThumbnailHorizontal : public Lumivex::Window::CThumbnail
{
public:
    CThumbnailHorizontal(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme, const bool& flag);
    ~CThumbnailHorizontal() override = default;

    Lumivex::Window::CIcone* FindElement(const int& x, const int& y) override;
    void RenderIcone(wxDC* dc) override;
    void UpdateScroll() override;
    wxString GetWaitingMessage() override;
    void OnPictureClick(CThumbnailData*) override {}
    // One cell per file, the first selected.
    void InitWithFiles(const std::vector<wxString>& files);
};

class CThumbnailVertical : public Lumivex::Window::CThumbnail
{
public:
    CThumbnailVertical(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme, const bool& flag);
    ~CThumbnailVertical() override = default;

    Lumivex::Window::CIcone* FindElement(const int& x, const int& y) override;
    void RenderIcone(wxDC* dc) override;
    void UpdateScroll() override;
    wxString GetWaitingMessage() override;
    void OnPictureClick(CThumbnailData*) override {}

    virtual void RenderIconeWithVScroll(wxDC* dc);
    virtual void RenderIconeWithoutVScroll(wxDC* dc);
    virtual void UpdateScrollWithoutVScroll();
    virtual void UpdateScrollWithVScroll();
    virtual Lumivex::Window::CIcone* FindElementWithVScroll(const int& x, const int& y);
    virtual Lumivex::Window::CIcone* FindElementWithoutVScroll(const int& x, const int& y);

    void SetSingleRow(const bool& value);
    bool IsSingleRow() const { return singleRow; }
    int GetColumns() const { return columns; }
    int GetRows() const { return rows; }
    int GetContentWidth() const { return contentWidth; }
    int GetContentHeight() const { return contentHeight; }
    void SetScrollPosition(const int& x, const int& y)
    {
        scrollX = x;
        scrollY = y;
    }

protected:
    // Posts the content size and then the scroll position to the parent.
    void PostContent();
    // Scales the scroll positions to a new content size and posts both.
    void ScaleAndPost(int oldWidth, int oldHeight);
    bool IsVisible(Lumivex::Window::CIcone* cell);
    // The cell whose rectangle strictly holds the window point moved by
    // the scroll position; for layouts whose cells are not a plain grid.
    Lumivex::Window::CIcone* FindCellContaining(const int& x, const int& y);
    bool singleRow = false;
};

class CThumbnailVerticalSeparator : public CThumbnailVertical
{
public:
    CThumbnailVerticalSeparator(wxWindow* parent, wxWindowID id, const CThemeThumbnail& theme, const bool& flag);
    ~CThumbnailVerticalSeparator() override;

    void ResizeThumbnail() override;
    void RenderIconeWithVScroll(wxDC* dc) override;
    void UpdateScrollWithVScroll() override;
    const std::vector<Lumivex::Window::CInfosSeparationBar*>& GetBars() const { return listSeparator; }

protected:
    // Cells in a row of a group at that window width: whole cells plus one
    // partly shown, as in the plain grid.
    virtual int GroupColumns(const int& windowWidth, const int& cellWidth) const;
    // The group layout and content size; prefix names the diagnostic.
    void LayoutGroups();
    void GroupContentSize(const char* prefix);
    void RenderGroups(wxDC* dc, const bool& stopAfterLastVisible);
    std::vector<Lumivex::Window::CInfosSeparationBar*> listSeparator;
};
}
