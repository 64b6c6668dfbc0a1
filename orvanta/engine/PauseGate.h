#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace Orvanta {

// Holds a batch's next item back while the user has paused it; items already running go on. Any thread may
// pause, resume or wake; only the batch's own threads wait.
class PauseGate {
public:
    void pause();
    void resume();
    bool isPaused() const;
    // Wakes the waiters so that they look at stopped() again (after a stop).
    void wake();
    // Returns at once when not paused; otherwise waits for resume() or for stopped() to become true. True
    // when the item may start.
    bool waitToStart(const std::function<bool()>& stopped);

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool paused = false;
};

} // namespace Orvanta
