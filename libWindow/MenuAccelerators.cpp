/*
 * Finds the menu item bound to a key and, on GTK, runs it while a menu of the bar is open.
 * KeepAcceleratorsInOpenMenus connects a key handler to each menu and submenu. That handler turns
 * the GDK event into a wx key code and flags, looks up the command, closes the menus and queues
 * the command to the target. The GTK functions are looked up at run time, and if one is missing no
 * handler is connected.
 */
#include "libWindow/MenuAccelerators.h"

#include <wx/accel.h>
#include <wx/defs.h>
#include <wx/event.h>
#include <wx/menu.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <dlfcn.h>

#include <cctype>
#include <memory>

namespace Lumivex::Window
{
namespace
{
// Searches depth first in menu order, so the first enabled item wins when two share a key. An item
// that opens a submenu is never matched itself, only searched.
int FindIn(wxMenu* menu, int keyCode, int flags)
{
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (item->IsSeparator())
            continue;
        if (wxMenu* sub = item->GetSubMenu())
        {
            const int found = FindIn(sub, keyCode, flags);
            if (found != wxID_NONE)
                return found;
            continue;
        }
        // GetAccel hands over a new object, which the unique_ptr frees on each way out of the loop
        // body.
        const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (accel == nullptr || !item->IsEnabled())
            continue;
        const int mask = wxACCEL_ALT | wxACCEL_CTRL | wxACCEL_SHIFT;
        if (accel->GetKeyCode() == keyCode && (accel->GetFlags() & mask) == (flags & mask))
            return item->GetId();
    }
    return wxID_NONE;
}
}

int FindAcceleratorCommand(wxMenuBar* bar, int keyCode, int flags)
{
    if (bar == nullptr)
        return wxID_NONE;
    // Letters are compared in upper case, so 'x' finds an item with Alt+X. The bound of 128 keeps
    // wx's special key codes away from isalpha, which accepts only character values.
    if (keyCode < 128 && std::isalpha(keyCode))
        keyCode = std::toupper(keyCode);
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
    {
        const int found = FindIn(bar->GetMenu(i), keyCode, flags);
        if (found != wxID_NONE)
            return found;
    }
    return wxID_NONE;
}
}

#ifdef __WXGTK__
// GTK's own functions, taken from the toolkit that wxWidgets has loaded:
// the build has wxWidgets' headers, not GTK's.
namespace
{
using Pointer = void*;
using ConnectData = unsigned long (*)(Pointer, const char*, void (*)(), Pointer, void (*)(Pointer, Pointer), int);
using EventKeyval = int (*)(const void*, unsigned*);
using EventState = int (*)(const void*, unsigned*);
using WidgetOf = Pointer (*)(Pointer);
using Deactivate = void (*)(Pointer);

struct Gtk
{
    ConnectData connect = nullptr;
    EventKeyval keyval = nullptr;
    EventState state = nullptr;
    WidgetOf attachWidget = nullptr;
    WidgetOf parent = nullptr;
    Deactivate deactivate = nullptr;

