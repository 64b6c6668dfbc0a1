// Drives the reference core through IClient alone, as a front-end does, and reads its files back.
#include "MediaProbe.h"
#include "QuorvexPro/IClient.h"
#include "QuorvexPro/Keys.h"
#include "access/CoreLoader.h"
#include "scene/LeftoverClearing.h"
#include "scene/OutputFiles.h"
#include "support/EncoderOptionCases.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <ostream>
#include <random>
#include <regex>
#include <thread>
#include <vector>

#include <sys/stat.h>

#ifndef REFCORE_HOME
#error "REFCORE_HOME must name the folder of the built reference core"
#endif

namespace {

namespace Keys = QuorvexPro::Keys;
using QuorvexPro::Description;

// SetUp writes this as the scene file of every RefCore test, and the tests pick scenes by name.
// ScenesKeepTheirOrderNodesAndOptions also relies on the order and on the total of 16, so a new
// scene belongs at the end and changes that number.
const char* const TestScenes = R"json({
  "version": 1,
  "scenes": [
    { "name": "h264", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "libx264", "pixelFormat": "yuv420p",
          "options": { "preset": "ultrafast", "crf": "30" } },
        { "type": "audioEncoder", "id": "a", "codec": "aac", "options": { "b": "96k" } },
        { "type": "output", "container": "mp4", "fileName": "$(OutputFilename)", "video": "v", "audio": "a" } ] },
    { "name": "lossless", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "ffv1", "pixelFormat": "yuv444p" },
        { "type": "audioEncoder", "id": "a", "codec": "flac", "sampleFormat": "s16" },
        { "type": "output", "container": "matroska", "video": "v", "audio": "a" } ] },
    { "name": "master and proxy", "nodes": [
        { "type": "videoEncoder", "id": "master", "codec": "libx264", "options": { "preset": "ultrafast" } },
        { "type": "videoEncoder", "id": "proxy", "codec": "libx264", "width": "160",
          "options": { "preset": "ultrafast" } },
        { "type": "audioEncoder", "id": "a", "codec": "aac" },
        { "type": "output", "container": "mp4", "video": "master", "audio": "a" },
        { "type": "output", "container": "mp4",
          "fileName": "${OutputFile.Path}/${OutputFile.Name}_proxy.${OutputFile.Extension}", "video": "proxy" } ] },
    { "name": "bad options", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "no-such-option": "1" } },
        { "type": "output", "container": "mp4", "video": "v" } ] },
    { "name": "scripted", "nodes": [
        { "type": "audioEncoder", "id": "a", "codec": "aac" },
        { "type": "output", "container": "ipod", "fileNameScript": "OutputFile.Name + '.m4a'", "audio": "a" } ] },
    { "name": "huge width", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "libx264", "width": "2000000000" },
        { "type": "output", "container": "mp4", "video": "v" } ] },
    { "name": "ffv1 slices", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "ffv1", "options": { "level": "3", "slices": "4" } },
        { "type": "audioEncoder", "id": "a", "codec": "flac" },
        { "type": "output", "container": "matroska", "video": "v", "audio": "a" } ] },
    { "name": "prores", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "prores_ks", "pixelFormat": "yuv422p10le" },
        { "type": "output", "container": "mov", "video": "v" } ] },
    { "name": "image sequence", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "png" },
        { "type": "output", "container": "image2", "fileName": "frame%03d.png", "video": "v" } ] },
    { "name": "playlist", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "libx264" },
        { "type": "output", "container": "hls", "video": "v" } ] },
    { "name": "tee", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "libx264" },
        { "type": "output", "container": "tee", "video": "v" } ] },
    { "name": "two-pass statistics", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "stats": "x264.log", "pass": "1" } },
        { "type": "output", "container": "mp4", "video": "v" } ] },
    { "name": "pass flag", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "flags": "+pass1" } },
        { "type": "output", "container": "mp4", "video": "v" } ] },
    { "name": "escaping template", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "libx264" },
        { "type": "output", "container": "mp4", "fileName": "../$(OutputFile.Name).mp4", "video": "v" } ] },
    { "name": "flac at 48 kHz", "nodes": [
        { "type": "audioEncoder", "id": "a", "codec": "flac", "sampleFormat": "s16", "sampleRate": "48000" },
        { "type": "output", "container": "matroska", "audio": "a" } ] },
    { "name": "subfolder", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "ffv1" },
        { "type": "output", "container": "matroska", "fileName": "proxies/small/$(OutputFile.Name).mkv",
          "video": "v" } ] }
  ]
})json";

// Creates the parent folders first, as an output stream does not. The stream is a temporary that
// closes at the end of the statement, so the text is in the file before the caller goes on. An
// existing file is replaced.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The size and the default format match the planes of Picture. The time base of 1/25 puts the
// picture with index n at n / 25 seconds, which the expected durations are computed from.
Description videoTrack(const char* format = "yuv420p") {
    return {{Keys::Type, std::string("video")},
            {Keys::Width, std::int64_t(320)},
            {Keys::Height, std::int64_t(240)},
            {Keys::Format, std::string(format)},
            {Keys::TimebaseNum, std::int64_t(1)},
            {Keys::TimebaseDen, std::int64_t(25)},
            {Keys::AspectNum, std::int64_t(1)},
            {Keys::AspectDen, std::int64_t(1)},
            {Keys::FieldOrder, std::string("progressive")}};
}

// The defaults match what Tone produces: planar float, two channels, 48000 samples a second. A
// caller that names another format has to supply its own sample data.
Description audioTrack(const char* format = "fltp") {
    return {{Keys::Type, std::string("audio")},
            {Keys::SamplingRate, std::int64_t(48000)},
            {Keys::Format, std::string(format)},
            {Keys::ChannelLayout, std::string("stereo")}};
}

// The position in tracks is the track number that writeVideo and writeAudio take later: with
// {video, audio} the video is track 0 and the audio track 1, with {audio} alone the audio is track
// 0.
QuorvexPro::SessionRecord record(const std::filesystem::path& file, std::vector<Description> tracks) {
    return {{{Keys::Filename, file.string()}}, std::move(tracks)};
}

// A 320x240 yuv420p picture whose brightness follows the frame number.
class Picture {
public:
    // The luma runs from 16 to 215 and starts again after 200 shades: shade 9 gives 25, shade 54
    // gives 70. Chroma 128 is neutral grey, and its planes have half the width and half the height
    // of the luma plane.
    explicit Picture(int shade)
        : y(320 * 240, std::uint8_t(16 + shade % 200))
        , u(160 * 120, 128)
        , v(160 * 120, 128) {}
    // The pointers lead into this object's own vectors, so the Picture must outlive the call that
    // reads them.
    QuorvexPro::Planes planes() const { return {y.data(), u.data(), v.data()}; }
    QuorvexPro::LineSizes lineSizes() const { return {320, 160, 160}; }

private:
    std::vector<std::uint8_t> y, u, v;
};

// Planar float stereo: a 440 Hz tone.
class Tone {
public:
    // Replaces the previous block, so pointers taken from planes() before the call must not be
    // used after it. The position carries on from block to block, which keeps the tone free of
    // jumps at the seams whatever the block sizes are.
    void next(int samples) {
        left.resize(std::size_t(samples));
        right.resize(std::size_t(samples));
        for (int i = 0; i < samples; ++i, ++position) {
            left[std::size_t(i)] = right[std::size_t(i)] =
                float(0.3 * std::sin(2 * M_PI * 440 * position / 48000.0));
        }
    }
    QuorvexPro::Planes planes() const {
        return {reinterpret_cast<const std::uint8_t*>(left.data()),
                reinterpret_cast<const std::uint8_t*>(right.data())};
    }
    // The size of one plane, not of both: 100 samples give 400 bytes. This is the size the tests
    // hand to writeAudio together with the two plane pointers.
    std::size_t bytes() const { return left.size() * sizeof(float); }

private:
    std::vector<float> left, right;
    long position = 0;
};

// Gives each test a data folder of its own, a core factory and the log lines of all clients the
// test starts. LOCALAPPDATA points to that folder, so the core finds its scene file and writes its
// logs there. A test usually starts a client, sets a scene, opens a record, writes to its tracks
// and closes; then it reads the file back with the probe functions or searches the log.
class RefCore : public testing::Test {
protected:
    // Runs after the members are built, so LOCALAPPDATA is already redirected when the core
    // factory is created. Tests that need another scene file replace this one before they load
    // scenes.
    void SetUp() override {
        writeFile(data / "QuorvexPro/scenes.json", TestScenes);
        factory = CoreAccess::createCoreFactory(REFCORE_HOME);
    }

    // Asks for the version before init and expects 4, then hands over the callback that collects
    // log lines. The callback keeps a pointer to the fixture, so a client must not outlive the
    // test.
    std::shared_ptr<QuorvexPro::IClient> startClient() {
        auto client = factory();
        EXPECT_EQ(client->event("version", {}), 4);
        EXPECT_EQ(client->init([this](std::string line) {
            // Clients that encode on threads of their own log at the same time into the same list,
            // hence the lock here and in every reader of lines.
            const std::lock_guard lock(linesMutex);
            lines.push_back(std::move(line));
        }),
                  0);
        return client;
    }

