#pragma once
// The end of the Windows session, as the library's windows take it. The
// system asks every top-level window whether the session may end
// (WM_QUERYENDSESSION), then tells it whether the session really ends
// (WM_ENDSESSION with wParam TRUE) or goes on (FALSE).
//
// - A form answers the query with its close query; a form class that maps
//   the messages answers them itself (the program's main window does).
// - A tray icon agrees, and takes its icon from the notification area when
//   the session ends, whatever the forms do.
// - Every other window of ours leaves both messages to the system.

#include <windows.h>

#include <functional>

struct TSessionEndAnswer {
    std::function<bool()> MayEnd;  // the answer to the query; empty: yes
    std::function<void()> Ends;    // runs when the session ends; empty: nothing
};

// Answers message if it is one of the two (result is the answer for the
// system) and returns true; false for any other message.
bool AnswerSessionEnd(const TSessionEndAnswer& answer, UINT message, WPARAM wParam, LRESULT& result);
