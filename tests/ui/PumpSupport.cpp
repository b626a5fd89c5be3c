/*
 * Runs the calling thread's message queue until a condition holds or the time is up, sleeping
 * between rounds.
 */
#include "PumpSupport.h"

#include <windows.h>

namespace {

void DispatchPending()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

bool PumpMessagesUntil(const std::function<bool()>& condition, unsigned timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        DispatchPending();
        if (condition())
            return true;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return false;
        // Sleeps at most 10 ms, so a condition that changes without a message is still noticed;
        // with 4 ms left it sleeps 4.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed < 10 ? timeoutMs - elapsed : 10, QS_ALLINPUT);
    }
}

void PumpMessagesFor(unsigned milliseconds)
{
    PumpMessagesUntil([] { return false; }, milliseconds);
}
