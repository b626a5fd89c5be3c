/*
 * Turns a system timer into OnTimer calls. SetEnabled, SetInterval and Loaded all go through
 * Restart, which ends the running count and asks the system for a new one under a fresh id. The
 * ticks arrive at the utility window as WM_TIMER, and HandleUtilityMessage runs OnTimer only when
 * the tick's id matches timerId_.
 */
#include "components/Timer.h"

#include "Exception.h"
#include "forms/ClassRegistry.h"
#include "window/UtilityWindow.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner)
{
    window_ = std::make_unique<TUtilityWindow>([this](UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        result = 0;
        return HandleUtilityMessage(message, wParam);
    });
}

TTimer::~TTimer()
{
    // window_ is still alive here, as members are destroyed after this body, so KillTimer gets a
    // valid handle.
    Stop();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Restart();
}

void TTimer::SetInterval(unsigned milliseconds)
{
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    Restart();
}

void TTimer::Loaded()
{
    TComponent::Loaded();
    Restart();
}

void TTimer::Restart()
{
    Stop();
    if (!enabled_ || interval_ == 0 || Loading())
        return;
    const UINT_PTR id = nextId_++;
    // Zero means "no count" in timerId_, so a counter that wraps round skips it.
    if (nextId_ == 0)
        nextId_ = 1;
    if (!PlatformCalls<TTimerCalls>().SetTimer(window_->Handle(), id, interval_, nullptr))
        throw Exception("Not enough timers available");
    timerId_ = id;
}

void TTimer::Stop()
{
    if (timerId_ != 0)
        PlatformCalls<TTimerCalls>().KillTimer(window_->Handle(), timerId_);
    timerId_ = 0;
}

bool TTimer::HandleUtilityMessage(UINT message, WPARAM wParam)
{
    if (message != WM_TIMER)
        return false;
    // A tick of an earlier count (already queued when it was stopped) is dropped.
    if (enabled_ && timerId_ != 0 && wParam == timerId_ && OnTimer)
        OnTimer(this);
    return true;
}

void RegisterTimerClass(TClassRegistry& registry)
{
    registry.Add<TTimer>("TTimer", "TComponent")
        .Boolean("Enabled", &TTimer::SetEnabled)
        .Property("Interval",
                  [](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
                      const int interval = IntegerValue(p);
                      // Checked before the cast, which would turn -1 into 4294967295.
                      if (interval < 0)
                          throw Exception("Interval cannot be " + std::to_string(interval));
                      TComponentClass::Cast<TTimer>(c).SetInterval(static_cast<unsigned>(interval));
                  })
        .Event("OnTimer", &TTimer::OnTimer);
}