    // Loads the whole list afresh on every call and hands out one entry, which its shared pointer
    // keeps alive after the list is gone. An unknown name marks the test as failed and gives null.
    std::shared_ptr<QuorvexPro::SceneInfo> scene(QuorvexPro::IClient& client, const std::string& name) {
        QuorvexPro::SceneList scenes;
        EXPECT_EQ(client.sceneStore()->loadScenes(scenes), 0);
        for (auto& s : scenes) {
            if (s->name == name) {
                return s;
            }
        }
        ADD_FAILURE() << "no scene " << name;
        return nullptr;
    }

    // Looks for the text inside any line logged since the test began, by any of its clients. A
    // message that an earlier step has already caused is therefore found again and proves nothing
    // about a later step.
    bool logged(const std::string& text) {
        const std::lock_guard lock(linesMutex);
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // 50 pictures: indices 0..39 with index 10..14 repeating picture 9, then a jump to index 45.
    static int writeVideoRun(QuorvexPro::IClient& client, int track) {
        // Returns 40 + 10 = 50. Indices 40 to 44 are left out, so the last picture, index 54, ends
        // at 55 / 25 = 2.2 seconds although only 50 pictures were written.
        int written = 0;
        for (int index = 0; index < 40; ++index) {
            // The repeats carry indices of their own, so they must count as pictures in the file:
            // the tests expect all 50 packets.
            const Picture picture(index >= 10 && index < 15 ? 9 : index);
            EXPECT_EQ(client.writeVideo(track, index, picture.planes(), picture.lineSizes()), 0);
            ++written;
        }
        for (int index = 45; index < 55; ++index) {
            const Picture picture(index);
            EXPECT_EQ(client.writeVideo(track, index, picture.planes(), picture.lineSizes()), 0);
            ++written;
        }
        return written;
    }

    // 2.2 s of audio in blocks of odd sizes.
    static void writeAudioRun(QuorvexPro::IClient& client, int track) {
        Tone tone;
        // The sizes add up to 8571 and fit no encoder's frame size, so the core has to regroup the
        // samples.
        const int blocks[] = {1, 777, 1313, 4099, 2048, 333};
        long total = 0;
        for (int i = 0; total < 105600; ++i) {
            // The last block is cut to end exactly at 105600 samples, which is 2.2 seconds at
            // 48000 Hz. Twelve rounds of the table give 102852; then follow 1, 777 and 1313, and
            // the next block shrinks from 4099 to 657.
            const int n = int(std::min<long>(blocks[i % 6], 105600 - total));
            tone.next(n);
            EXPECT_EQ(client.writeAudio(track, tone.planes(), tone.bytes()), 0);
            total += n;
        }
    }

    // Must stay ahead of localData, whose initialiser reads its path; members are built in the
    // order they are declared.
    TempDirectory data;
    ScopedEnvironment localData{"LOCALAPPDATA", data.path().string()};
    CoreAccess::ClientFactory factory;
    std::mutex linesMutex;
    std::vector<std::string> lines;
};

TEST_F(RefCore, VideoAndAudioSessionWritesWhatTheFramesAndSamplesSay) {
    auto client = startClient();
    client->setScene(scene(*client, "h264"));
    const auto file = data / "out.mp4";
    ASSERT_EQ(client->open(record(file, {videoTrack(), audioTrack()})), 0);
    const int frames = writeVideoRun(*client, 0);
    writeAudioRun(*client, 1);
    ASSERT_EQ(client->close(true), 0);

    const ProbedFile probed = probeMedia(file);
    ASSERT_TRUE(probed.opened);
    EXPECT_EQ(probed.video.codec, "h264");
    EXPECT_EQ(probed.video.format, "yuv420p");
    EXPECT_EQ(probed.video.width, 320);
    EXPECT_EQ(probed.video.height, 240);
    EXPECT_EQ(probed.video.packets, frames);
    // Time counts by index and not by picture: 50 packets, but an end at 55 / 25 seconds. A core
    // that closed the gap in the indices would give 2.0 here.
    EXPECT_NEAR(probed.video.durationSeconds, 55 / 25.0, 0.001);
    EXPECT_EQ(probed.audio.codec, "aac");
    EXPECT_EQ(probed.audio.sampleRate, 48000);
    EXPECT_EQ(probed.audio.layout, "stereo");
    // AAC codes 1024 samples at a time, about 21 ms at 48000 Hz, so the tolerance leaves room for
    // one frame of padding.
    EXPECT_NEAR(probed.audio.durationSeconds, 2.2, 0.03);
}

// The parameter is the name of a scene in TestScenes.
class RefCoreColourTags : public RefCore, public testing::WithParamInterface<const char*> {};

// The track's colour description reaches the file as a decoder reads it back, whatever the encoder reads it
// from.
TEST_P(RefCoreColourTags, ReachTheDecodedStream) {
    auto client = startClient();
    client->setScene(scene(*client, GetParam()));
    // The container comes from the scene, not from the extension, so one neutral name serves all
    // the scenes.
    const auto file = data / "tagged.out";
    Description track = videoTrack();
    track[Keys::ColorSpace] = std::string("bt709");
    track[Keys::ColorPrimaries] = std::string("bt709");
    track[Keys::ColorTransfer] = std::string("bt709");
    track[Keys::ColorRange] = std::string("tv");
    ASSERT_EQ(client->open(record(file, {track})), 0);
    writeVideoRun(*client, 0);
    ASSERT_EQ(client->close(true), 0);
    const ProbedFile probed = probeMedia(file);
    ASSERT_TRUE(probed.opened);
    EXPECT_EQ(probed.video.colorSpace, "bt709");
    EXPECT_EQ(probed.video.colorRange, "tv");
}

// Three encoders in three containers: H.264 in MP4, FFV1 in Matroska and ProRes in MOV.
INSTANTIATE_TEST_SUITE_P(Table, RefCoreColourTags, testing::Values("h264", "lossless", "prores"));

// The tracks arrive as yuv420p and planar float, while the scene asks for yuv444p and s16. The
// file must show the scene's formats, and the conversion must not change the length of the audio.
TEST_F(RefCore, ConvertsTrackFormatsTheEncoderDoesNotTake) {
    auto client = startClient();
    client->setScene(scene(*client, "lossless"));
    const auto file = data / "out.mkv";
    ASSERT_EQ(client->open(record(file, {videoTrack(), audioTrack()})), 0);
    writeVideoRun(*client, 0);
    writeAudioRun(*client, 1);
    ASSERT_EQ(client->close(true), 0);

    const ProbedFile probed = probeMedia(file);
    EXPECT_EQ(probed.video.codec, "ffv1");
    EXPECT_EQ(probed.video.format, "yuv444p");
    EXPECT_EQ(probed.audio.codec, "flac");
    EXPECT_EQ(probed.audio.format, "s16");
    EXPECT_NEAR(probed.audio.durationSeconds, 2.2, 0.01);
}

// The scene has a video encoder as well, but the session brings no video track. The output is then
// written with the audio alone, and the audio track has number 0.
TEST_F(RefCore, AudioOnlySession) {
    auto client = startClient();
    client->setScene(scene(*client, "h264"));
    const auto file = data / "audio.mp4";
    ASSERT_EQ(client->open(record(file, {audioTrack()})), 0);
    writeAudioRun(*client, 0);
    ASSERT_EQ(client->close(true), 0);

    const ProbedFile probed = probeMedia(file);
    ASSERT_TRUE(probed.opened);
    EXPECT_FALSE(probed.video.present);
    EXPECT_EQ(probed.audio.codec, "aac");
    EXPECT_NEAR(probed.audio.durationSeconds, 2.2, 0.03);
}

TEST_F(RefCore, ATrackWithOnlyAChannelCountIsEncoded) {
    auto client = startClient();
    client->setScene(scene(*client, "h264"));
    auto track = audioTrack("s16");
    // This is how FFmpeg describes a layout of which only the channel count is known. The file
    // must still come out with a proper layout, here mono.
    track[Keys::ChannelLayout] = std::string("1 channels");
    ASSERT_EQ(client->open(record(data / "mono.mp4", {track})), 0);
    // A tenth of a second at 48000 Hz; one channel of two bytes a sample makes 9600 bytes.
    std::vector<std::int16_t> samples(4800, 1000);
    EXPECT_EQ(
        client->writeAudio(0, {reinterpret_cast<const std::uint8_t*>(samples.data())}, samples.size() * 2),
        0);
    ASSERT_EQ(client->close(true), 0);
    EXPECT_EQ(probeMedia(data / "mono.mp4").audio.layout, "mono");
}

// One scene feeds two files. The second takes its name from the template, "clip" becoming
// "clip_proxy.mp4", and is given only a width: 160 out of 320 halves the height from 240 to 120.
// It names no audio encoder, so it must have no audio stream although the session has an audio
// track.
TEST_F(RefCore, TwoOutputsWriteBothFiles) {
    auto client = startClient();
    client->setScene(scene(*client, "master and proxy"));
    const auto file = data / "clip.mp4";
    ASSERT_EQ(client->open(record(file, {videoTrack(), audioTrack()})), 0);
    writeVideoRun(*client, 0);
    writeAudioRun(*client, 1);
    ASSERT_EQ(client->close(true), 0);

    const ProbedFile master = probeMedia(file);
    const ProbedFile proxy = probeMedia(data / "clip_proxy.mp4");
    EXPECT_EQ(master.video.width, 320);
    EXPECT_TRUE(master.audio.present);
    EXPECT_EQ(proxy.video.width, 160);
    EXPECT_EQ(proxy.video.height, 120);
    EXPECT_FALSE(proxy.audio.present);
    // Each file's end is logged step by step, before the session's end.
    const std::regex ending(
        R"(^.* INFO (clip|clip_proxy)\.mp4: encoders flushed \d+\.\d ms, trailer \d+\.\d ms, )"
        R"(sync \d+\.\d ms, rename \d+\.\d ms$)");
    const std::lock_guard lock(linesMutex);
    std::vector<std::string> ended;
    for (const auto& line : lines) {
        std::smatch match;
        if (std::regex_match(line, match, ending)) {
            // The first group is the file's name without its extension, which is all the
            // comparison below needs.
            ended.push_back(match[1]);
        }
        // Stopping here makes the order part of the test: a file whose end is logged after the
        // session's end is missing from the list, and the comparison fails.
        if (line.ends_with(" INFO Session finished")) {
            break;
        }
    }
    EXPECT_EQ(ended, (std::vector<std::string>{"clip", "clip_proxy"}));
}

// Giving up a session is no error, so close(false) itself returns 0. Neither of the two final
// names may exist afterwards, though pictures were already written for both outputs.
TEST_F(RefCore, CloseWithoutFinishingLeavesNoFile) {
    auto client = startClient();
    client->setScene(scene(*client, "master and proxy"));
    const auto file = data / "clip.mp4";
    ASSERT_EQ(client->open(record(file, {videoTrack(), audioTrack()})), 0);
    writeVideoRun(*client, 0);
    EXPECT_EQ(client->close(false), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(data / "clip_proxy.mp4"));
}

TEST_F(RefCore, NeverWritesOverAnExistingFile) {
    const auto file = data / "taken.mp4";
    writeFile(file, "precious");
    auto client = startClient();
    client->setScene(scene(*client, "h264"));
    // The refusal must come from open, before the front-end has spent time on encoding.
    EXPECT_LT(client->open(record(file, {videoTrack()})), 0);
    EXPECT_TRUE(logged("exists already"));
    // The old content is read back because a file that was cut and written again would also still
    // exist.
    std::ifstream in(file);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "precious");
}

