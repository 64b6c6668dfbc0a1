#pragma once

#include "QuorvexPro/IClient.h"

#include <memory>
#include <mutex>

namespace Vegas {

// Starts the core once per process (the render file class, the property page and the render session ask);
// concurrent first callers wait for the one start, and a failed start is not tried again until the host
// restarts.
bool ensureCoreStarted();
std::shared_ptr<QuorvexPro::IClient> sharedClient();
// Every use of the shared client (scene lists, render sessions) holds this mutex.
std::mutex& clientMutex();
// Forgets the process-wide core state (on process attach).
void resetCoreState();

} // namespace Vegas
