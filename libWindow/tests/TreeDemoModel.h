#pragma once

// A tree model with every kind of cell, as the property panels build theirs:
// groups with an open/close triangle, then rows of a key text and a value
// cell (check box, clickable text, stars, list box, slider, delete cross).

#include "libWindow/TreeControl.h"

#include <memory>
#include <vector>

namespace LumivexTest
{
class CTreeDemoModel : public Lumivex::Window::CTreeControl
{
public:
    CTreeDemoModel(const CThemeTree& theme, Lumivex::Window::CTreeElementControlInterface* control, int groups,
                   int keyWidth = 200, int valueWidth = 300);
    ~CTreeDemoModel() override;

    void UpdateScreenRatio() override { Build(); }
    void SlidePosChange(Lumivex::Window::CTreeElement* element, const int& position,
                        Lumivex::Window::CTreeElementValue* value, const wxString& key) override;
    void ClickOnElement(Lumivex::Window::CPositionElement* element, wxWindow* window, const int& x, const int& y,
                        const int& posX, const int& posY) override;
    void UnclickOnElement(Lumivex::Window::CPositionElement* element, wxWindow* window, const int& x, const int& y,
                          const int& posX, const int& posY) override;

    int clicks = 0;
    int unclicks = 0;
    std::vector<wxString> slideKeys;

private:
    void Build();

    int groups;
    int keyWidth;
    int valueWidth;
    std::vector<Lumivex::Window::CTreeElementValue*> sliderValues;
};
}
