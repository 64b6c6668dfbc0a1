// A stand-in core for the plug-in host tests: it lists three scenes, records every call as a line
// ("open|...", "writeVideo", "close|true", "export|dimension1=...") and checks what a render hands it: the
// session record, frame indices in order, an upright picture of the test timeline (its top quarter flashes
// white on the first frame of every second), and the byte counts of every frame and audio block.
#include "QuorvexPro/IClient.h"
#include "QuorvexPro/Keys.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <variant>

#if defined(_WIN32)
#define TESTCORE_EXPORT extern "C" __declspec(dllexport)
#else
#define TESTCORE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

namespace Keys = QuorvexPro::Keys;

// The failing scene's writeVideo refuses this frame with this code.
constexpr std::int64_t FailingFrame = 3;
constexpr int FailingCode = -5;

// Guards counts, which every client in the process shares. Nothing resets it, so totals run on
// from one session to the next.
std::mutex countsMutex;
std::map<std::string, long long> counts;

void add(const std::string& key, long long amount = 1) {
    const std::lock_guard lock(countsMutex);
    counts[key] += amount;
}

// A missing key gives "?", which then shows in the recorded line; a value that is not a string is
// read as a 64-bit integer.
std::string text(const QuorvexPro::Description& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end()) {
        return "?";
    }
    if (const auto* value = std::get_if<std::string>(&it->second)) {
        return *value;
    }
    return std::to_string(std::get<std::int64_t>(it->second));
}

int pixelBytes(const std::string& format) {
    return format == "bgra" ? 4 : format == "bgr24" ? 3 : format == "bgra64le" ? 8 : 0;
}

// Bytes of one sample of one channel. An unknown format gives 0, which makes writeAudio record an
// error.
int sampleBytes(const std::string& format) {
    return format == "s16" ? 2 : format == "flt" || format == "fltp" || format == "s32" ? 4 : 0;
}

std::shared_ptr<QuorvexPro::SceneInfo> scene(const std::string& name, bool video) {
    auto result = std::make_shared<QuorvexPro::SceneInfo>();
    result->name = name;
    result->nodes.push_back({"audioEncoder", {{"id", "a"}, {"codec", "aac"}}});
    if (video) {
        result->nodes.push_back({"videoEncoder", {{"id", "v"}, {"codec", "libx264"}}});
        result->nodes.push_back(
            {"output", {{"container", "mp4"}, {"extension", "mp4"}, {"video", "v"}, {"audio", "a"}}});
    } else {
        result->nodes.push_back({"output", {{"container", "ipod"}, {"extension", "m4a"}, {"audio", "a"}}});
    }
    return result;
}

class RecordingStore final : public QuorvexPro::ISceneStore {
public:
    int loadScenes(QuorvexPro::SceneList& scenes) override {
        // "Failing video" has the same nodes as "Recorded video"; writeVideo tells it apart by
        // name alone.
        scenes = {scene("Recorded video", true), scene("Recorded audio", false),
                  scene("Failing video", true)};
        return 0;
    }
};

