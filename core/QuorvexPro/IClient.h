#pragma once

#include "QuorvexPro/ISceneStore.h"
#include "QuorvexPro/SceneInfo.h"
#include "QuorvexPro/SessionRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace QuorvexPro {

// Up to eight plane pointers: audio planes, or a video frame's planes.
using Planes = std::array<const std::uint8_t*, 8>;
using LineSizes = std::array<int, 8>;
using EventParameters = std::map<std::string, std::string>;
using LogCallback = std::function<void(std::string)>;

// The encoding core's client. The order of the virtual functions is the binary contract with the core:
// the reserved slots hold the positions of operations the front-ends do not use. Results below 0 are
// failures.
class IClient {
public:
    virtual void reserved0() {}
    virtual int init(LogCallback logger) = 0;                   // 1
    virtual int setScene(std::shared_ptr<SceneInfo> scene) = 0; // 2
    virtual void reserved3() {}
    virtual int open(const SessionRecord& record) = 0; // 4
    virtual int close(bool finalize) = 0;              // 5
    virtual void reserved6() {}
    virtual void reserved7() {}
    // bytesPerPlane counts the bytes of one plane, not samples.
    virtual int writeAudio(int track, const Planes& planes, std::size_t bytesPerPlane) = 0; // 8
    virtual int writeVideo(int track, std::int64_t frameIndex, const Planes& planes,
                           const LineSizes& lineSizes) = 0; // 9
    virtual void reserved10() {}
    virtual void log(const std::string& line) = 0; // 11
    virtual void reserved12() {}
    virtual int event(const std::string& name, const EventParameters& parameters) = 0; // 13
    virtual std::shared_ptr<ISceneStore> sceneStore() = 0;                             // 14
    virtual void reserved15() {}
    virtual void logError(const std::string& line) = 0; // 16

protected:
    // The core creates clients with their own deleter inside the shared pointer.
    ~IClient() = default;
};

// The library's export: extern "C" std::shared_ptr<IClient> createInstance();
using CreateInstanceFunction = std::shared_ptr<IClient>();

// The result that "version" must give for a core that speaks this interface.
inline constexpr int InterfaceVersion = 4;

} // namespace QuorvexPro
