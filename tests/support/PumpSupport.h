#pragma once
// Message pumping for tests that wait on real windows and timers, through the
// application's own handling of messages.

#include <functional>

// Handles the thread's messages until condition() holds or timeoutMs pass;
// returns whether the condition held.
bool PumpMessagesUntil(const std::function<bool()>& condition, unsigned timeoutMs = 5000);

// Handles the thread's messages for the given time.
void PumpMessagesFor(unsigned milliseconds);
