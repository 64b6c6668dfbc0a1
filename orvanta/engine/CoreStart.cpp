#include "engine/CoreStart.h"

#include "access/CoreHome.h"

#include <exception>

namespace Orvanta {
namespace {

constexpr int StartupFailed = -1;

void disableLogWindow(QuorvexPro::IClient& client) { client.event("errorLogWindow", {{"enabled", "false"}}); }

StartedCore failed(StartedCore& core, const char* text, int exitCode) {
    // The client goes before the factory, which may unload the library.
    core.client.reset();
    core.factory = nullptr;
    core.errorText = QString::fromUtf8(text);
    core.exitCode = exitCode;
    return std::move(core);
}

} // namespace

StartedCore startCore(const CoreAccess::SystemEnvironmentStore& store) {
    StartedCore core;
    const auto home = CoreAccess::coreHomeDirectory(store);
    if (home.empty()) {
        return failed(core,
                      "Unable to load Quorvex Pro.\n\nPlease make sure the QUORVEXPRO_HOME environment variable is "
                      "set to the directory where the library is located.",
                      StartupFailed);
    }
    try {
        core.factory = CoreAccess::createCoreFactory(home);
    } catch (const std::exception&) {
        return failed(core,
                      "Unable to load the Quorvex Pro library.\n\nPlease verify that the Core library and its "
                      "dependencies are installed correctly.",
                      StartupFailed);
    }
    try {
        core.client = core.factory();
    } catch (const std::exception&) {
        core.client = nullptr;
    }
    if (!core.client) {
        return failed(core, "Unable to create a Quorvex Pro instance.", StartupFailed);
    }
    const int initResult = core.client->init([](std::string) {});
    if (initResult < 0) {
        return failed(core, "Quorvex Pro initialization failed.", initResult);
    }
    disableLogWindow(*core.client);
    return core;
}

std::shared_ptr<QuorvexPro::IClient> startItemClient(const CoreAccess::ClientFactory& factory) {
    if (!factory) {
        return nullptr;
    }
    try {
        auto client = factory();
        if (!client || client->init([](std::string) {}) < 0) {
            return nullptr;
        }
        disableLogWindow(*client);
        return client;
    } catch (...) {
        return nullptr;
    }
}

} // namespace Orvanta
