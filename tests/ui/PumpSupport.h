#pragma once
// Message pumping for tests that wait on real windows and timers.

#include <functional>

// Dispatches the thread's messages until condition() holds or timeoutMs pass;
// returns whether the condition held.
bool PumpMessagesUntil(const std::function<bool()>& condition, unsigned timeoutMs = 5000);

// Dispatches the thread's messages for the given time.
void PumpMessagesFor(unsigned milliseconds);
