#pragma once

// One-button toolbar shown in place of a collapsed side pane; its button
// tells the owner to open the pane again.

#include "libWindow/ToolbarButton.h"
#include "libWindow/ToolbarInterface.h"
#include "libWindow/ToolbarWindow.h"

namespace Lumivex::Window
{
class CClickToolbar : public CToolbarWindow
{
public:
    static constexpr int kCommandOpen = 244;

    CClickToolbar(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme, CToolbarInterface* owner,
                  const int& paneId, const bool& vertical);
    ~CClickToolbar() override = default;

    void EventManager(const int& id) override;
    int GetWidth() override;
    int GetHeight() override;
    void SetVertical(const bool& vertical);
    CToolbarButton* GetButton() const { return button; }

private:
    void SetupButton();

    CToolbarButton* button;
    CToolbarInterface* owner;
    int paneId;
};
}
