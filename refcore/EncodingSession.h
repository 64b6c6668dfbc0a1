#pragma once

#include "OutputWriter.h"
#include "QuorvexPro/IClient.h"
#include "TrackFormat.h"

#include <memory>
#include <string>
#include <vector>

namespace RefCore {

// One open session: the scene's outputs, fed with the front-end's frames and samples.
class EncodingSession {
public:
    // Resolves the outputs' file names, creates the files and writes their headers. Throws CoreError.
    // encoderThreads: how many threads each encoder may use, 0 for the encoder's own choice; a scene
    // that sets "threads" itself wins.
    EncodingSession(const QuorvexPro::SessionRecord& record, const QuorvexPro::SceneInfo& scene,
                    int encoderThreads = 0);

    void writeVideo(int track, std::int64_t frameIndex, const QuorvexPro::Planes& planes,
                    const QuorvexPro::LineSizes& lineSizes);
    void writeAudio(int track, const QuorvexPro::Planes& planes, std::size_t bytesPerPlane);
    // Throws CoreError, and keeps no file, when the session received no frame and no sample: a file without
    // streams is no output.
    void finish();
    void abandon();

    std::vector<std::filesystem::path> files() const;
    // For the log: each encoder of each output with the threads it got.
    std::vector<std::string> encoderThreads() const;
    // For the log after finish(): each output's end, step by step with its duration.
    std::vector<std::string> endSteps() const;

private:
    SessionTracks tracks;
    std::vector<std::unique_ptr<OutputWriter>> outputs;
    bool received = false; // a video frame or an audio sample reached the outputs
};

} // namespace RefCore
