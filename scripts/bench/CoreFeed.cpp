// Feeds raw video and audio files to a core through IClient, as a front-end would, and prints the wall time.
// Usage: corefeed CORE_HOME SCENE_NAME WIDTH HEIGHT FPS VIDEO.yuv AUDIO.f32 OUTPUT
#include "QuorvexPro/IClient.h"
#include "QuorvexPro/Keys.h"
#include "access/CoreLoader.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace Keys = QuorvexPro::Keys;

// Opens one session on the core with a raw yuv420p video track and a 48 kHz stereo float audio
// track, then alternates one video frame with the audio that lasts as long, until the video file
// runs out. The scene is picked by name before open, and the order of the tracks in the record
// matches the indexes used in the writes: 0 for video, 1 for audio. The clock runs from just
// before open until close has returned, so opening, file reads and finishing the output all count.
int main(int argc, char** argv) {
    if (argc != 9) {
        std::cerr << "usage: corefeed CORE_HOME SCENE WIDTH HEIGHT FPS VIDEO.yuv AUDIO.f32 OUTPUT\n";
        return 2;
    }
    const int width = std::stoi(argv[3]);
    const int height = std::stoi(argv[4]);
    const int fps = std::stoi(argv[5]);
    auto client = CoreAccess::createCoreFactory(argv[1])();
    if (!client || client->init({}) < 0) {
        std::cerr << "cannot start the core\n";
        return 1;
    }
    QuorvexPro::SceneList scenes;
    client->sceneStore()->loadScenes(scenes);
    for (const auto& scene : scenes) {
        if (scene->name == argv[2]) {
            client->setScene(scene);
        }
    }
    std::ifstream video(argv[6], std::ios::binary);
    std::ifstream audio(argv[7], std::ios::binary);
    // The timebase of 1/fps lets the plain frame index serve as the timestamp: at 25 fps, index 50
    // is 2 s.
    const QuorvexPro::SessionRecord record{{{Keys::Filename, std::string(argv[8])}},
                                           {{{Keys::Type, std::string("video")},
                                             {Keys::Width, std::int64_t(width)},
                                             {Keys::Height, std::int64_t(height)},
                                             {Keys::Format, std::string("yuv420p")},
                                             {Keys::TimebaseNum, std::int64_t(1)},
                                             {Keys::TimebaseDen, std::int64_t(fps)}},
                                            {{Keys::Type, std::string("audio")},
                                             {Keys::SamplingRate, std::int64_t(48000)},
                                             {Keys::Format, std::string("flt")},
                                             {Keys::ChannelLayout, std::string("stereo")}}}};

    const auto start = std::chrono::steady_clock::now();
    if (client->open(record) < 0) {
        std::cerr << "cannot open the session\n";
        return 1;
    }
    // A full-size luma plane and two quarter-size chroma planes: 1920x1080 gives 3110400 bytes.
    const std::size_t frameBytes = std::size_t(width) * height * 3 / 2;
    // At 25 fps this is 1920 samples x 2 channels x 4 bytes = 15360 bytes.
    const std::size_t audioBytesPerFrame = std::size_t(48000 / fps) * 2 * sizeof(float);
    std::vector<std::uint8_t> frame(frameBytes);
    std::vector<std::uint8_t> samples(audioBytesPerFrame);
    // A read that comes up short sets the stream's fail state, so an incomplete last frame ends
    // the loop unwritten.
    for (std::int64_t index = 0;
         video.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frameBytes)); ++index) {
        // The three planes lie back to back in one buffer: for a 4x4 frame they start at 0, 16 and
        // 20 of 24 bytes.
        const QuorvexPro::Planes planes{frame.data(), frame.data() + width * height,
                                        frame.data() + width * height * 5 / 4};
        const QuorvexPro::LineSizes lines{width, width / 2, width / 2};
        if (client->writeVideo(0, index, planes, lines) < 0) {
            return 1;
        }
        audio.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size()));
        // The last audio read may be short, so only the bytes that came are passed on; once the
        // audio is used up, the video goes on without it.
        if (audio.gcount() > 0 &&
            client->writeAudio(1, QuorvexPro::Planes{samples.data()}, std::size_t(audio.gcount())) < 0) {
            return 1;
        }
    }
    if (client->close(true) < 0) {
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f\n", seconds);
    return 0;
}
