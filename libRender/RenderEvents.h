#pragma once

// Event numbers of the picture render window. Every event is a
// wxCommandEvent posted with AddPendingEvent.

// client data: a new CPicture that the render window takes over.
inline constexpr int wxEVENT_SETBITMAP = 223;
// To the window of the render window's target id: the user right-clicked.
inline constexpr int wxEVENT_RIGHTCLICK = 101;
// wxEVT_TEXT with these ids to the canvas's parent: about to zoom one step
// in or out (wheel with Control, plus and minus keys).
inline constexpr int wxEVENT_WHEELZOOMIN = 110;
inline constexpr int wxEVENT_WHEELZOOMOUT = 111;
