#include "platform/OneTimeInit.h"

#ifdef _WIN32
#include <cstdint>
#include <windows.h>
#else
#include <mutex>
#endif

namespace Platform {

#ifdef _WIN32
struct OneTimeInit::State {
    INIT_ONCE once = INIT_ONCE_STATIC_INIT;
};

bool OneTimeInit::run(const std::function<bool()>& routine) {
    BOOL pending = FALSE;
    void* context = nullptr;
    if (!InitOnceBeginInitialize(&state->once, 0, &pending, &context)) {
        return false;
    }
    if (!pending) {
        return context != nullptr;
    }
    bool result = false;
    try {
        result = routine();
    } catch (...) {
        result = false;
    }
    // The context carries the result: non-null for success (the low bits are reserved by the API).
    InitOnceComplete(&state->once, 0, result ? reinterpret_cast<void*>(std::uintptr_t(1) << 2) : nullptr);
    return result;
}
#else
struct OneTimeInit::State {
    std::once_flag once;
    bool result = false;
};

bool OneTimeInit::run(const std::function<bool()>& routine) {
    // The routine reports failure by its result, never by throwing, so the flag is always set once.
    std::call_once(state->once, [&] {
        try {
            state->result = routine();
        } catch (...) {
            state->result = false;
        }
    });
    return state->result;
}
#endif

OneTimeInit::OneTimeInit()
    : state(std::make_unique<State>()) {}
OneTimeInit::~OneTimeInit() = default;

} // namespace Platform
