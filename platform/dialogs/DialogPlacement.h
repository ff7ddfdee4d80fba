#pragma once
// Where the programs' windows come up on a desktop whose window manager
// places, stacks and focuses them.
#include <functional>

class wxTopLevelWindow;

namespace Lumivex::Platform
{
// From now on every modal dialog that is not a native GTK one (file,
// folder and message dialogs centre themselves) is centred on the window
// it belongs to (its parent, else the program's main window) as it is
// shown, whatever happened to that window since the dialog was made.
// Idempotent; the programs call it once the toolkit is up.
void CentreDialogsOnOwners();

// Runs action once the window manager has put the shown window in place:
// after it was mapped and its moves and resizes (a maximise) have stopped
// for a moment, and at the latest after about a second. A dialog opened
// then comes up above the window and centred on its final place, not under
// it or on where it was before. Without a window manager this is at once.
void CallOncePlaced(wxTopLevelWindow* window, std::function<void()> action);
}
