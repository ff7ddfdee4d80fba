#pragma once
// The keys of a dialog laid out with its own OK and Cancel buttons (the
// XRC layouts): Return is OK and Escape Cancel wherever the focus is, as
// in the toolkit's own dialogs.
class wxDialog;
class wxWindow;

namespace Lumivex::Platform
{
// Return (or the keypad's Enter) clicks ok, unless the focus is on another
// button (Return then presses that one) or in a text of several lines;
// Escape clicks cancel. ok becomes the default button. Null buttons: that
// key is left as it is.
void AnswerReturnAndEscape(wxDialog* dialog, wxWindow* ok, wxWindow* cancel);
}
