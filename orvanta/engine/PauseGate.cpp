#include "engine/PauseGate.h"

namespace Orvanta {

void PauseGate::pause() {
    const std::lock_guard lock(mutex);
    paused = true;
}

void PauseGate::resume() {
    {
        const std::lock_guard lock(mutex);
        paused = false;
    }
    changed.notify_all();
}

bool PauseGate::isPaused() const {
    const std::lock_guard lock(mutex);
    return paused;
}

void PauseGate::wake() {
    // Taken and released so that a waiter between its check and its wait does not miss the wake-up.
    { const std::lock_guard lock(mutex); }
    changed.notify_all();
}

bool PauseGate::waitToStart(const std::function<bool()>& stopped) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !paused || stopped(); });
    return !stopped();
}

} // namespace Orvanta
