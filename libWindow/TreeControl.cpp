/*
 * Builds the cells of a property tree, keeps them as position records, and draws or finds them by
 * position. A cell comes from one of the Create...Element methods and is then handed to
 * CreatePositionElement, which places it and files its record in allElements and, if it reacts to
 * the mouse, in activeElements. DrawElements works on the first list, the mouse lookup and
 * FindElement on the second, all under elementsMutex. Node data lives in treeData; records only
 * point to it, so clearing drops the records first.
 */
#include "libWindow/TreeControl.h"

#include "libWindow/TreeElementCheckBox.h"
#include "libWindow/TreeElementDelete.h"
#include "libWindow/TreeElementSlide.h"
#include "libWindow/TreeElementStar.h"
#include "libWindow/TreeElementTexte.h"
#include "libWindow/TreeElementTexteClick.h"
#include "libWindow/TreeElementTriangle.h"

#include <algorithm>

using namespace Lumivex::Window;

CTreeControl::CTreeControl() = default;

CTreeControl::CTreeControl(CTreeElementControlInterface* control) : treeElementControl(control)
{
}

CTreeControl::~CTreeControl()
{
    // The tree's own destructor frees nodes but not the data they point to, so the data has to be
    // deleted here.
    ClearData();
}

void CTreeControl::CTreeControlTheme(const CThemeTree& theme, CTreeElementControlInterface* control)
{
    themeTree = theme;
    // Works on the model's own copy, so the caller's theme keeps its heights.
    FitElementsToRow(themeTree);
    treeElementControl = control;
    nbRow = 0;
}

void CTreeControl::FitElementsToRow(CThemeTree& theme)
{
    const int rowHeight = CTheme::ScaleValue(theme.rowHeight);
    theme.themeTriangle.height = rowHeight;
    theme.themeCheckBox.height = rowHeight;
    theme.themeDelete.height = rowHeight;
    theme.themeSlide.height = rowHeight;
    theme.themeTexte.height = rowHeight;
}

// Forwards to the cell and does nothing for a missing record or cell, leaving update as the caller
// set it.
void CTreeControl::MouseOver(wxDC* dc, CPositionElement* element, const int& x, const int& y, const int& /*posX*/,
                             const int& /*posY*/, bool& update)
{
    if (element == nullptr || element->GetTreeElement() == nullptr)
        return;
    // The cell takes its coordinates by non-const reference; these copies keep its changes away
    // from the caller.
    int mouseX = x;
    int mouseY = y;
    element->GetTreeElement()->MouseOver(dc, mouseX, mouseY, update);
}

// Overwrites update with false whatever the caller passed in, and does not call the cell's own
// MouseOut.
void CTreeControl::MouseOut(wxDC* /*dc*/, CPositionElement* /*element*/, const int& /*x*/, const int& /*y*/,
                            const int& /*posX*/, const int& /*posY*/, bool& update)
{
    update = false;
}

// The click handlers are empty rather than pure virtual, so a model overrides only those it reacts
// to.
void CTreeControl::ClickOnElement(CPositionElement*, wxWindow*, const int&, const int&, const int&, const int&)
{
}

void CTreeControl::UnclickOnElement(CPositionElement*, wxWindow*, const int&, const int&, const int&, const int&)
{
}

void CTreeControl::DoubleClickOnElement(CPositionElement*)
{
}

void CTreeControl::ClearElements()
{
    std::lock_guard<std::recursive_mutex> lock(elementsMutex);
    // Deleting goes through allElements alone: an active record is in both lists and must not be
    // deleted twice.
    for (CPositionElement* element : allElements)
        delete element;
    allElements.clear();
    activeElements.clear();
}

// Deletes the data of all descendants, deepest first, and leaves the data of node itself to the
// caller. The nodes stay in the tree with null data until they are erased.
void CTreeControl::DeleteChildData(const CTreeDataTree::iterator_base& node)
{
    for (CTreeDataTree::sibling_iterator child = CTreeDataTree::children_begin(node);
         child != CTreeDataTree::children_end(node); ++child)
    {
        DeleteChildData(child);
        delete *child;
        *child = nullptr;
    }
}

void CTreeControl::ClearData()
{
    ClearElements();
    // Walks the top-level chain only, as DeleteChildData covers what lies below. In an empty tree
    // begin() is already end(), so nothing is deleted.
    for (CTreeDataTree::sibling_iterator top(treeData.begin().node, nullptr);
         top.node != nullptr && top != treeData.end(); ++top)
    {
        DeleteChildData(top);
        delete *top;
        *top = nullptr;
    }
    treeData.clear();
}

