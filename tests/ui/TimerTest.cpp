/*
 * Checks when a timer starts, restarts and drops its count, by watching both the SetTimer calls it
 * makes and the ticks that reach OnTimer. The fixture swaps in a recording SetTimer, which logs
 * each call in setTimerCalls and then forwards it or, with failSetTimer set, reports failure.
 * Ticks arrive as window messages, so a test has to pump messages before it looks at ticks_. The
 * log and the flag are shared by the whole file, and SetUp resets them before each test.
 */
#include "components/Timer.h"

#include "Exception.h"
#include "FormTestSupport.h"
#include "PumpSupport.h"
#include "application/Application.h"
#include "base/ErrorDisplay.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Records every SetTimer call and forwards it to the system, or fails it.
struct TSetTimerCall {
    HWND Window;
    UINT_PTR Id;
    UINT Interval;
};
std::vector<TSetTimerCall> setTimerCalls;
bool failSetTimer = false;

UINT_PTR WINAPI RecordingSetTimer(HWND window, UINT_PTR id, UINT interval, TIMERPROC proc)
{
    // Logged before the outcome is decided, so a failed attempt counts as a call too.
    setTimerCalls.push_back({window, id, interval});
    return failSetTimer ? 0 : SetTimer(window, id, interval, proc);
}

TTimerCalls RecordingTimerCalls()
{
    TTimerCalls calls;
    calls.SetTimer = RecordingSetTimer;
    return calls;
}

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setTimerCalls.clear();
        failSetTimer = false;
        timer_.OnTimer = [this](TComponent* sender) {
            EXPECT_EQ(sender, &timer_);
            ++ticks_;
            tickTimes_.push_back(GetTickCount());
        };
    }
    TReplacedCalls<TTimerCalls> recording_{RecordingTimerCalls()};  // outlives the timer
    TTimer timer_{nullptr};
    int ticks_ = 0;
    std::vector<DWORD> tickTimes_;
};

TEST_F(TimerTest, StartsDisabledAndTicksOnceEnabled)
{
    EXPECT_FALSE(timer_.Enabled());
    EXPECT_EQ(timer_.Interval(), 1000u);
    timer_.SetInterval(50);
    // Three intervals long, so a timer that ran while disabled would have ticked by now.
    PumpMessagesFor(150);
    EXPECT_EQ(ticks_, 0);
    EXPECT_TRUE(setTimerCalls.empty());

    timer_.SetEnabled(true);
    EXPECT_TRUE(timer_.Counting());
    ASSERT_TRUE(PumpMessagesUntil([&] { return ticks_ >= 3; }, 5000));
    // Three ticks from one call: the system timer repeats and is not set again after each tick.
    ASSERT_EQ(setTimerCalls.size(), 1u);
    EXPECT_EQ(setTimerCalls[0].Interval, 50u);
}

TEST_F(TimerTest, EnablingAgainStartsAFreshFullInterval)
{
    timer_.SetInterval(300);
    timer_.SetEnabled(true);
    PumpMessagesFor(200);
    timer_.SetEnabled(false);
    EXPECT_FALSE(timer_.Counting());
    // 200 ms before disabling and 200 after make 400, past the 300 ms of the first count.
    PumpMessagesFor(200);  // the first count would have run out here
    EXPECT_EQ(ticks_, 0);

    const DWORD enabledAt = GetTickCount();
    timer_.SetEnabled(true);
    ASSERT_TRUE(PumpMessagesUntil([&] { return ticks_ == 1; }, 5000));
    // 20 ms short of the interval, because GetTickCount advances in coarse steps of about 10 to 16
    // ms.
    EXPECT_GE(tickTimes_[0] - enabledAt, 280u);
    EXPECT_EQ(setTimerCalls.size(), 2u);
}

TEST_F(TimerTest, SettingTheStateItHasChangesNothing)
{
    timer_.SetInterval(200);
    timer_.SetEnabled(false);
    EXPECT_TRUE(setTimerCalls.empty());

    timer_.SetEnabled(true);
    const UINT_PTR id = setTimerCalls.at(0).Id;
    timer_.SetEnabled(true);
    // The same interval again must not restart the count, unlike the changed interval in the next
    // test.
    timer_.SetInterval(200);
    EXPECT_EQ(setTimerCalls.size(), 1u);  // the count was not restarted

    // The original count still runs under its id.
    ASSERT_TRUE(PumpMessagesUntil([&] { return ticks_ == 1; }, 5000));
    EXPECT_EQ(setTimerCalls.size(), 1u);
    EXPECT_EQ(setTimerCalls[0].Id, id);
}

