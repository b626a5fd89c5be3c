#include "WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

class TWorkerPool {
public:
    explicit TWorkerPool(int workers)
    {
        for (int i = 0; i < workers; ++i)
            threads_.emplace_back([this] { Serve(); });
    }

    ~TWorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    void Run(int count, const std::function<void(int)>& work)
    {
        std::unique_lock<std::mutex> running(running_, std::try_to_lock);
        if (!running.owns_lock() || threads_.empty() || count == 1) {
            RunAlone(count, work);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work_ = &work;
            count_ = count;
            next_ = 0;
            left_ = count;
            error_ = nullptr;
            ++generation_;
        }
        wake_.notify_all();
        TakeJobs();
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return left_ == 0; });
        work_ = nullptr;
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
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

    void Serve()
    {
        unsigned seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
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

    std::mutex running_;  // held by the one run at a time
    std::mutex mutex_;    // guards everything below
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* work_ = nullptr;
    int count_ = 0;
    int next_ = 0;
    int left_ = 0;
    unsigned generation_ = 0;
    bool quit_ = false;
    std::exception_ptr error_;
};

}  // namespace

int MachineThreads()
{
    static const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMostThreads);
    return threads;
}

void RunInBands(int count, const std::function<void(int)>& work)
{
    if (count <= 0)
        return;
    // Made at the first use; its destructor joins the threads at the end.
    static TWorkerPool pool(MachineThreads() - 1);
    pool.Run(count, work);
}