TEST_F(RefCore, AnEmptyFileIsFilledOnlyAsTheFrontEndsPlaceholder) {
    // Without the partial file of this process beside it, an empty file is somebody's.
    const auto file = data / "placeholder.mp4";
    // Only the final name exists at this point, so the core cannot tell the file from one that
    // belongs to somebody else.
    writeFile(file, "");
    auto client = startClient();
    client->setScene(scene(*client, "h264"));
    EXPECT_LT(client->open(record(file, {videoTrack()})), 0);
    EXPECT_TRUE(logged("exists already"));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);

    // With the partial file there as well, the same record is accepted. The same client is used,
    // so the refused open must have left it ready for another one.
    writeFile(OutputFiles::partialPath(file), "");
    ASSERT_EQ(client->open(record(file, {videoTrack()})), 0);
    writeVideoRun(*client, 0);
    ASSERT_EQ(client->close(true), 0);
    EXPECT_EQ(probeMedia(file).video.codec, "h264");
    // The finished file took the placeholder's name, and nothing may stay behind under the partial
    // name.
    EXPECT_FALSE(std::filesystem::exists(OutputFiles::partialPath(file)));
}

TEST_F(RefCore, WritesUnderThePartialNameUntilTheFileIsComplete) {
    const auto file = data / "clip.mkv";
    auto client = startClient();
    client->setScene(scene(*client, "lossless"));
    ASSERT_EQ(client->open(record(file, {videoTrack()})), 0);
    writeVideoRun(*client, 0);
    // In the middle of a session the final name must not show, or somebody could take an
    // unfinished file for a whole one.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(OutputFiles::partialPath(file)));
    // Closing moves the data from the partial to the final name; the checks below see both sides
    // of that step.
    ASSERT_EQ(client->close(true), 0);
    EXPECT_EQ(probeMedia(file).video.codec, "ffv1");
    EXPECT_FALSE(std::filesystem::exists(OutputFiles::partialPath(file)));
    EXPECT_TRUE(logged(OutputFiles::partialPath(file).filename().string()));
}

// An output of many times the 32 MiB after which the core syncs the file on a thread of its own while the
// muxer goes on (matroska seeks back to write its index): finished, every picture is there in order; closed
// without finishing, with such a sync perhaps still running, nothing is left.
class RefCoreLargeOutput : public RefCore, public testing::WithParamInterface<bool> {};

TEST_P(RefCoreLargeOutput, IsCompleteOrLeavesNothing) {
    const bool finish = GetParam();
    const auto file = data / "large.mkv";
    auto client = startClient();
    client->setScene(scene(*client, "ffv1 slices"));
    ASSERT_EQ(client->open(record(file, {videoTrack("yuv444p")})), 0);
    // Noise that FFV1 cannot shrink; each picture starts at another place in it.
    constexpr std::size_t Plane = 320 * 240, Pictures = 320, Step = 4099;
    std::vector<std::uint8_t> noise(3 * Plane + Pictures * Step);
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::minstd_rand random(11);
    std::generate(noise.begin(), noise.end(), [&] { return std::uint8_t(random()); });
    std::vector<int> firstLumas;
    for (std::size_t index = 0; index < Pictures; ++index) {
        const std::uint8_t* y = noise.data() + index * Step;
        // The first byte of the luma plane is the value that decodedLumas gives back for this
        // picture. FFV1 is lossless, so the two lists must be equal; a picture that is missing or
        // out of place shows as a difference.
        firstLumas.push_back(*y);
        ASSERT_EQ(client->writeVideo(0, std::int64_t(index), {y, y + Plane, y + 2 * Plane}, {320, 320, 320}),
                  0);
    }
    ASSERT_EQ(client->close(finish), 0);
    // Checked for both ways of closing, as neither may leave the partial file.
    EXPECT_FALSE(std::filesystem::exists(OutputFiles::partialPath(file)));
    if (!finish) {
        EXPECT_FALSE(std::filesystem::exists(file));
        return;
    }
    // Shows that the output really went well beyond the 32 MiB mark; with data that shrinks, the
    // test would pass without reaching the case it is for.
    EXPECT_GT(std::filesystem::file_size(file), std::uintmax_t(64) << 20);
    EXPECT_EQ(decodedLumas(file), firstLumas);
}

INSTANTIATE_TEST_SUITE_P(Closed, RefCoreLargeOutput, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             // These become part of the test names, so a failure says which way of
                             // closing it was.
                             return info.param ? "Finished" : "Abandoned";
                         });

TEST_F(RefCore, AFileThatTakesTheNameMeanwhileIsKept) {
    const auto file = data / "clip.mp4";
    auto client = startClient();
    client->setScene(scene(*client, "h264"));
    ASSERT_EQ(client->open(record(file, {videoTrack()})), 0);
    writeVideoRun(*client, 0);
    // The name was free at open and is taken only now, so the check at open cannot catch it.
    // Closing has to notice, report the failure and leave the other file alone.
    writeFile(file, "somebody else's");
    EXPECT_LT(client->close(true), 0);
    EXPECT_TRUE(logged("cannot give"));
    std::ifstream in(file, std::ios::binary);
    // Read byte by byte to the end, since the text holds a space at which the stream operator
    // would stop.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "somebody else's");
    EXPECT_FALSE(std::filesystem::exists(OutputFiles::partialPath(file)));
}

TEST_F(RefCore, APlaceholderThatWasReplacedMeanwhileIsKept) {
    const auto file = data / "clip.mp4";
    writeFile(file, "");
    // An empty final file together with the partial file makes this a placeholder that open
    // accepts.
    writeFile(OutputFiles::partialPath(file), "");
    auto client = startClient();
    client->setScene(scene(*client, "h264"));
    ASSERT_EQ(client->open(record(file, {videoTrack()})), 0);
    writeVideoRun(*client, 0);
    // The placeholder is moved aside and not deleted. As it still exists elsewhere, the file
    // created next is certain to be a different one and cannot get the same identity from the file
    // system.
    std::filesystem::rename(file, data / "placeholder elsewhere.mp4");
    writeFile(file, "somebody else's");
    EXPECT_LT(client->close(true), 0);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "somebody else's");
    EXPECT_FALSE(std::filesystem::exists(OutputFiles::partialPath(file)));
}

