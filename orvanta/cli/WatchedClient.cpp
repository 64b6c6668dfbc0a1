/*
 * Forwards each client call unchanged to the wrapped core client and raises an atomic counter once
 * the call has returned. The core's call is the argument of counted(), so it has ended before the
 * counter moves; a call that hangs leaves the counter as it was. A watcher compares two readings
 * of returnedCalls(): equal values mean that no call came back in between.
 */
#include "WatchedClient.h"

namespace Orvanta::Cli {

WatchedClient::WatchedClient(std::shared_ptr<QuorvexPro::IClient> client)
    : core(std::move(client)) {}

int WatchedClient::init(QuorvexPro::LogCallback logger) {
    return counted(core->init(std::move(logger)));
}

int WatchedClient::setScene(std::shared_ptr<QuorvexPro::SceneInfo> scene) {
    return counted(core->setScene(std::move(scene)));
}

int WatchedClient::open(const QuorvexPro::SessionRecord& record) {
    return counted(core->open(record));
}

int WatchedClient::close(bool finalize) {
    return counted(core->close(finalize));
}

int WatchedClient::writeAudio(int track, const QuorvexPro::Planes& planes, std::size_t bytesPerPlane) {
    return counted(core->writeAudio(track, planes, bytesPerPlane));
}

int WatchedClient::writeVideo(int track, std::int64_t frameIndex, const QuorvexPro::Planes& planes,
                              const QuorvexPro::LineSizes& lineSizes) {
    return counted(core->writeVideo(track, frameIndex, planes, lineSizes));
}

// There is no result to hand through counted(), so the counter is raised by hand, after the call
// for the same reason.
void WatchedClient::log(const std::string& line) {
    core->log(line);
    ++returned;
}

int WatchedClient::event(const std::string& name, const QuorvexPro::EventParameters& parameters) {
    return counted(core->event(name, parameters));
}

std::shared_ptr<QuorvexPro::ISceneStore> WatchedClient::sceneStore() {
    return counted(core->sceneStore());
}

void WatchedClient::logError(const std::string& line) {
    core->logError(line);
    ++returned;
}

} // namespace Orvanta::Cli