// Like the other element factories, returns a new element that the caller owns until it is passed
// to CreatePositionElement.
CTreeElementCheckBox* CTreeControl::CreateCheckBoxElement(const int& width, const int& height, const bool& check)
{
    auto* element = new CTreeElementCheckBox();
    element->SetTheme(themeTree.themeCheckBox);
    element->SetElementSize(width, height);
    element->SetCheckState(check);
    return element;
}

CTreeElementDelete* CTreeControl::CreateDeleteElement(const int& width, const int& height)
{
    auto* element = new CTreeElementDelete();
    element->SetTheme(themeTree.themeDelete);
    element->SetElementSize(width, height);
    return element;
}

CTreeElementTexte* CTreeControl::CreateTexteElement(const int& width, const int& height, const wxString& text)
{
    auto* element = new CTreeElementTexte();
    element->SetTheme(themeTree.themeTexte);
    element->SetElementSize(width, height);
    element->SetText(text);
    return element;
}

CTreeElementTexteClick* CTreeControl::CreateTexteClickElement(const int& width, const int& height, const wxString& text,
                                                              const wxString& linkPath, const int& linkType)
{
    auto* element = new CTreeElementTexteClick();
    element->SetTheme(themeTree.themeTexte);
    element->SetElementSize(width, height);
    element->SetText(text);
    element->SetLinkPath(linkPath);
    element->SetLinkType(linkType);
    return element;
}

CTreeElementTriangle* CTreeControl::CreateTriangleElement(const int& width, const int& height, const bool& open)
{
    auto* element = new CTreeElementTriangle();
    element->SetTheme(themeTree.themeTriangle);
    element->SetElementSize(width, height);
    element->SetOpen(open);
    return element;
}

// The width passed in is a fifth of the element's: 16 gives 80. The element uses the triangle's
// theme, and a rating text that does not start with a number counts as 0.
CTreeElementStar* CTreeControl::CreateStarElement(const int& width, const int& height, const wxString& /*unused*/,
                                                  const wxString& rating, const int& photoId)
{
    auto* element = new CTreeElementStar();
    element->SetTheme(themeTree.themeTriangle);
    element->SetElementSize(5 * width, height);
    element->SetValue(wxAtoi(rating));
    element->SetPhotoId(photoId);
    return element;
}

// Ignores the width passed in and uses the slide theme's, so list boxes and slides are given the
// same width.
CTreeElementListBox* CTreeControl::CreateListBoxElement(const int& /*width*/, const int& height,
                                                        const std::vector<CListBoxValue>& values, const int& index,
                                                        const wxString& key)
{
    auto* element = new CTreeElementListBox(this);
    element->SetTheme(themeTree.themeListBox);
    element->SetElementSize(themeTree.themeSlide.elementWidth, height);
    element->SetValues(values, index);
    element->SetKey(key);
    return element;
}

CTreeElementSlide* CTreeControl::CreateSlideElement(const int& /*width*/, const int& height,
                                                    CTreeElementValue* initValue,
                                                    std::vector<CTreeElementValue*>* values, const wxString& key)
{
    auto* element = new CTreeElementSlide(this);
    element->SetTheme(themeTree.themeSlide);
    element->SetElementSize(themeTree.themeSlide.elementWidth, height);
    element->SetValues(values);
    element->SetInitValue(initValue);
    element->SetKey(key);
    return element;
}

// A null element is allowed and gives a record that is neither drawn nor found by position. The y
// is a content coordinate, without scrolling, and x counts from the left edge of the column.
CPositionElement* CTreeControl::CreatePositionElement(const int& x, const int& y, const int& row, const int& column,
                                                      const int& width, const int& height, const int& type,
                                                      CTreeElement* element, CTreeData* data, const bool& active)
{
    if (element != nullptr)
    {
        element->SetRow(row);
        element->SetColumn(column);
        element->SetTreePos(x, y);
    }
    auto* record = new CPositionElement();
    // Filled in before it enters the lists, so a redraw cannot meet a half-set record.
    record->SetValue(x, y, row, column, width, height, type, element, data);

    std::lock_guard<std::recursive_mutex> lock(elementsMutex);
    allElements.push_back(record);
    if (active)
        activeElements.push_back(record);
    return record;
}

// Searches the whole tree in pre-order, so with duplicate keys the first in the walk wins, a
// parent before its children. When nothing matches, the result has a null node and is not equal to
// end(); callers must test the node.
CTreeDataTree::preorder_iterator CTreeControl::FindKey(const wxString& key)
{
    for (CTreeDataTree::preorder_iterator it = treeData.begin(); it != treeData.end() && it.node != nullptr; ++it)
    {
        if (*it != nullptr && (*it)->GetKey() == key)
            return it;
    }
    return CTreeDataTree::preorder_iterator();
}