TEST_F(TimerTest, ChangingTheIntervalRestartsOnlyAnEnabledTimer)
{
    timer_.SetInterval(500);
    EXPECT_TRUE(setTimerCalls.empty());
    timer_.SetEnabled(true);
    timer_.SetInterval(100);
    ASSERT_EQ(setTimerCalls.size(), 2u);
    EXPECT_EQ(setTimerCalls[1].Interval, 100u);
    ASSERT_TRUE(PumpMessagesUntil([&] { return ticks_ >= 2; }, 5000));

    timer_.SetInterval(0);  // no count runs with a zero interval
    EXPECT_TRUE(timer_.Enabled());
    EXPECT_FALSE(timer_.Counting());
    const int ticksAtStop = ticks_;
    PumpMessagesFor(250);
    EXPECT_EQ(ticks_, ticksAtStop);
}

TEST_F(TimerTest, ATickQueuedBeforeDisablingIsNotDelivered)
{
    // Ten seconds keeps real ticks out of the test, so only the messages posted by hand can raise
    // ticks_.
    timer_.SetInterval(10000);
    timer_.SetEnabled(true);
    const TSetTimerCall first = setTimerCalls.at(0);

    // A tick of the running count reaches OnTimer ...
    PostMessageW(first.Window, WM_TIMER, first.Id, 0);
    PumpMessagesUntil([&] { return ticks_ == 1; }, 1000);
    EXPECT_EQ(ticks_, 1);

    // ... but not once the timer is disabled, nor after it was enabled anew.
    PostMessageW(first.Window, WM_TIMER, first.Id, 0);
    timer_.SetEnabled(false);
    PumpMessagesFor(50);
    PostMessageW(first.Window, WM_TIMER, first.Id, 0);
    // This message was posted while the timer was disabled and is dispatched only after the new
    // count began; it must not pass for a tick of that count.
    timer_.SetEnabled(true);
    PumpMessagesFor(50);
    EXPECT_EQ(ticks_, 1);
}

TEST_F(TimerTest, NoTimerToGiveLeavesItEnabledWithoutACount)
{
    timer_.SetInterval(100);
    failSetTimer = true;
    try {
        timer_.SetEnabled(true);
        FAIL() << "no error raised";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Not enough timers available");
    }
    EXPECT_TRUE(timer_.Enabled());
    EXPECT_FALSE(timer_.Counting());
    PumpMessagesFor(250);
    EXPECT_EQ(ticks_, 0);

    // Enabled already: nothing is tried.
    failSetTimer = false;
    timer_.SetEnabled(true);
    // The one call is the failed attempt; enabling a timer that is already enabled made no second
    // one.
    EXPECT_EQ(setTimerCalls.size(), 1u);
    EXPECT_FALSE(timer_.Counting());

    // Disabling and enabling again tries again.
    timer_.SetEnabled(false);
    timer_.SetEnabled(true);
    EXPECT_TRUE(timer_.Counting());
    ASSERT_TRUE(PumpMessagesUntil([&] { return ticks_ >= 1; }, 5000));
}

TEST_F(TimerTest, AnErrorInOnTimerGoesToTheErrorDisplay)
{
    TErrorCapture errors;
    timer_.OnTimer = [&](TComponent*) {
        // Stops the timer before throwing, since another tick 20 ms later could show a second
        // error and break the count of one below.
        timer_.SetEnabled(false);
        throw Exception("Tick failed");
    };
    timer_.SetInterval(20);
    timer_.SetEnabled(true);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !errors.Shown().empty(); }, 5000));
    ASSERT_EQ(errors.Shown().size(), 1u);
    // The display adds the closing full stop that the exception's text lacks.
    EXPECT_EQ(errors.Shown()[0].Text, "Tick failed.");
}

TEST_F(TimerTest, AnEnabledTimerOfAFormDescriptionCountsOnceTheFormIsLoaded)
{
    // Interval is given on both sides of Enabled: a timer that started counting at the Enabled
    // line would call SetTimer with 50 and again with 60, while the test expects a single call
    // with 60.
    const char* const text = R"(object Form1: TForm1
  object Timer1: TTimer
    Interval = 50
    Enabled = True
    Interval = 60
  end
end
)";
    std::unique_ptr<TForm> form = CreateFormFromText(text);
    auto& timer = ComponentOf<TTimer>(*form, "Timer1");
    EXPECT_TRUE(timer.Enabled());
    EXPECT_TRUE(timer.Counting());
    ASSERT_EQ(setTimerCalls.size(), 1u);  // one count, with the interval as loaded
    EXPECT_EQ(setTimerCalls[0].Interval, 60u);

    // No timer to give while the form loads: the platform's own message, and the form is not made.
    failSetTimer = true;
    EXPECT_EQ(ErrorOf([&] { CreateFormFromText(text); }), "Not enough timers available");
}

}  // namespace
