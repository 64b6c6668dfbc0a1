#pragma once

#include "AudioEncoder.h"
#include "CoreLog.h"
#include "QuorvexPro/IClient.h"
#include "SharedMuxer.h"
#include "TrackFormat.h"
#include "VideoEncoder.h"
#include "ffmpeg/Handles.h"
#include "scene/OutputFiles.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace RefCore {

// One output file of a session: its muxer and the encoders the output node names. The file is written under
// its partial name and given its final name by commit(), never over a file that is not the front-end's own
// placeholder for it.
class OutputWriter {
public:
    // Creates the partial file and writes its header. Throws CoreError; a file it created is removed again.
    OutputWriter(const std::filesystem::path& path, const QuorvexPro::NodeInfo& output,
                 const QuorvexPro::SceneInfo& scene, const SessionTracks& tracks);
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    void writeVideo(std::int64_t frameIndex, const QuorvexPro::Planes& planes,
                    const QuorvexPro::LineSizes& lineSizes);
    void writeAudio(const QuorvexPro::Planes& planes, std::size_t bytesPerPlane);
    // Flushes the encoders, writes the trailer and puts the data on disk.
    void finish();
    // Moves the finished file to its final name; its lock is held until it has the name (open files are
    // shared for deleting, so Windows renames them too).
    void commit();
    // Closes the file and deletes what this writer created, its committed file included.
    void abandon();

    // What the muxer writes to, through its I/O context. Every few MiB the file is synced on a thread of its
    // own while the muxer goes on writing, so that the sync before the rename waits for the last part only:
    // the disk's caches otherwise take the whole output at once at the end.
    struct File {
        int descriptor = -1;
        std::int64_t unsynced = 0; // bytes written since the last early sync began
        std::future<std::error_code> earlySync;
        std::error_code earlyError; // a failed early sync fails the file, whatever later syncs say

        void written(std::int64_t bytes);
        // Waits for an early sync that is still running.
        void awaitEarlySync();
    };

    const std::filesystem::path& path() const { return filePath; }
    const std::filesystem::path& partialPath() const { return partial; }
    // One line per encoder: the threads it got.
    std::vector<std::string> encoderThreads() const;
    // For the log, after commit(): how long each step of the file's end took (the encoders' flush, the
    // trailer, the sync and the rename).
    std::string endSteps() const;

private:
    void createFile();
    void writeHeader(const QuorvexPro::NodeInfo& output);
    void freeIo();
    void closeIo();

    std::filesystem::path filePath;
    std::filesystem::path partial;
    // Before the encoders that write to it, so that it outlives them.
    SharedMuxer muxer;
    std::unique_ptr<VideoEncoder> video;
    std::unique_ptr<AudioEncoder> audio;
    File file;
    OutputFiles::Identity written;                    // the partial file, later under the final name
    std::optional<OutputFiles::Identity> placeholder; // the front-end's empty file under the final name
    bool fileCreated = false;
    bool committed = false;
    using Duration = std::chrono::steady_clock::duration;
    Duration flushTime{}, trailerTime{}, syncTime{}, renameTime{};
};

} // namespace RefCore
