#pragma once

#include "QuorvexPro/ISceneStore.h"
#include "QuorvexPro/SceneInfo.h"
#include "QuorvexPro/SessionRecord.h"

#include <array>
#include <cerrno>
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
// the reserved slots hold the positions of operations the front-ends do not use.
//
// Threads. Calls on one client may come from any thread; the client takes them one at a time. Clients are
// independent of each other: a parallel batch runs one client per item, each on its own thread. The log
// callback given to init may be called on any thread, the core's own encoder threads among them, one line at
// a time; it must return quickly and must not call the client.
//
// Order. init once, before anything else. A client has at most one session: open while one is open fails, and
// close ends it (close(true) completes its files under their final names, close(false) deletes everything the
// session wrote). setScene takes effect at the next open. While a session is open, writeAudio, writeVideo,
// log, logError, event and sceneStore may be called; the scene list is the core's, not the session's.
//
// Data. The planes given to writeAudio and writeVideo need stay valid only until the call returns: the core
// copies what it keeps. Strings and maps are likewise read during the call only.
//
// Results. 0 is success and below 0 is failure (the Result table below); a front-end shows a failure as
// "(error N)" with the reason when it knows one.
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

// Results the front-ends rely on. Failures of the file system are the negated system error number, as
// FFmpeg's AVERROR(errno) gives them; other failures are FFmpeg's own codes or other negative numbers.
namespace Result {
inline constexpr int Ok = 0;
inline constexpr int FileExists = -EEXIST;      // an output's final or partial name is taken
inline constexpr int NoSuchFile = -ENOENT;      // a folder of an output does not exist
inline constexpr int AccessDenied = -EACCES;    // an output cannot be created
inline constexpr int InvalidArgument = -EINVAL; // a call out of order, a refused scene or an invalid value
inline constexpr int NotImplemented = -ENOSYS; // an event or a scene feature (a scripted name) the core lacks
inline constexpr int NoSpace = -ENOSPC;        // the disk filled up while writing
inline constexpr int NoData = -ENODATA;        // close(true) of a session no frame or sample reached: no file
} // namespace Result

// Events (name: parameters; result):
//   "version": none; the core's interface version, InterfaceVersion for this header.
//   "startup": "dimension1" the host's name; 0. Sent once by a plug-in after init.
//   "export": "dimension1" the host's name, "dimension2" the host and its version; 0. Sent before a session.
//   "errorLogWindow": "enabled" "true" or "false"; 0. Whether the core may show its own error window.
//   "encoderThreads": "threads" a whole number from 0 (the encoder's own choice) to 256, the threads each
//     encoder of the next session may use; 0, or InvalidArgument for another value.
// Any other name gives NotImplemented.

// The library's export: extern "C" std::shared_ptr<IClient> createInstance();
using CreateInstanceFunction = std::shared_ptr<IClient>();

// The result that "version" must give for a core that speaks this interface.
inline constexpr int InterfaceVersion = 4;

} // namespace QuorvexPro
