#pragma once
// The history tab of the side panel: the edits made to the shown picture,
// one row per entry of the side panel's edit history; a click on a row
// shows that state again.

#include "libWindow/TreeWithScrollbar.h"

#include <functional>

class CEditHistory;
class CPicture;

namespace Lumivex::Control
{
class CInfoEffect;

class CInfoEffectWnd : public Lumivex::Window::CTreeWithScrollbar
{
public:
    CInfoEffectWnd(wxWindow* parent, wxWindowID id, const CThemeScrollBar& themeScroll, const CThemeTree& theme,
                   const int& viewerId);
    ~CInfoEffectWnd() override;

    // Starts the history of a file (the same file again keeps it). The
    // picture stays the caller's; the title is not used.
    void HistoryUpdate(CPicture* picture, const wxString& filename, const wxString& title, CEditHistory* history);
    // Records an applied filter; nothing before the first HistoryUpdate.
    // The picture stays the caller's.
    void AddEffect(CPicture* picture, const wxString& label);

    // Told every state of the history that becomes current (kept for the
    // trees of later files too).
    void SetStateListener(std::function<void(CPicture* picture, int entry)> listener);

    CInfoEffect* GetTree() const { return infoEffect; }

private:
    int viewerId;
    CInfoEffect* infoEffect = nullptr;
    std::function<void(CPicture*, int)> stateListener;
};
}
