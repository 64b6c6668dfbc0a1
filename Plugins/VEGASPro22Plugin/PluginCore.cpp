#include "PluginCore.h"

#include "access/CoreMessages.h"
#include "access/VegasCoreStarter.h"

#ifndef VEGAS_HOST_SDK
#error "VEGAS_HOST_SDK must name the host version the plug-in is built for"
#endif

namespace Vegas {
namespace {

// The two builds differ only in the title of the init failure box.
#if VEGAS_HOST_SDK >= 22
constexpr const char* InitFailureTitle = CoreAccess::Messages::Vegas22InitTitle;
#else
constexpr const char* InitFailureTitle = CoreAccess::Messages::Vegas18InitTitle;
#endif

// The host asks for objects from several threads at once: the starter is created under a lock, and callers
// hold their own reference so that a reset never pulls it away from under a running start.
struct CoreState {
    std::mutex mutex;
    std::shared_ptr<CoreAccess::VegasCoreStarter> starter;
};

CoreState& coreState() {
    static CoreState state;
    return state;
}

std::shared_ptr<CoreAccess::VegasCoreStarter> currentStarter() {
    auto& state = coreState();
    const std::lock_guard lock(state.mutex);
    if (!state.starter) {
        state.starter = std::make_shared<CoreAccess::VegasCoreStarter>(InitFailureTitle,
                                                                       Platform::systemMessagePresenter());
    }
    return state.starter;
}

} // namespace

void resetCoreState() {
    auto& state = coreState();
    const std::lock_guard lock(state.mutex);
    state.starter.reset();
}

bool ensureCoreStarted() {
    return currentStarter()->ensureStarted();
}

std::shared_ptr<QuorvexPro::IClient> sharedClient() {
    // Through the one-time start, so that a caller never reads the client while another thread still sets it.
    const auto starter = currentStarter();
    return starter->ensureStarted() ? starter->client() : nullptr;
}

std::mutex& sceneMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace Vegas
