/*
 * Builds a tree from dotted keys and lays it out as rows with a label column and a value column.
 * AddDottedRow grows the node tree, and current and hasCurrent carry the insertion point from one
 * call to the next. Layout then walks the nodes from top to bottom, with nextY and nbRow as
 * running counters, and creates cells or moves the existing ones. A click on a triangle toggles
 * its group and runs Layout again with the same cells; other clicks go on to ClickOnCell.
 */
#include "viewer/DottedTree.h"

#include "libWindow/TreeElementTexte.h"
#include "libWindow/TreeElementTriangle.h"
#include "libUtility/utility.h"
#include "theme/MainThemeInit.h"

#include <algorithm>

using namespace Lumivex::Window;

namespace Lumivex::Control
{
// Needed before the tree is filled anew: current would otherwise still refer to a node of the
// former content, and a key without a dot would be added below it.
void CDottedTree::ResetInsertion()
{
    hasCurrent = false;
    current = CTreeDataTree::iterator();
}

CDottedTree::CTreeDataTree::iterator CDottedTree::FindTopGroup(const wxString& key)
{
    for (CTreeDataTree::sibling_iterator top(treeData.begin().node, nullptr);
         top.node != nullptr && top != treeData.end(); ++top)
    {
        // Only groups match, so a plain row with the same key is passed over.
        if (*top != nullptr && (*top)->IsParent() && (*top)->GetKey() == key)
            return CTreeDataTree::iterator(top.node);
    }
    return treeData.end();
}

// The key a.b.c makes group a, group b inside it and row c inside b; makeNode gets true for the
// first two and false for the last. With reuseGroups a following a.b.d finds both groups and adds
// only its row, while without it a second a and b are created.
CTreeData* CDottedTree::AddDottedRow(const wxString& key, const bool& reuseGroups,
                                     const std::function<CTreeData*(const wxString& part, const bool& group)>& makeNode)
{
    const std::vector<wxString> parts = SplitString(key, '.');
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        const wxString& part = parts[i];
        CTreeDataTree::iterator found = treeData.end();
        if (reuseGroups)
        {
            if (i == 0)
                found = FindTopGroup(part);
            else
            {
                // Only the direct children of the group reached so far are searched, so a group of
                // the same name elsewhere in the tree is not mistaken for this one.
                for (CTreeDataTree::sibling_iterator child = CTreeDataTree::children_begin(current);
                     child != CTreeDataTree::children_end(current); ++child)
                {
                    if (*child != nullptr && (*child)->IsParent() && (*child)->GetKey() == part)
                    {
                        found = CTreeDataTree::iterator(child.node);
                        break;
                    }
                }
            }
        }
        if (found != treeData.end())
        {
            current = found;
            continue;
        }
        CTreeData* group = makeNode(part, true);
        group->SetParent(true);
        if (i == 0)
            current = treeData.insert_before(treeData.end(), group);
        else
            current = treeData.add_child(current, group);
        hasCurrent = true;
    }

    CTreeData* row = makeNode(parts.back(), false);
    row->SetParent(false);
    // A key without a dot goes to the top level only while no group has been created since
    // ResetInsertion; after that it joins the group current refers to.
    if (parts.size() == 1 && !hasCurrent)
        treeData.insert_before(treeData.end(), row);
    else
        treeData.add_child(current, row);
    return row;
}

CPositionElement* CDottedTree::PlaceCell(CTreeData* data, const int& kind, const int& x, const int& y, const int& row,
                                         const int& column, const bool& rebuild,
                                         const std::function<CTreeElement*()>& create)
{
    // create runs only when no cell is found, so an existing cell keeps its element, and a
    // triangle with it its open or closed state. On a rebuild the search is skipped, as Layout has
    // just cleared the cells.
    CPositionElement* cell = rebuild ? nullptr : FindElement(data, kind);
    if (cell == nullptr)
        return CreatePositionElement(x, y, row, column, 0, GetRowHeight(), kind, create(), data);
    cell->SetX(x);
    cell->SetY(y);
    cell->SetRow(row);
    if (CTreeElement* element = cell->GetTreeElement())
    {
        element->SetTreePos(x, y);
        element->SetRow(row);
        // Undoes the hiding done at the start of Layout for the cells that are reached again.
        element->SetVisible(true);
    }
    return cell;
}

bool CDottedTree::IsGroupOpen(CTreeData* data)
{
    CPositionElement* cell = FindElement(data, ELEMENT_TRIANGLE);
    auto* triangle = cell != nullptr ? dynamic_cast<CTreeElementTriangle*>(cell->GetTreeElement()) : nullptr;
    // A group without a triangle counts as open, so its children are still laid out.
    return triangle == nullptr || triangle->IsOpen();
}

