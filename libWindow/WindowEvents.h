#pragma once

// Integer event types of the window toolkit. Every event is a wxCommandEvent
// of one of these types (the worker-thread end is wxEVT_TEXT with the id
// below), connected with Connect on the receiver's own event handler.

// wxEVT_TEXT with this id: a window's worker thread has finished its body.
inline constexpr int wxEVENT_ENDTHREAD = 164;

inline constexpr int wxEVENT_REFRESH = 182;
// id: panel window id; int: 1 opened, 0 closed; extra long: relayout flag.
inline constexpr int wxEVENT_SHOWPANE = 184;
inline constexpr int wxEVENT_OPENPANE = 214;
inline constexpr int wxEVENT_CLOSEPANE = 215;
// id: pane id towards the layout manager, else 0; extra long 1 on the way down.
inline constexpr int wxEVENT_REFRESHPANE = 216;

// Scroll protocol between a content window, its scroll container and the bars.
inline constexpr int wxEVENT_SETPOSITIONX = 225;
inline constexpr int wxEVENT_SETPOSITIONY = 226;
// client data: new int[3] {content width, content height, 0}; receiver deletes.
inline constexpr int wxEVENT_SETCONTROLSIZE = 227;
inline constexpr int wxEVENT_LEFTPOSITION = 228;
inline constexpr int wxEVENT_RIGHTPOSITION = 229;
inline constexpr int wxEVENT_TOPPOSITION = 230;
inline constexpr int wxEVENT_BOTTOMPOSITION = 231;
// client data: new int[2] {x, y}; receiver deletes.
inline constexpr int wxEVENT_SETPOSITION = 232;
inline constexpr int wxEVENT_SCROLLMOVE = 233;
