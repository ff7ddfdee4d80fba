#pragma once
// The tree of recognised lines of the OCR tab: a root row "Ocr" with one row
// per line, each with a check box (ticked at first) and the line's text.
// Ticking or unticking a line and clicking a text are told to the OCR panel
// by events 198 and 199.
#include "libScanner/OcrLine.h"
#include "libWindow/TreeControl.h"
#include "libWindow/TreeWithScrollbar.h"

#include <vector>

namespace Lumivex::Scanner
{
// int: line id; extra long: new check state (1 ticked, 0 unticked).
inline constexpr int wxEVENT_OCRSELECTLINE = 198;
// int: line id (0 for the root row).
inline constexpr int wxEVENT_OCRCLICKLINE = 199;

class COcrLabel : public Lumivex::Window::CTreeControl
{
public:
    // receiver gets the line events; it outlives the tree.
    COcrLabel(Lumivex::Window::CTreeElementControlInterface* control, wxWindow* receiver);
    ~COcrLabel() override;

    void Init(const std::vector<COcrLine*>& lines);
    void InitEmpty();

    // CTreeControl
    void SlidePosChange(Lumivex::Window::CTreeElement*, const int&, Lumivex::Window::CTreeElementValue*,
                        const wxString&) override
    {
    }
    void MouseOver(wxDC* dc, Lumivex::Window::CPositionElement* element, const int& x, const int& y, const int& posX,
                   const int& posY, bool& update) override;
    void ClickOnElement(Lumivex::Window::CPositionElement* element, wxWindow* window, const int& x, const int& y,
                        const int& posX, const int& posY) override;
    void UpdateScreenRatio() override;

    // The entry of a line is "key path:key:1;" or ":0;"; an absent entry
    // means ticked.
    bool IsLineChecked(const Lumivex::Window::CTreeData* data) const;
    const wxString& GetCheckStates() const { return checkStates; }
    bool IsRootOpen();
    // The text of every row shown, from the top.
    std::vector<wxString> ShownTexts();

private:
    void CreateElement();
    void UpdateElement();
    void CreateChildTree(Lumivex::Window::CTreeDataTree::sibling_iterator parent, int& row, int depth, int& widest);
    void StoreCheckStates();
    // Places (making it when missing) a cell of the node at x, y and
    // shows it; returns its width.
    int PlaceCell(Lumivex::Window::CTreeData* data, int type, int x, int row, const wxString& text, bool ticked);
    void Send(int type, int id, long state);
    Lumivex::Window::CTreeData* Root();

    wxWindow* receiver;
    wxString checkStates;
};

class COcrLabelWnd : public Lumivex::Window::CTreeWithScrollbar
{
public:
    COcrLabelWnd(wxWindow* parent, wxWindowID id, const CThemeScrollBar& themeScroll, const CThemeTree& themeTree,
                 wxWindow* receiver);
    ~COcrLabelWnd() override;

    void Clear();
    void SetLines(const std::vector<COcrLine*>& lines);
    COcrLabel* GetModel() const { return model; }

private:
    void Attach(COcrLabel* next);

    wxWindow* receiver;
    COcrLabel* model = nullptr;
};
}
