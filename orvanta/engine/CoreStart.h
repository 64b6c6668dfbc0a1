#pragma once

#include "QuorvexPro/IClient.h"
#include "access/CoreLoader.h"
#include "access/SystemEnvironmentStore.h"
#include "engine/pipeline/Status.h"

#include <QString>

#include <memory>

namespace Orvanta {

// Orvanta's way of starting the core, shared by the window and the command line: find the home, load the
// library, create one client, init it and turn off the core's own log window.
struct StartedCore {
    CoreAccess::ClientFactory factory;
    std::shared_ptr<QuorvexPro::IClient> client;
    // Why the core did not start; its code is the start's exit code.
    Status status;

    bool ok() const { return client != nullptr; }
};

// logger receives the client's log lines; empty discards them.
StartedCore startCore(const CoreAccess::SystemEnvironmentStore& store, QuorvexPro::LogCallback logger = {});

// A client for one batch item from a factory: created, init with a silent callback, log window off.
// Null when the factory gives none, init fails or anything throws.
std::shared_ptr<QuorvexPro::IClient> startItemClient(const CoreAccess::ClientFactory& factory,
                                                     QuorvexPro::LogCallback logger = {});

} // namespace Orvanta
