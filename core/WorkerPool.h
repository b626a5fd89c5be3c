#pragma once
// A few threads made once and kept for the life of the program, to run the
// bands of one picture at the same time. They are joined when the program
// ends.

#include <functional>

// Threads that run at once on this machine (the calling one included): the
// processor's count, at least 1 and at most kMostThreads.
constexpr int kMostThreads = 16;
int MachineThreads();

// Runs work(0) .. work(count - 1), spread over the kept threads and the
// calling thread, and returns when every one has ended. The first exception
// thrown is thrown again here, after all have ended. While another thread's
// call is running, this one runs its work on the calling thread alone.
void RunInBands(int count, const std::function<void(int)>& work);