// Clears a folder's leftovers again and again on a thread of its own, for as long as it lives.
class ClearingLoop {
public:
    // The thread starts working before the constructor returns. Until it has ended, cleared
    // belongs to it alone, which is why the list can be read only through stop().
    explicit ClearingLoop(const std::filesystem::path& folder)
        : thread([this, folder] {
            while (running) {
                const auto removed = OutputFiles::clearLeftovers(folder);
                cleared.insert(cleared.end(), removed.begin(), removed.end());
            }
        }) {}
    ~ClearingLoop() { stop(); }
    // The thread holds a pointer to this object, so a copy could not share it.
    ClearingLoop(const ClearingLoop&) = delete;
    ClearingLoop& operator=(const ClearingLoop&) = delete;

    // Stops the loop and gives every path it removed.
    const std::vector<std::filesystem::path>& stop() {
        running = false;
        // A test calls stop() itself and the destructor calls it again; a thread can be joined
        // only once, so the second call just returns the list.
        if (thread.joinable()) {
            thread.join();
        }
        // After the join nothing else writes to the list, so reading it needs no lock.
        return cleared;
    }

private:
    std::atomic<bool> running{true};
    std::vector<std::filesystem::path> cleared;
    // Declared last so that the flag and the list exist before the thread that uses them starts.
    std::thread thread;
};

// A front-end without a plan holds no lock of its own on the partial files: the core's lock must cover each
// one until it has its final name, also while the other outputs of the session finish.
TEST_F(RefCore, ClearingTheFolderWhileASessionClosesTakesNoneOfItsFiles) {
    const auto folder = data / "out";
    // The core does not create the session's own folder, so the test has to.
    std::filesystem::create_directories(folder);
    auto client = startClient();
    client->setScene(scene(*client, "master and proxy"));
    // Whether the clearing meets the moment between two renames depends on timing, so there are
    // several rounds, each with file names of its own and all on the same client.
    constexpr int Rounds = 3;
    for (int round = 0; round < Rounds; ++round) {
        const auto file = folder / ("clip" + std::to_string(round) + ".mp4");
        ASSERT_EQ(client->open(record(file, {videoTrack(), audioTrack()})), 0);
        writeVideoRun(*client, 0);
        writeAudioRun(*client, 1);
        // Started after the writing, so the clearing runs alongside close, when the partial files
        // get their final names one after the other.
        ClearingLoop clearing(folder);
        EXPECT_EQ(client->close(true), 0) << round;
        // Stopping first joins the thread, so the list is complete when it is checked.
        EXPECT_TRUE(clearing.stop().empty()) << round;
        EXPECT_EQ(probeMedia(file).video.width, 320) << round;
        EXPECT_EQ(probeMedia(folder / ("clip" + std::to_string(round) + "_proxy.mp4")).video.width, 160)
            << round;
    }
}

// The scene's template names folders of its own, "proxies/small", and these are created below the
// session's folder. The folder in the record's file name is the user's choice: if it is missing,
// open fails and must not create it.
TEST_F(RefCore, SubfoldersOfTheSessionsFolderAreMadeButNotTheFolder) {
    auto client = startClient();
    client->setScene(scene(*client, "subfolder"));
    ASSERT_EQ(client->open(record(data / "clip.mkv", {videoTrack()})), 0);
    writeVideoRun(*client, 0);
    ASSERT_EQ(client->close(true), 0);
    EXPECT_EQ(probeMedia(data / "proxies/small/clip.mkv").video.codec, "ffv1");
    EXPECT_LT(client->open(record(data / "missing/clip.mkv", {videoTrack()})), 0);
    EXPECT_FALSE(std::filesystem::exists(data / "missing"));
}

TEST_F(RefCore, LinksAreNeverFollowed) {
    // A dangling link under the final or the partial name must not redirect the write to its target.
    for (const bool atPartial : {false, true}) {
        const auto file = data / (atPartial ? "partial-link.mp4" : "final-link.mp4");
        const auto target = data / (atPartial ? "target-of-partial.mp4" : "target-of-final.mp4");
        // The target is never created, so the link leads nowhere. An ordinary open for writing
        // would follow it and create the target.
        std::filesystem::create_symlink(target, atPartial ? OutputFiles::partialPath(file) : file);
        auto client = startClient();
        client->setScene(scene(*client, "h264"));
        EXPECT_LT(client->open(record(file, {videoTrack()})), 0);
        EXPECT_FALSE(std::filesystem::exists(target)) << target;
        // Asks about the link itself, because exists() would follow it and say no. The core must
        // have left the link as it found it.
        EXPECT_TRUE(std::filesystem::is_symlink(atPartial ? OutputFiles::partialPath(file) : file));
    }
}

// Gives the whole content as bytes, and an empty string when the file cannot be read.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The planes are only lent for the call: the caller overwrites them right after, as a decoder's frame pool
// does.
TEST_F(RefCore, PicturesAreTakenDuringTheCall) {
    auto client = startClient();
    client->setScene(scene(*client, "lossless"));
    const auto file = data / "reused.mkv";
    ASSERT_EQ(client->open(record(file, {videoTrack()})), 0);
    std::vector<std::uint8_t> y(320 * 240), u(160 * 120, 128), v(160 * 120, 128);
    std::vector<int> shades;
    for (int index = 0; index < 30; ++index) {
        // The shades go from 16 to 16 + 29 * 7 = 219, so all thirty differ and fit a byte.
        shades.push_back(16 + index * 7);
        std::fill(y.begin(), y.end(), std::uint8_t(shades.back()));
        ASSERT_EQ(client->writeVideo(0, index, {y.data(), u.data(), v.data()}, {320, 160, 160}), 0);
        // If the core kept the pointer and read it later, the decoded luma would be 0 or the shade
        // of a later picture.
        std::fill(y.begin(), y.end(), std::uint8_t(0));
    }
    ASSERT_EQ(client->close(true), 0);
    // The scene converts to yuv444p, which changes only the chroma planes, and codes without loss,
    // so the luma must match exactly.
    EXPECT_EQ(decodedLumas(file), shades);
}

// A value for the "encoderThreads" event, as the text a front-end sends, and whether the core must
// take it.
struct ThreadHintCase {
    const char* name;
    const char* threads;
    bool accepted;
};

// GoogleTest calls this to print a parameter; without it a failure would show the raw bytes of the
// struct. The other case types have one for the same reason.
void PrintTo(const ThreadHintCase& c, std::ostream* os) {
    *os << c.name;
}

class RefCoreThreadHint : public RefCore, public testing::WithParamInterface<ThreadHintCase> {};

