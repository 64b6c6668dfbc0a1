#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace Vegas {

// The process's one render at a time (the shared client has one session). A Render from another thread waits
// for its turn, holding no other lock; one re-entered from a host callback on the rendering thread is
// refused, since its turn could never come.
class RenderTurn {
public:
    RenderTurn();
    ~RenderTurn();
    RenderTurn(const RenderTurn&) = delete;
    RenderTurn& operator=(const RenderTurn&) = delete;

    bool granted() const { return taken; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        std::optional<std::thread::id> owner;
    };
    static State& state();

    bool taken = false;
};

} // namespace Vegas
