#pragma once

#include "QuorvexPro/IClient.h"

#include <memory>

namespace Vegas {

// Starts the core once per process (the render file class, the property page and the render session ask);
// a failed start is not tried again until the host restarts.
bool ensureCoreStarted();
std::shared_ptr<QuorvexPro::IClient> sharedClient();
// Forgets the process-wide core state (on process attach).
void resetCoreState();

} // namespace Vegas
