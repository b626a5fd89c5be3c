#pragma once
// The threads that run the bands of one picture at the same time. They are
// made when a picture needs them and end after a second with nothing to do,
// so that a program that previews a picture now and then keeps no idle
// threads (under Wine each holds about a megabyte); the last to end gives
// back the buffers kept for the next picture (PageBlocks.h). Those still
// there are joined when the program ends.

#include <chrono>
#include <functional>
#include <thread>

// Threads that run at once on this machine (the calling one included): the
// processor's count, at least 1 and at most kMostThreads.
constexpr int kMostThreads = 16;
int MachineThreads();

// How long a worker waits for work before it ends.
constexpr std::chrono::milliseconds kIdleWorkerLimit{1000};

// Runs work(0) .. work(count - 1), spread over the workers and the calling
// thread, and returns when every one has ended. The first exception thrown
// is thrown again here, after all have ended. While another thread's call is
// running, this one runs its work on the calling thread alone. Where no
// worker can be made, the calling thread does the work alone.
void RunInBands(int count, const std::function<void(int)>& work);

// The workers that are there now, waiting or working.
int LiveWorkers();

// Where the workers' threads come from: the system, unless a test puts a
// stand-in in place (PlatformCalls.h) to see a thread that cannot be made.
std::thread StartSystemThread(std::function<void()> body);
struct TWorkerThreadCalls {
    std::thread (*StartThread)(std::function<void()> body) = StartSystemThread;
};
