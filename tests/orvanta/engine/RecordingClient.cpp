/*
 * Turns the writes of a front-end into entries that a test can read back later. A picture shrinks
 * to a hash of its first plane plus that plane's first byte, while the first plane of sound is
 * copied whole. The hash takes its row count from the record stored by open(), so open() has to
 * come before writeVideo().
 */
#include "RecordingClient.h"

namespace {

std::uint64_t fnv1a(const std::uint8_t* data, std::size_t size, std::uint64_t hash = 1469598103934665603ull) {
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ull;
    }
    return hash;
}

class ListStore final : public QuorvexPro::ISceneStore {
public:
    ListStore(QuorvexPro::SceneList scenes, int result)
        : scenes(std::move(scenes))
        , result(result) {}
    int loadScenes(QuorvexPro::SceneList& out) override {
        // On a nonzero result the caller's list stays untouched.
        if (result == 0) {
            out = scenes;
        }
        return result;
    }

private:
    QuorvexPro::SceneList scenes;
    int result;
};

} // namespace

std::shared_ptr<QuorvexPro::ISceneStore> RecordingClient::sceneStore() {
    const std::lock_guard lock(mutex);
    if (!hasSceneStore) {
        return nullptr;
    }
    // The store gets its own copy of the scenes, so later changes to storeScenes don't reach it.
    return std::make_shared<ListStore>(storeScenes, loadResult);
}

int RecordingClient::writeAudio(int track, const QuorvexPro::Planes& planes, std::size_t bytes) {
    const std::lock_guard lock(mutex);
    audio.push_back({track, bytes, std::vector<std::uint8_t>(planes[0], planes[0] + bytes)});
    return 0;
}

int RecordingClient::writeVideo(int track, std::int64_t index, const QuorvexPro::Planes& planes,
                                const QuorvexPro::LineSizes& lineSizes) {
    const std::lock_guard lock(mutex);
    // A refused frame leaves no entry: with failVideoAt at 10, frames 0 to 9 are recorded and
    // frame 10 onwards returns videoFailure.
    if (failVideoAt >= 0 && index >= failVideoAt) {
        return videoFailure;
    }
    std::uint64_t hash = 1469598103934665603ull;
    // The whole first plane, so that a repeated picture and a new one never look alike.
    int rows = 1;
    // A negative track becomes a huge std::size_t and fails this test too, which leaves one row to
    // hash.
    if (std::size_t(track) < record.tracks.size()) {
        const auto it = record.tracks[std::size_t(track)].find("height");
        if (it != record.tracks[std::size_t(track)].end()) {
            rows = int(std::get<std::int64_t>(it->second));
        }
    }
    for (int row = 0; row < rows; ++row) {
        // Passing the previous hash back in chains the rows, so their order counts as well.
        hash =
            fnv1a(planes[0] + std::size_t(row) * std::size_t(lineSizes[0]), std::size_t(lineSizes[0]), hash);
    }
    video.push_back({track, index, hash, planes[0][0]});
    return 0;
}

std::vector<std::string> RecordingClient::logsWith(const std::string& text) const {
    const std::lock_guard lock(mutex);
    std::vector<std::string> found;
    for (const auto& line : logs) {
        if (line.find(text) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

std::int64_t RecordingClient::audioBytes() const {
    const std::lock_guard lock(mutex);
    std::int64_t total = 0;
    for (const auto& write : audio) {
        // Bytes of one plane: 5 s of 16-bit sound at 48000 Hz gives 480000.
        total += std::int64_t(write.bytes);
    }
    return total;
}
