#pragma once
// The filter-parameter tree: the filter object of the catalogue fills it
// with one row per parameter (slider, check box or list box); every change
// of a row goes to the filter's parameter record and from there to the
// viewer, which draws the live preview.

#include "filters/FiltreEffectInterface.h"
#include "libWindow/TreeElementListBox.h"
#include "viewer/DottedTree.h"

#include <opencv2/core.hpp>

#include <vector>

class CEffectParameter;
class CFilterWindowParam;
class CPicture;
class IFiltreUpdate;

namespace Lumivex::Window
{
// One node of the filter-parameter tree: a group, or a parameter row
// with the values its editor offers (owned).
class CTreeDataEffect : public CTreeData
{
public:
    CTreeDataEffect() = default;
    ~CTreeDataEffect() override;
    CTreeDataEffect(const CTreeDataEffect&) = delete;
    CTreeDataEffect& operator=(const CTreeDataEffect&) = delete;

    // The values of a row by the kind of list the filter passed
    // (IFiltreEffectInterface::ValueKind); the list stays the caller's.
    void SetValues(const int& valueKind, void* list);
    // Takes the value.
    void SetCurrentValue(CTreeElementValue* value);

    CTreeElementValue* GetCurrentValue() const { return currentValue; }
    std::vector<CTreeElementValue*>* GetValueList() { return &values; }
    const std::vector<CListBoxValue>& GetChoices() const { return choices; }
    int GetIndex() const { return index; }
    bool GetBoolValue() const { return boolValue; }
    void SetBoolValue(const bool& value) { boolValue = value; }
    bool HasValues() const { return hasValues; }

private:
    int index = -1;
    std::vector<CTreeElementValue*> values;
    std::vector<CListBoxValue> choices;
    bool boolValue = true;
    CTreeElementValue* currentValue = nullptr;
    bool hasValues = false;
};

class CFiltreEffect : public Lumivex::Control::CDottedTree, public IFiltreEffectInterface
{
public:
    CFiltreEffect(IFiltreUpdate* previewReceiver, CTreeElementControlInterface* treeWindow, const int& viewerId);
    // Detaches the filter object from the viewer before deleting it.
    ~CFiltreEffect() override;

    virtual void Init(CEffectParameter* parameter, const cv::Mat& picture, const wxString& filename,
                      const int& filterId);
    // The filter applied for good: a new picture (the caller owns it) or null.
    virtual CPicture* ApplyEffect();
    // Replaces the viewer's picture by the filtered one; false when
    // nothing came back.
    bool ApplyEffectToViewer();

    void AddTreeInfos(const wxString& key, CTreeElementValue* value, void* list, const int& valueKind,
                      const int& rowType) override;

    void SlidePosChange(CTreeElement* element, const int& position, CTreeElementValue* value,
                        const wxString& key) override;
    void MouseOver(wxDC* dc, CPositionElement* element, const int& x, const int& y, const int& posX, const int& posY,
                   bool& update) override;
    void UnclickOnElement(CPositionElement* element, wxWindow* window, const int& x, const int& y, const int& posX,
                          const int& posY) override;

    void CreateElement() { Layout(true); }
    void UpdateElement() { Layout(false); }

    CFilterWindowParam* GetFilterObject() const { return filter; }
    CEffectParameter* GetParameter() const { return parameter; }
    int GetFilterId() const { return filterId; }

    // Takes the filter object and the parameter record off the viewer
    // that draws through them.
    void DetachFromViewer();

protected:
    int PlaceValueCell(CTreeData* data, const int& y, const int& row, const bool& rebuild) override;
    void ClickOnCell(CPositionElement* element, wxWindow* window, const int& x, const int& y) override;

private:
    int filterId = 0;
    CEffectParameter* parameter = nullptr;
    CFilterWindowParam* filter = nullptr;
    cv::Mat picture;
    IFiltreUpdate* previewReceiver = nullptr;
    int viewerId = 0;
    int callCounter = 0;
};
}
