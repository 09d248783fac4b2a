#include "helper_threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace verification {
namespace {

// One verification uses one helper at a time; more than this many at once are rare enough
// to do their own work.
constexpr int MAX_THREADS = 4;
// How long a helper stays awake for the next job after one: about two verifications of a
// small document, a few milliseconds of processor time at most.
constexpr std::chrono::milliseconds AWAKE_AFTER_JOB{2};

struct Pool
{
    std::mutex mutex;
    std::condition_variable job_waiting;
    std::deque<std::function<void()>> jobs;  // never more than `idle`
    std::atomic<std::size_t> queued{0};      // jobs.size(), for a look without the lock
    int idle = 0;
    int threads = 0;
};

// Never destroyed: a helper may still be waiting when static objects go at exit.
Pool& pool()
{
    static Pool* const instance = new Pool;
    return *instance;
}

void serve(Pool& p)
{
    std::unique_lock lock(p.mutex);
    for (;;) {
        ++p.idle;
        if (p.jobs.empty()) {
            // A thread woken from sleep takes up to a tenth of a millisecond to run again on
            // some machines; verifications that follow one another find it awake.
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + AWAKE_AFTER_JOB;
            while (p.queued.load(std::memory_order_acquire) == 0 &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            lock.lock();
        }
        p.job_waiting.wait(lock, [&] { return !p.jobs.empty(); });
        --p.idle;
        std::function<void()> job = std::move(p.jobs.front());
        p.jobs.pop_front();
        p.queued.store(p.jobs.size(), std::memory_order_release);
        lock.unlock();
        job();
        job = nullptr;  // what the job holds goes before the thread waits again
        lock.lock();
    }
}

}  // namespace

bool run_on_helper_thread(std::function<void()> job)
{
    Pool& p = pool();
    const std::lock_guard lock(p.mutex);
    if (p.idle > int(p.jobs.size())) {
        p.jobs.push_back(std::move(job));
        p.queued.store(p.jobs.size(), std::memory_order_release);
        p.job_waiting.notify_one();
        return true;
    }
    if (p.threads >= MAX_THREADS) return false;
    // The new thread counts itself idle and takes this job, unless one that was busy
    // finishes first and takes it; either way every queued job has a thread for it.
    p.jobs.push_back(std::move(job));
    try {
        std::thread(serve, std::ref(p)).detach();
    } catch (const std::system_error&) {
        p.jobs.pop_back();
        return false;
    }
    ++p.threads;
    p.queued.store(p.jobs.size(), std::memory_order_release);
    p.job_waiting.notify_one();
    return true;
}

}  // namespace verification
