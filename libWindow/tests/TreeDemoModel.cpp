/*
 * Builds a two-column demo tree, keys in column 0 and value cells in column 1, and records the
 * interactions it receives. Build adds the data nodes and places a cell for each at a running line
 * number, so node order and line order have to stay in step. Clicks and releases are counted, then
 * passed on to the cell they hit. The slider cells share one list of values that belongs to the
 * model and has to exist before Build runs.
 */
#include "libWindow/tests/TreeDemoModel.h"

#include "libWindow/TreeElementCheckBox.h"
#include "libWindow/TreeElementDelete.h"
#include "libWindow/TreeElementSlide.h"
#include "libWindow/TreeElementStar.h"
#include "libWindow/TreeElementTexte.h"
#include "libWindow/TreeElementTexteClick.h"
#include "libWindow/TreeElementTriangle.h"

using namespace Lumivex::Window;

namespace LumivexTest
{
CTreeDemoModel::CTreeDemoModel(const CThemeTree& theme, CTreeElementControlInterface* control, int groupCount, int keys,
                               int values)
    : groups(groupCount), keyWidth(keys), valueWidth(values)
{
    CTreeControlTheme(theme, control);
    // Gives 21 steps from 0.00 to 5.00.
    for (int i = 0; i <= 20; ++i)
        sliderValues.push_back(new CTreeElementValueFloat(i * 0.25f, 2));
    Build();
}

CTreeDemoModel::~CTreeDemoModel()
{
    // Rows are cleared first because their slider cells were given a pointer to the list whose
    // values are deleted next.
    ClearData();
    for (CTreeElementValue* value : sliderValues)
        delete value;
}

void CTreeDemoModel::Build()
{
    ClearData();
    const int row = GetRowHeight();
    const int indent = themeTree.margeX;
    int line = 0;
    auto rowY = [&] { return line * row; };

    for (int g = 0; g < groups; ++g)
    {
        auto* groupData = new CTreeData();
        groupData->SetKey(wxString::Format("Group %d", g + 1));
        groupData->isParent = true;
        CTreeDataTree::preorder_iterator group = treeData.insert_before(treeData.end(), groupData);

        CreatePositionElement(0, rowY(), line, 0, row, row, ELEMENT_TRIANGLE, CreateTriangleElement(row, row, true),
                              groupData);
        // Title starts after the square triangle cell and takes the rest of the key column: 180
        // pixels for a 200-pixel column and 20-pixel rows.
        CreatePositionElement(row, rowY(), line, 0, keyWidth - row, row, ELEMENT_TEXTE,
                              CreateTexteElement(keyWidth - row, row, groupData->GetKey()), groupData, false);
        ++line;

        // Leaves line alone so the caller can put the value cell on the same row; the caller must
        // advance it afterwards.
        auto addKey = [&](const wxString& key) {
            auto* data = new CTreeData();
            data->SetKey(key);
            treeData.add_child(group, data);
            CreatePositionElement(indent, rowY(), line, 0, keyWidth - indent, row, ELEMENT_TEXTE,
                                  CreateTexteElement(keyWidth - indent, row, key), data, false);
            return data;
        };

        CTreeData* check = addKey("Show grid");
        CreatePositionElement(0, rowY(), line, 1, row, row, ELEMENT_CHECKBOX,
                              CreateCheckBoxElement(row, row, g % 2 == 0), check);
        ++line;

        // Added by hand, since addKey creates a plain CTreeData and this row needs a link node.
        auto* link = new CTreeDataLink();
        link->SetKey("Licence");
        link->SetLinkPath("theme/Lumivex.viewer.light.theme");
        link->SetLinkType(1);
        treeData.add_child(group, link);
        CreatePositionElement(indent, rowY(), line, 0, keyWidth - indent, row, ELEMENT_TEXTE,
                              CreateTexteElement(keyWidth - indent, row, "Licence"), link, false);
        CreatePositionElement(
            0, rowY(), line, 1, valueWidth, row, ELEMENT_TEXTECLICK,
            CreateTexteClickElement(valueWidth, row, "Lumivex.viewer.light.theme", link->GetLinkPath(), 1), link);
        ++line;

        CTreeData* rating = addKey("Rating");
        // Five row-sized squares wide. Type 3 must match the test in ClickOnElement. Ratings run
        // 3, 4, 5, 0, 1, 2 and then repeat.
        CreatePositionElement(0, rowY(), line, 1, 5 * row, row, 3,
                              CreateStarElement(row, row, "", wxString::Format("%d", (g + 3) % 6), 0), rating);
        ++line;

        CTreeData* quality = addKey("Quality");
        CreatePositionElement(0, rowY(), line, 1, 250, row, ELEMENT_LISTBOX,
                              CreateListBoxElement(250, row,
                                                   {{0, "low", "Low"}, {1, "medium", "Medium"}, {2, "high", "High"}},
                                                   g % 3, "quality"),
                              quality);
        ++line;

        CTreeData* radius = addKey("Radius");
        // Start values cycle through 0, 1.25, 2.5, 3.75 and 5, each of which is also a step in
        // sliderValues.
        CTreeElementValueFloat start((g % 5) * 1.25f, 2);
        CreatePositionElement(0, rowY(), line, 1, 250, row, ELEMENT_SLIDE,
                              CreateSlideElement(250, row, &start, &sliderValues, "radius"), radius);
        ++line;

        CTreeData* remove = addKey("Remove");
        CreatePositionElement(0, rowY(), line, 1, row, row, 4, CreateDeleteElement(row, row), remove);
        ++line;
    }
    // Seven lines per group, its title included, so three groups give 21.
    nbRow = line;
    columnWidths = {keyWidth, valueWidth};
}

void CTreeDemoModel::SlidePosChange(CTreeElement*, const int&, CTreeElementValue*, const wxString& key)
{
    // Repeated keys are kept, so the length of the vector is the number of calls.
    slideKeys.push_back(key);
}

void CTreeDemoModel::ClickOnElement(CPositionElement* element, wxWindow* window, const int& x, const int& y,
                                    const int& posX, const int& posY)
{
    // Counted before the null test, so a click on an element without a cell still shows up.
    ++clicks;
    CTreeElement* cell = element->GetTreeElement();
    if (cell == nullptr)
        return;
    // Cells take the point relative to their own corner.
    int cellX = x + posX - element->GetX() - GetColumnOffset(element->GetColumn());
    // With y 30, posY 100 and an element at 120, the cell receives 10.
    int cellY = y + posY - element->GetY();
    if (element->GetType() == ELEMENT_TEXTECLICK || element->GetType() == 3)
        cellX = x;  // links and stars measure from where they were drawn
    // The cell acts first, so the control is updated with the click already applied.
    cell->ClickElement(window, cellX, cellY);
    if (treeElementControl != nullptr)
        treeElementControl->UpdateTreeControl();
}

void CTreeDemoModel::UnclickOnElement(CPositionElement* element, wxWindow* window, const int& x, const int& y,
                                      const int&, const int&)
{
    ++unclicks;
    if (element->GetTreeElement() == nullptr)
        return;
    // Unlike a click, a release hands over the point unconverted and does not notify the control.
    int cellX = x, cellY = y;
    element->GetTreeElement()->UnclickElement(window, cellX, cellY);
}
}
