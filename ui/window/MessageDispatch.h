#pragma once
// How the library hands a message taken from the thread's queue to its
// window: keyboard navigation between a form's controls first (Tab, arrows,
// Space on buttons), otherwise translated and dispatched. Every message loop
// of the library goes through here: the application's Run, and the one pump
// of the messages waiting now (TApplication::ProcessMessages, the popup menu
// before it opens, the tests' waits).

#include <windows.h>

void DispatchQueuedMessage(MSG& message);

// Dispatches every message waiting now. A quit message ends it and is not
// lost: it is posted again with its exit code, so that the loop waiting for
// it (TApplication::Run) still ends with that code, and the result is false.
// (Taking the quit and carrying on would leave Run waiting forever.)
bool DispatchPendingMessages();
