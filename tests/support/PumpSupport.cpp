/*
 * Handles waiting messages before each look at the condition, so even a zero timeout pumps once.
 */
#include "PumpSupport.h"

#include "application/Application.h"

#include <windows.h>

bool PumpMessagesUntil(const std::function<bool()>& condition, unsigned timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        Application->ProcessMessages();
        if (condition())
            return true;
        // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 gives 32.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return false;
        // Wake at least every 10 ms: some conditions change without a message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed < 10 ? timeoutMs - elapsed : 10, QS_ALLINPUT);
    }
}

void PumpMessagesFor(unsigned milliseconds)
{
    PumpMessagesUntil([] { return false; }, milliseconds);
}
