/*
 * Starts core clients for the Audition plug-in. obtainFactory loads the library once and keeps the
 * factory; startCoreClient then creates a client, checks its interface version, initialises it and
 * announces the host. A failing step ends the start with null and a message in errorText.
 */
#include "access/AmioCoreStarter.h"

#include "access/CoreHome.h"
#include "access/CoreMessages.h"
#include "access/DependencyPreloader.h"
#include "platform/LocalAppData.h"

#include <exception>

#ifdef _WIN32
#include "platform/TextConversion.h"
#endif

namespace CoreAccess {
namespace {

std::string logsFolderText() {
#ifdef _WIN32
    // errorText is UTF-8, whereas path::string() on Windows would give the system's narrow
    // encoding.
    return Platform::wideToUtf8(Platform::coreLogsDirectory().native());
#else
    return Platform::coreLogsDirectory().string();
#endif
}

} // namespace

AmioCoreStarter::AmioCoreStarter(const SystemEnvironmentStore& store)
    : store(store) {}

ClientFactory AmioCoreStarter::obtainFactory(std::string& errorText) {
    // Held during the load, so that threads starting together load the library once. A failed load
    // leaves the factory empty, and the next call tries again.
    const std::lock_guard lock(factoryMutex);
    if (!factory) {
        std::string loadError;
        try {
            const auto home = coreHomeDirectory(store);
            // With a relative home nothing is preloaded; createCoreFactory then throws, and its
            // reason ends up in errorText.
            if (coreHomeProblem(home).empty()) {
                preloadCoreDependencies(home);
            }
            factory = createCoreFactory(home);
        } catch (const std::exception& e) {
            loadError = e.what();
        }
        if (!factory) {
            errorText = Messages::missingDependencies("Adobe Audition");
            if (!loadError.empty()) {
                errorText += "\n\n(" + loadError + ")";
            }
            return {};
        }
    }
    return factory;
}

std::shared_ptr<QuorvexPro::IClient> AmioCoreStarter::startCoreClient(std::string& errorText) {
    // The factory is copied out so that clients are created and started outside the mutex.
    const ClientFactory create = obtainFactory(errorText);
    if (!create) {
        return nullptr;
    }
    std::shared_ptr<QuorvexPro::IClient> client;
    try {
        client = create();
    } catch (...) {
        // An exception of whatever type is treated like a null client, with the same message.
        client = nullptr;
    }
    if (!client) {
        errorText = Messages::AmioCreateFailed;
        return nullptr;
    }
    try {
        // A core that does not know the event answers NotImplemented, which is negative and so
        // refused as well.
        if (client->event("version", {}) != QuorvexPro::InterfaceVersion) {
            errorText = Messages::AmioIncompatible;
            return nullptr;
        }
        if (client->init({}) < 0) {
            errorText = std::string(Messages::AmioInitFailed) + logsFolderText() + ".";
            return nullptr;
        }
        // exchange returns the previous value, so of several threads arriving together just one
        // sees false and sends the event.
        if (!startupSent.exchange(true)) {
            client->event("startup", {{"dimension1", "Adobe Audition"}});
        }
    } catch (const std::exception&) {
        errorText = std::string(Messages::AmioInitFailed) + logsFolderText() + ".";
        return nullptr;
    }
    return client;
}

std::shared_ptr<QuorvexPro::IClient> startCoreClient(std::string& errorText) {
    // Built on the first call, which C++ makes thread-safe; all callers share its factory and
    // startup flag.
    static AmioCoreStarter starter;
    return starter.startCoreClient(errorText);
}

} // namespace CoreAccess
