// A stand-in core that behaves one way, chosen at build time, for the loader and start-up tests.
#include "QuorvexPro/IClient.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>

#ifndef TESTCORE_VERSION
#define TESTCORE_VERSION 4
#endif
#ifndef TESTCORE_INIT_RESULT
#define TESTCORE_INIT_RESULT 0
#endif
#ifndef TESTCORE_EVENT_RESULT
#define TESTCORE_EVENT_RESULT 0
#endif

#if defined(_WIN32)
#define TESTCORE_EXPORT extern "C" __declspec(dllexport)
#else
#define TESTCORE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

std::mutex countsMutex;
std::map<std::string, int> eventCounts;

// Cores that run sessions list one scene, "Test", with one output; the null-scene core puts an empty entry
// first.
class TestSceneStore final : public QuorvexPro::ISceneStore {
public:
    int loadScenes(QuorvexPro::SceneList& scenes) override {
        scenes.clear();
#if defined(TESTCORE_NULL_SCENE)
        scenes.push_back(nullptr);
#endif
#if defined(TESTCORE_SESSIONS)
        auto scene = std::make_shared<QuorvexPro::SceneInfo>();
        scene->name = "Test";
        scene->nodes.push_back({"output",
                                { {"container", "mp4"},
                                  {"extension", "txt"},
                                  { "video",
                                    "video" } }});
        scenes.push_back(scene);
#endif
        return 0;
    }
};

class TestClient final : public QuorvexPro::IClient {
public:
    int init(QuorvexPro::LogCallback) override { return TESTCORE_INIT_RESULT; }
    int setScene(std::shared_ptr<QuorvexPro::SceneInfo>) override { return 0; }
#if defined(TESTCORE_SESSIONS)
    // Sessions write one text file under the session's file name when they are finished.
    int open(const QuorvexPro::SessionRecord& record) override {
        const auto it = record.session.find("filename");
        if (it == record.session.end() || !std::holds_alternative<std::string>(it->second)) {
            return -1;
        }
        fileName = std::get<std::string>(it->second);
        std::ofstream(fileName, std::ios::binary) << "";
        return 0;
    }
    int close(bool finalize) override {
        if (finalize) {
            std::ofstream(fileName, std::ios::binary) << "frames " << frames << "\n";
        }
        return 0;
    }
    int writeAudio(int, const QuorvexPro::Planes&, std::size_t) override {
        return 0;
    }
    int writeVideo(int, std::int64_t, const QuorvexPro::Planes&, const QuorvexPro::LineSizes&) override {
        // Only sessions whose file name says so misbehave, so that one item of a batch can.
        [[maybe_unused]] const std::string name = std::filesystem::path(fileName).filename().string();
#if defined(TESTCORE_CRASH_IN_WRITE)
        if (name.find("crash") != std::string::npos) {
            std::abort();
        }
#elif defined(TESTCORE_HANG_IN_WRITE)
        while (name.find("hang") != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
#endif
        ++frames;
        return 0;
    }
#else
    int open(const QuorvexPro::SessionRecord&) override {
        return -1;
    }
    int close(bool) override {
        return 0;
    }
    int writeAudio(int, const QuorvexPro::Planes&, std::size_t) override {
        return -1;
    }
    int writeVideo(int, std::int64_t, const QuorvexPro::Planes&, const QuorvexPro::LineSizes&) override {
        return -1;
    }
#endif
    void log(const std::string&) override {}
    int event(const std::string& name, const QuorvexPro::EventParameters& parameters) override {
        // "testcore.count" answers how often the event named by "name" arrived in this process.
        const std::lock_guard lock(countsMutex);
        if (name == "testcore.count") {
            const auto it = parameters.find("name");
            return it == parameters.end() ? 0 : eventCounts[it->second];
        }
        // Each event is counted by its name and by its name with its parameters ("name|key=value|...").
        ++eventCounts[name];
        std::string withParameters = name;
        for (const auto& [key, value] : parameters) {
            withParameters += "|" + key + "=" + value;
        }
        ++eventCounts[withParameters];
        if (name == "version") {
            return TESTCORE_VERSION;
        }
#if defined(TESTCORE_THROWING_EVENT)
        throw std::runtime_error("test core refuses the event \"" + name + "\"");
#endif
        // NOLINTNEXTLINE(bugprone-branch-clone): the result is 0 in most builds of this core
        return name == "errorLogWindow" ? TESTCORE_EVENT_RESULT : 0;
    }
    std::shared_ptr<QuorvexPro::ISceneStore> sceneStore() override {
        return std::make_shared<TestSceneStore>();
    }
    void logError(const std::string&) override {}

private:
    std::string fileName;
    std::int64_t frames = 0;
};

} // namespace

#ifndef TESTCORE_NO_FACTORY
TESTCORE_EXPORT std::shared_ptr<QuorvexPro::IClient> createInstance() {
#if defined(TESTCORE_NULL_FACTORY)
    return nullptr;
#elif defined(TESTCORE_THROWING_FACTORY)
    throw std::runtime_error("test core refuses to create a client");
#else
    return std::make_shared<TestClient>();
#endif
}
#endif

// Keeps the library non-empty when it has no factory.
TESTCORE_EXPORT int testCoreMarker() {
    return TESTCORE_VERSION;
}