// x264 writes its settings into the stream, so the file says how many threads it was given.
TEST_P(RefCoreThreadHint, ReachesTheVideoEncoder) {
    auto client = startClient();
    // Sent before open, since the encoders are set up there.
    const int result = client->event("encoderThreads", {{"threads", GetParam().threads}});
    if (!GetParam().accepted) {
        EXPECT_LT(result, 0);
        EXPECT_TRUE(logged("\"threads\" must be a whole number"));
        // A refused hint ends the case here; there is nothing to encode.
        return;
    }
    ASSERT_EQ(result, 0);
    client->setScene(scene(*client, "h264"));
    const auto file = data / "threads.mp4";
    ASSERT_EQ(client->open(record(file, {videoTrack(), audioTrack()})), 0);
    writeVideoRun(*client, 0);
    writeAudioRun(*client, 1);
    ASSERT_EQ(client->close(true), 0);
    // The spaces on both sides matter: the first keeps the search from matching the end of
    // "lookahead_threads=", the second keeps 3 from matching 30.
    EXPECT_NE(fileText(file).find(std::string(" threads=") + GetParam().threads + " "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, RefCoreThreadHint,
                         testing::Values(ThreadHintCase{"one", "1", true}, ThreadHintCase{"three", "3", true},
                                         ThreadHintCase{"negative", "-2", false},
                                         ThreadHintCase{"notANumber", "many", false},
                                         ThreadHintCase{"tooMany", "100000", false}),
                         [](const testing::TestParamInfo<ThreadHintCase>& info) {
                             // GoogleTest allows only letters, digits and underscores here, so the
                             // names in the case tables are single words.
                             return std::string(info.param.name);
                         });

// The file cannot grow past a few kilobytes, so the muxer fails on the encoder's thread; the failure must
// still come back to the front-end, from a later write or from close, and leave no file behind.
class RefCoreFullDisk : public RefCore {
protected:
    // Runs in a child process: 0 when the failure came back and no file is left.
    [[noreturn]] void encodeUntilFull(const std::filesystem::path& file) {
        // By default this signal ends the process when a file passes the limit. Ignored, the write
        // fails with "File too large" instead, which is the error the core has to carry back.
        std::signal(SIGXFSZ, SIG_IGN);
        // 49152 bytes for any file this process writes. The limit cannot simply be lifted again,
        // which is one reason to run this in a child process.
        const rlimit limit{48 * 1024, 48 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto client = startClient();
        client->setScene(scene(*client, "h264"));
        if (client->open(record(file, {videoTrack()})) < 0) {
            // A code of its own, so that a failed open is not mistaken for a failure that was
            // never reported, which gives 1.
            _exit(3);
        }
        std::minstd_rand noise(7);
        // All three planes are filled with fresh noise for each picture, as even x264 cannot make
        // that small; the limit is reached long before 200 pictures.
        std::vector<std::uint8_t> y(320 * 240), u(160 * 120), v(160 * 120);
        int failedAt = -1;
        for (int index = 0; index < 200 && failedAt < 0; ++index) {
            for (auto* plane : {&y, &u, &v}) {
                std::generate(plane->begin(), plane->end(), [&] { return std::uint8_t(noise()); });
            }
            if (client->writeVideo(0, index, {y.data(), u.data(), v.data()}, {320, 160, 160}) < 0) {
                failedAt = index;
            }
        }
        // There are two ways to pass. If a write reported the failure, giving up the session must
        // work; if all the writes were accepted, the failure must come from close(true).
        const bool reported = failedAt >= 0 ? client->close(false) == 0 : client->close(true) < 0;
        // Ends the child at once, without destructors or exit handlers; the exit code is all the
        // parent looks at.
        _exit(reported && logged("File too large") && !std::filesystem::exists(file) ? 0 : 1);
    }
};

// The file cannot grow past a few kilobytes, so the muxer fails on the encoder's thread; the failure must
// still come back to the front-end, from a later write or from close, and leave no file behind.
TEST_F(RefCoreFullDisk, AWriteFailureOfTheEncoderReachesTheFrontEnd) {
    // The child then starts the test program anew and runs this test up to the statement below,
    // instead of going on from a fork of a process that may have threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(encodeUntilFull(data / "full.mp4"), testing::ExitedWithCode(0), "");
}

// A session that open must refuse: the scene, the tracks and a part of the log line that has to
// explain why.
struct MisuseCase {
    const char* name;
    const char* scene;
    std::vector<Description> tracks;
    const char* logText;
};

void PrintTo(const MisuseCase& c, std::ostream* os) {
    *os << c.name;
}

class RefCoreOpenMisuse : public RefCore, public testing::WithParamInterface<MisuseCase> {};

TEST_P(RefCoreOpenMisuse, FailsWithALogLine) {
    auto client = startClient();
    client->setScene(scene(*client, GetParam().scene));
    const auto file = data / "never.mp4";
    EXPECT_LT(client->open(record(file, GetParam().tracks)), 0);
    EXPECT_TRUE(logged(GetParam().logText)) << "expected a log line with: " << GetParam().logText;
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(OutputFiles::partialPath(file)));
    // The "escaping template" scene names "../" and the file's name, so a core that followed it
    // would leave the file beside the test's folder.
    EXPECT_FALSE(std::filesystem::exists(data.path().parent_path() / "never.mp4"));
}

Description withoutWidth() {
    auto track = videoTrack();
    track.erase(Keys::Width);
    return track;
}

// Only open sees these sizes and no picture is ever written, so even enormous ones need no memory
// in the test.
Description sizedVideoTrack(std::int64_t width, std::int64_t height) {
    auto track = videoTrack();
    track[Keys::Width] = width;
    track[Keys::Height] = height;
    return track;
}

// The sizes come at the limit from several sides: 2147483646 is one below the largest 32-bit
// integer, 65536 * 65536 is 2^32 and would wrap to 0 in 32 bits, and 32768 * 32768 is 2^30, which
// fits an integer and is still refused.
INSTANTIATE_TEST_SUITE_P(
    Table, RefCoreOpenMisuse,
    testing::Values(
        MisuseCase{"noWidth", "h264", {withoutWidth()}, "\"width\" must be a positive integer"},
        MisuseCase{"unknownPixelFormat", "h264", {videoTrack("yuv999p")}, "unknown pixel format"},
        MisuseCase{"unknownSampleFormat", "h264", {audioTrack("float128")}, "unknown sample format"},
        MisuseCase{"refusedOptions", "bad options", {videoTrack()}, "does not know the options"},
        MisuseCase{"noTracks", "h264", {}, "the session has no track"},
        MisuseCase{
            "scriptedFileName",
            "scripted",
            {audioTrack()},
            "JavaScript template (\"fileNameScript\"), which this core does not support; give the output "
            "a \"fileName\" template instead"},
        MisuseCase{"hugeWidth", "huge width", {videoTrack()}, "is larger than 32768 pixels per side"},
        MisuseCase{"trackWidthNearIntMax",
                   "h264",
                   {sizedVideoTrack(INT32_MAX - 1, 240)},
                   "the picture size 2147483646x240 is larger than the core takes"},
        MisuseCase{"trackOf65536Squared",
                   "h264",
                   {sizedVideoTrack(65536, 65536)},
                   "the picture size 65536x65536 is larger"},
        MisuseCase{"trackBeyondFFmpeg",
                   "h264",
                   {sizedVideoTrack(32768, 32768)},
                   "the picture size 32768x32768 is larger"},
        MisuseCase{"imageSequence", "image sequence", {videoTrack()}, "\"image2\" of scene"},
        MisuseCase{"playlist", "playlist", {videoTrack()}, "writes files of its own"},
        MisuseCase{"tee", "tee", {videoTrack()}, "\"tee\" of scene"},
        MisuseCase{"statsOption", "two-pass statistics", {videoTrack()}, "encoder option \"stats\""},
        MisuseCase{"passFlag", "pass flag", {videoTrack()}, "\"flags=+pass1\""},
        MisuseCase{"escapingTemplate", "escaping template", {videoTrack()}, "writes outside the folder"}),
    [](const testing::TestParamInfo<MisuseCase>& info) { return std::string(info.param.name); });

// The test process works in a folder of the test's while it lives: encoders write their defaults there.
class WorkingFolder {
public:
    // The old folder is saved before the change. The working folder belongs to the whole process,
    // so it also moves for any thread running at the time.
    explicit WorkingFolder(const std::filesystem::path& folder)
        : before(std::filesystem::current_path()) {
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    // Puts the old folder back even when an assertion leaves the test early.
    ~WorkingFolder() { std::filesystem::current_path(before); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path before;
};

// Builds a scene in memory with one encoder, one output and the option under test, so the cases
// need no entry in the scene file. Encoder options are properties whose names start with
// "option.", the same form in which the scene store gives them.
std::shared_ptr<QuorvexPro::SceneInfo> optionScene(const EncoderOptionCase& c, const std::string& target) {
    auto scene = std::make_shared<QuorvexPro::SceneInfo>();
    scene->name = c.name;
    QuorvexPro::NodeInfo encoder{"videoEncoder",
                                 {{"id", "v"}, {"codec", c.codec}, {"pixelFormat", "yuv420p"}}};
    // The other cases get the fastest preset to keep encoding short; a case about the preset
    // brings its own value.
    if (std::string(c.option) != "preset") {
        encoder.properties["option.preset"] = "ultrafast";
    }
    encoder.properties[std::string("option.") + c.option] = withTarget(c.value, target);
    scene->nodes = {encoder, {"output", {{"container", "matroska"}, {"video", "v"}}}};
    return scene;
}

class RefCoreEncoderOptions : public RefCore, public testing::WithParamInterface<EncoderOptionCase> {};

// A refused option leaves the user's file byte for byte and nothing in the working folder (x264 puts its
// default statistics and a negated file option's "false" there); its harmless twin encodes.
TEST_P(RefCoreEncoderOptions, RefusesWhatWritesFilesAndEncodesItsTwin) {
    const auto& c = GetParam();
    const auto target = data / "notes.txt";
    const std::string notes = "the user's notes\n";
    // The file an option could write to exists beforehand and has known content, so any write to
    // it shows in the comparison at the end.
    writeFile(target, notes);
    const auto work = data / "work";
    // Declared before the client and therefore destroyed after it, so the process stays in this
    // folder for as long as the client lives.
    const WorkingFolder inWork(work);
    auto client = startClient();
    client->setScene(optionScene(c, target.string()));
    const auto file = data / "out.mkv";
    const int opened = client->open(record(file, {videoTrack()}));
    // A case without a refusal text is the harmless twin, which must open and encode.
    if (c.refusal) {
        EXPECT_LT(opened, 0);
        EXPECT_TRUE(logged(c.refusal)) << "expected a log line with: " << c.refusal;
        // The line must also name the option, so that the user knows which one to change.
        EXPECT_TRUE(logged(std::string("encoder option \"") + c.option));
        EXPECT_FALSE(std::filesystem::exists(file));
    } else {
        ASSERT_EQ(opened, 0);
        for (int index = 0; index < 3; ++index) {
            const Picture picture(index);
            EXPECT_EQ(client->writeVideo(0, index, picture.planes(), picture.lineSizes()), 0);
        }
        ASSERT_EQ(client->close(true), 0);
        EXPECT_EQ(probeMedia(file).video.packets, 3);
    }
    // Checked for refused and accepted options alike.
    EXPECT_EQ(fileText(target), notes);
    // The message is evaluated only when the check fails, so the iterator is never read while the
    // folder is empty.
    EXPECT_TRUE(std::filesystem::is_empty(work)) << std::filesystem::directory_iterator(work)->path();
}

INSTANTIATE_TEST_SUITE_P(Table, RefCoreEncoderOptions, testing::ValuesIn(encoderOptionCases()),
                         [](const testing::TestParamInfo<EncoderOptionCase>& info) {
                             return std::string(info.param.name);
                         });

// Each kind of wrong write must return an error and say why in the log, and none of them may harm
// the session. The order matters: the first two writes need a client that has no session yet.
TEST_F(RefCore, WritesWithoutASessionOrToAMissingTrackFail) {
    auto client = startClient();
    const Picture picture(0);
    Tone tone;
    tone.next(100);
    EXPECT_LT(client->writeVideo(0, 0, picture.planes(), picture.lineSizes()), 0);
    EXPECT_TRUE(logged("video written without an open session"));
    EXPECT_LT(client->writeAudio(1, tone.planes(), tone.bytes()), 0);
    EXPECT_TRUE(logged("audio written without an open session"));

    client->setScene(scene(*client, "h264"));
    ASSERT_EQ(client->open(record(data / "tracks.mp4", {videoTrack()})), 0);
    // The record has one track, a video track numbered 0, so neither video track 3 nor audio track
    // 1 exists.
    EXPECT_LT(client->writeVideo(3, 0, picture.planes(), picture.lineSizes()), 0);
    EXPECT_TRUE(logged("there is no video track 3"));
    EXPECT_LT(client->writeAudio(1, tone.planes(), tone.bytes()), 0);
    EXPECT_TRUE(logged("there is no audio track 1"));
    // The first index need not be 0, but each later one must be greater than the one before: 5 is
    // taken once and refused the second time.
    EXPECT_EQ(client->writeVideo(0, 5, picture.planes(), picture.lineSizes()), 0);
    EXPECT_LT(client->writeVideo(0, 5, picture.planes(), picture.lineSizes()), 0);
    EXPECT_TRUE(logged("does not follow"));
    EXPECT_EQ(client->close(false), 0);
}

// Indices beyond any timeline would overflow the timestamps; the session goes on with the next real frame.
TEST_F(RefCore, FrameIndicesOutsideTheTimelineAreRefused) {
    auto client = startClient();
    client->setScene(scene(*client, "h264"));
    const auto file = data / "indices.mp4";
    ASSERT_EQ(client->open(record(file, {videoTrack()})), 0);
    const Picture picture(0);
    // Both ends of the 64-bit range, the smallest negative step, and 2^41, which fits the type
    // easily and still lies outside the timeline.
    for (const std::int64_t index : {INT64_MAX, std::int64_t(1) << 41, std::int64_t(-1), INT64_MIN}) {
        EXPECT_EQ(client->writeVideo(0, index, picture.planes(), picture.lineSizes()),
                  QuorvexPro::Result::InvalidArgument)
            << index;
        EXPECT_TRUE(logged("writeVideo: video frame index " + std::to_string(index) + " is outside 0 to"));
    }
    // Index 0 is accepted after the refused ones, so a refused index must not be remembered as the
    // last one written.
    EXPECT_EQ(client->writeVideo(0, 0, picture.planes(), picture.lineSizes()), 0);
    EXPECT_EQ(client->writeVideo(0, 1, picture.planes(), picture.lineSizes()), 0);
    ASSERT_EQ(client->close(true), 0);
    const auto probed = probeMedia(file);
    // Only the two accepted pictures are in the file, and they last 2 / 25 = 0.08 seconds.
    EXPECT_EQ(probed.video.packets, 2);
    EXPECT_NEAR(probed.video.durationSeconds, 2 / 25.0, 0.001);
}

TEST_F(RefCore, ASessionThatReceivedNothingFailsAndKeepsNoFile) {
    auto client = startClient();
    client->setScene(scene(*client, "master and proxy"));
    const auto file = data / "empty.mp4";
    ASSERT_EQ(client->open(record(file, {videoTrack(), audioTrack()})), 0);
    // A result of its own and not just any failure, so a front-end can tell an empty session from
    // an encoding error.
    EXPECT_EQ(client->close(true), QuorvexPro::Result::NoData);
    EXPECT_TRUE(logged("close: the session received no video frame and no audio sample"));
    // Neither output nor a partial file is left: the folder holds the core's own folder alone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.path()), {}), 1);
}

TEST_F(RefCore, OpenWithoutSceneOrInitFails) {
    // Taken straight from the factory, as startClient would already have called init.
    auto fresh = factory();
    EXPECT_LT(fresh->open(record(data / "x.mp4", {videoTrack()})), 0);
    auto client = startClient();
    // This client was initialised, so the only thing it lacks is a scene.
    EXPECT_LT(client->open(record(data / "x.mp4", {videoTrack()})), 0);
    EXPECT_TRUE(logged("no scene was set"));
}

TEST_F(RefCore, TwoClientsEncodeAtOnce) {
    auto first = startClient();
    auto second = startClient();
    // The result is 0 only if both open and close returned 0, since errors are negative and the
    // smaller value is kept. Both clients log into the same list under the fixture's lock.
    auto encode = [this](QuorvexPro::IClient& client, std::filesystem::path file, int* result) {
        client.setScene(scene(client, "h264"));
        *result = client.open(record(file, {videoTrack(), audioTrack()}));
        writeVideoRun(client, 0);
        writeAudioRun(client, 1);
        *result = std::min(*result, client.close(true));
    };
    // Starts as a failure, so a value that was never written cannot pass for success.
    int firstResult = -1;
    int secondResult = -1;
    // std::thread copies its arguments, hence std::ref for the client and a pointer for the
    // result.
    std::thread a(encode, std::ref(*first), data / "a.mp4", &firstResult);
    std::thread b(encode, std::ref(*second), data / "b.mp4", &secondResult);
    // Both threads must have ended before the results and the files are read.
    a.join();
    b.join();
    EXPECT_EQ(firstResult, 0);
    EXPECT_EQ(secondResult, 0);
    EXPECT_EQ(probeMedia(data / "a.mp4").video.packets, 50);
    EXPECT_EQ(probeMedia(data / "b.mp4").video.packets, 50);
}

TEST_F(RefCore, LogFileIsWrittenInTheLogsFolder) {
    auto client = startClient();
    client->log("Orvanta: hello");
    client->logError("something failed");
    std::vector<std::filesystem::path> logs;
    for (const auto& entry : std::filesystem::directory_iterator(data / "QuorvexPro/logs")) {
        logs.push_back(entry.path());
    }
    // One client makes one log file, also when it logs both messages and errors.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].extension(), ".log");
    std::ifstream in(logs[0]);
    // The extra parentheses around the first argument keep the compiler from reading this line as
    // a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("INFO Orvanta: hello"), std::string::npos);
    EXPECT_NE(text.find("ERROR something failed"), std::string::npos);
    // A message goes both to the file and to the callback given to init.
    EXPECT_TRUE(logged("Orvanta: hello"));
}

struct SceneFileCase {
    const char* name;
    const char* text; // nullptr: no file
};

void PrintTo(const SceneFileCase& c, std::ostream* os) {
    *os << c.name;
}

class RefCoreSceneFile : public RefCore, public testing::WithParamInterface<SceneFileCase> {};

TEST_P(RefCoreSceneFile, InvalidFileFailsAndKeepsTheList) {
    const auto path = data / "QuorvexPro/scenes.json";
    // Removes the valid file that SetUp wrote; the case "missing" stops here and puts nothing in
    // its place.
    std::filesystem::remove(path);
    if (GetParam().text) {
        writeFile(path, GetParam().text);
    }
    auto client = startClient();
    // The list starts with one blank scene. After the failed load it must still have exactly one,
    // so loading may neither clear the list nor leave a partly read one in it.
    QuorvexPro::SceneList scenes{std::make_shared<QuorvexPro::SceneInfo>()};
    EXPECT_NE(client->sceneStore()->loadScenes(scenes), 0);
    EXPECT_EQ(scenes.size(), 1u);
    EXPECT_TRUE(logged("Cannot load the scenes"));
}

// Apart from the missing file and the one that is not JSON, the texts parse but break a rule of
// the scene file: its version, the list of scenes, unique names or a known node type.
INSTANTIATE_TEST_SUITE_P(
    Table, RefCoreSceneFile,
    testing::Values(SceneFileCase{"missing", nullptr}, SceneFileCase{"notJson", "{ scenes: "},
                    SceneFileCase{"wrongVersion", R"({"version": 2, "scenes": []})"},
                    SceneFileCase{"noScenes", R"({"version": 1})"},
                    SceneFileCase{"duplicateName",
                                  R"({"version": 1, "scenes": [{"name": "a"}, {"name": "a"}]})"},
                    SceneFileCase{"unknownNode",
                                  R"({"version": 1, "scenes": [{"name": "a", "nodes": [{"type": "x"}]}]})"}),
    [](const testing::TestParamInfo<SceneFileCase>& info) { return std::string(info.param.name); });

// Scene files that must fail at once, without hanging or exhausting the stack or memory.
struct HostileSceneFileCase {
    const char* name;
    // A function and not a text, as some cases need something other than a plain file at the path,
    // such as a pipe, a link or a folder.
    std::function<void(const std::filesystem::path&)> make;
    const char* error;
};

void PrintTo(const HostileSceneFileCase& c, std::ostream* os) {
    *os << c.name;
}

class RefCoreHostileSceneFile : public RefCore, public testing::WithParamInterface<HostileSceneFileCase> {};

TEST_P(RefCoreHostileSceneFile, FailsAtOnceAndKeepsTheList) {
    const auto path = data / "QuorvexPro/scenes.json";
    std::filesystem::remove(path);
    GetParam().make(path);
    auto client = startClient();
    QuorvexPro::SceneList scenes{std::make_shared<QuorvexPro::SceneInfo>()};
    EXPECT_NE(client->sceneStore()->loadScenes(scenes), 0);
    EXPECT_EQ(scenes.size(), 1u);
    EXPECT_TRUE(logged(GetParam().error)) << GetParam().error;
    // Clears away whatever the case made, also a folder. For a link it removes the link and not
    // what it points to.
    std::filesystem::remove_all(path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefCoreHostileSceneFile,
    testing::Values(
        HostileSceneFileCase{"nested",
                             [](const auto& path) {
                                 // A reader that calls itself for each level would need 60000
                                 // nested calls here; the limit of 64 levels must stop it early.
                                 writeFile(path, R"({"version": 1, "scenes": )" + std::string(60000, '[') +
                                                     std::string(60000, ']') + "}");
                             },
                             "nested deeper than 64 levels"},
        HostileSceneFileCase{"huge",
                             [](const auto& path) {
                                 // Valid JSON with the right version and 17 MiB of padding, so its
                                 // size is the only ground for refusing it.
                                 writeFile(path, R"({"version": 1, "scenes": [], "padding": ")" +
                                                     std::string(17 * 1024 * 1024, 'x') + "\"}");
                             },
                             "is larger than 16 MiB"},
        HostileSceneFileCase{"fifo",
                             [](const auto& path) {
                                 std::filesystem::create_directories(path.parent_path());
                                 // Opening a pipe for reading normally waits until somebody opens
                                 // it for writing. Nobody does here, so a core that opened it like
                                 // a file would hang.
                                 ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                             },
                             "is not a regular file"},
        HostileSceneFileCase{"endlessDevice",
                             [](const auto& path) {
                                 std::filesystem::create_directories(path.parent_path());
                                 // The device never reports an end, so reading it to the end would
                                 // fill the memory. The link shows that the check must look at
                                 // what the path leads to.
                                 std::filesystem::create_symlink("/dev/zero", path);
                             },
                             "is not a regular file"},
        HostileSceneFileCase{"directory", [](const auto& path) { std::filesystem::create_directories(path); },
                             "is not a regular file"},
        HostileSceneFileCase{
            "sceneNameWithALineBreak",
            [](const auto& path) { writeFile(path, R"({"version": 1, "scenes": [{"name": "one\ntwo"}]})"); },
            "the scene name \"one\\x0Atwo\" holds a control character"},
        HostileSceneFileCase{"nulInATemplate",
                             [](const auto& path) {
                                 // The raw string passes the escape on as written, so the JSON
                                 // reader is the one that makes a zero byte of it. The log has to
                                 // show the byte as \x00, or the line would seem to end there.
                                 writeFile(path, R"({"version": 1, "scenes": [{"name": "n", "nodes": [
                                     {"type": "output", "container": "mp4", "fileName": "a\u0000.mp4"}]}]})");
                             },
                             "the fileName \"a\\x00.mp4\" of scene \"n\" holds a control character"},
        HostileSceneFileCase{"tabInAnExtension",
                             [](const auto& path) {
                                 // The tab is a JSON escape as well and is logged as \x09; the 4
                                 // after it belongs to the extension, which gives "mp\x094".
                                 writeFile(path, R"({"version": 1, "scenes": [{"name": "t", "nodes": [
                                     {"type": "output", "container": "mp4", "extension": "mp\t4"}]}]})");
                             },
                             "the extension \"mp\\x094\" of scene \"t\" holds a control character"},
        HostileSceneFileCase{"danglingLink",
                             [](const auto& path) {
                                 std::filesystem::create_directories(path.parent_path());
                                 // The link exists but its target does not, which must be told
                                 // apart from a file of the wrong kind.
                                 std::filesystem::create_symlink(path.parent_path() / "gone.json", path);
                             },
                             "cannot open"}),
    [](const testing::TestParamInfo<HostileSceneFileCase>& info) { return std::string(info.param.name); });

