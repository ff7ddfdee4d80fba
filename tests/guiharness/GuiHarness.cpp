/*
 * Presses Cancel on a progress dialog from outside, and measures a shown window for texts that do
 * not fit. The measuring begins in CutTexts with the title and the window's place on the screen;
 * CheckChildren then walks down the child windows, and both append their findings to one list.
 * KindOf settles which controls are measured, TextWidth how much room a label takes. All sizes are
 * read from the live window, so it has to be laid out before the call.
 */
#include "tests/guiharness/GuiHarness.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/progdlg.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace Lumivex::Test
{
bool PressProgressCancel()
{
    // A progress dialog without a Cancel button is passed over and the search goes on.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* progress = dynamic_cast<wxGenericProgressDialog*>(window))
            if (wxWindow* cancel = progress->FindWindow(wxID_CANCEL))
            {
                wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                click.SetEventObject(cancel);
                // The handlers have run when this returns, so the press needs no turn of the event
                // loop.
                cancel->HandleWindowEvent(click);
                return true;
            }
    return false;
}

namespace
{
// Null marks a window that is not measured itself, such as a panel; its children still are.
const char* KindOf(wxWindow* window)
{
    if (dynamic_cast<wxButton*>(window) != nullptr)
        return "button";
    if (dynamic_cast<wxCheckBox*>(window) != nullptr)
        return "check box";
    if (dynamic_cast<wxRadioButton*>(window) != nullptr)
        return "radio button";
    if (dynamic_cast<wxRadioBox*>(window) != nullptr)
        return "radio box";
    if (dynamic_cast<wxStaticBox*>(window) != nullptr)
        return "box";
    if (dynamic_cast<wxStaticText*>(window) != nullptr)
        return "label";
    if (dynamic_cast<wxChoice*>(window) != nullptr)
        return "choice";
    return nullptr;
}

// The widest line of a text in the window's font.
int TextWidth(wxWindow* window, const wxString& text)
{
    int widest = 0;
    for (const wxString& line : wxSplit(text, '\n', '\0'))
        widest = std::max(widest, window->GetTextExtent(line).GetWidth());
    return widest;
}

void CheckChildren(wxWindow* parent, wxTopLevelWindow* top, std::vector<std::string>& cut)
{
    // Positions are compared with the top window's inside at every depth, not with the direct
    // parent's.
    const wxSize inside = top->GetClientSize();
    for (wxWindow* child : parent->GetChildren())
    {
        // A hidden child takes its whole subtree out of the check, and a dialog owned by this
        // window has an inside of its own.
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        const char* kind = KindOf(child);
        if (kind != nullptr)
        {
            const wxString label = dynamic_cast<wxControl*>(child) != nullptr
                                       ? static_cast<wxControl*>(child)->GetLabelText()
                                       : child->GetLabel();
            const std::string name = std::string(kind) + " '" + label.ToStdString() + "'";
            const int width = child->GetSize().GetWidth();
            const int best = child->GetBestSize().GetWidth();
            // At 96 dpi a button with a best width of 85 and a label of 40 needs min(85, 40 + 16)
            // = 56, so 60 is enough and 50 is reported. A box takes the larger of the two instead.
            int needed = best;
            if (std::string(kind) == "button")
                // The toolkit's default button width is a wish, not a need:
                // the label and a padding on either side are.
                needed = std::min(best, TextWidth(child, label) + child->FromDIP(16));
            else if (std::string(kind) == "box" || std::string(kind) == "radio box")
                needed = std::max(needed, TextWidth(child, label) + child->FromDIP(16));
            if (width < needed)
                cut.push_back(name + " is " + std::to_string(width) + " wide, its text needs " +
                              std::to_string(needed));
            const wxRect rect(top->ScreenToClient(child->GetScreenPosition()), child->GetSize());
            // GetRight is x + width - 1, hence the >=: in an inside 300 wide, a control 300 wide
            // fits at x 0 (right edge 299) and is reported at x 1.
            if (rect.x < 0 || rect.y < 0 || rect.GetRight() >= inside.GetWidth() ||
                rect.GetBottom() >= inside.GetHeight())
                cut.push_back(name + " at " + std::to_string(rect.x) + "," + std::to_string(rect.y) + " (" +
                              std::to_string(rect.width) + "x" + std::to_string(rect.height) +
                              ") passes the window's inside, " + std::to_string(inside.GetWidth()) + "x" +
                              std::to_string(inside.GetHeight()));
        }
        CheckChildren(child, top, cut);
    }
}
}

std::vector<std::string> CutTexts(wxTopLevelWindow* window)
{
    std::vector<std::string> cut;
    if (window == nullptr)
        return cut;
    const wxString title = window->GetTitle();
    if (!title.empty())
    {
        wxFont font = window->GetFont();
        font.MakeBold();
        wxClientDC dc(window);
        dc.SetFont(font);
        const int needed = dc.GetTextExtent(title).GetWidth() + window->FromDIP(60);
        if (window->GetSize().GetWidth() < needed)
            cut.push_back("title '" + title.ToStdString() + "': the window is " +
                          std::to_string(window->GetSize().GetWidth()) + " wide, the title needs " +
                          std::to_string(needed));
    }
    // A window on no display gives -1; the first display then stands in, and the window is
    // reported as outside it.
    const int display = wxDisplay::GetFromWindow(window);
    const wxRect screen = wxDisplay(static_cast<unsigned>(std::max(0, display))).GetGeometry();
    const wxRect outline = window->GetScreenRect();
    if (!screen.Contains(outline))
        cut.push_back("the window (" + std::to_string(outline.width) + "x" + std::to_string(outline.height) + " at " +
                      std::to_string(outline.x) + "," + std::to_string(outline.y) + ") passes the screen, " +
                      std::to_string(screen.width) + "x" + std::to_string(screen.height));
    CheckChildren(window, window, cut);
    return cut;
}

}
