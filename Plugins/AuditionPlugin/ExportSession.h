#pragma once

#include "HostAudioFormat.h"
#include "QuorvexPro/IClient.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One export through its own core client. The host's blocks are written strictly in order: a gap before a
// block becomes silence, the part of a block before the written end is dropped. Each correction is logged
// (a bounded number of lines) and counted in the closing summary.
class ExportSession {
public:
    // Silence is written in chunks of this many sample frames, so that a long gap costs no memory.
    static constexpr std::int64_t SilenceChunkFrames = 8192;
    // Corrections logged one by one; the rest only count in the summary.
    static constexpr int MaxCorrectionLines = 20;

    ExportSession(std::shared_ptr<QuorvexPro::IClient> client, HostAudioFormat format, std::string path);
    ~ExportSession();
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    // Sends the "export" event, the scene and the session record; false with errorText when the core refuses.
    bool open(std::shared_ptr<QuorvexPro::SceneInfo> scene, std::string& errorText);
    // One block of `frames` sample frames whose first frame is `position`. False with errorText when the core
    // failed; the export is then lost and finish() discards it.
    bool write(std::int64_t position, std::int64_t frames, const void* const* buffers,
               std::string& errorText);
    // Finishes the file (or discards it after a failed write); false with errorText when it is not complete.
    bool finish(std::string& errorText);
    // Discards the file.
    void abort();

    std::int64_t writtenEnd() const { return written; }

private:
    struct Counts {
        std::int64_t blocks = 0;
        std::int64_t gaps = 0;
        std::int64_t silentFrames = 0;
        std::int64_t trimmedBlocks = 0;
        std::int64_t trimmedFrames = 0;
        std::int64_t droppedBlocks = 0;
        std::int64_t droppedFrames = 0;
    };

    int writeFrames(const void* const* buffers, std::int64_t skipFrames, std::int64_t frames);
    int writeSilence(std::int64_t frames);
    void logCorrection(const std::string& text);
    void logSummary(const char* outcome);
    std::string writeFailure(int result) const;

    std::shared_ptr<QuorvexPro::IClient> client;
    HostAudioFormat format;
    std::string path;
    bool opened = false;
    bool failed = false;
    std::int64_t written = 0;
    Counts counts;
    int correctionLines = 0;
    std::vector<std::uint8_t> silence;
};
