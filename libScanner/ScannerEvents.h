#pragma once
// The document commands the PDF toolbar queues to the central window, and
// the window ids of the program's fixed windows.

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

inline constexpr int kMainFrameId = 64;
inline constexpr int kCentralWindowId = 61;
inline constexpr int kViewerPdfId = 53;
inline constexpr int kSidePanelId = 60;
inline constexpr int kOcrTabId = 59;
inline constexpr int kShowElementId = 51;
inline constexpr int kCanvasId = 52;
inline constexpr int kPictureNotifyId = 58;

inline constexpr int kPageStripPaneId = 49;
inline constexpr int kSidePanelPaneId = 46;
}
