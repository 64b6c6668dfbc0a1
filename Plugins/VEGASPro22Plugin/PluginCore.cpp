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

std::unique_ptr<CoreAccess::VegasCoreStarter>& starter() {
    static std::unique_ptr<CoreAccess::VegasCoreStarter> instance;
    return instance;
}

CoreAccess::VegasCoreStarter& currentStarter() {
    auto& instance = starter();
    if (!instance) {
        instance = std::make_unique<CoreAccess::VegasCoreStarter>(InitFailureTitle, Platform::systemMessagePresenter());
    }
    return *instance;
}

} // namespace

void resetCoreState() { starter().reset(); }

bool ensureCoreStarted() { return currentStarter().ensureStarted(); }

std::shared_ptr<QuorvexPro::IClient> sharedClient() { return currentStarter().client(); }

} // namespace Vegas