class RecordingClient final : public QuorvexPro::IClient {
public:
    int init(QuorvexPro::LogCallback) override { return 0; }
    int setScene(std::shared_ptr<QuorvexPro::SceneInfo> chosen) override {
        sceneName = chosen ? chosen->name : "";
        add("setScene|" + sceneName);
        return 0;
    }
    int open(const QuorvexPro::SessionRecord& record) override {
        std::string line = "open|" + sceneName + "|" + text(record.session, Keys::Filename);
        // Clears what an earlier session left, so that a track kind missing from this record keeps
        // index -1 and its writes are recorded as errors.
        video = {};
        audio = {};
        for (std::size_t i = 0; i < record.tracks.size(); ++i) {
            const auto& track = record.tracks[i];
            if (text(track, Keys::Type) == "video") {
                video.index = int(i);
                video.width = std::stoi(text(track, Keys::Width));
                video.height = std::stoi(text(track, Keys::Height));
                video.bytes = pixelBytes(text(track, Keys::Format));
                line += "|video " + text(track, Keys::Width) + "x" + text(track, Keys::Height) + " " +
                        text(track, Keys::Format) + " " + text(track, Keys::TimebaseNum) + "/" +
                        text(track, Keys::TimebaseDen) + " " + text(track, Keys::AspectNum) + ":" +
                        text(track, Keys::AspectDen) + " " + text(track, Keys::FieldOrder);
            } else {
                audio.index = int(i);
                const auto format = text(track, Keys::Format);
                // Planar fltp has one plane per channel, and interleaved formats have one plane
                // for all. Stereo fltp gives 2 planes of 4 bytes per sample; stereo s16 gives 1
                // plane of 2 * 2 = 4 bytes.
                audio.planes = format == "fltp" ? std::stoi(text(track, Keys::ChannelCount)) : 1;
                audio.bytes =
                    sampleBytes(format) * (format == "fltp" ? 1 : std::stoi(text(track, Keys::ChannelCount)));
                line += "|audio " + text(track, Keys::SamplingRate) + " " + format + " " +
                        text(track, Keys::ChannelLayout) + " " + text(track, Keys::ChannelCount);
            }
        }
        add(line);
        nextFrame = 0;
        return 0;
    }
    int close(bool finalize) override {
        add(finalize ? "close|true" : "close|false");
        return 0;
    }
    int writeAudio(int track, const QuorvexPro::Planes& planes, std::size_t bytesPerPlane) override {
        add("writeAudio");
        // The test for audio.bytes > 0 has to stand before the remainder, which would otherwise
        // divide by zero for an unknown format or a session without audio.
        bool ok = track == audio.index && audio.bytes > 0 && bytesPerPlane % std::size_t(audio.bytes) == 0;
        for (int plane = 0; ok && plane < audio.planes; ++plane) {
            ok = planes[std::size_t(plane)] != nullptr;
        }
        if (!ok) {
            add("error|audio block");
        }
        // A faulty block is still counted and answered with 0, so it shows only under "error|audio
        // block". 1024 samples of stereo fltp arrive as 4096 bytes per plane and add 8192.
        add("audioBytes", (long long)(bytesPerPlane)*audio.planes);
        return 0;
    }
    int writeVideo(int track, std::int64_t frameIndex, const QuorvexPro::Planes& planes,
                   const QuorvexPro::LineSizes& lineSizes) override {
        add("writeVideo");
        // Comes after the call is counted and before nextFrame moves: when frames 0 to 3 arrive,
        // "writeVideo" stands at 4 and "videoBytes" covers three frames.
        if (sceneName == "Failing video" && frameIndex == FailingFrame) {
            return FailingCode;
        }
        const int row = video.width * video.bytes;
        // The line size may be negative for a picture stored bottom-up, or larger than the row for
        // padding, so only its magnitude has to reach the row. A refused frame leaves nextFrame
        // alone: if 2 follows 0, then 2 and 3 are both refused, as 1 is still awaited.
        if (track != video.index || frameIndex != nextFrame || !planes[0] || std::abs(lineSizes[0]) < row) {
            add("error|frame " + std::to_string(frameIndex));
            return -1;
        }
        ++nextFrame;
        // Seen from the core, row 0 is the top: white on the first frame of each second, dark otherwise, and
        // the last row always dark.
        const std::uint8_t top = planes[0][0];
        // The signed offset lets a negative line size walk backwards: with 360 rows and -2560
        // bytes per line, the last row starts 359 * 2560 = 919040 bytes before the first.
        const std::uint8_t bottom = planes[0][std::ptrdiff_t(video.height - 1) * lineSizes[0]];
        const bool flash = frameIndex % 25 == 0;
        // Looks at the first byte of each of the two rows only. A mismatch is recorded, but the
        // frame still counts and the call still succeeds.
        if (top != (flash ? 0xFF : 0x10) || bottom != 0x10) {
            add("error|picture " + std::to_string(frameIndex));
        }
        // Counts picture bytes without line padding: a 640x360 bgra frame adds 2560 * 360 =
        // 921600.
        add("videoBytes", (long long)(row)*video.height);
        return 0;
    }
    void log(const std::string& line) override { add("log|" + line); }
    int event(const std::string& name, const QuorvexPro::EventParameters& parameters) override {
        std::string line = name;
        for (const auto& [key, value] : parameters) {
            line += "|" + key + "=" + value;
        }
        // Parameters are part of the key, so the same event with other values is counted apart.
        add(line);
        return name == "version" ? QuorvexPro::InterfaceVersion : 0;
    }
    std::shared_ptr<QuorvexPro::ISceneStore> sceneStore() override {
        return std::make_shared<RecordingStore>();
    }
    void logError(const std::string& line) override { add("logError|" + line); }

private:
    struct Video {
        int index = -1;
        int width = 0;
        int height = 0;
        int bytes = 0;
    } video;
    struct Audio {
        int index = -1;
        int planes = 0;
        int bytes = 0;
    } audio;
    std::string sceneName;
    std::int64_t nextFrame = 0;
};

} // namespace

TESTCORE_EXPORT std::shared_ptr<QuorvexPro::IClient> createInstance() {
    return std::make_shared<RecordingClient>();
}

// How often a call line was recorded, or the sum of a counter ("videoBytes", "audioBytes", "writeVideo").
TESTCORE_EXPORT long long recordingCoreCount(const char* key) {
    const std::lock_guard lock(countsMutex);
    // Uses find, as operator[] would add an entry for each unknown key asked about.
    const auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
}

// The number of recorded lines that begin with prefix ("error|").
TESTCORE_EXPORT long long recordingCoreCountPrefix(const char* prefix) {
    const std::lock_guard lock(countsMutex);
    long long total = 0;
    for (const auto& [key, value] : counts) {
        // A key shorter than the prefix compares as unequal, so it is passed over.
        if (key.compare(0, std::strlen(prefix), prefix) == 0) {
            total += value;
        }
    }
    return total;
}
