#pragma once
// The history tree: a "Source" group with the source picture's file name and
// an "Effect" group with the label of every filter applied for good, one row
// per entry of the edit history. Clicking a row shows that entry in the
// viewer and makes it current; a filter applied after going back drops the
// later rows. Dots inside labels and file names are written "@99" in row
// paths, so they never make levels.

#include "viewer/DottedTree.h"

#include <functional>

class CEditHistory;
class CPicture;

namespace Lumivex::Control
{
// Told the picture of the entry that became current (the caller keeps
// it) and the entry's number: a filter applied for good, or an earlier
// or later entry chosen.
using HistoryStateListener = std::function<void(CPicture* picture, int entry)>;

class CInfoEffect : public CDottedTree
{
public:
    CInfoEffect(Lumivex::Window::CTreeElementControlInterface* treeWindow, CEditHistory* history, const int& viewerId);
    ~CInfoEffect() override = default;

    // Starts the edit history with the picture and shows the source row.
    void Init(CPicture* picture, const wxString& filename);
    // Records an applied filter; false (no row) when it could not be stored.
    bool AddEntry(CPicture* picture, const wxString& label);
    wxString GetFilename() const { return filename; }
    void SetStateListener(HistoryStateListener listener) { stateListener = std::move(listener); }
    // Marks the rows of that key path selected, the others not.
    void SelectRow(const wxString& keyPath);
    // The key path of the selected row, empty when none.
    wxString GetSelectedKeyPath();

    void CreateElement() { Layout(true); }
    void UpdateElement() { Layout(false); }
    void SlidePosChange(Lumivex::Window::CTreeElement*, const int&, Lumivex::Window::CTreeElementValue*,
                        const wxString&) override
    {
    }

    // "." in a label written as "@99", and back.
    static wxString Escape(const wxString& text);
    static wxString Unescape(const wxString& text);

protected:
    // Rows show their label only; the value holds the row's path.
    int PlaceValueCell(CTreeData*, const int&, const int&, const bool&) override { return 0; }
    void ClickOnCell(CPositionElement* element, wxWindow* window, const int& x, const int& y) override;

private:
    void SetSource(const wxString& name);
    void AddRow(const wxString& rowPath, const wxString& keyPath);
    void ShowSelection();

    CEditHistory* history = nullptr;
    HistoryStateListener stateListener;
    wxString filename;
    int viewerId = 0;
    int rowCounter = 0;
};
}