    bool Ok() const { return connect && keyval && state && attachWidget && parent && deactivate; }
};

// The lookup runs once, on the first call, among the libraries already loaded. A missing symbol
// leaves a null pointer, which Ok reports.
const Gtk& Functions()
{
    static const Gtk gtk = [] {
        Gtk found;
        found.connect = reinterpret_cast<ConnectData>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
        found.keyval = reinterpret_cast<EventKeyval>(dlsym(RTLD_DEFAULT, "gdk_event_get_keyval"));
        found.state = reinterpret_cast<EventState>(dlsym(RTLD_DEFAULT, "gdk_event_get_state"));
        found.attachWidget = reinterpret_cast<WidgetOf>(dlsym(RTLD_DEFAULT, "gtk_menu_get_attach_widget"));
        found.parent = reinterpret_cast<WidgetOf>(dlsym(RTLD_DEFAULT, "gtk_widget_get_parent"));
        found.deactivate = reinterpret_cast<Deactivate>(dlsym(RTLD_DEFAULT, "gtk_menu_shell_deactivate"));
        return found;
    }();
    return gtk;
}

// GDK's key values and modifier bits (gdkkeysyms.h, gdktypes.h).
constexpr unsigned kKeyF1 = 0xffbe;
constexpr unsigned kKeyF12 = 0xffc9;
constexpr unsigned kShiftMask = 1u << 0;
constexpr unsigned kControlMask = 1u << 2;
constexpr unsigned kAltMask = 1u << 3;

// One is allocated per connected menu and belongs to the signal connection, which frees it through
// FreeWatch. The weak reference turns null when the target is destroyed; the bar is a plain
// pointer and must outlive the use of its menus.
struct Watch
{
    wxMenuBar* bar;
    wxWeakRef<wxWindow> target;
};

void FreeWatch(Pointer data, Pointer)
{
    delete static_cast<Watch*>(data);
}

// Returning 1 tells GTK that the key is used up; 0 leaves it to the menu's own handling, such as
// mnemonics and arrow keys.
int OnMenuKey(Pointer, Pointer event, Pointer data)
{
    const Gtk& gtk = Functions();
    auto* watch = static_cast<Watch*>(data);
    unsigned keyval = 0;
    unsigned state = 0;
    if (watch->target == nullptr || !gtk.keyval(event, &keyval) || !gtk.state(event, &state))
        return 0;
    // Function keys are mapped by their distance from F1: 0xffc0 lies 2 above kKeyF1 and becomes
    // WXK_F1 + 2, which is F3.
    int keyCode = 0;
    if (keyval >= kKeyF1 && keyval <= kKeyF12)
        keyCode = WXK_F1 + static_cast<int>(keyval - kKeyF1);
    else if (keyval < 128 && std::isalnum(static_cast<int>(keyval)))
        keyCode = static_cast<int>(keyval);
    else
        return 0;
    int flags = wxACCEL_NORMAL;
    if (state & kAltMask)
        flags |= wxACCEL_ALT;
    if (state & kControlMask)
        flags |= wxACCEL_CTRL;
    // Shift only counts beside another modifier: it is what makes a
    // letter upper case.
    if ((state & kShiftMask) && flags != wxACCEL_NORMAL)
        flags |= wxACCEL_SHIFT;
    // A plain letter is the menu's mnemonic, not an accelerator.
    if (flags == wxACCEL_NORMAL && keyCode < WXK_F1)
        return 0;
    const int command = Lumivex::Window::FindAcceleratorCommand(watch->bar, keyCode, flags);
    if (command == wxID_NONE)
        return 0;
    // The whole bar closes, as after a click on the item.
    if (watch->bar->GetMenuCount() > 0)
    {
        // The first menu is enough to reach the bar: its attach widget is its item in the bar, and
        // that item's parent is the shell that closes all the menus.
        if (Pointer item = gtk.attachWidget(watch->bar->GetMenu(0)->m_menu))
            if (Pointer shell = gtk.parent(item))
                gtk.deactivate(shell);
    }
    // Queued rather than processed here, so the command runs after GTK's key handler has returned.
    auto* commandEvent = new wxCommandEvent(wxEVT_MENU, command);
    commandEvent->SetEventObject(watch->target);
    wxQueueEvent(watch->target->GetEventHandler(), commandEvent);
    return 1;
}

// Submenus need their own connection because the open menu gets the key. Each one carries the same
// bar, so a key pressed in any of them searches all the menus.
void WatchMenu(wxMenu* menu, wxMenuBar* bar, wxWindow* target)
{
    const Gtk& gtk = Functions();
    auto* watch = new Watch{bar, target};
    gtk.connect(menu->m_menu, "key-press-event", reinterpret_cast<void (*)()>(&OnMenuKey), watch, &FreeWatch, 0);
    for (wxMenuItem* item : menu->GetMenuItems())
        if (wxMenu* sub = item->GetSubMenu())
            WatchMenu(sub, bar, target);
}
}

void Lumivex::Window::KeepAcceleratorsInOpenMenus(wxMenuBar* bar, wxWindow* target)
{
    // WatchMenu and OnMenuKey call the GTK pointers without testing them, so this check has to
    // come first.
    if (bar == nullptr || target == nullptr || !Functions().Ok())
        return;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        WatchMenu(bar->GetMenu(i), bar, target);
}
#else
void Lumivex::Window::KeepAcceleratorsInOpenMenus(wxMenuBar*, wxWindow*)
{
}
#endif
