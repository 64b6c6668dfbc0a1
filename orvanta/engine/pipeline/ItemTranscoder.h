#pragma once

#include "QuorvexPro/IClient.h"
#include "engine/ItemOutputPlan.h"
#include "engine/QueueItem.h"
#include "engine/ThreadBudget.h"
#include "pipeline/ItemEvents.h"
#include "pipeline/TranscodeState.h"

#include <atomic>
#include <functional>

namespace Orvanta {

// Takes one item through planning, demuxing, decoding and the core session: the driver of the pipeline. It
// knows nothing of who runs it: what it has to tell goes to its events, its share of the machine comes as the
// budget.
class ItemTranscoder {
public:
    ItemTranscoder(const QueueItem& item, QuorvexPro::IClient& client, ThreadBudget budget, ItemEvents events,
                   std::function<bool()> stopRequested);

    // Done, or the first failure with the text the item shows; the caller turns it into its own report.
    Status run(const QString& defaultOutputDirectory, ItemOutputPlan& plan);

private:
    Status checkScene() const;
    Status preparePlan(const QString& defaultOutputDirectory, ItemOutputPlan& plan) const;
    // Tells the core the scene and the thread hint, and the events the output, before the input is opened.
    void prepareCore(const ItemOutputPlan& plan) const;
    // Opens the input, chooses its streams and opens their decoders.
    Status openDecoders();
    Status openInput();
    Status chooseStreams();
    Status openDecoder(AVStream* stream, FFmpeg::CodecContext& decoder, const char* kind);
    Status readLoop(TranscodeState& state, AVPacket* packet);
    Status finishInput(TranscodeState& state);
    void logSummary(const TranscodeState& state) const;
    // After the input's end: the summary, then the session closed with its outputs kept (an item that wrote
    // nothing keeps none).
    Status closeSession(const TranscodeState& state, SessionGuard& guard) const;

    const QueueItem& item;
    QuorvexPro::IClient& client;
    const ThreadBudget budget;
    const ItemEvents events;
    std::function<bool()> stopRequested;
    FFmpeg::InputFormat input;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVStream* unusedStream = nullptr; // of a kind the scene does not encode; discarded by the demuxer
    FFmpeg::CodecContext videoDecoder;
    FFmpeg::CodecContext audioDecoder;
    // The size of a picture the video decoder refused as too large (width << 32 | height), 0 when none.
    std::atomic<std::int64_t> refusedPicture{0};
};

} // namespace Orvanta
