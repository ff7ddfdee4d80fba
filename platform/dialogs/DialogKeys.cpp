/*
 * Hooks a dialog's key events before the focused control sees them and turns Return and Escape
 * into button clicks. Keys it does not use are skipped, so they go on to that control.
 */
#include "platform/dialogs/DialogKeys.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/textctrl.h>

namespace Lumivex::Platform
{
namespace
{
void Click(wxWindow* button)
{
    if (button == nullptr || !button->IsEnabled())
        return;
    // Sends the event a real press would send, so the button's existing handlers run.
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}
}

void AnswerReturnAndEscape(wxDialog* dialog, wxWindow* ok, wxWindow* cancel)
{
    if (dialog == nullptr)
        return;
    if (auto* button = dynamic_cast<wxButton*>(ok))
        button->SetDefault();
    // The handler keeps both raw pointers, so the buttons must live as long as the dialog can
    // receive keys.
    dialog->Bind(wxEVT_CHAR_HOOK, [ok, cancel](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (event.GetModifiers() != wxMOD_NONE)
        {
            event.Skip();
            return;
        }
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && ok != nullptr)
        {
            wxWindow* focus = wxWindow::FindFocus();
            auto* text = dynamic_cast<wxTextCtrl*>(focus);
            const bool ownKey =
                (dynamic_cast<wxButton*>(focus) != nullptr && focus != ok) || (text != nullptr && text->IsMultiLine());
            if (!ownKey)
            {
                // The key is used up even if ok is disabled and Click does nothing.
                Click(ok);
                return;
            }
        }
        else if (key == WXK_ESCAPE && cancel != nullptr)
        {
            Click(cancel);
            return;
        }
        event.Skip();
    });
}
}
