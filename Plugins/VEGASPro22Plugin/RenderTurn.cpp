/*
 * Passes one process-wide turn between threads: the constructor records the calling thread as
 * owner, and the destructor clears it and wakes one waiter.
 */
#include "RenderTurn.h"

namespace Vegas {

RenderTurn::State& RenderTurn::state() {
    static State shared;
    return shared;
}

RenderTurn::RenderTurn() {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    const auto self = std::this_thread::get_id();
    if (s.owner == self) {
        return;
    }
    s.released.wait(lock, [&] { return !s.owner; });
    s.owner = self;
    taken = true;
}

RenderTurn::~RenderTurn() {
    // A refused object must not release the turn its own thread already holds.
    if (!taken) {
        return;
    }
    auto& s = state();
    {
        const std::lock_guard lock(s.mutex);
        s.owner.reset();
    }
    s.released.notify_one();
}

} // namespace Vegas
