// A core for the Audition plug-in's host tests (Linux and Windows): it offers a fixed set of scenes, records
// every call the plug-in makes as one line, keeps the audio bytes it was given, and imports a small library
// so that a host test can hide that library where only PATH finds it.
#include "QuorvexPro/IClient.h"
#include "QuorvexPro/Keys.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#define RECORDING_EXPORT extern "C" __declspec(dllexport)
#define RECORDING_IMPORT extern "C" __declspec(dllimport)
#else
#define RECORDING_EXPORT extern "C" __attribute__((visibility("default")))
#define RECORDING_IMPORT extern "C"
#endif

#ifdef RECORDING_CORE_DEPENDENCY
RECORDING_IMPORT int amioTestDependency();
#endif

namespace {

// Held for each change to record and audio. It is not recursive, so code that already holds it
// must append to the record itself instead of calling note().
std::mutex recordMutex;
std::string record;
std::vector<std::uint8_t> audio;

// One call adds one line, newline included, so lines from different threads never mix.
void note(const std::string& line) {
    const std::lock_guard lock(recordMutex);
    record += line + "\n";
}

// A value that is not a string must be a std::int64_t; std::get would throw on another
// alternative. The number 48000 becomes "48000".
std::string text(const QuorvexPro::DescriptionValue& value) {
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                      : std::to_string(std::get<std::int64_t>(value));
}

// Each pair brings its own leading space, so the result can be put straight after a word:
// codec=aac and id=a give " codec=aac id=a". An empty map gives an empty string.
std::string describe(const QuorvexPro::Description& map) {
    std::string line;
    for (const auto& [key, value] : map) {
        line += " " + key + "=" + text(value);
    }
    return line;
}

QuorvexPro::NodeInfo node(std::string type, std::map<std::string, std::string> properties) {
    return {std::move(type), std::move(properties)};
}

// Builds new SceneInfo objects on each call, so a caller that changes its list does not change the
// next one. The output node's "video" and "audio" values repeat the ids of the encoder nodes
// beside it, and must change along with them. The last name holds UTF-8 bytes beyond ASCII.
QuorvexPro::SceneList recordingScenes() {
    const auto scene = [](std::string name, std::vector<QuorvexPro::NodeInfo> nodes) {
        return std::make_shared<QuorvexPro::SceneInfo>(
            QuorvexPro::SceneInfo{std::move(name), std::move(nodes)});
    };
    return {
        scene("Talk video", {node("videoEncoder", {{"id", "v"}, {"codec", "h264"}}),
                             node("audioEncoder", {{"id", "a"}, {"codec", "aac"}}),
                             node("output", {{"container", "mp4"}, {"video", "v"}, {"audio", "a"}})}),
        scene("Voice (M4A)", {node("audioEncoder", {{"id", "a"}, {"codec", "aac"}}),
                              node("output", {{"container", "ipod"}, {"extension", "m4a"}, {"audio", "a"}})}),
        scene("Archiv \xC3\xA9t\xC3\xA9 (FLAC)", {node("audioEncoder", {{"id", "a"}, {"codec", "flac"}}),
                                                  node("output", {{"container", "flac"}, {"audio", "a"}})}),
    };
}

#ifdef _WIN32
// The Windows host test's Designer leaves designed.txt in the core's folder for each scene it "creates".
bool designed() {
    // The address of this very function picks out the module that contains it, the core's library,
    // where a null module name would give the host's program. The reference count stays unchanged,
    // so the handle must not be freed.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&designed), &self);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(self, path, MAX_PATH);
    // With an error code a failed lookup counts as "no marker" instead of throwing into the host.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path).parent_path() / L"designed.txt", error);
}
#else
// Without a marker to look for, the list always holds just the three fixed scenes.
bool designed() {
    return false;
}
#endif

class RecordingStore final : public QuorvexPro::ISceneStore {
public:
    int loadScenes(QuorvexPro::SceneList& scenes) override {
        scenes = recordingScenes();
        // Looked up on every load, so a marker that appears while the core is loaded adds the
        // scene at the next load, as the fourth and last.
        if (designed()) {
            scenes.push_back(std::make_shared<QuorvexPro::SceneInfo>(
                QuorvexPro::SceneInfo{"Designed",
                                      {node("audioEncoder", {{"id", "a"}}),
                                       node("output", {{"container", "wav"}, {"audio", "a"}})}}));
        }
        return 0;
    }
};

class RecordingClient final : public QuorvexPro::IClient {
public:
    int init(QuorvexPro::LogCallback) override {
        note("init");
        return 0;
    }
    int setScene(std::shared_ptr<QuorvexPro::SceneInfo> scene) override {
        note("setScene " + (scene ? scene->name : std::string("(none)")));
        return 0;
    }
    int open(const QuorvexPro::SessionRecord& session) override {
        // The session's pairs come first, then a bar and the pairs of each track: a session with
        // path=x and one track with codec=aac is recorded as "open path=x | codec=aac".
        std::string line = "open" + describe(session.session);
        for (const auto& track : session.tracks) {
            line += " |" + describe(track);
        }
        note(line);
        return 0;
    }
    int close(bool finalize) override {
        note(finalize ? "close true" : "close false");
        return 0;
    }
    int writeAudio(int track, const QuorvexPro::Planes& planes, std::size_t bytesPerPlane) override {
        // Interleaved audio only: the host tests hand over interleaved float.
        const std::lock_guard lock(recordMutex);
        // A second plane means planar audio, which would need interleaving before its bytes could
        // be compared.
        if (track != 0 || !planes[0] || planes[1]) {
            record += "writeAudio refused\n";
            return -22;
        }
        // A write that succeeds leaves no line, so the record does not depend on how the host cuts
        // its blocks. The single plane holds all channels: 64 stereo float frames are 512 bytes.
        audio.insert(audio.end(), planes[0], planes[0] + bytesPerPlane);
        return 0;
    }
    int writeVideo(int, std::int64_t, const QuorvexPro::Planes&, const QuorvexPro::LineSizes&) override {
        note("writeVideo");
        return -22;
    }
    void log(const std::string& line) override {
        // Other log lines are dropped, so that wording outside the export message cannot disturb a
        // comparison of the calls.
        if (line.starts_with("[Audition] Export of")) {
            note("log " + line);
        }
    }
    int event(const std::string& name, const QuorvexPro::EventParameters& parameters) override {
        // Answered before a line is built, so the version query does not show in the record.
        if (name == "version") {
            return QuorvexPro::InterfaceVersion;
        }
        std::string line = "event " + name;
        for (const auto& [key, value] : parameters) {
            line += " " + key + "=" + value;
        }
        note(line);
        return 0;
    }
    std::shared_ptr<QuorvexPro::ISceneStore> sceneStore() override {
        return std::make_shared<RecordingStore>();
    }
    void logError(const std::string& line) override { note("logError " + line); }
};

} // namespace

// The record and the audio belong to the library and not to the client, so they grow across all
// clients made here and are not cleared between them.
RECORDING_EXPORT std::shared_ptr<QuorvexPro::IClient> createInstance() {
#ifdef RECORDING_CORE_DEPENDENCY
    // Calling the function, and not just linking to it, shows that the library was really found
    // and answers as expected; otherwise the host gets no client.
    if (amioTestDependency() != 42) {
        return nullptr;
    }
#endif
    return std::make_shared<RecordingClient>();
}

// What the host test reads back: the calls as lines (without the audio writes), and the audio bytes.
RECORDING_EXPORT const char* recordedCalls() {
    // The pointer holds only until the next line is added, which may move the text. Read it once
    // the plug-in's calls are over.
    return record.c_str();
}
// The length goes out separately because audio may contain zero bytes. The same limit applies as
// for the calls: a further write may move the data.
RECORDING_EXPORT const std::uint8_t* recordedAudio(std::size_t* bytes) {
    *bytes = audio.size();
    return audio.data();
}
