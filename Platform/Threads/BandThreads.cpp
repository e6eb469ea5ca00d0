#include "Platform/Threads/BandThreads.hpp"

#include "Platform/Threads/Parallelism.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace dv::gfx {

namespace {

// Threads that draw bands, kept for the life of the process: text on a thread is laid out with
// fonts and lines that thread has loaded (Platform/Text keeps them per thread), so a fresh
// thread per picture would look up every font again, costing more than its band saves.
// The caller of a batch runs every band no worker has taken, so it never waits for work that
// has not started, and batches may nest or come from several threads at once.
class BandWorkers {
public:
    struct Batch {
        const std::function<void(std::size_t)>* run = nullptr;
        std::size_t count = 0;
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        std::size_t done = 0;

        // Runs one band not yet taken; false when none is left.
        bool runOne() {
            const std::size_t index = next.fetch_add(1);
            if (index >= count) return false;
            (*run)(index);
            std::lock_guard lock(mutex);
            if (++done == count) finished.notify_all();
            return true;
        }
    };

    static BandWorkers& shared() {
        // Never destroyed: its threads wait for work until the process ends.
        static BandWorkers* workers = new BandWorkers;
        return *workers;
    }

    // Runs `run(0)` ... `run(count - 1)` on the workers and the calling thread.
    void runAll(std::size_t count, const std::function<void(std::size_t)>& run) {
        auto batch = std::make_shared<Batch>();
        batch->run = &run;
        batch->count = count;
        {
            std::lock_guard lock(mutex_);
            grow(count - 1);
            queue_.push_back(batch);
        }
        wake_.notify_all();
        while (batch->runOne()) {}
        {
            std::unique_lock lock(batch->mutex);
            batch->finished.wait(lock, [&] { return batch->done == batch->count; });
        }
        std::lock_guard lock(mutex_);
        std::erase(queue_, batch);
    }

private:
    // Up to `wanted` threads; with none to be had the calling thread draws alone.
    void grow(std::size_t wanted) {
        try {
            while (threads_ < wanted) {
                std::thread([this] { serve(); }).detach();
                ++threads_;
            }
        } catch (const std::system_error&) {
        }
    }

    void serve() {
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !queue_.empty(); });
                batch = queue_.front();
                if (batch->next.load() >= batch->count) {
                    // Every band is taken: the batch is its caller's to finish.
                    queue_.pop_front();
                    continue;
                }
            }
            while (batch->runOne()) {}
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Batch>> queue_;
    std::size_t threads_ = 0;
};

}  // namespace

void runOnBandThreads(std::size_t count, const std::function<void(std::size_t)>& run) {
    if (count == 0) return;
    if (count == 1 || CallerThreadOnly::active()) {
        for (std::size_t part = 0; part < count; ++part) run(part);
        return;
    }
    BandWorkers::shared().runAll(count, run);
}

namespace detail {

void runOnBandWorkers(std::size_t count, const std::function<void(std::size_t)>& run) {
    BandWorkers::shared().runAll(count, run);
}

}  // namespace detail

}  // namespace dv::gfx
