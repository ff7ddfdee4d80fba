#include "platform/dialogs/DialogPlacement.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include <dlfcn.h>
#include <memory>

namespace Lumivex::Platform
{
namespace
{
// The window's frame on the screen (with the window manager's title bar
// and borders) and its own area inside, as the X server has them: wx's
// idea lags behind a maximise and has no decoration sizes before a
// window was mapped once.
struct Outline
{
    wxRect frame;
    wxRect inside;
};

bool OutlineOf(wxWindow* window, Outline& outline)
{
#ifdef __WXGTK__
    struct Rectangle
    {
        int x, y, width, height;
    };
    using GetWindow = void* (*)(void*);
    using GetFrame = void (*)(void*, Rectangle*);
    using GetOrigin = int (*)(void*, int*, int*);
    using GetLength = int (*)(void*);
    static const auto getWindow = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto getFrame = reinterpret_cast<GetFrame>(dlsym(RTLD_DEFAULT, "gdk_window_get_frame_extents"));
    static const auto getOrigin = reinterpret_cast<GetOrigin>(dlsym(RTLD_DEFAULT, "gdk_window_get_origin"));
    static const auto getWidth = reinterpret_cast<GetLength>(dlsym(RTLD_DEFAULT, "gdk_window_get_width"));
    static const auto getHeight = reinterpret_cast<GetLength>(dlsym(RTLD_DEFAULT, "gdk_window_get_height"));
    if (getWindow == nullptr || getFrame == nullptr || getOrigin == nullptr || getWidth == nullptr ||
        getHeight == nullptr || window->GetHandle() == nullptr)
        return false;
    void* native = getWindow(window->GetHandle());
    if (native == nullptr)
        return false;
    Rectangle frame{};
    getFrame(native, &frame);
    int x = 0;
    int y = 0;
    getOrigin(native, &x, &y);
    outline.frame = wxRect(frame.x, frame.y, frame.width, frame.height);
    outline.inside = wxRect(x, y, getWidth(native), getHeight(native));
    return outline.frame.width > 0 && outline.inside.width > 0;
#else
    (void)window;
    (void)outline;
    return false;
#endif
}

#ifdef __WXGTK__
// wx shows a window only once the window manager has told the size of its
// frame; meanwhile GTK lays it out at a size of nothing (errors about
// negative sizes) and a position set before is lost (the dialog comes up in
// the screen's corner). The switch is protected; a member pointer formed
// in a derived class reaches it.
struct DeferredShow : wxTopLevelWindow
{
    static void Off(wxTopLevelWindow* window)
    {
        constexpr bool wxTopLevelWindowGTK::*deferShow = &DeferredShow::m_deferShow;
        window->*deferShow = false;
    }
};
#endif

// A dialog narrower than its title gets it cut by the window manager
// ("Pdf Sa... ption"): wide enough for the title in a bold title font and
// the title bar's buttons, at the screen's scale.
void FitTitle(wxDialog* dialog)
{
    const wxString title = dialog->GetTitle();
    if (title.empty())
        return;
    wxFont font = dialog->GetFont();
    font.MakeBold();
    wxClientDC dc(dialog);
    dc.SetFont(font);
    const int text = dc.GetTextExtent(title).GetWidth();
    const int wanted = text + dialog->FromDIP(140);
    const wxSize inside = dialog->GetClientSize();
    if (inside.GetWidth() >= wanted)
        return;
    const int screen =
        wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(dialog)))).GetClientArea().GetWidth();
    dialog->SetClientSize(std::min(wanted, screen * 9 / 10), inside.GetHeight());
}

class CentringHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
#ifdef __WXGTK__
        if (dialog != nullptr && !dialog->IsShown())
            DeferredShow::Off(dialog);
