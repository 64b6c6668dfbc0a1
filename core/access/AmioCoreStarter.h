#pragma once

#include "QuorvexPro/IClient.h"
#include "access/CoreLoader.h"
#include "access/SystemEnvironmentStore.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace CoreAccess {

// The Audition plug-in's core start: one factory kept under a mutex, a new client per call, and the
// "startup" event sent only by the first successful start.
class AmioCoreStarter {
public:
    explicit AmioCoreStarter(const SystemEnvironmentStore& store = systemEnvironmentStore());

    // A started client, or null with errorText (UTF-8) holding the message to show.
    std::shared_ptr<QuorvexPro::IClient> startCoreClient(std::string& errorText);

private:
    ClientFactory obtainFactory(std::string& errorText);

    const SystemEnvironmentStore& store;
    std::mutex factoryMutex;
    ClientFactory factory;
    std::atomic<bool> startupSent{false};
};

// The process-wide start used by the plug-in.
std::shared_ptr<QuorvexPro::IClient> startCoreClient(std::string& errorText);

} // namespace CoreAccess
