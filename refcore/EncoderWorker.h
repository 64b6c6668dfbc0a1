#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace RefCore {

// One encoder's own thread: runs the jobs posted to it in order, holding at most a few at a time, so that
// the thread that feeds the session only waits when the encoder falls behind. A job's failure is kept and
// thrown to the poster at its next post or drain; later jobs are dropped.
class EncoderWorker {
public:
    explicit EncoderWorker(std::size_t capacity);
    // Drops the jobs that did not start and waits for the running one.
    ~EncoderWorker();
    EncoderWorker(const EncoderWorker&) = delete;
    EncoderWorker& operator=(const EncoderWorker&) = delete;

    // Waits while the queue is full. Throws the failure of an earlier job instead of queueing.
    void post(std::function<void()> job);
    // Waits until every posted job ran. Throws the failure of a job.
    void drain();

private:
    void run();
    void throwFailure();

    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool busy = false;
    bool stopping = false;
    std::exception_ptr failure;
    std::thread thread;
};

} // namespace RefCore
