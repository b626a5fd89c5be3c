#pragma once
// TPictureLoader: the image view's reading of picture files, on a thread of
// its own, so that the window's thread never waits long for a picture. One
// thread reads one picture at a time at the view's size; it is made when a
// load comes and ends after a second with nothing to read, as the reader's
// workers do (WorkerPool.h): a tray program keeps no idle thread, and a key
// held down is served by the same thread throughout.
//
// The loads are numbered in the order they are asked for. A newer load
// cancels the one running (its read ends at its next block, and what it made
// is dropped) and takes the place of one not yet begun; a load that has
// ended is never dropped: its result waits, in order, until the window's
// thread takes it. When a result is ready, a message is posted to the
// loader's own hidden window, whose handler on the window's thread hands it
// to the view (OnResult); the window's thread may also wait a short while
// for a result itself (WaitFor), as a load that is quick is best shown at
// once. Errors never leave the loader's thread: a failure is a result,
// carried as the exception, and thrown again on the window's thread.

#include "ByteSource.h"
#include "PlatformCalls.h"
#include "ViewPicture.h"
#include "window/UtilityWindow.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// The file a picture is read from, through PlatformCalls (a test slows it or
// holds it back to see the window answer while a load runs).
std::unique_ptr<TByteSource> OpenPictureFile(const std::string& path);
struct TPictureFileCalls {
    std::unique_ptr<TByteSource> (*Open)(const std::string& path) = OpenPictureFile;
};

struct TPictureRequest {
    std::string Path;
    int Width = 0;
    int Height = 0;
    TPixelOptions Options;
};

// The end of one load: the picture made, or the error that stopped it.
struct TPictureResult {
    unsigned Number = 0;
    TMadeViewPicture Picture;
    std::exception_ptr Error;
};

class TPictureLoader {
public:
    // onResult runs on the window's thread when a posted result arrives; it
    // takes the result with TakeResult.
    explicit TPictureLoader(std::function<void()> onResult);
    // Cancels the load running, drops the one waiting and joins the thread.
    ~TPictureLoader();
    TPictureLoader(const TPictureLoader&) = delete;
    TPictureLoader& operator=(const TPictureLoader&) = delete;

    // Asks for a load and returns its number. A result of an earlier load
    // that is still waiting to be taken is given back in ready, to be shown
    // before this one.
    unsigned Start(TPictureRequest request, std::optional<TPictureResult>& ready);

    // Waits at most limit for the result of load number; true when it is
    // ready to be taken.
    bool WaitFor(unsigned number, std::chrono::milliseconds limit);

    // The result waiting to be taken, if any.
    std::optional<TPictureResult> TakeResult();

private:
    void Serve();
    void StartThread();
    TPictureResult Read(const TPictureRequest& request);

    std::function<void()> onResult_;
    TUtilityWindow window_;
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE work_ = CONDITION_VARIABLE_INIT;   // a load waits, or the loader is to end
    CONDITION_VARIABLE ended_ = CONDITION_VARIABLE_INIT;  // a result is ready
    // Under lock_:
    std::optional<TPictureRequest> waiting_;
    unsigned waitingNumber_ = 0;
    unsigned runningNumber_ = 0;  // 0: none running
    std::optional<TPictureResult> result_;
    unsigned lastNumber_ = 0;
    bool quit_ = false;
    bool serving_ = false;  // the thread is there and not about to end
    // Set to stop the read running; read by it without the lock.
    std::atomic<bool> cancelRunning_{false};
    TKeptStretchJob job_;  // the weights, touched only by the loader's thread
    std::thread thread_;
};
