#pragma once

#include "QuorvexPro/IClient.h"
#include "access/CoreLoader.h"
#include "access/SystemEnvironmentStore.h"
#include "platform/MessagePresenter.h"
#include "platform/OneTimeInit.h"

#include <memory>
#include <string>

namespace CoreAccess {

// The VEGAS plug-ins' core start: runs once per starter, shows what went wrong, never retries.
class VegasCoreStarter {
public:
    VegasCoreStarter(std::string initFailureTitle, Platform::MessagePresenter& presenter,
                     const SystemEnvironmentStore& store = systemEnvironmentStore());

    bool ensureStarted();
    // The shared client; null before a successful start and after a failed one.
    std::shared_ptr<QuorvexPro::IClient> client() const { return sharedClient; }

private:
    bool start();
    bool startClient();
    void show(const char* title, const std::string& text, Platform::MessageIcon icon,
              Platform::MessageEncoding encoding);

    std::string initFailureTitle;
    Platform::MessagePresenter& presenter;
    const SystemEnvironmentStore& store;
    Platform::OneTimeInit once;
    ClientFactory factory;
    std::shared_ptr<QuorvexPro::IClient> sharedClient;
};

} // namespace CoreAccess
