/*
 * Serves the client interface by passing calls on to one encoding session and turning exceptions
 * into return codes. init() and setScene() have to come before open(), which checks the scene and
 * builds the session; writes then go to it until close() finishes or abandons it. These calls take
 * the same mutex, so they run one at a time. Session calls go through guarded(), which logs a
 * failure and returns a negative code, while 0 means success.
 */
#include "RefClient.h"

#include "CoreError.h"
#include "OutputRule.h"
#include "RefSceneStore.h"
#include "scene/OutputFiles.h"
#include "scene/SceneFile.h"

#include <string>

namespace RefCore {
namespace {
constexpr int NotReady = AVERROR(EINVAL);
// More would only be a typing mistake; encoders cap their own counts far lower.
constexpr int MaxEncoderThreads = 256;

// A whole number from 0 to MaxEncoderThreads, else -1.
int threadCount(const std::string& text) {
    // At most three digits keep std::stoi from overflowing, and the digit check refuses signs and
    // spaces. So "256" gives 256 and "007" gives 7, while "257", "-1" and "1000" give -1.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    const int count = std::stoi(text);
    return count <= MaxEncoderThreads ? count : -1;
}
} // namespace

// Runs one operation: a CoreError becomes its negative code and a log line; nothing escapes to the caller.
template <typename Call> int RefClient::guarded(const char* what, Call&& call) {
    try {
        call();
        return 0;
    } catch (const CoreError& e) {
        coreLog->error(std::string(what) + ": " + e.what());
        // A CoreError whose code is not negative would look like success to the caller, so
        // NotReady replaces it.
        return e.code < 0 ? e.code : NotReady;
    } catch (const std::exception& e) {
        coreLog->error(std::string(what) + ": " + e.what());
        return AVERROR_BUG;
    }
}

int RefClient::init(QuorvexPro::LogCallback logger) {
    const std::lock_guard lock(mutex);
    // A log file that cannot be created does not stop the client: the error is logged and init()
    // goes on.
    if (!coreLog->open(std::move(logger))) {
        coreLog->error("Cannot create the log file " + coreLog->path().string());
    }
    // Encoders chat at the info level on standard error; the core's own log says what matters.
    if (av_log_get_level() == AV_LOG_INFO) {
        // Changed only from FFmpeg's default level, so a level that the host program has chosen
        // stays. The setting holds for the whole process.
        av_log_set_level(AV_LOG_WARNING);
    }
    coreLog->info(std::string("Quorvex Pro reference core started, FFmpeg ") + av_version_info());
    initialized = true;
    return 0;
}

// Any scene is taken here, null included; open() does the checking. A session that is already open
// is not rebuilt.
int RefClient::setScene(std::shared_ptr<QuorvexPro::SceneInfo> newScene) {
    const std::lock_guard lock(mutex);
    scene = std::move(newScene);
    return 0;
}

int RefClient::open(const QuorvexPro::SessionRecord& record) {
    const std::lock_guard lock(mutex);
    return guarded("open", [&] {
        if (!initialized) {
            throw CoreError(NotReady, "the client was not started with init");
        }
        if (session) {
            throw CoreError(NotReady, "a session is open already");
        }
        if (!scene) {
            throw CoreError(NotReady, "no scene was set");
        }
        if (const auto problem = SceneFile::validate(*scene); !problem.empty()) {
            throw CoreError(AVERROR(EINVAL), problem);
        }
        if (const auto problem = OutputRule::problem(*scene); !problem.empty()) {
            throw CoreError(AVERROR(EINVAL), problem);
        }
        // Assigned only once the constructor has succeeded, so a failed open leaves no session
        // behind and can be tried again.
        session = std::make_unique<EncodingSession>(record, *scene, encoderThreads);
        for (const auto& file : session->files()) {
            coreLog->info("Writing " + file.string() + " with scene \"" + scene->name + "\" (as " +
                          OutputFiles::partialPath(file).filename().string() + " until it is complete)");
        }
        for (const auto& line : session->encoderThreads()) {
            coreLog->info(line);
        }
    });
}

int RefClient::close(bool finalize) {
    const std::lock_guard lock(mutex);
    // Taken out of the member before anything can fail: whatever finish() does, the client has no
    // session afterwards and open() may be called again. The session is destroyed before the lock
    // is released, as it is declared after it.
    auto closing = std::move(session);
    return guarded("close", [&] {
        if (!closing) {
            // Stopping when nothing is open is fine and returns 0, so callers may clean up without
            // asking; only finalizing needs a session.
            if (finalize) {
                throw CoreError(NotReady, "there is no open session");
            }
            return;
        }
        if (finalize) {
            closing->finish();
            for (const auto& line : closing->endSteps()) {
                coreLog->info(line);
            }
            coreLog->info("Session finished");
        } else {
            closing->abandon();
            coreLog->info("Session stopped; its files were deleted");
        }
    });
}

int RefClient::writeAudio(int track, const QuorvexPro::Planes& planes, std::size_t bytesPerPlane) {
    const std::lock_guard lock(mutex);
    return guarded("writeAudio", [&] {
        if (!session) {
            throw CoreError(NotReady, "audio written without an open session");
        }
        session->writeAudio(track, planes, bytesPerPlane);
    });
}

int RefClient::writeVideo(int track, std::int64_t frameIndex, const QuorvexPro::Planes& planes,
                          const QuorvexPro::LineSizes& lineSizes) {
    const std::lock_guard lock(mutex);
    return guarded("writeVideo", [&] {
        if (!session) {
            throw CoreError(NotReady, "video written without an open session");
        }
        session->writeVideo(track, frameIndex, planes, lineSizes);
    });
}

void RefClient::log(const std::string& line) {
    coreLog->info(line);
}

void RefClient::logError(const std::string& line) {
    coreLog->error(line);
}

// Answers by name: "version" returns the interface's number, three names are only logged with
// their parameters, and unknown ones get ENOSYS, so a caller can tell "not supported" from a bad
// value.
int RefClient::event(const std::string& name, const QuorvexPro::EventParameters& parameters) {
    if (name == "version") {
        return QuorvexPro::InterfaceVersion;
    }
    if (name == "startup" || name == "export" || name == "errorLogWindow") {
        std::string text = "Event " + name;
        for (const auto& [key, value] : parameters) {
            text += " " + key + "=" + value;
        }
        coreLog->info(text);
        return 0;
    }
    if (name == "encoderThreads") {
        const auto it = parameters.find("threads");
        // A missing parameter and an unreadable one both become -1 and are refused alike, leaving
        // the earlier count in place.
        const int count = it == parameters.end() ? -1 : threadCount(it->second);
        if (count < 0) {
            coreLog->error("Event encoderThreads: \"threads\" must be a whole number from 0 to " +
                           std::to_string(MaxEncoderThreads));
            return AVERROR(EINVAL);
        }
        const std::lock_guard lock(mutex);
        // Read by the next open(); a session that is already running keeps the count it was built
        // with.
        encoderThreads = count;
        coreLog->info("Event encoderThreads threads=" + std::to_string(count));
        return 0;
    }
    return AVERROR(ENOSYS);
}

std::shared_ptr<QuorvexPro::ISceneStore> RefClient::sceneStore() {
    return std::make_shared<RefSceneStore>(coreLog);
}

} // namespace RefCore
