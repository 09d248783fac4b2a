#include "helper_threads.h"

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

struct Pool
{
    std::mutex mutex;
    std::condition_variable job_waiting;
    std::deque<std::function<void()>> jobs;  // never more than `idle`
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
        p.job_waiting.wait(lock, [&] { return !p.jobs.empty(); });
        --p.idle;
        std::function<void()> job = std::move(p.jobs.front());
        p.jobs.pop_front();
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
    p.job_waiting.notify_one();
    return true;
}

}  // namespace verification
