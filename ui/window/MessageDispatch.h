#pragma once
// How the library hands a message taken from the thread's queue to its
// window: keyboard navigation between a form's controls first (Tab, arrows,
// Space on buttons), otherwise translated and dispatched. Every message loop
// of the library (the application's, and the pending messages that a popup
// menu lets through before it opens) goes through here.

#include <windows.h>

void DispatchQueuedMessage(MSG& message);

// Dispatches every message waiting now. A quit message ends it: it is posted
// again for the loop that waits for it, and the result is false.
bool DispatchPendingMessages();
