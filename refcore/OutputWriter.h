#pragma once

#include "AudioEncoder.h"
#include "CoreLog.h"
#include "QuorvexPro/IClient.h"
#include "TrackFormat.h"
#include "VideoEncoder.h"
#include "ffmpeg/Handles.h"

#include <filesystem>
#include <memory>
#include <mutex>

// One output file of a session: its muxer and the encoders the output node names.
class OutputWriter {
public:
    // Creates the file and writes its header. Throws CoreError; a file it created is removed again.
    OutputWriter(const std::filesystem::path& path, const QuorvexPro::NodeInfo& output,
                 const QuorvexPro::SceneInfo& scene, const SessionTracks& tracks);
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    void writeVideo(std::int64_t frameIndex, const QuorvexPro::Planes& planes, const QuorvexPro::LineSizes& lineSizes);
    void writeAudio(const QuorvexPro::Planes& planes, std::size_t bytesPerPlane);
    // Flushes the encoders and writes the trailer.
    void finish();
    // Closes the file and deletes it.
    void abandon();

    const std::filesystem::path& path() const { return filePath; }

private:
    void createFile();
    void writeHeader(const QuorvexPro::NodeInfo& output);

    std::filesystem::path filePath;
    // Taken by the encoders' threads around each write to the muxer.
    std::mutex muxerLock;
    FFmpeg::OutputFormat muxer;
    std::unique_ptr<VideoEncoder> video;
    std::unique_ptr<AudioEncoder> audio;
    bool fileCreated = false;
    bool finished = false;
};