TEST_F(RefCore, ScenesKeepTheirOrderNodesAndOptions) {
    auto client = startClient();
    QuorvexPro::SceneList scenes;
    ASSERT_EQ(client->sceneStore()->loadScenes(scenes), 0);
    // The number of scenes in TestScenes.
    ASSERT_EQ(scenes.size(), 16u);
    EXPECT_EQ(scenes[0]->name, "h264");
    EXPECT_EQ(scenes[4]->name, "scripted");
    ASSERT_EQ(scenes[0]->nodes.size(), 3u);
    EXPECT_EQ(scenes[0]->nodes[0].type, "videoEncoder");
    // The entries of a node's "options" object appear among its properties with "option." before
    // their names.
    EXPECT_EQ(scenes[0]->nodes[0].properties.at("option.preset"), "ultrafast");
    // The template is kept as written; it is not filled in when the scenes are loaded.
    EXPECT_EQ(scenes[0]->nodes[2].properties.at("fileName"), "$(OutputFilename)");
}

// A scene and a thread hint, with the kind and the number of threads that the log must then name
// for the codec.
struct EncoderThreadsCase {
    const char* name;
    const char* scene;
    const char* codec;
    const char* hint; // null: no hint, FFmpeg's automatic choice
    const char* kind; // "frame" or "slice"
    int threads;      // 0: more than one wherever the machine has more than one core
};

