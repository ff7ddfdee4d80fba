#pragma once
// The model shared by the side panel's three property trees (file
// information, filter parameters, edit history): rows named by dotted keys,
// where every part but the last is a group, laid out as a triangle and a
// label per group and a label (plus an optional value cell in column 1) per
// row, indented by depth. Groups open and close with their triangle.

#include "libWindow/TreeControl.h"

#include <functional>

namespace Lumivex::Control
{
class CDottedTree : public Lumivex::Window::CTreeControl
{
public:
    using CTreeDataTree = Lumivex::Window::CTreeDataTree;
    using CTreeData = Lumivex::Window::CTreeData;
    using CPositionElement = Lumivex::Window::CPositionElement;

    CDottedTree() = default;
    ~CDottedTree() override = default;

    // Adds the row of a dotted key. makeNode makes the node of one part
    // (group: true for every part but the last); the last part's node is
    // returned, already in the tree. Groups are reused when reuseGroups is
    // set: the first part among the top-level groups, later parts among
    // the group children of the group before, so a row never takes a
    // group of another level. A key without "." goes below the group the
    // previous row left current, or to the top level when there is none.
    CTreeData* AddDottedRow(const wxString& key, const bool& reuseGroups,
                            const std::function<CTreeData*(const wxString& part, const bool& group)>& makeNode);
    // Forgets the current group: the next rows start from the top level.
    void ResetInsertion();

    // Lays the cells out again. rebuild: every cell is made anew (groups
    // open); otherwise the cells are reused, so closed groups stay closed,
    // and rows below a closed group are hidden.
    void Layout(const bool& rebuild);
    int GetIndentStep() const { return indentStep; }

    // The triangle toggles its group; other kinds go to ClickOnCell.
    void ClickOnElement(CPositionElement* element, wxWindow* window, const int& x, const int& y, const int& posX,
                        const int& posY) override;
    void MouseOver(wxDC* dc, CPositionElement* element, const int& x, const int& y, const int& posX, const int& posY,
                   bool& update) override;
    void UpdateScreenRatio() override { Layout(false); }

    // The point of a window position in the cell's own coordinates.
    void CellPoint(CPositionElement* element, const int& x, const int& y, const int& posX, const int& posY, int& cellX,
                   int& cellY) const;
    // The top-level node with that key, groups only; end() when none.
    CTreeDataTree::iterator FindTopGroup(const wxString& key);

protected:
    // A row's value cell in column 1 at content line y: made, or the
    // existing one reused; its width, or 0 without a value cell.
    virtual int PlaceValueCell(CTreeData* data, const int& y, const int& row, const bool& rebuild);
    virtual void ClickOnCell(CPositionElement*, wxWindow*, const int&, const int&) {}
    // Places a cell of a kind for a node: reused when present and not
    // rebuilding, else made by create.
    CPositionElement* PlaceCell(CTreeData* data, const int& kind, const int& x, const int& y, const int& row,
                                const int& column, const bool& rebuild,
                                const std::function<Lumivex::Window::CTreeElement*()>& create);
    // Hides and draws again whatever the tree window shows.
    void Redraw();
    // The tree record of the theme singleton (the built-in one without
    // it), and the window to notify.
    void UseDefaultTheme(Lumivex::Window::CTreeElementControlInterface* treeWindow);

    int labelMargin = 5;

private:
    void LayoutNode(const CTreeDataTree::iterator_base& node, const int& depth, const bool& rebuild);
    bool IsGroupOpen(CTreeData* data);

    CTreeDataTree::iterator current;
    bool hasCurrent = false;
    int nextY = 0;
    int indentStep = 0;
    int labelWidth = 0;
    int valueWidth = 0;
};
}
