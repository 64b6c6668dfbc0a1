#pragma once

#include "QuorvexPro/IClient.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Orvanta::Cli {

// Passes every call on to the core's client and counts the calls that came back, so that a watcher on another
// thread can tell a core that works slowly from one that hangs inside a call.
class WatchedClient final : public QuorvexPro::IClient {
public:
    explicit WatchedClient(std::shared_ptr<QuorvexPro::IClient> client);
    ~WatchedClient() = default;

    std::uint64_t returnedCalls() const { return returned.load(); }
    // Counts work done outside the core (decoding, timing) as progress too.
    void noteProgress() { ++returned; }

    int init(QuorvexPro::LogCallback logger) override;
    int setScene(std::shared_ptr<QuorvexPro::SceneInfo> scene) override;
    int open(const QuorvexPro::SessionRecord& record) override;
    int close(bool finalize) override;
    int writeAudio(int track, const QuorvexPro::Planes& planes, std::size_t bytesPerPlane) override;
    int writeVideo(int track, std::int64_t frameIndex, const QuorvexPro::Planes& planes,
                   const QuorvexPro::LineSizes& lineSizes) override;
    void log(const std::string& line) override;
    int event(const std::string& name, const QuorvexPro::EventParameters& parameters) override;
    std::shared_ptr<QuorvexPro::ISceneStore> sceneStore() override;
    void logError(const std::string& line) override;

private:
    template <typename Result> Result counted(Result result) {
        ++returned;
        return result;
    }

    std::shared_ptr<QuorvexPro::IClient> core;
    std::atomic<std::uint64_t> returned{0};
};

} // namespace Orvanta::Cli