void PrintTo(const EncoderThreadsCase& c, std::ostream* os) {
    *os << c.name;
}

class RefCoreEncoderThreads : public RefCore, public testing::WithParamInterface<EncoderThreadsCase> {
protected:
    // Encodes the video run with the case's scene and hint; gives the threads the log names for the encoder.
    int encode(const std::filesystem::path& file, const char* hint) {
        // Every call starts a client of its own, so a hint from an earlier call does not carry
        // over.
        auto client = startClient();
        if (hint) {
            EXPECT_EQ(client->event("encoderThreads", {{"threads", hint}}), 0);
        }
        client->setScene(scene(*client, GetParam().scene));
        EXPECT_EQ(client->open(record(file, {videoTrack()})), 0);
        writeVideoRun(*client, 0);
        EXPECT_EQ(client->close(true), 0);
        const std::regex line(std::string("video encoder ") + GetParam().codec +
                              ": (\\d+) (frame|slice) threads");
        const std::lock_guard lock(linesMutex);
        // The first line that matches decides, and lines also holds those of earlier clients. The
        // returned count therefore speaks for this run only when it is the first encode of the
        // test.
        for (const auto& text : lines) {
            std::smatch match;
            if (std::regex_search(text, match, line)) {
                EXPECT_EQ(match[2].str(), GetParam().kind) << text;
                return std::stoi(match[1].str());
            }
            // A single thread is logged without a kind, so the pattern above does not match it.
            if (text.find(std::string("video encoder ") + GetParam().codec + ": 1 thread") !=
                std::string::npos) {
                return 1;
            }
        }
        ADD_FAILURE() << "the log names no threads for " << GetParam().codec;
        return 0;
    }
};

// Intra-only encoders given one thread ran several times slower than the ffmpeg command line: each gets the
// threads of its kind that the budget allows, or FFmpeg's automatic count, and the log says how many.
TEST_P(RefCoreEncoderThreads, GetTheBudgetOrFfmpegsChoiceAndLogIt) {
    const int threads = encode(data / "threads.out", GetParam().hint);
    if (GetParam().threads > 0) {
        EXPECT_EQ(threads, GetParam().threads);
    } else if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(threads, 1);
    }
    EXPECT_EQ(probeMedia(data / "threads.out").video.packets, 50);
}

