#pragma once
// The row of document buttons above the pages. A click only queues the
// matching document command to the window given (the central window).
#include "libWindow/ToolbarWindow.h"

namespace Lumivex::Scanner
{
class CToolbarPDF : public Lumivex::Window::CToolbarWindow
{
public:
    static constexpr int kOpen = 152;
    static constexpr int kScan = 156;
    static constexpr int kQuit = 157;
    static constexpr int kPrint = 158;
    static constexpr int kSave = 159;
    static constexpr int kAddPage = 160;
    static constexpr int kDeletePage = 161;
    static constexpr int kExtractPage = 162;

    // commandTarget receives the commands; it outlives the toolbar.
    CToolbarPDF(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme, const bool& vertical,
                wxWindow* commandTarget);
    ~CToolbarPDF() override = default;
    void EventManager(const int& id) override;

    // The event queued for a command id, 0 for an id of no button.
    static int EventOfCommand(const int& id);

private:
    wxWindow* commandTarget;
};
}
