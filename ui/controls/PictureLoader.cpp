/*
 * Moves picture requests from the window's thread to a reading thread and results back, through
 * one slot each way (waiting_ and result_) guarded by lock_. Start fills the request slot and
 * wakes Serve, which reads without the lock, stores the result, wakes WaitFor and posts a message
 * that runs onResult_. A result may be taken after WaitFor, from the message or by the next Start;
 * whoever comes later finds the slot empty. cancelRunning_ is set under the lock but read by the
 * running job without it.
 */
#include "controls/PictureLoader.h"

#include "BmpFile.h"

#include <new>
#include <utility>

namespace {

// Posted to the loader's window: a result is ready.
constexpr UINT kResultReady = WM_APP + 1;

// How long the thread waits for a load before it ends.
constexpr DWORD kIdleLimitMs = 1000;

class TLockHold {
public:
    explicit TLockHold(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~TLockHold() { ReleaseSRWLockExclusive(&lock_); }
    TLockHold(const TLockHold&) = delete;
    TLockHold& operator=(const TLockHold&) = delete;

private:
    SRWLOCK& lock_;
};

}  // namespace

std::unique_ptr<TByteSource> OpenPictureFile(const std::string& path)
{
    return std::make_unique<TBmpFile>(path);
}

TPictureLoader::TPictureLoader(std::function<void()> onResult)
    : onResult_(std::move(onResult)), window_([this](UINT message, WPARAM, LPARAM, LRESULT& result) {
          if (message != kResultReady)
              return false;
          result = 0;
          onResult_();
          return true;
      })
{
}

TPictureLoader::~TPictureLoader()
{
    {
        // quit_ changes under the lock, so Serve cannot test it and then fall asleep past the
        // wake. The join comes outside the lock, which Serve needs in order to end.
        TLockHold hold(lock_);
        quit_ = true;
        waiting_.reset();
        cancelRunning_ = true;
    }
    WakeAllConditionVariable(&work_);
    if (thread_.joinable())
        thread_.join();
}

// On the window's thread, under lock_: the thread that ended is joined (it
// is past its last use of the loader) and a new one made.
void TPictureLoader::StartThread()
{
    if (thread_.joinable())
        thread_.join();
    thread_ = std::thread([this] { Serve(); });
    serving_ = true;
}

unsigned TPictureLoader::Start(TPictureRequest request, std::optional<TPictureResult>& ready)
{
    {
        TLockHold hold(lock_);
        ready = std::exchange(result_, std::nullopt);
        // The running load is cancelled before its result can be stored, and result_ was just
        // emptied, so Serve never overwrites a result that nobody has taken.
        if (runningNumber_)
            cancelRunning_ = true;
        waiting_ = std::move(request);
        waitingNumber_ = ++lastNumber_;
        if (!serving_)
            StartThread();
    }
    WakeConditionVariable(&work_);
    return waitingNumber_;
}

bool TPictureLoader::WaitFor(unsigned number, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    TLockHold hold(lock_);
    while (!(result_ && result_->Number == number)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // left is cut to whole milliseconds, so 199.6 becomes 199; the added 1 keeps the sleep
        // from ending early. A wake proves nothing by itself, so the loop tests the result again.
        SleepConditionVariableSRW(&ended_, &lock_, static_cast<DWORD>(left.count()) + 1, 0);
    }
    return true;
}

std::optional<TPictureResult> TPictureLoader::TakeResult()
{
    TLockHold hold(lock_);
    return std::exchange(result_, std::nullopt);
}

void TPictureLoader::Serve()
{
    AcquireSRWLockExclusive(&lock_);
    for (;;) {
        // A timed-out wait ends the thread only if nothing came meanwhile. serving_ is cleared
        // under the same lock, so a Start that comes next sees it and makes a new thread.
        while (!quit_ && !waiting_)
            if (!SleepConditionVariableSRW(&work_, &lock_, kIdleLimitMs, 0) && !quit_ && !waiting_) {
                serving_ = false;
                ReleaseSRWLockExclusive(&lock_);
                return;
            }
        if (quit_)
            break;
        // The request is moved out so that Start can fill waiting_ again during the read.
        const TPictureRequest request = std::move(*waiting_);
        waiting_.reset();
        runningNumber_ = waitingNumber_;
        cancelRunning_ = false;
        ReleaseSRWLockExclusive(&lock_);

        TPictureResult result = Read(request);

        AcquireSRWLockExclusive(&lock_);
        result.Number = std::exchange(runningNumber_, 0);
        // A load cancelled while it ran shows nothing, even if it got to its end.
        if (cancelRunning_ || quit_)
            continue;
        result_ = std::move(result);
        ReleaseSRWLockExclusive(&lock_);
        WakeAllConditionVariable(&ended_);
        PostMessageW(window_.Handle(), kResultReady, 0, 0);
        AcquireSRWLockExclusive(&lock_);
    }
    ReleaseSRWLockExclusive(&lock_);
}

TPictureResult TPictureLoader::Read(const TPictureRequest& request)
{
    TPictureResult result;
    // A cancelled read gives an empty result with no error; Serve drops it, as cancelRunning_ is
    // still set.
    try {
        const std::unique_ptr<TByteSource> file = PlatformCalls<TPictureFileCalls>().Open(request.Path);
        result.Picture =
            MakeViewPicture(*file, request.Path, request.Width, request.Height, request.Options, job_, &cancelRunning_);
    } catch (const TReadCancelled&) {
    } catch (const std::bad_alloc&) {
        result.Error = std::make_exception_ptr(Exception("Out of memory"));
    } catch (...) {
        result.Error = std::current_exception();
    }
    return result;
}