// Looks at direct children only, and node must not be null. A failed search gives a null node,
// which compares equal to children_end().
CTreeDataTree::sibling_iterator CTreeControl::FindKeyFrom(const CTreeDataTree::iterator_base& node, const wxString& key)
{
    for (CTreeDataTree::sibling_iterator child = CTreeDataTree::children_begin(node);
         child != CTreeDataTree::children_end(node); ++child)
    {
        if (*child != nullptr && (*child)->GetKey() == key)
            return child;
    }
    return CTreeDataTree::sibling_iterator();
}

// Searches active records only, so a cell created as inactive is not found even if data and type
// match.
CPositionElement* CTreeControl::FindElement(CTreeData* data, const int& type)
{
    std::lock_guard<std::recursive_mutex> lock(elementsMutex);
    for (CPositionElement* record : activeElements)
    {
        if (record != nullptr && record->GetTreeData() == data && record->GetType() == type)
            return record;
    }
    return nullptr;
}

// Takes a column index despite its name; an index outside the stored widths gives 0.
int CTreeControl::GetRowWidth(const int& column) const
{
    if (column < 0 || column >= static_cast<int>(columnWidths.size()))
        return 0;
    return columnWidths[static_cast<size_t>(column)];
}

int CTreeControl::GetControlWidth() const
{
    int width = 0;
    for (int columnWidth : columnWidths)
        width += columnWidth;
    return width;
}

int CTreeControl::GetRowHeight() const
{
    return CTheme::ScaleValue(themeTree.rowHeight);
}

int CTreeControl::GetColumnOffset(const int& column) const
{
    if (column < 1)
        return 0;
    return GetRowWidth(column - 1);
}

// Rounds down to a multiple of the row height: with rows of 20, a posY of 47 gives 40. The early
// return also keeps a zero row height out of the modulo.
int CTreeControl::GetStartLine(const int& posY) const
{
    const int rowHeight = GetRowHeight();
    if (rowHeight <= 0 || posY <= 0)
        return 0;
    return posY - posY % rowHeight;
}

// Expects content coordinates, so scrolling must already be added to x and y. Edges count as
// inside on both ends; where cells touch or overlap, the record created first wins, since
// activeElements keeps its order of creation.
CPositionElement* CTreeControl::FindPositionElement(const int& x, const int& y)
{
    std::lock_guard<std::recursive_mutex> lock(elementsMutex);
    for (CPositionElement* record : activeElements)
    {
        if (record == nullptr)
            continue;
        CTreeElement* element = record->GetTreeElement();
        if (element == nullptr || !element->IsVisible())
            continue;
        const int left = GetColumnOffset(record->GetColumn()) + record->GetX();
        const int top = record->GetY();
        if (x >= left && x <= left + element->GetWidth() && y >= top && y <= top + element->GetHeight())
            return record;
    }
    return nullptr;
}

void CTreeControl::DrawElements(wxDC* dc, const int& /*width*/, const int& height, const int& posX, const int& posY)
{
    std::lock_guard<std::recursive_mutex> lock(elementsMutex);
    // Sorting by y lets the loop stop at the first record below the view. std::sort does not keep
    // the order of equal elements, so cells of one row may be drawn in any order.
    std::sort(allElements.begin(), allElements.end(),
              [](const CPositionElement* a, const CPositionElement* b) { return a->GetY() < b->GetY(); });

    const int startLine = GetStartLine(posY);
    const int rowHeight = GetRowHeight();
    for (CPositionElement* record : allElements)
    {
        if (record == nullptr)
            continue;
        // With a height of 300 and posY 47, drawing stops at the first record whose y is above
        // 347.
        if (record->GetY() > height + posY)
            break;
        if (record->GetY() < startLine)
            continue;
        CTreeElement* element = record->GetTreeElement();
        if (element == nullptr || !element->IsVisible())
            continue;

        // Rows alternate between two colours. With a row height of 20, y 0 and 40 get the first
        // and y 20 the second; as y is a content coordinate, a row keeps its colour while
        // scrolling.
        const bool firstBand = rowHeight <= 0 || record->GetY() % (2 * rowHeight) < rowHeight;
        element->SetBackgroundColor(firstBand ? themeTree.bgColorOne : themeTree.bgColorTwo);
        record->DrawElement(dc, GetColumnOffset(record->GetColumn()), posX, posY);
    }
}
