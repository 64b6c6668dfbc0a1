#pragma once

#include "engine/CoreStart.h"

#include <cstdio>
#include <memory>

// The core a bench program's window runs on (QUORVEXPRO_HOME), or nullptr after saying why on standard error.
inline std::shared_ptr<QuorvexPro::IClient> benchCore() {
    auto core = Orvanta::startCore(CoreAccess::systemEnvironmentStore());
    if (!core.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(core.status.text()));
    }
    return core.client;
}
