/*
 * Runs posted jobs one after another on a separate thread and gives the first failure back to the
 * poster. One mutex guards the queue, the flags and the failure. A single condition variable
 * serves posters waiting for room, a drain waiting for idleness and the worker waiting for jobs,
 * so changes notify all waiters.
 */
#include "EncoderWorker.h"

namespace RefCore {

EncoderWorker::EncoderWorker(std::size_t queueCapacity)
    : capacity(queueCapacity < 1 ? 1 : queueCapacity)
    , thread([this] { run(); }) {}

EncoderWorker::~EncoderWorker() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
        jobs.clear();
    }
    changed.notify_all();
    thread.join();
}

void EncoderWorker::throwFailure() {
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void EncoderWorker::post(std::function<void()> job) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return failure || jobs.size() < capacity; });
    throwFailure();
    jobs.push_back(std::move(job));
    lock.unlock();
    changed.notify_all();
}

void EncoderWorker::drain() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return failure || (jobs.empty() && !busy); });
    throwFailure();
}

void EncoderWorker::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping) {
            return;
        }
        auto job = std::move(jobs.front());
        jobs.pop_front();
        busy = true;
        // The job runs unlocked so that posters can queue meanwhile; taking it freed a place, so
        // they are woken before it starts.
        lock.unlock();
        changed.notify_all();
        std::exception_ptr caught;
        try {
            job();
        } catch (...) {
            caught = std::current_exception();
        }
        // The job's captures (frames, samples) are released before the poster hears of it.
        job = nullptr;
        lock.lock();
        busy = false;
        // The stored failure is not cleared again, so later calls of post() and drain() throw it
        // too.
        if (caught && !failure) {
            failure = caught;
            jobs.clear();
        }
        changed.notify_all();
    }
}

} // namespace RefCore
