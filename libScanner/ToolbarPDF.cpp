/*
 * Builds the row of document buttons from one table and turns a clicked button's command id into
 * an event queued to the target window. The constructor and the lookup read the same table, so a
 * button and its event stay paired; the scan command is matched separately because it has no row.
 */
#include "libScanner/ToolbarPDF.h"

#include "libScanner/ScannerEvents.h"
#include "libWindow/ToolbarButton.h"
#include "resources/ResourceLibrary.h"

using namespace Lumivex::Scanner;
using Lumivex::Window::CToolbarButton;

namespace
{
struct ButtonRow
{
    int command;
    const char* icon;
    const char* label;
    int event;
};

// Left to right; the scan command has no button.
constexpr ButtonRow kButtons[] = {
    {CToolbarPDF::kOpen, "IDB_FOLDER", "LBLSELECTFILE", wxEVENT_OPENFILE},
    {CToolbarPDF::kSave, "IDB_SAVE", "LBLSAVE", wxEVENT_SAVE},
    {CToolbarPDF::kAddPage, "IDB_PLUS", "LBLADDPAGE", wxEVENT_ADDPAGE},
    {CToolbarPDF::kDeletePage, "IDB_DELETE", "LBLDELETEPAGES", wxEVENT_DELETEPAGE},
    {CToolbarPDF::kPrint, "IDB_PRINTERPNG", "LBLPRINT", wxEVENT_PRINT},
    {CToolbarPDF::kExtractPage, "IDB_EXTRACT", "LBLEXTRACT", wxEVENT_EXTRACTPAGE},
    {CToolbarPDF::kQuit, "IDB_EXIT", "LBLQUIT", wxEVENT_QUIT},
};
}

CToolbarPDF::CToolbarPDF(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme, const bool& vertical,
                         wxWindow* commandTarget)
    : CToolbarWindow(parent, id, theme, vertical), commandTarget(commandTarget)
{
    for (const ButtonRow& row : kButtons)
    {
        auto* button = new CToolbarButton(themeToolbar.themeButton);
        button->SetButtonResourceId(row.icon);
        button->SetLibelleTooltip(CResourceLibrary::GetTranslation(row.label));
        button->SetCommandId(row.command);
        items.push_back(button);
    }
}

int CToolbarPDF::EventOfCommand(const int& id)
{
    // Tested before the table, since a search of the rows would end in 0 for it.
    if (id == kScan)
        return wxEVENT_SCAN;
    for (const ButtonRow& row : kButtons)
        if (row.command == id)
            return row.event;
    return 0;
}

void CToolbarPDF::EventManager(const int& id)
{
    // A click on command 159 finds the kSave row and queues wxEVENT_SAVE; an id without a row
    // gives 0 and ends here.
    const int type = EventOfCommand(id);
    if (type == 0)
        return;
    // Tested before the event is created: wxQueueEvent needs a handler and takes ownership of the
    // event.
    if (commandTarget == nullptr)
        return;
    // Queued, so the command runs after the click handler has returned.
    wxQueueEvent(commandTarget, new wxCommandEvent(type, 0));
}