// These encoders code each picture (and each of FFV1's slices) on its own, so the thread count changes no
// bit.
TEST_P(RefCoreEncoderThreads, CodeTheSameBitsAsOneThread) {
    encode(data / "one.out", "1");
    encode(data / "many.out", GetParam().hint);
    const auto one = codedPackets(data / "one.out", AVMEDIA_TYPE_VIDEO);
    // Two empty lists would be equal, so without this check a file that cannot be read would pass.
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one, codedPackets(data / "many.out", AVMEDIA_TYPE_VIDEO));
    // Also compares what a decoder makes of the two files, picture by picture.
    EXPECT_EQ(decodedLumas(data / "many.out"), decodedLumas(data / "one.out"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefCoreEncoderThreads,
    testing::Values(EncoderThreadsCase{"proresAutomatic", "prores", "prores_ks", nullptr, "frame", 0},
                    EncoderThreadsCase{"proresBudget", "prores", "prores_ks", "3", "frame", 3},
                    EncoderThreadsCase{"ffv1Automatic", "ffv1 slices", "ffv1", nullptr, "slice", 0},
                    EncoderThreadsCase{"ffv1Budget", "ffv1 slices", "ffv1", "3", "slice", 3}),
    [](const testing::TestParamInfo<EncoderThreadsCase>& info) { return std::string(info.param.name); });

// The expected count is rounded to the nearest sample: 10 samples at 1234 Hz stand for 388.98 and
// give 389, and 96001 at 96000 Hz stand for 48000.5 and give 48001.
struct ResampledCase {
    const char* name;
    int rate;
    int samples;
    std::size_t expected; // round(samples * 48000 / rate)
};

void PrintTo(const ResampledCase& c, std::ostream* os) {
    *os << c.name;
}

class RefCoreResampledAudio : public RefCore, public testing::WithParamInterface<ResampledCase> {};

// libswresample keeps input shorter than its filter even when flushed; the core still gives every sample.
TEST_P(RefCoreResampledAudio, GivesTheSamplesTheInputStandsFor) {
    constexpr std::int16_t Level = 16000;
    auto client = startClient();
    client->setScene(scene(*client, "flac at 48 kHz"));
    const auto file = data / "resampled.mkv";
    // The rate differs from the scene's 48000 Hz, which is what brings the resampler in.
    const Description track{{Keys::Type, std::string("audio")},
                            {Keys::SamplingRate, std::int64_t(GetParam().rate)},
                            {Keys::Format, std::string("s16")},
                            {Keys::ChannelLayout, std::string("mono")}};
    ASSERT_EQ(client->open(record(file, {track})), 0);
    // A constant level, so the expected value is the same at every place in the output and does
    // not depend on how the filter shifts it.
    const std::vector<std::int16_t> input(std::size_t(GetParam().samples), Level);
    ASSERT_EQ(client->writeAudio(0, {reinterpret_cast<const std::uint8_t*>(input.data())}, input.size() * 2),
              0);
    ASSERT_EQ(client->close(true), 0);

    EXPECT_EQ(probeMedia(file).audio.sampleRate, 48000);
    const auto decoded = decodedSamples(file);
    // Exact to the sample: FLAC keeps the count, so one lost or added by the resampler shows here.
    ASSERT_EQ(decoded.size(), GetParam().expected);
    // The level holds in the middle third; the edges are the filter's steps into and out of silence.
    const std::size_t third = decoded.size() / 3;
    // For 42 samples these are numbers 14 to 27. The values must lie within 2400 of 16000.
    for (std::size_t i = third; i < 2 * third; ++i) {
        EXPECT_NEAR(decoded[i], Level, Level * 0.15) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RefCoreResampledAudio,
                         testing::Values(ResampledCase{"tenSamplesAt1234Hz", 1234, 10, 389},
                                         ResampledCase{"sevenSamplesAt8kHz", 8000, 7, 42},
                                         ResampledCase{"aTenthOfASecondAt44k1", 44100, 4410, 4800},
                                         ResampledCase{"aSecondAt96kHz", 96000, 96001, 48001}),
                         [](const testing::TestParamInfo<ResampledCase>& info) {
                             return std::string(info.param.name);
                         });

// A track format with the FLAC format and depth expected for it; 24-bit sources come back from the
// decoder as s32.
struct LosslessAudioCase {
    const char* name;
    const char* format; // the track's sample format
    const char* coded;  // the FLAC stream's sample format
    int bits;           // and its significant bits
};

void PrintTo(const LosslessAudioCase& c, std::ostream* os) {
    *os << c.name;
}

class RefCoreLosslessAudio : public RefCore, public testing::WithParamInterface<LosslessAudioCase> {};

// Stereo noise of the source's depth in the track's layout, written in odd blocks; gives the values a decoder
// of the coded stream must return, interleaved (24-bit FLAC decodes to the top 24 bits of 32).
std::vector<std::int32_t> writeNoise(QuorvexPro::IClient& client, const std::string& format) {
    const AVSampleFormat sampleFormat = av_get_sample_fmt(format.c_str());
    const bool planar = av_sample_fmt_is_planar(sampleFormat);
    const int bytes = av_get_bytes_per_sample(sampleFormat);
    // All formats but s16 carry 24-bit values, from -8388608 to 8388607. Float can hold no more
    // without rounding, so the comparison can be exact for each of them.
    const bool deep = format != "s16";
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> value(deep ? -(1 << 23) : -(1 << 15),
                                                      deep ? (1 << 23) - 1 : (1 << 15) - 1);
    std::vector<std::int32_t> expected;
    for (int block = 0; block < 12; ++block) {
        // From 2001 to 2408 samples, a different size for each block, so block and encoder frame
        // borders keep drifting apart.
        const int samples = 2001 + block * 37;
        std::array<std::vector<std::uint8_t>, 2> planes;
        for (auto& plane : planes) {
            // A packed format puts both channels in the first plane, hence twice the size; the
            // second plane is then not handed over.
            plane.resize(std::size_t(samples) * std::size_t(bytes) * (planar ? 1U : 2U));
        }
        for (int i = 0; i < samples; ++i) {
            for (int c = 0; c < 2; ++c) {
                const std::int32_t v = value(random);
                // For sample 3 of channel 1, planar data goes to place 3 of plane 1, packed data
                // to place 2 * 3 + 1 = 7 of plane 0.
                auto* at =
                    planes[planar ? c : 0].data() + std::size_t(planar ? i : 2 * i + c) * std::size_t(bytes);
                if (format == "s16") {
                    const auto sample = std::int16_t(v);
                    std::memcpy(at, &sample, 2);
                } else if (format.rfind("s32", 0) == 0) {
                    // Moves the 24 bits to the top of the 32-bit sample and leaves the lowest 8 at
                    // zero. The extremes still fit: 8388607 * 256 is 2147483392.
                    const std::int32_t sample = v * 256;
                    std::memcpy(at, &sample, 4);
                } else {
                    const float sample = float(v) / float(1 << 23); // exact: 24 bits fit a float's mantissa
                    std::memcpy(at, &sample, 4);
                }
                // The same value whichever way it was written: 4194304 is 0.5 as a float, and both
                // forms must decode to 1073741824, half of the 32-bit scale.
                expected.push_back(deep ? v * 256 : v);
            }
        }
        EXPECT_EQ(
            client.writeAudio(0, {planes[0].data(), planar ? planes[1].data() : nullptr}, planes[0].size()),
            0);
    }
    return expected;
}

TEST_P(RefCoreLosslessAudio, DecodesToTheSourcesSamples) {
    auto client = startClient();
    // This scene's FLAC encoder names no sample format, so the core has to choose one that keeps
    // the depth of the track.
    client->setScene(scene(*client, "ffv1 slices"));
    const auto file = data / "lossless.mkv";
    ASSERT_EQ(client->open(record(file, {audioTrack(GetParam().format)})), 0);
    const auto expected = writeNoise(*client, GetParam().format);
    ASSERT_EQ(client->close(true), 0);

    const ProbedFile probed = probeMedia(file);
    EXPECT_EQ(probed.audio.codec, "flac");
    EXPECT_EQ(probed.audio.format, GetParam().coded);
    // The format alone would not show the depth, as 24-bit FLAC also decodes to s32.
    EXPECT_EQ(probed.audio.bitsPerRawSample, GetParam().bits);
    const auto decoded = decodedSamples(file);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected);
}

// The 24-bit cases come both packed and planar, as the two are laid out differently in memory but
// must give the same stream format.
INSTANTIATE_TEST_SUITE_P(Table, RefCoreLosslessAudio,
                         testing::Values(LosslessAudioCase{"from16Bit", "s16", "s16", 16},
                                         LosslessAudioCase{"from24BitIn32", "s32", "s32", 24},
                                         LosslessAudioCase{"from24BitIn32Planar", "s32p", "s32", 24},
                                         LosslessAudioCase{"fromFloat", "flt", "s32", 24},
                                         LosslessAudioCase{"fromPlanarFloat", "fltp", "s32", 24}),
                         [](const testing::TestParamInfo<LosslessAudioCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
