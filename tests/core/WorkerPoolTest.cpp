// The threads that run a picture's bands: every job runs once, errors come
// back to the caller after all jobs ended, and workers that wait a while
// for work end, to be made again by the next run that needs them.
#include "WorkerPool.h"
#include "PlatformCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Runs count jobs that each wait until all have started, so that each runs
// on a thread of its own; returns the threads they ran on.
std::set<std::thread::id> RunOnThreadsOfTheirOwn(int count)
{
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> started{0};
    RunInBands(count, [&](int) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        ++started;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started < count && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
    });
    return threads;
}

TEST(WorkerPool, RunsEveryJobOnceAndGivesBackTheFirstErrorAfterAllEnded)
{
    for (int count : {1, 2, 5, 40}) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
        std::atomic<int> ended{0};
        EXPECT_THROW(RunInBands(count,
                                [&](int job) {
                                    ++runs[static_cast<std::size_t>(job)];
                                    ++ended;
                                    if (job == count / 2)
                                        throw std::runtime_error("job failed");
                                }),
                     std::runtime_error);
        EXPECT_EQ(count, ended.load());
        for (const auto& run : runs)
            EXPECT_EQ(1, run.load());
    }
}

// Waits until every worker has ended, for at most a few idle limits.
int LiveWorkersOnceIdle()
{
    const auto giveUp = std::chrono::steady_clock::now() + 3 * kIdleWorkerLimit + std::chrono::seconds(2);
    while (LiveWorkers() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(kIdleWorkerLimit / 10);
    return LiveWorkers();
}

TEST(WorkerPool, WorkersThatWaitTooLongEndAndTheNextRunMakesThemAgain)
{
    if (MachineThreads() < 2)
        GTEST_SKIP() << "one core: the caller runs every job";
    const int count = std::min(MachineThreads(), 4);
    ASSERT_EQ(0, LiveWorkersOnceIdle()) << "the workers of earlier tests";
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(static_cast<std::size_t>(count), RunOnThreadsOfTheirOwn(count).size());
        EXPECT_EQ(count - 1, LiveWorkers()) << "one worker per job beside the caller's";
        EXPECT_EQ(0, LiveWorkersOnceIdle());
    }
}

}  // namespace

namespace {

// Threads for the workers as the system gives them, but only so many.
std::atomic<int> threadsToGive{0};

std::thread ScarceThread(std::function<void()> body)
{
    if (threadsToGive-- <= 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return StartSystemThread(std::move(body));
}

}  // namespace

TEST(WorkerPool, AThreadThatCannotBeMadeLeavesItsJobsToTheOthersAndNoWorkerBehind)
{
    if (MachineThreads() < 3)
        GTEST_SKIP() << "fewer than two workers: none is ever refused beside another";
    ASSERT_EQ(0, LiveWorkersOnceIdle()) << "the workers of earlier tests";
    TWorkerThreadCalls scarce;
    scarce.StartThread = ScarceThread;
    for (int given : {0, 1}) {
        SCOPED_TRACE(std::to_string(given) + " threads to give");
        threadsToGive = given;
        TReplacedCalls<TWorkerThreadCalls> replaced(scarce);
        std::vector<std::atomic<int>> runs(8);
        RunInBands(8, [&](int job) { ++runs[static_cast<std::size_t>(job)]; });
        for (const auto& run : runs)
            EXPECT_EQ(1, run.load());
        EXPECT_EQ(given, LiveWorkers()) << "only the threads made count as workers";
    }
    // With threads again, the next run makes the workers it was refused.
    const int count = std::min(MachineThreads(), 4);
    EXPECT_EQ(static_cast<std::size_t>(count), RunOnThreadsOfTheirOwn(count).size());
    EXPECT_EQ(count - 1, LiveWorkers());
    EXPECT_EQ(0, LiveWorkersOnceIdle());
}
