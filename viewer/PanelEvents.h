#pragma once
// Events of the side-panel tabs. Integer types are fixed numbers shared with
// the side panel and the page viewer; the two ready events are made at
// start-up.

#include <wx/event.h>

namespace Lumivex::Control
{
// Queued to the file-information tab's parent (client data: the tab).
inline constexpr int wxEVENT_INFOSFILECHANGED = 112;
inline constexpr int wxEVENT_INFOSFILEUPDATE = 113;
// To the filter-parameter tab: apply the edited filter to the viewer now.
inline constexpr int wxEVENT_APPLYFILTERNOW = 191;
// From the effect list to the side panel: open that filter (int: id).
inline constexpr int wxEVENT_APPLYEFFECT = 193;
// From the filter-parameter tab (int: filter id): to the side panel, show
// the parameter tab; to the page viewer, show the filter pane.
inline constexpr int wxEVENT_SHOWFILTERPARAMETER = 196;
inline constexpr int wxEVENT_SHOWFILTERPANE = 197;

// A worker's file-information tree is ready (client data: the job).
extern const wxEventType wxEVENT_INFOSFILEREADY;
// One effect preview is ready (client data: the job).
extern const wxEventType wxEVENT_EFFECTPREVIEWREADY;
}
