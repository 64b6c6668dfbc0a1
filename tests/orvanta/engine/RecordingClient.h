/*
 * Stands in for the encoding core in tests: result fields set beforehand decide what the calls
 * return, and the recorded fields are inspected afterwards. Calls are recorded even when their
 * preset result reports a failure, except for video frames refused through failVideoAt. One mutex
 * guards the write, log and event vectors while they are appended to.
 */
#pragma once

#include "QuorvexPro/IClient.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A core that encodes nothing and records what a front-end hands it, for exact timing assertions.
class RecordingClient final : public QuorvexPro::IClient {
public:
    struct VideoWrite {
        int track;
        std::int64_t index;
        std::uint64_t fingerprint; // of the first plane
        int topLeft;               // the first byte of the first plane: a flash marker shows here
    };
    struct AudioWrite {
        int track;
        // Size of the first plane alone, equal to firstPlane.size().
        std::size_t bytes;
        std::vector<std::uint8_t> firstPlane;
    };

    int init(QuorvexPro::LogCallback) override { return 0; }
    int setScene(std::shared_ptr<QuorvexPro::SceneInfo> s) override {
        scene = std::move(s);
        return sceneResult;
    }
    int open(const QuorvexPro::SessionRecord& r) override {
        ++opens;
        // A second open() replaces the record, while opens keeps counting.
        record = r;
        return openResult;
    }
    int close(bool finalize) override {
        // One entry for each call, holding its finalize flag, so both the number and the order of
        // closes can be checked.
        closes.push_back(finalize);
        return closeResult;
    }
    int writeAudio(int track, const QuorvexPro::Planes& planes, std::size_t bytes) override;
    int writeVideo(int track, std::int64_t index, const QuorvexPro::Planes& planes,
                   const QuorvexPro::LineSizes& lineSizes) override;
    void log(const std::string& line) override {
        const std::lock_guard lock(mutex);
        logs.push_back(line);
    }
    int event(const std::string& name, const QuorvexPro::EventParameters& parameters) override {
        const std::lock_guard lock(mutex);
        events.emplace_back(name, parameters);
        return eventResult;
    }
    std::shared_ptr<QuorvexPro::ISceneStore> sceneStore() override;
    // Takes no lock itself, because log() locks the mutex and std::mutex can't be locked twice by
    // one thread.
    void logError(const std::string& line) override { log("ERROR " + line); }

    // Lines that contain text.
    std::vector<std::string> logsWith(const std::string& text) const;
    std::int64_t audioBytes() const;

    // Set by tests.
    int openResult = 0;
    int sceneResult = 0;
    int eventResult = 0;
    int closeResult = 0;
    bool hasSceneStore = false; // without one, sceneStore() gives null
    // Nonzero makes loadScenes() fail with this value; it is read when sceneStore() is called, so
    // set it before then.
    int loadResult = 0;
    QuorvexPro::SceneList storeScenes;
    // First frame index that writeVideo() refuses; a negative value turns this off, and 0 refuses
    // every frame.
    std::int64_t failVideoAt = -1;
    int videoFailure = -42;

    // Recorded.
    std::shared_ptr<QuorvexPro::SceneInfo> scene;
    int opens = 0;
    QuorvexPro::SessionRecord record;
    std::vector<VideoWrite> video;
    std::vector<AudioWrite> audio;
    std::vector<std::string> logs;
    std::vector<bool> closes;
    std::vector<std::pair<std::string, QuorvexPro::EventParameters>> events;

private:
    // Mutable so that the const queries logsWith() and audioBytes() can lock it.
    mutable std::mutex mutex;
};
