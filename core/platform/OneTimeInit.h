#pragma once

#include <functional>
#include <memory>

namespace Platform {

// Runs a start routine once per object and remembers its result; concurrent first callers wait for it.
// Windows uses InitOnceBeginInitialize/InitOnceComplete, Linux std::call_once.
class OneTimeInit {
public:
    OneTimeInit();
    ~OneTimeInit();
    OneTimeInit(const OneTimeInit&) = delete;
    OneTimeInit& operator=(const OneTimeInit&) = delete;

    bool run(const std::function<bool()>& routine);

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace Platform
