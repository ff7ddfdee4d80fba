/*
 * Shows the recognised lines as a two-level tree: a root row above one row per line, with a check
 * box and the text. Init turns the line records into tree data, and UpdateElement then places a
 * cell for each shown item, reusing those that exist. Clicks become command events queued to the
 * receiver, while the ticks are mirrored in a string looked up by key. For new content the window
 * builds a whole new model, and Attach swaps it in before deleting the old one.
 */
#include "libScanner/OcrLabel.h"

#include "libWindow/TreeElementCheckBox.h"
#include "libWindow/TreeElementTexte.h"
#include "libWindow/TreeElementTriangle.h"
#include "theme/MainThemeInit.h"

#include <wx/event.h>
#include <wx/window.h>

#include <algorithm>

using namespace Lumivex::Window;

namespace Lumivex::Scanner
{
namespace
{
const wxString kRootKey = "Ocr";
}

// ---- Model ----

COcrLabel::COcrLabel(CTreeElementControlInterface* control, wxWindow* receiver) : receiver(receiver)
{
    CThemeTree theme;
    // Without a theme instance the default-constructed theme is used.
    if (auto* container = Lumivex::Viewer::CMainThemeInit::GetInstance())
        container->GetTreeTheme(&theme);
    CTreeControlTheme(theme, control);
}

COcrLabel::~COcrLabel()
{
    ClearData();
}

void COcrLabel::InitEmpty()
{
    Init({});
}

void COcrLabel::Init(const std::vector<COcrLine*>& lines)
{
    ClearData();
    // New boxes take their tick from this string and ids start again at 0, so old entries would
    // untick unrelated new lines. Once it is empty, all lines start ticked.
    checkStates.clear();
    auto* root = new CTreeData();
    root->SetKey(kRootKey);
    root->SetParent(true);
    CTreeDataTree::preorder_iterator top = treeData.insert_before(treeData.end(), root);
    for (const COcrLine* line : lines)
    {
        if (line == nullptr)
            continue;
        auto* data = new CTreeData();
        data->SetKey(wxString::Format("%d", line->id));
        data->SetValue(line->text);
        data->SetKeyPath(kRootKey);
        treeData.add_child(top, data);
    }
    CreateElement();
    // Has to follow CreateElement, as it reads the ticks from the boxes made there.
    StoreCheckStates();
}

CTreeData* COcrLabel::Root()
{
    CTreeDataTree::preorder_iterator top = treeData.begin();
    if (top.node == nullptr || top == treeData.end())
        return nullptr;
    return *top;
}

// Finds the cell by its data and type and creates it only the first time, so ticks and the open
// state survive a new layout. `text` and `ticked` matter only at creation; later calls just move
// the cell and show it. Returns the width, from which the caller places the next cell.
int COcrLabel::PlaceCell(CTreeData* data, int type, int x, int row, const wxString& text, bool ticked)
{
    const int rowHeight = GetRowHeight();
    const int y = row * rowHeight;
    CPositionElement* record = FindElement(data, type);
    if (record == nullptr)
    {
        CTreeElement* cell = nullptr;
        int width = themeTree.rowHeight;
        switch (type)
        {
        case ELEMENT_TRIANGLE:
            cell = CreateTriangleElement(width, themeTree.rowHeight, true);
            break;
        case ELEMENT_CHECKBOX:
            cell = CreateCheckBoxElement(width, themeTree.rowHeight, ticked);
            break;
        default:
        {
            CTreeElementTexte* texte = CreateTexteElement(width, themeTree.rowHeight, text);
            // Wide enough for the whole text, with a little air.
            width = texte->MeasureText(text).x + 2 * themeTree.themeTriangle.marge;
            texte->SetElementSize(width, themeTree.rowHeight);
            cell = texte;
            break;
        }
        }
        record = CreatePositionElement(x, y, row, 0, width, rowHeight, type, cell, data);
    }
    record->SetX(x);
    record->SetY(y);
    record->SetRow(row);
    if (CTreeElement* cell = record->GetTreeElement())
    {
        cell->SetTreePos(x, y);
        cell->SetRow(row);
        cell->SetVisible(true);
    }
    return record->GetWidth();
}

// Lays out one level below `parent`. `row` and `widest` are carried on from the caller and updated
// for it.
void COcrLabel::CreateChildTree(CTreeDataTree::sibling_iterator parent, int& row, int depth, int& widest)
{
    const int rowHeight = GetRowHeight();
    // With a row height of 20 and a scaled margin of 5, depth 1 starts at x = 25; a box 20 wide
    // then puts the text at 45.
    const int indent = depth * (rowHeight + CTheme::ScaleValue(themeTree.themeTriangle.marge));
    for (CTreeDataTree::sibling_iterator child = CTreeDataTree::children_begin(parent);
         child != CTreeDataTree::children_end(parent); ++child)
    {
        CTreeData* data = *child;
        if (data == nullptr)
            continue;
        const int box = PlaceCell(data, ELEMENT_CHECKBOX, indent, row, wxEmptyString, IsLineChecked(data));
        const int text = PlaceCell(data, ELEMENT_TEXTE, indent + box, row, data->GetValue(), false);
        widest = std::max(widest, indent + box + text);
        ++row;
    }
}

void COcrLabel::CreateElement()
{
    UpdateElement();
}

void COcrLabel::UpdateElement()
{
    {
        std::lock_guard<std::recursive_mutex> lock(elementsMutex);
        // Hides all cells first; PlaceCell shows again those it places. Lines under a closed root
        // thus disappear but keep their cells.
        for (CPositionElement* record : allElements)
            if (record != nullptr && record->GetTreeElement() != nullptr)
                record->GetTreeElement()->SetVisible(false);
    }
    CTreeDataTree::preorder_iterator top = treeData.begin();
    CTreeData* root = Root();
    if (root == nullptr)
    {
        nbRow = 0;
        columnWidths = {0};
        return;
    }
    int row = 0;
    // The triangle must be placed before IsRootOpen is asked, since that looks up its cell.
    const int triangle = PlaceCell(root, ELEMENT_TRIANGLE, 0, row, wxEmptyString, false);
    const int text = PlaceCell(root, ELEMENT_TEXTE, triangle, row, root->GetKey(), false);
    int widest = triangle + text;
    ++row;
    if (IsRootOpen())
        CreateChildTree(CTreeDataTree::sibling_iterator(top.node), row, 1, widest);
    nbRow = row;
    // There is a single column, as wide as the widest row shown.
    columnWidths = {widest};
}

bool COcrLabel::IsRootOpen()
{
    CPositionElement* record = FindElement(Root(), ELEMENT_TRIANGLE);
    auto* triangle = record != nullptr ? dynamic_cast<CTreeElementTriangle*>(record->GetTreeElement()) : nullptr;
    // With no triangle cell yet, the root counts as open.
    return triangle == nullptr || triangle->IsOpen();
}

bool COcrLabel::IsLineChecked(const CTreeData* data) const
{
    if (data == nullptr)
        return true;
    // For key 3 the entry is "Ocr:3:". In "Ocr:0:1;Ocr:3:0;" it is found at 8, right after a ';',
    // and the character at 14 is "0", so the line is unticked. A key without an entry counts as
    // ticked.
    const wxString entry = data->GetKeyPath() + ":" + data->GetKey() + ":";
    // Entries end with ";", so a key is never taken for a longer one.
    size_t at = 0;
    while ((at = checkStates.find(entry, at)) != wxString::npos)
    {
        if (at == 0 || checkStates[at - 1] == ';')
            return checkStates.Mid(at + entry.length(), 1) != "0";
        at += entry.length();
    }
    return true;
}

// Rebuilds the string from all boxes, hidden ones included, so collapsing the root loses no tick.
void COcrLabel::StoreCheckStates()
{
    wxString states;
    std::lock_guard<std::recursive_mutex> lock(elementsMutex);
    for (CPositionElement* record : allElements)
    {
        if (record == nullptr || record->GetType() != ELEMENT_CHECKBOX || record->GetTreeData() == nullptr)
            continue;
        auto* box = dynamic_cast<CTreeElementCheckBox*>(record->GetTreeElement());
        if (box == nullptr)
            continue;
        const CTreeData* data = record->GetTreeData();
        states += data->GetKeyPath() + ":" + data->GetKey() + (box->GetCheckState() ? ":1" : ":0") + ";";
    }
    checkStates = states;
}

void COcrLabel::Send(int type, int id, long state)
{
    if (receiver == nullptr)
        return;
    // wxQueueEvent takes ownership of the event and delivers it later, so the receiver's handler
    // does not run in the middle of the click.
    auto* event = new wxCommandEvent(type);
    event->SetInt(id);
    event->SetExtraLong(state);
    wxQueueEvent(receiver, event);
}

void COcrLabel::ClickOnElement(CPositionElement* element, wxWindow* window, const int& x, const int& y, const int& posX,
                               const int& posY)
{
    if (element == nullptr || element->GetTreeElement() == nullptr || element->GetTreeData() == nullptr)
        return;
    const CTreeData* data = element->GetTreeData();
    switch (element->GetType())
    {
    case ELEMENT_TEXTE:
        Send(wxEVENT_OCRCLICKLINE, wxAtoi(data->GetKey()), 0);
        break;
    case ELEMENT_CHECKBOX:
        if (auto* box = dynamic_cast<CTreeElementCheckBox*>(element->GetTreeElement()))
        {
            box->SetCheckState(!box->GetCheckState());
            // Stored before the event is queued, so the string already agrees with the box when
            // the receiver handles it.
            StoreCheckStates();
            Send(wxEVENT_OCRSELECTLINE, wxAtoi(data->GetKey()), box->GetCheckState() ? 1 : 0);
        }
        break;
    case ELEMENT_TRIANGLE:
    {
        // Subtracting the cell's origin gives the point inside the cell: 12 + 100 - 104 = 8.
        int cellX = x + posX - element->GetX();
        int cellY = y + posY - element->GetY();
        element->GetTreeElement()->ClickElement(window, cellX, cellY);
        // The click may have opened or closed the root, which changes the rows shown and the
        // widest one.
        UpdateElement();
        break;
    }
    default:
        break;
    }
    if (treeElementControl != nullptr)
        treeElementControl->UpdateTreeControl();
}

void COcrLabel::MouseOver(wxDC* dc, CPositionElement* element, const int& x, const int& y, const int& posX,
                          const int& posY, bool& update)
{
    if (element == nullptr || element->GetTreeElement() == nullptr)
        return;
    int cellX = x + posX - element->GetX();
    int cellY = y + posY - element->GetY();
    element->GetTreeElement()->MouseOver(dc, cellX, cellY, update);
}

void COcrLabel::UpdateScreenRatio()
{
    // Positions derive from the row height and the scaled margin, so they are computed again.
    UpdateElement();
}

std::vector<wxString> COcrLabel::ShownTexts()
{
    std::vector<std::pair<int, wxString>> rows;
    {
        std::lock_guard<std::recursive_mutex> lock(elementsMutex);
        for (CPositionElement* record : allElements)
        {
            if (record == nullptr || record->GetType() != ELEMENT_TEXTE)
                continue;
            auto* texte = dynamic_cast<CTreeElementTexte*>(record->GetTreeElement());
            if (texte != nullptr && texte->IsVisible())
                rows.emplace_back(record->GetY(), texte->GetText());
        }
    }
    // The cells are sorted by y, so the result is in screen order and does not depend on their
    // order in allElements.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<wxString> texts;
    for (const auto& row : rows)
        texts.push_back(row.second);
    return texts;
}

// ---- Window ----

COcrLabelWnd::COcrLabelWnd(wxWindow* parent, wxWindowID id, const CThemeScrollBar& themeScroll,
                           const CThemeTree& themeTree, wxWindow* receiver)
    : CTreeWithScrollbar("COcrLabelWnd", parent, id, themeScroll, themeTree, wxEmptyString, false), receiver(receiver)
{
    // Gives the window a model from the start, holding just the root row.
    Clear();
}

COcrLabelWnd::~COcrLabelWnd()
{
    // Detached first, so the tree window is not left pointing at a deleted model.
    if (treeWindow != nullptr)
        treeWindow->SetTreeControl(nullptr);
    delete model;
}

// Takes ownership of `next`. The old model is deleted last, once the tree window has been given
// the new one.
void COcrLabelWnd::Attach(COcrLabel* next)
{
    COcrLabel* old = model;
    model = next;
    if (treeWindow != nullptr)
        treeWindow->SetTreeControl(model);
    delete old;
}

void COcrLabelWnd::Clear()
{
    auto* next = new COcrLabel(treeWindow, receiver);
    next->InitEmpty();
    Attach(next);
}

// The records are only read during this call and stay the caller's.
void COcrLabelWnd::SetLines(const std::vector<COcrLine*>& lines)
{
    auto* next = new COcrLabel(treeWindow, receiver);
    next->Init(lines);
    Attach(next);
}
}