void CDottedTree::Layout(const bool& rebuild)
{
    // The mutex is recursive, so a call further down that locks it again on the same thread does
    // not block.
    std::lock_guard<std::recursive_mutex> lock(elementsMutex);
    if (rebuild)
        ClearElements();
    else
    {
        // All cells are hidden first and LayoutNode shows those it reaches, so the rows of a
        // closed group stay hidden without a walk of their own.
        for (CPositionElement* cell : allElements)
        {
            cell->SetX(0);
            cell->SetY(0);
            if (cell->GetTreeElement() != nullptr)
            {
                cell->GetTreeElement()->SetVisible(false);
                cell->GetTreeElement()->SetTreePos(0, 0);
            }
        }
    }
    nextY = 0;
    nbRow = 0;
    labelWidth = 0;
    valueWidth = 0;
    const int rowHeight = GetRowHeight();
    // Two margins plus the triangle, which is as wide as a row is high: a margin of 5 and a row of
    // 20 give 30, so depth 2 starts at 60. LayoutNode relies on this value, so it is set before
    // the walk.
    indentStep = 2 * CTheme::ScaleValue(labelMargin) + rowHeight;
    for (CTreeDataTree::sibling_iterator top(treeData.begin().node, nullptr);
         top.node != nullptr && top != treeData.end(); ++top)
        LayoutNode(top, 0, rebuild);
    // The value column gets its margin only if a visible row has a value; otherwise its width is
    // 0.
    columnWidths = {labelWidth, valueWidth > 0 ? valueWidth + CTheme::ScaleValue(labelMargin) : 0};
}

void CDottedTree::LayoutNode(const CTreeDataTree::iterator_base& node, const int& depth, const bool& rebuild)
{
    CTreeData* data = *node;
    if (data == nullptr)
        return;
    const int rowHeight = GetRowHeight();
    const int margin = CTheme::ScaleValue(labelMargin);
    const int x = depth * indentStep;
    const int y = nextY;
    const int row = nbRow;
    int labelX = x;
    const bool group = data->IsParent();
    if (group)
    {
        PlaceCell(data, ELEMENT_TRIANGLE, x + margin, y, row, 0, rebuild,
                  [&] { return CreateTriangleElement(rowHeight, rowHeight, true); });
        // Moves the label past the triangle. With a step of 30, a group at depth 1 has its label
        // at 60, in line with the plain rows below it at depth 2.
        labelX = x + indentStep;
    }
    CPositionElement* label = PlaceCell(data, ELEMENT_TEXTE, labelX, y, row, 0, rebuild,
                                        [&] { return CreateTexteElement(0, rowHeight, data->GetKey()); });
    // Only nodes that are reached count, so closing a group can make the column narrower.
    labelWidth = std::max(labelWidth, labelX + label->GetWidth() + margin);
    if (!group)
        valueWidth = std::max(valueWidth, PlaceValueCell(data, y, row, rebuild));
    nextY += rowHeight;
    ++nbRow;

    // Read after the triangle has been placed above, so that its state is there to be found.
    if (group && IsGroupOpen(data))
    {
        for (CTreeDataTree::sibling_iterator child = CTreeDataTree::children_begin(node);
             child != CTreeDataTree::children_end(node); ++child)
            LayoutNode(child, depth + 1, rebuild);
    }
}

int CDottedTree::PlaceValueCell(CTreeData* data, const int& y, const int& row, const bool& rebuild)
{
    // An empty value gets no cell, and the 0 leaves the column width as it was.
    if (data->GetValue().IsEmpty())
        return 0;
    CPositionElement* cell = PlaceCell(data, ELEMENT_TEXTECLICK, 0, y, row, 1, rebuild,
                                       [&] { return CreateTexteElement(0, GetRowHeight(), data->GetValue()); });
    return cell->GetWidth();
}

void CDottedTree::CellPoint(CPositionElement* element, const int& x, const int& y, const int& posX, const int& posY,
                            int& cellX, int& cellY) const
{
    // Columns shift cells only sideways, so the offset applies to x alone. With x 50, posX 100, a
    // column offset of 120 and an element at 10, cellX is 20.
    cellX = x + posX - GetColumnOffset(element->GetColumn()) - element->GetX();
    cellY = y + posY - element->GetY();
}

void CDottedTree::UseDefaultTheme(CTreeElementControlInterface* treeWindow)
{
    CThemeTree theme;
    if (Lumivex::Viewer::CMainTheme* main = Lumivex::Viewer::CMainThemeInit::GetInstance())
        main->GetTreeTheme(&theme);
    CTreeControlTheme(theme, treeWindow);
}

void CDottedTree::Redraw()
{
    if (treeElementControl != nullptr)
        treeElementControl->UpdateTreeControl();
}

void CDottedTree::ClickOnElement(CPositionElement* element, wxWindow* window, const int& x, const int& y,
                                 const int& posX, const int& posY)
{
    if (element == nullptr || element->GetTreeElement() == nullptr)
        return;
    int cellX = 0;
    int cellY = 0;
    CellPoint(element, x, y, posX, posY, cellX, cellY);
    if (element->GetType() == ELEMENT_TRIANGLE)
    {
        element->GetTreeElement()->ClickElement(window, cellX, cellY);
        // Laid out without a rebuild, because new triangles would lose the state this click has
        // just changed.
        Layout(false);
        Redraw();
        return;
    }
    ClickOnCell(element, window, cellX, cellY);
}

void CDottedTree::MouseOver(wxDC* dc, CPositionElement* element, const int& x, const int& y, const int& posX,
                            const int& posY, bool& update)
{
    // Without an element update keeps the value the caller gave it.
    if (element == nullptr || element->GetTreeElement() == nullptr)
        return;
    int cellX = 0;
    int cellY = 0;
    CellPoint(element, x, y, posX, posY, cellX, cellY);
    element->GetTreeElement()->MouseOver(dc, cellX, cellY, update);
}
}
