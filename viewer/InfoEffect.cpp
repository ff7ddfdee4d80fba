/*
 * Shows the edit history as a tree and moves the viewer between its states. The history stores
 * pictures and labels, and a row finds its entry by the number in its key path. AddEntry stores a
 * new picture and then adds its row; ClickOnCell loads an entry and hands it to the viewer. Both
 * tell the listener and mark the row through SelectRow. Init comes first, since it starts the
 * history and adds the source row.
 */
#include "viewer/InfoEffect.h"

#include "libUtility/Picture.h"
#include "libWindow/TreeElementTexte.h"
#include "theme/MainTheme.h"
#include "theme/MainThemeInit.h"
#include "viewer/BitmapWndViewer.h"
#include "viewer/EditHistory.h"
#include "viewer/ViewerLookup.h"

using namespace Lumivex::Window;

namespace Lumivex::Control
{
CInfoEffect::CInfoEffect(CTreeElementControlInterface* treeWindow, CEditHistory* editHistory, const int& viewer)
    : history(editHistory), viewerId(viewer)
{
    UseDefaultTheme(treeWindow);
}

// Row paths are split at dots, so "a.b.jpg" goes in as "a@99b@99jpg" and stays one level.
wxString CInfoEffect::Escape(const wxString& text)
{
    wxString escaped = text;
    escaped.Replace(".", "@99");
    return escaped;
}

wxString CInfoEffect::Unescape(const wxString& text)
{
    wxString plain = text;
    plain.Replace("@99", ".");
    return plain;
}

void CInfoEffect::Init(CPicture* picture, const wxString& name)
{
    if (history != nullptr && picture != nullptr)
        history->Init(picture);
    SetSource(name);
}

void CInfoEffect::SetSource(const wxString& name)
{
    filename = name;
    rowCounter = 0;
    AddRow("Source." + Escape(name), "0");
    rowCounter = 1;
    CreateElement();
}

// The callback makes the nodes for the parts of the path. "Effect.Blur@99x" with key path "2"
// gives a group "Effect" with key path "-1" and a row "Blur.x" with key path "2".
void CInfoEffect::AddRow(const wxString& rowPath, const wxString& keyPath)
{
    CTreeData* row = AddDottedRow(rowPath, rowCounter > 0, [](const wxString& part, const bool& group) {
        auto* node = new CTreeData();
        node->SetKey(Unescape(part));
        if (group)
            node->SetKeyPath("-1");
        return node;
    });
    row->SetValue(Unescape(rowPath));
    row->SetKeyPath(keyPath);
    UpdateElement();
    ShowSelection();
    Redraw();
}

bool CInfoEffect::AddEntry(CPicture* picture, const wxString& label)
{
    if (history == nullptr)
        return false;
    // Both values must be read before the history stores the new picture, which changes them. With
    // entries 0 to 3 and entry 1 current, 1 < 3, so the tree is rebuilt with the source and entry
    // 1 before the new row is added.
    const int current = history->GetIndex();
    const bool wentBack = current < history->GetLast();
    // Stored first: a state that could not be written adds no row.
    if (!history->AddEntry(picture, label))
        return false;
    if (wentBack)
    {
        ClearData();
        ResetInsertion();
        rowCounter = 0;
        // The source as the tree was started with it (the history's own
        // label is the picture's file, which may be a working copy).
        AddRow("Source." + Escape(filename), "0");
        rowCounter = 1;
        // Entry 0 is the source row added above, so the labels start at 1.
        for (int k = 1; k <= current; ++k)
        {
            AddRow("Effect." + Escape(history->GetLabel(k)), wxString::Format("%d", k));
            ++rowCounter;
        }
    }
    // Read after the store, so the index is that of the new entry.
    const wxString keyPath = wxString::Format("%d", history->GetIndex());
    AddRow("Effect." + Escape(label), keyPath);
    ++rowCounter;
    SelectRow(keyPath);
    if (stateListener)
        stateListener(picture, history->GetIndex());
    return true;
}

void CInfoEffect::SelectRow(const wxString& keyPath)
{
    for (CTreeDataTree::iterator it = treeData.begin(); it != treeData.end() && it.node != nullptr; ++it)
    {
        if (*it != nullptr)
            (*it)->SetActive((*it)->GetKeyPath() == keyPath);
    }
    ShowSelection();
    Redraw();
}

wxString CInfoEffect::GetSelectedKeyPath()
{
    for (CTreeDataTree::iterator it = treeData.begin(); it != treeData.end() && it.node != nullptr; ++it)
    {
        if (*it != nullptr && (*it)->IsActive())
            return (*it)->GetKeyPath();
    }
    return wxEmptyString;
}

void CInfoEffect::ShowSelection()
{
    // The selected entry's label is drawn in the highlight colour.
    std::lock_guard<std::recursive_mutex> lock(elementsMutex);
    for (CPositionElement* cell : allElements)
    {
        auto* text = dynamic_cast<CTreeElementTexte*>(cell->GetTreeElement());
        if (text == nullptr || cell->GetType() != ELEMENT_TEXTE || cell->GetTreeData() == nullptr)
            continue;
        CThemeTreeTexte theme = text->GetTheme();
        const CThemeTreeTexte& base = themeTree.themeTexte;
        // An inactive label takes its colour from the tree's theme, not from the cell, which may
        // still have the highlight of an earlier selection.
        theme.themeFont.colorFont =
            cell->GetTreeData()->IsActive() ? themeTree.themeSlide.rectangleNext : base.themeFont.colorFont;
        text->SetTheme(theme);
    }
}

void CInfoEffect::ClickOnCell(CPositionElement* element, wxWindow*, const int&, const int&)
{
    if (element->GetType() != ELEMENT_TEXTE || element->GetTreeData() == nullptr || history == nullptr)
        return;
    CBitmapWndViewer* viewer = FindViewer(viewerId);
    if (viewer == nullptr)
        return;
    const wxString keyPath = element->GetTreeData()->GetKeyPath();
    long entry = 0;
    // "-1" would convert to a number, so group rows need their own test.
    if (keyPath == "-1" || !keyPath.ToLong(&entry))
        return;
    CPicture* picture = history->LoadEntry(static_cast<int>(entry));
    if (picture == nullptr)
        return;
    // The listener is told while the picture still belongs to this method; after SetBitmap it is
    // the viewer's or is deleted.
    if (stateListener)
        stateListener(picture, static_cast<int>(entry));
    if (!viewer->SetBitmap(picture))
        delete picture;
    SelectRow(keyPath);
}
}
