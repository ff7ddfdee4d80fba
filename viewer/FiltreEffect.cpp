/*
 * Shows a filter's parameters as a tree of sliders, check boxes and lists, and feeds changes back
 * to the filter. Init creates the filter and passes it this object, so that its parameters arrive
 * through AddTreeInfos as rows; PlaceValueCell then gives each row its control. A changed control
 * goes to the filter's UpdateParameter, which is followed by a call to the preview receiver with
 * the same parameter record. The viewer is looked up by id at each use and may be absent. It can
 * hold a pointer to the filter, so it must be detached before the filter is deleted.
 */
#include "viewer/FiltreEffect.h"

#include "filters/FilterRegistry.h"
#include "filters/FilterWindowParam.h"
#include "libUtility/Picture.h"
#include "libWindow/TreeElementCheckBox.h"
#include "libWindow/TreeElementSlide.h"
#include "theme/MainThemeInit.h"
#include "viewer/BitmapWndViewer.h"
#include "viewer/FiltreUpdate.h"
#include "viewer/ViewerLookup.h"

using Lumivex::Control::CBitmapWndViewer;
using Lumivex::Control::FindViewer;

namespace Lumivex::Window
{
// The node owns its list values and its current value, so neither may be deleted or shared
// elsewhere.
CTreeDataEffect::~CTreeDataEffect()
{
    for (CTreeElementValue* value : values)
        delete value;
    delete currentValue;
}

// Takes ownership of the value and deletes the one before. Passing the value already held is
// harmless, because it is then kept.
void CTreeDataEffect::SetCurrentValue(CTreeElementValue* value)
{
    if (value != currentValue)
        delete currentValue;
    currentValue = value;
}

void CTreeDataEffect::SetValues(const int& valueKind, void* list)
{
    // Set even for a null list, so a row that has a current value but no list still gets its
    // control. Group nodes never come through here.
    hasValues = true;
    if (list == nullptr)
        return;
    // The list is untyped, and valueKind alone decides the cast, so the two must agree. The
    // contents are copied, so the caller's list is not needed afterwards.
    switch (valueKind)
    {
    case IFiltreEffectInterface::VALUE_INT_LIST:
        for (int v : *static_cast<std::vector<int>*>(list))
            values.push_back(new CTreeElementValueInt(v));
        break;
    case IFiltreEffectInterface::VALUE_BOOL:
        boolValue = *static_cast<bool*>(list);
        break;
    case IFiltreEffectInterface::VALUE_CHOICE_LIST:
    {
        choices = *static_cast<std::vector<CListBoxValue>*>(list);
        // The position of the entry that holds the current value, else
        // the first: a raw value is no index into the list.
        index = 0;
        // With choices holding 10, 20 and 30 and a current value of 20, index becomes 1. A current
        // value that is missing or not an integer leaves it at 0.
        auto* current = dynamic_cast<CTreeElementValueInt*>(currentValue);
        for (size_t i = 0; current != nullptr && i < choices.size(); ++i)
        {
            if (choices[i].value == current->value)
            {
                index = static_cast<int>(i);
                break;
            }
        }
        break;
    }
    case IFiltreEffectInterface::VALUE_FLOAT_LIST:
        for (float v : *static_cast<std::vector<float>*>(list))
            values.push_back(new CTreeElementValueFloat(v, 2));
        break;
    default:
        break;
    }
}

CFiltreEffect::CFiltreEffect(IFiltreUpdate* receiver, CTreeElementControlInterface* treeWindow, const int& viewer)
    : previewReceiver(receiver), viewerId(viewer)
{
    UseDefaultTheme(treeWindow);
}

CFiltreEffect::~CFiltreEffect()
{
    // Has to come before the delete: it compares the viewer's pointer with the filter, and the
    // viewer would otherwise be left pointing at a deleted object.
    DetachFromViewer();
    delete filter;
    filter = nullptr;
}

void CFiltreEffect::DetachFromViewer()
{
    CBitmapWndViewer* viewer = FindViewer(viewerId);
    if (viewer == nullptr)
        return;
    // The viewer is only reset when it still uses this object's filter or record, so a filter that
    // something else has installed since stays in place.
    const bool drawsThroughUs = filter != nullptr && viewer->GetMouseUpdate() == filter;
    const bool holdsOurRecord = parameter != nullptr && viewer->GetParameter() == parameter;
    if (drawsThroughUs || holdsOurRecord)
        viewer->SetMouseUpdate(nullptr);
}

void CFiltreEffect::Init(CEffectParameter* record, const cv::Mat& matrix, const wxString& filename, const int& id)
{
    CBitmapWndViewer* viewer = FindViewer(viewerId);
    // Runs while filter and parameter still hold the old pointers, since these are what it looks
    // for in the viewer.
    DetachFromViewer();
    ClearData();
    ResetInsertion();
    parameter = record;
    filterId = id;
    // A deep copy, so later changes to the caller's pixels do not reach the filter's input. An
    // empty matrix makes the filter build its parameters from the file name alone.
    picture = matrix.clone();
    callCounter = 0;

    delete filter;
    filter = CFilterRegistry::CreateFilter(id);
    if (filter != nullptr)
    {
        if (picture.empty())
            filter->BuildParameterTreeFromFile(parameter, filename, this);
        else
            filter->BuildParameterTree(parameter, picture, filename, this);
    }
    if (viewer != nullptr && filter != nullptr)
    {
        // Only filters with parameters are hooked into the viewer's mouse handling, while the
        // preview receiver is told about every filter that was created.
        if (CFilterRegistry::HasParameters(id))
            viewer->SetMouseUpdate(filter);
        if (previewReceiver != nullptr)
            previewReceiver->UpdateFiltre(parameter);
    }
    CreateElement();
}

void CFiltreEffect::AddTreeInfos(const wxString& key, CTreeElementValue* value, void* list, const int& valueKind,
                                 const int& rowType)
{
    // The first row after Init sees 0 and makes its groups anew; each later row sees 1 or more and
    // may join existing groups.
    const bool reuse = callCounter++ > 0;
    CTreeData* node = AddDottedRow(key, reuse, [](const wxString& part, const bool&) {
        auto* data = new CTreeDataEffect();
        data->SetKey(part);
        return data;
    });
    // The cast holds because the function above makes every node, group or row, as a
    // CTreeDataEffect.
    auto* row = static_cast<CTreeDataEffect*>(node);
    // The current value must be set before the list, because SetValues searches a choice list for
    // it.
    row->SetCurrentValue(value);
    row->SetValues(valueKind, list);
    row->SetKeyPath(key);
    row->SetType(rowType);
}

int CFiltreEffect::PlaceValueCell(CTreeData* data, const int& y, const int& row, const bool& rebuild)
{
    // Groups and rows without values have no control and report width 0, as do unknown row types.
    // The create functions run only when no cell can be reused, so a plain new layout keeps the
    // controls and their state.
    auto* effect = dynamic_cast<CTreeDataEffect*>(data);
    if (effect == nullptr || !effect->HasValues())
        return 0;
    const int height = GetRowHeight();
    CPositionElement* cell = nullptr;
    switch (effect->GetType())
    {
    case IFiltreEffectInterface::WIDGET_SLIDER:
        cell = PlaceCell(data, ELEMENT_SLIDE, 0, y, row, 1, rebuild, [&] {
            return CreateSlideElement(0, height, effect->GetCurrentValue(), effect->GetValueList(),
                                      effect->GetKeyPath());
        });
        break;
    case IFiltreEffectInterface::WIDGET_CHECKBOX:
        cell = PlaceCell(data, ELEMENT_CHECKBOX, 0, y, row, 1, rebuild,
                         [&] { return CreateCheckBoxElement(height, height, effect->GetBoolValue()); });
        break;
    case IFiltreEffectInterface::WIDGET_LISTBOX:
        cell = PlaceCell(data, ELEMENT_LISTBOX, 0, y, row, 1, rebuild, [&] {
            return CreateListBoxElement(0, height, effect->GetChoices(), effect->GetIndex(), effect->GetKeyPath());
        });
        break;
    default:
        return 0;
    }
    return cell != nullptr ? cell->GetWidth() : 0;
}

void CFiltreEffect::ClickOnCell(CPositionElement* element, wxWindow* window, const int& x, const int& y)
{
    CTreeElement* cell = element->GetTreeElement();
    int cellX = x;
    int cellY = y;
    // Sliders and lists handle the click themselves, while a check box is toggled here. Other
    // kinds return early and cause no redraw.
    switch (element->GetType())
    {
    case ELEMENT_SLIDE:
    case ELEMENT_LISTBOX:
        cell->ClickElement(window, cellX, cellY);
        break;
    case ELEMENT_CHECKBOX:
    {
        auto* box = static_cast<CTreeElementCheckBox*>(cell);
        box->SetCheckState(!box->GetCheckState());
        // The row keeps the state as well, because a rebuilt check box is made from the row's
        // value and would otherwise jump back.
        if (auto* data = dynamic_cast<CTreeDataEffect*>(element->GetTreeData()))
            data->SetBoolValue(box->GetCheckState());
        if (filter != nullptr)
        {
            // This value lives only until the end of the block, so the filter has to read it
            // during the call.
            CTreeElementValueBool value(box->GetCheckState());
            filter->UpdateParameter(parameter, &value, element->GetTreeData()->GetKeyPath());
            if (previewReceiver != nullptr)
                previewReceiver->UpdateFiltre(parameter);
        }
        break;
    }
    default:
        return;
    }
    UpdateElement();
    Redraw();
}

void CFiltreEffect::MouseOver(wxDC* dc, CPositionElement* element, const int& x, const int& y, const int& posX,
                              const int& posY, bool& update)
{
    if (element == nullptr || element->GetType() != ELEMENT_SLIDE)
        return;
    auto* slider = static_cast<CTreeElementSlide*>(element->GetTreeElement());
    // Only a slider being dragged follows the mouse; merely passing over one changes nothing.
    if (slider == nullptr || !slider->IsSliding())
        return;
    int cellX = 0;
    int cellY = 0;
    CellPoint(element, x, y, posX, posY, cellX, cellY);
    slider->MouseOver(dc, cellX, cellY, update);
    // Set whatever the slider answered, so each move of a drag asks for an update.
    update = true;
}

void CFiltreEffect::UnclickOnElement(CPositionElement* element, wxWindow* window, const int& x, const int& y,
                                     const int& posX, const int& posY)
{
    if (element == nullptr || element->GetType() != ELEMENT_SLIDE || element->GetTreeElement() == nullptr)
        return;
    // The release is passed on in the cell's own coordinates, like the moves before it, and
    // without asking whether a drag was under way.
    int cellX = 0;
    int cellY = 0;
    CellPoint(element, x, y, posX, posY, cellX, cellY);
    element->GetTreeElement()->UnclickElement(window, cellX, cellY);
}

void CFiltreEffect::SlidePosChange(CTreeElement*, const int&, CTreeElementValue* value, const wxString& key)
{
    if (filter == nullptr)
        return;
    // The record is updated first, because the preview receiver is handed that same record and
    // would otherwise see the old value.
    filter->UpdateParameter(parameter, value, key);
    if (previewReceiver != nullptr)
        previewReceiver->UpdateFiltre(parameter);
}

CPicture* CFiltreEffect::ApplyEffect()
{
    CBitmapWndViewer* viewer = FindViewer(viewerId);
    if (filter == nullptr || viewer == nullptr)
        return nullptr;
    // The caller owns the returned picture; null means there is no filter or viewer, or that the
    // filter gave no result.
    return filter->ApplyEffect(parameter, viewer);
}

bool CFiltreEffect::ApplyEffectToViewer()
{
    CBitmapWndViewer* viewer = FindViewer(viewerId);
    if (filter == nullptr || viewer == nullptr)
        return false;
    CPicture* result = filter->ApplyEffect(parameter, viewer);
    if (result == nullptr)
        return false;
    // An unusable result is deleted here and the viewer keeps its picture. A good one is handed to
    // the viewer and not deleted here.
    if (!result->IsOk())
    {
        delete result;
        return false;
    }
    viewer->UpdateBitmap(result, false);
    return true;
}
}
