#pragma once

#include "HostAudioFormat.h"
#include "QuorvexPro/IClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One export through its own core client. The host's blocks are written strictly in order: a gap before a
// block becomes silence, the part of a block before the written end is dropped. Each correction is logged
// (a bounded number of lines) and counted in the closing summary.
//
// One call at a time, except requestStop(), which another thread may call while a write runs.
class ExportSession {
public:
    // Audio and silence go to the core in steps of this many sample frames: a long gap costs no memory, and
    // a stop asked for from another thread is seen between two steps.
    static constexpr std::int64_t StepFrames = 8192;
    // The most silence one block may ask for before it; a block further ahead fails the export, since a host
    // that means it would fill the disk and hold the export for hours.
    static constexpr std::int64_t MaxGapSeconds = 600;
    // Corrections logged one by one; the rest only count in the summary.
    static constexpr int MaxCorrectionLines = 20;

    ExportSession(std::shared_ptr<QuorvexPro::IClient> client, HostAudioFormat format, std::string path);
    ~ExportSession();
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    // Sends the "export" event, the scene and the session record; false with errorText when the core refuses.
    bool open(std::shared_ptr<QuorvexPro::SceneInfo> scene, std::string& errorText);
    // One block of `frames` sample frames whose first frame is `position`. False with errorText when a buffer
    // is missing (nothing is written then), or when the core failed, the gap before the block is longer than
    // MaxGapSeconds or a stop was asked for; the export is then lost and finish() discards it.
    bool write(std::int64_t position, std::int64_t frames, const void* const* buffers,
               std::string& errorText);
    // Whether a block of `frames` sample frames comes with every buffer the format needs; false with
    // errorText when one is missing.
    bool takesBuffers(std::int64_t position, std::int64_t frames, const void* const* buffers,
                      std::string& errorText) const;
    // Finishes the file (or discards it after a failed write); false with errorText when it is not complete.
    bool finish(std::string& errorText);
    // Discards the file.
    void abort();
    // Makes a write in progress, and every later one, stop and fail; the export is then lost.
    void requestStop() { stopRequested = true; }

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

    // What writeSteps gives for a stop: core results are 0 or negative.
    static constexpr int Stopped = 1;

    bool refuseGap(std::int64_t position, std::int64_t gap, std::string& errorText);
    int writeFrames(const void* const* buffers, std::int64_t skipFrames, std::int64_t frames);
    int writeSilence(std::int64_t frames);
    int writeSteps(QuorvexPro::Planes planes, std::size_t advanceBytes, std::int64_t frames);
    void logCorrection(const std::string& text);
    void logSummary(const char* outcome);
    std::string writeFailure(int result) const;
    std::string maxGapText() const;

    std::shared_ptr<QuorvexPro::IClient> client;
    HostAudioFormat format;
    std::string path;
    bool opened = false;
    bool failed = false;
    std::int64_t written = 0;
    Counts counts;
    int correctionLines = 0;
    std::vector<std::uint8_t> silence;
    std::atomic<bool> stopRequested{false};
};
