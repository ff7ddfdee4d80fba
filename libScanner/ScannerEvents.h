#pragma once
// The document commands the PDF toolbar queues to the central window, and
// the window and menu ids of LumivexPDF.
#include <wx/defs.h>

namespace Lumivex::Scanner
{
inline constexpr int wxEVENT_PRINT = 183;
inline constexpr int wxEVENT_OPENFILE = 185;
inline constexpr int wxEVENT_SCAN = 186;
inline constexpr int wxEVENT_SAVE = 187;
inline constexpr int wxEVENT_ADDPAGE = 188;
inline constexpr int wxEVENT_DELETEPAGE = 189;
inline constexpr int wxEVENT_EXTRACTPAGE = 190;
inline constexpr int wxEVENT_QUIT = 212;
inline constexpr int wxEVENT_SHOWPAGE = 211;
inline constexpr int wxEVENT_APPLYEFFECT = 193;
inline constexpr int wxEVENT_SHOWFILTERPARAMETER = 196;
inline constexpr int wxEVENT_SHOWFILTERPANE = 197;

// Every window and menu id of the program, each once. Its windows reach
// each other through the pointers their owners keep; the ids name them to
// the toolkit, and to the viewer's controls, which look the canvas, the
// side panel and the viewer up by id. The menu ids lie above the toolkit's
// own, clear of every window id (a menu's update event also reaches the
// frame from any child window that carries the same id).
enum ProgramId : int
{
    kSidePanelPaneId = 46,
    kPageStripPaneId = 49,
    kShowElementId = 51,
    kCanvasId = 52,
    kViewerPdfId = 53,
    kPictureNotifyId = 58,
    kOcrTabId = 59,
    kSidePanelId = 60,
    kCentralWindowId = 61,
    kMainFrameId = 64,
    kIntroTimerId = 2201,
    kOcrButtonId = 3000,
    kOcrExportButtonId = 3001,
    kMenuOpen = wxID_HIGHEST + 1,
    kMenuExport,
    kMenuAcquire,
    kMenuPrint,
};
}
