#pragma once
// The platform calls that tests replace, all in one style. The code that owns
// such calls declares a struct of function pointers whose defaults are the
// system's own functions, and makes every one of those calls through
// PlatformCalls<TheStruct>(). A test puts its stand-ins in place for a scope
// with TReplacedCalls, which restores the calls it found when it goes.
//
//     struct TTimerCalls {
//         UINT_PTR(WINAPI* SetTimer)(HWND, UINT_PTR, UINT, TIMERPROC) = ::SetTimer;
//     };
//     PlatformCalls<TTimerCalls>().SetTimer(window, id, interval, nullptr);
//
//     TTimerCalls failing;                  // in a test
//     failing.SetTimer = NoTimerToGive;
//     TReplacedCalls<TTimerCalls> replaced(failing);

namespace PlatformCallsDetail {

// Made on first use (never before the system's functions can be named) and
// trivially destroyed, so it is good at any time of the program's life.
template <class TCalls>
TCalls& Current()
{
    static TCalls calls;
    return calls;
}

}  // namespace PlatformCallsDetail

template <class TCalls>
const TCalls& PlatformCalls()
{
    return PlatformCallsDetail::Current<TCalls>();
}

template <class TCalls>
class TReplacedCalls {
public:
    explicit TReplacedCalls(const TCalls& replacement) : previous_(PlatformCalls<TCalls>())
    {
        PlatformCallsDetail::Current<TCalls>() = replacement;
    }
    ~TReplacedCalls() { PlatformCallsDetail::Current<TCalls>() = previous_; }
    TReplacedCalls(const TReplacedCalls&) = delete;
    TReplacedCalls& operator=(const TReplacedCalls&) = delete;

private:
    TCalls previous_;
};
