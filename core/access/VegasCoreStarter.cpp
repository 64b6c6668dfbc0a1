#include "access/VegasCoreStarter.h"

#include "access/CoreHome.h"
#include "access/CoreMessages.h"
#include "platform/HostVersion.h"

#include <exception>

namespace CoreAccess {

using Platform::MessageEncoding;
using Platform::MessageIcon;

VegasCoreStarter::VegasCoreStarter(std::string initFailureTitle, Platform::MessagePresenter& presenter,
                                   const SystemEnvironmentStore& store)
    : initFailureTitle(std::move(initFailureTitle))
    , presenter(presenter)
    , store(store) {}

bool VegasCoreStarter::ensureStarted() {
    return once.run([this] { return start(); });
}

void VegasCoreStarter::show(const char* title, const std::string& text, MessageIcon icon,
                            MessageEncoding encoding) {
    presenter.show({title, text, icon, encoding});
}

bool VegasCoreStarter::start() {
    bool started = false;
    try {
        started = startClient();
    } catch (const std::exception& e) {
        show(Messages::ShortTitle, std::string(Messages::VegasStartRaised) + e.what(), MessageIcon::Error,
             MessageEncoding::EightBit);
    } catch (...) {
        show(Messages::ShortTitle, Messages::VegasUnknownException, MessageIcon::Error,
             MessageEncoding::EightBit);
    }
    if (!started) {
        sharedClient.reset();
    }
    return started;
}

bool VegasCoreStarter::startClient() {
    try {
        factory = createCoreFactory(coreHomeDirectory(store));
    } catch (const std::exception&) {
        show(Messages::VegasTitle, Messages::missingDependencies("this application"), MessageIcon::Warning,
             MessageEncoding::Wide);
        return false;
    }
    try {
        // An empty factory raises std::bad_function_call here, which is reported like any factory exception.
        sharedClient = factory();
    } catch (const std::exception& e) {
        show(Messages::ShortTitle, std::string(Messages::VegasFactoryRaised) + e.what(), MessageIcon::Error,
             MessageEncoding::EightBit);
        return false;
    }
    if (!sharedClient) {
        show(Messages::VegasTitle, Messages::VegasNullFactory, MessageIcon::Error, MessageEncoding::Wide);
        return false;
    }
    if (sharedClient->event("version", {}) != QuorvexPro::InterfaceVersion) {
        show(Messages::VegasTitle, Messages::VegasIncompatible, MessageIcon::Error, MessageEncoding::Wide);
        return false;
    }
    if (sharedClient->init({}) < 0) {
        show(initFailureTitle.c_str(), Messages::VegasInitFailed, MessageIcon::None,
             MessageEncoding::EightBit);
        return false;
    }
    sharedClient->event(
        "startup", {{"dimension1", "VEGAS Pro"}, {"dimension2", "VEGAS Pro " + Platform::hostFileVersion()}});
    return true;
}

} // namespace CoreAccess
