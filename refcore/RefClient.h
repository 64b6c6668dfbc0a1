/*
 * Declares the client that holds the scene, the session and the log between calls. The scene and
 * the thread count are only stored when set and take effect when open() builds a session from
 * them.
 */
#pragma once

#include "CoreLog.h"
#include "EncodingSession.h"
#include "QuorvexPro/IClient.h"

#include <memory>
#include <mutex>

namespace RefCore {

// The reference core's client: one scene, at most one encoding session, its own log.
class RefClient final : public QuorvexPro::IClient {
public:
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
    // Defined in the .cpp file, so it can be used only there. Callers take the mutex before it.
    template <typename Call> int guarded(const char* what, Call&& call);

    // Guards the fields below except coreLog, whose pointer is not changed after construction. It
    // is not recursive, so a method that holds it must not call another that locks it.
    std::mutex mutex;
    std::shared_ptr<CoreLog> coreLog = std::make_shared<CoreLog>();
    bool initialized = false;
    std::shared_ptr<QuorvexPro::SceneInfo> scene;
    // Null while no session is open.
    std::unique_ptr<EncodingSession> session;
    // From 0 to 256, as the "encoderThreads" event allows; 0 until one arrives.
    int encoderThreads = 0;
};

} // namespace RefCore
