#include "WorkerPool.h"
#include "PageBlocks.h"
#include "PlatformCalls.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

class TWorkerPool {
public:
    explicit TWorkerPool(int workers, std::chrono::milliseconds idleLimit) : most_(workers), idleLimit_(idleLimit) {}

    ~TWorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (TWorker& worker : workers_)
            worker.Thread.join();
    }

    void Run(int count, const std::function<void(int)>& work)
    {
        std::unique_lock<std::mutex> running(running_, std::try_to_lock);
        if (!running.owns_lock() || most_ == 0 || count == 1) {
            // The blocks this run gives back are kept for the next one until
            // the last worker ends; with none live, none would ever end to
            // give them back.
            struct TGiveBackUnlessKeptByWorkers {
                TWorkerPool& Pool;
                ~TGiveBackUnlessKeptByWorkers()
                {
                    if (Pool.Live() == 0)
                        ReleaseKeptPages();
                }
            } giveBack{*this};
            RunAlone(count, work);
            return;
        }
        JoinEnded();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work_ = &work;
            count_ = count;
            next_ = 0;
            left_ = count;
            error_ = nullptr;
            ++generation_;
            // Workers for the jobs that the caller does not take, as far as
            // the machine has cores for them; a thread that cannot be made
            // (no memory, no thread) leaves its jobs to the others, and the
            // run is set up by then, so nothing may leave here.
            const int wanted = std::min(most_, count - 1);
            try {
                for (int live = LiveLocked(); live < wanted; ++live)
                    Start();
            } catch (...) {  // the jobs run all the same
            }
        }
        wake_.notify_all();
        TakeJobs();
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return left_ == 0; });
        work_ = nullptr;
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
    }

    // Workers that have not ended.
    int Live()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return LiveLocked();
    }

private:
    struct TWorker {
        std::thread Thread;
        bool Ended = false;  // Serve has returned, or is about to
    };

    static void RunAlone(int count, const std::function<void(int)>& work)
    {
        std::exception_ptr error;
        for (int i = 0; i < count; ++i) {
            try {
                work(i);
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
        if (error)
            std::rethrow_exception(error);
    }

    // Under mutex_.
    int LiveLocked() const
    {
        return static_cast<int>(
            std::count_if(workers_.begin(), workers_.end(), [](const TWorker& worker) { return !worker.Ended; }));
    }

    // Under mutex_. The new worker starts with the current run's generation
    // unseen, so that it takes part in it.
    void Start()
    {
        workers_.emplace_back();
        TWorker& worker = workers_.back();
        try {
            worker.Thread = PlatformCalls<TWorkerThreadCalls>().StartThread(
                [this, &worker, seen = generation_ - 1] { Serve(worker, seen); });
        } catch (...) {
            workers_.pop_back();
            throw;
        }
    }

    // The threads of workers that ended, joined (they are past their last
    // use of the pool).
    void JoinEnded()
    {
        std::list<TWorker> ended;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = workers_.begin(); it != workers_.end();) {
                auto next = std::next(it);
                if (it->Ended)
                    ended.splice(ended.end(), workers_, it);
                it = next;
            }
        }
        for (TWorker& worker : ended)
            worker.Thread.join();
    }

    // A worker waits for runs, and ends once it has waited idleLimit_ for
    // one: a program that previews a picture now and then keeps no threads
    // in between (each costs memory all the while). The last one to end
    // gives back the buffers kept for the next picture, as idle as the
    // threads.
    void Serve(TWorker& self, unsigned seen)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (!wake_.wait_for(lock, idleLimit_, [&] { return quit_ || generation_ != seen; })) {
                self.Ended = true;
                // Under the lock, so that no one sees the last worker gone
                // (LiveWorkers) before the pages are back.
                if (LiveLocked() == 0)
                    ReleaseKeptPages();
                return;
            }
            if (quit_)
                return;
            seen = generation_;
            lock.unlock();
            TakeJobs();
            lock.lock();
        }
    }

    // Runs jobs of the current run until none is left to take.
    void TakeJobs()
    {
        for (;;) {
            int job;
            const std::function<void(int)>* work;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!work_ || next_ >= count_)
                    return;
                job = next_++;
                work = work_;
            }
            std::exception_ptr error;
            try {
                (*work)(job);
            } catch (...) {
                error = std::current_exception();
            }
            bool last;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (error && !error_)
                    error_ = error;
                last = --left_ == 0;
            }
            if (last)
                done_.notify_all();
        }
    }

    const int most_;  // workers beside the caller, at most
    const std::chrono::milliseconds idleLimit_;
    std::mutex running_;  // held by the one run at a time
    std::mutex mutex_;    // guards everything below
    std::condition_variable wake_;
    std::condition_variable done_;
    std::list<TWorker> workers_;  // a list: each thread keeps its own element
    const std::function<void(int)>* work_ = nullptr;
    int count_ = 0;
    int next_ = 0;
    int left_ = 0;
    unsigned generation_ = 0;
    bool quit_ = false;
    std::exception_ptr error_;
};

}  // namespace

std::thread StartSystemThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

int MachineThreads()
{
    static const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMostThreads);
    return threads;
}

namespace {

// Made at the first use; its destructor joins the threads at the end.
TWorkerPool& Pool()
{
    static TWorkerPool pool(MachineThreads() - 1, kIdleWorkerLimit);
    return pool;
}

}  // namespace

void RunInBands(int count, const std::function<void(int)>& work)
{
    if (count > 0)
        Pool().Run(count, work);
}

int LiveWorkers()
{
    return Pool().Live();
}
