#pragma once
// The accelerators that a menu bar's items show, working while one of its
// menus is open: GTK hands every key pressed in an open menu to that menu
// alone, which only knows its mnemonics, so Alt+X with the File menu open
// would do nothing.

class wxMenuBar;
class wxWindow;

namespace Lumivex::Window
{
// The key of an open menu of the bar that is an item's accelerator
// closes the menus and sends that item's command to target, as the
// accelerator does with the menus closed. Call once the bar holds all
// its menus; menus appended later are not covered.
void KeepAcceleratorsInOpenMenus(wxMenuBar* bar, wxWindow* target);

// The command of the bar's item whose accelerator is that key (a wx key
// code and wxACCEL_ALT / wxACCEL_CTRL / wxACCEL_SHIFT flags); wxID_NONE
// when no item has it. Disabled items have none.
int FindAcceleratorCommand(wxMenuBar* bar, int keyCode, int flags);
}
