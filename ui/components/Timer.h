#pragma once
// TTimer: a message-based timer. While it is enabled with a non-zero
// interval, the system posts a tick to the timer's own hidden window every
// Interval milliseconds and OnTimer runs on the GUI thread.
//
// Enabling a disabled timer starts a fresh full interval; disabling it stops
// the count; setting the state it already has changes nothing; changing the
// interval of an enabled timer starts the count again. When the system has no
// timer to give, setting Enabled (or Interval) throws "Not enough timers
// available" and the timer stays enabled with no count running: disabling and
// enabling it again tries again. While a form description sets its
// properties, the count starts only once the form is loaded.

#include "PlatformCalls.h"
#include "base/Component.h"
#include "base/Events.h"

#include <windows.h>

#include <memory>

class TUtilityWindow;
class TClassRegistry;

// The system calls that a timer makes, through PlatformCalls (tests make
// SetTimer fail, as when the system has no timer to give).
struct TTimerCalls {
    UINT_PTR(WINAPI* SetTimer)(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure) = ::SetTimer;
    BOOL(WINAPI* KillTimer)(HWND window, UINT_PTR id) = ::KillTimer;
};

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned milliseconds);

    // True while the system counts for this timer (enabled, a non-zero
    // interval, and the system had a timer to give).
    bool Counting() const { return timerId_ != 0; }

    TNotifyEvent OnTimer;

    void Loaded() override;

private:
    void Restart();
    void Stop();
    // A message of the timer's utility window.
    bool HandleUtilityMessage(UINT message, WPARAM wParam);

    bool enabled_ = false;
    unsigned interval_ = 1000;
    UINT_PTR timerId_ = 0;  // the running count's id, 0 when none runs
    UINT_PTR nextId_ = 1;   // every count gets a new id, so a stale tick is recognised
    std::unique_ptr<TUtilityWindow> window_;
};

void RegisterTimerClass(TClassRegistry& registry);
