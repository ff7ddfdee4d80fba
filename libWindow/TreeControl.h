#pragma once

// The model behind every property tree: the node hierarchy, the drawn cells
// as position records, and the layout numbers. The tree window draws the
// records and hands mouse input to the virtual operations; derived models
// decide what a click means and rebuild their records.

#include "libWindow/PositionElement.h"
#include "libWindow/Tree.h"
#include "libWindow/TreeData.h"
#include "libWindow/TreeElementControlInterface.h"
#include "libWindow/TreeElementListBox.h"
#include "libWindow/TreeElementSlideInterface.h"
#include "libWindow/TreeElementValue.h"
#include "theme/ThemeTree.h"

#include <tbb/concurrent_vector.h>

#include <mutex>
#include <vector>

namespace Lumivex::Window
{
class CTreeElementCheckBox;
class CTreeElementDelete;
class CTreeElementTexte;
class CTreeElementTexteClick;
class CTreeElementTriangle;
class CTreeElementStar;
class CTreeElementSlide;

using CTreeDataTree = tree<CTreeData*>;
using CPositionElementVector = tbb::concurrent_vector<CPositionElement*>;

class CTreeControl : public CTreeElementSlideInterface
{
public:
    // Cell type codes of the models.
    enum
    {
        ELEMENT_TRIANGLE = 1,
        ELEMENT_TEXTE = 2,
        ELEMENT_CHECKBOX = 5,
        ELEMENT_TEXTECLICK = 6,
        ELEMENT_SLIDE = 7,
        ELEMENT_LISTBOX = 9,
    };

    CTreeControl();
    // No theme yet: the model copies its own with CTreeControlTheme.
    explicit CTreeControl(CTreeElementControlInterface* control);
    ~CTreeControl() override;
    CTreeControl(const CTreeControl&) = delete;
    CTreeControl& operator=(const CTreeControl&) = delete;

    virtual void MouseOver(wxDC* dc, CPositionElement* element, const int& x, const int& y, const int& posX,
                           const int& posY, bool& update);
    virtual void MouseOut(wxDC* dc, CPositionElement* element, const int& x, const int& y, const int& posX,
                          const int& posY, bool& update);
    virtual void ClickOnElement(CPositionElement* element, wxWindow* window, const int& x, const int& y,
                                const int& posX, const int& posY);
    virtual void UnclickOnElement(CPositionElement* element, wxWindow* window, const int& x, const int& y,
                                  const int& posX, const int& posY);
    virtual void DoubleClickOnElement(CPositionElement* element);
    virtual void AfterDraw() {}
    virtual void UpdateScreenRatio() = 0;

    // Copies the theme (every element kind but the list box one row high)
    // and remembers the window to notify.
    void CTreeControlTheme(const CThemeTree& theme, CTreeElementControlInterface* control);

    // Makes every element kind but the list box one row high.
    static void FitElementsToRow(CThemeTree& theme);

    // Deletes every record and every node's data, and empties the tree.
    void ClearData();

    CTreeElementCheckBox* CreateCheckBoxElement(const int& width, const int& height, const bool& check);
    CTreeElementDelete* CreateDeleteElement(const int& width, const int& height);
    CTreeElementTexte* CreateTexteElement(const int& width, const int& height, const wxString& text);
    CTreeElementTexteClick* CreateTexteClickElement(const int& width, const int& height, const wxString& text,
                                                    const wxString& linkPath, const int& linkType);
    CTreeElementTriangle* CreateTriangleElement(const int& width, const int& height, const bool& open);
    CTreeElementStar* CreateStarElement(const int& width, const int& height, const wxString& unused,
                                        const wxString& rating, const int& photoId);
    CTreeElementListBox* CreateListBoxElement(const int& width, const int& height,
                                              const std::vector<CListBoxValue>& values, const int& index,
                                              const wxString& key);
    CTreeElementSlide* CreateSlideElement(const int& width, const int& height, CTreeElementValue* initValue,
                                          std::vector<CTreeElementValue*>* values, const wxString& key);
    // The same with the list before the current value, as the parameter
    // rows of the viewer pass them.
    CTreeElementSlide* CreateSlideElement(const int& width, const int& height, std::vector<CTreeElementValue*>* values,
                                          CTreeElementValue* initValue, const wxString& key)
    {
        return CreateSlideElement(width, height, initValue, values, key);
    }

    // Takes ownership of element; active records react to the mouse.
    CPositionElement* CreatePositionElement(const int& x, const int& y, const int& row, const int& column,
                                            const int& width, const int& height, const int& type, CTreeElement* element,
                                            CTreeData* data, const bool& active = true);

    CTreeDataTree::preorder_iterator FindKey(const wxString& key);
    CTreeDataTree::sibling_iterator FindKeyFrom(const CTreeDataTree::iterator_base& node, const wxString& key);
    CPositionElement* FindElement(CTreeData* data, const int& type);
    CPositionElement* FindPositionElement(const int& x, const int& y);

    void DrawElements(wxDC* dc, const int& width, const int& height, const int& posX, const int& posY);

    int GetRowWidth(const int& column) const;
    int GetControlWidth() const;
    int GetNbRow() const { return nbRow; }
    // Scaled row height, the height of every row.
    int GetRowHeight() const;
    // The offset of a column: the width stored for the one before it.
    int GetColumnOffset(const int& column) const;
    // The content line from which a pass at scroll position posY draws: the
    // top of the first row still partly visible.
    int GetStartLine(const int& posY) const;

    CTreeDataTree& GetTreeData() { return treeData; }
    const CPositionElementVector& GetAllElements() const { return allElements; }
    const CPositionElementVector& GetActiveElements() const { return activeElements; }

protected:
    // Drops every record (and its element), not the node data.
    void ClearElements();
    void DeleteChildData(const CTreeDataTree::iterator_base& node);

    CTreeDataTree treeData;
    CPositionElementVector allElements;
    CPositionElementVector activeElements;
    CThemeTree themeTree;
    std::vector<int> columnWidths;
    int nbRow = 0;
    CTreeElementControlInterface* treeElementControl = nullptr;

    // Appends, the sort of a redraw and the clearing of the record lists
    // take turns: a sort must never see a half-appended list.
    mutable std::recursive_mutex elementsMutex;
};
}