#endif
        if (dialog == nullptr || dynamic_cast<wxMessageDialogBase*>(dialog) != nullptr ||
            dynamic_cast<wxFileDialogBase*>(dialog) != nullptr || dynamic_cast<wxDirDialogBase*>(dialog) != nullptr)
            return wxID_NONE;
        FitTitle(dialog);
        wxWindow* owner = dialog->GetParent() != nullptr ? wxGetTopLevelParent(dialog->GetParent()) : nullptr;
        if (owner == nullptr && wxTheApp != nullptr)
            owner = wxTheApp->GetTopWindow();
        Outline around;
        if (owner == nullptr || owner == dialog || !owner->IsShown() || !OutlineOf(owner, around))
        {
            dialog->CentreOnParent();
            return wxID_NONE;
        }
        // The dialog's frame is not there before it is mapped: it gets
        // the borders its owner has.
        const wxSize inside = dialog->GetClientSize();
        const wxSize frame(inside.GetWidth() + around.frame.width - around.inside.width,
                           inside.GetHeight() + around.frame.height - around.inside.height);
        const wxPoint centre(around.frame.x + around.frame.width / 2, around.frame.y + around.frame.height / 2);
        // Move places the frame's top-left corner.
        dialog->Move(centre.x - frame.GetWidth() / 2, centre.y - frame.GetHeight() / 2);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override
    {
    }
};

// Whether GTK has mapped the window (the window manager shows it), asked
// through the toolkit wx has loaded (the build has wx's headers, not GTK's).
bool IsMapped(wxTopLevelWindow* window)
{
#ifdef __WXGTK__
    using GetMapped = int (*)(void*);
    static const auto getMapped = reinterpret_cast<GetMapped>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    if (getMapped != nullptr && window->GetHandle() != nullptr)
        return getMapped(window->GetHandle()) != 0;
#endif
    return window->IsShownOnScreen();
}

// Waits for the window to be mapped and for the window manager's moves and
// resizes to stop.
class Placement : public wxTimer
{
public:
    Placement(wxTopLevelWindow* shown, std::function<void()> run)
        : window(shown), action(std::move(run)), start(std::chrono::steady_clock::now()), lastChange(start)
    {
        window->Bind(wxEVT_SIZE, &Placement::OnChange, this);
        window->Bind(wxEVT_MOVE, &Placement::OnChange, this);
        window->Bind(wxEVT_DESTROY, &Placement::OnDestroy, this);
        Start(kPoll);
    }

    void Notify() override
    {
        const auto now = std::chrono::steady_clock::now();
        const bool settled = IsMapped(window) && now - lastChange >= kQuiet;
        if (!settled && now - start < kLongest)
            return;
        Finish();
        std::function<void()> run = std::move(action);
        // After this handler: the action may run a modal loop.
        if (run)
            wxTheApp->CallAfter([run] { run(); });
    }

private:
    static constexpr int kPoll = 50;  // ms
    static constexpr std::chrono::milliseconds kQuiet{150};
    static constexpr std::chrono::milliseconds kLongest{1200};

    void Finish()
    {
        Stop();
        window->Unbind(wxEVT_SIZE, &Placement::OnChange, this);
        window->Unbind(wxEVT_MOVE, &Placement::OnChange, this);
        window->Unbind(wxEVT_DESTROY, &Placement::OnDestroy, this);
        wxTheApp->CallAfter([this] { delete this; });
    }
    void OnChange(wxEvent& event)
    {
        event.Skip();
        lastChange = std::chrono::steady_clock::now();
    }
    // A window closed meanwhile takes its action with it.
    void OnDestroy(wxWindowDestroyEvent& event)
    {
        event.Skip();
        if (event.GetEventObject() == window)
        {
            action = nullptr;
            Finish();
        }
    }

    wxTopLevelWindow* window;
    std::function<void()> action;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastChange;
};
}

void CentreDialogsOnOwners()
{
    static std::unique_ptr<CentringHook> hook;
    if (hook)
        return;
    hook = std::make_unique<CentringHook>();
    hook->Register();
}

void CallOncePlaced(wxTopLevelWindow* window, std::function<void()> action)
{
    if (window == nullptr)
        return;
    new Placement(window, std::move(action));
}
}
