#pragma once

#include "RecordingClient.h"
#include "engine/BatchProcessor.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Runs one item through BatchProcessor::runItem with a recording core and keeps what it reported.
struct PipelineRun {
    int result = -1;
    QString error;
    QString resolved;  // the last itemOutputResolved
    QString completed; // itemCompleted's path
    QList<double> progress;
    std::shared_ptr<RecordingClient> core = std::make_shared<RecordingClient>();
};

struct PipelineOptions {
    QString outputDirectory;
    std::shared_ptr<QuorvexPro::SceneInfo> scene; // default: one output, extension "mkv"
    std::function<void(RecordingClient&)> prepare;
    // Called on every progress report with the processor, e.g. to stop it.
    std::function<void(Orvanta::BatchProcessor&, double)> onProgress;
};

std::shared_ptr<QuorvexPro::SceneInfo> singleOutputScene(const std::string& extension = "mkv");
PipelineRun runPipeline(const QString& input, const PipelineOptions& options);

// Indices 0, 1, 2, ... in order: the constant-rate output never skips or reorders.
bool contiguous(const RecordingClient& core);

// Samples of the recorded audio of a mono 16-bit track, in order.
std::vector<qint16> recordedMono16(const RecordingClient& core);
// The first channel of the recorded audio as floats, for 16-bit and float tracks, packed or planar.
std::vector<float> recordedFirstChannel(const RecordingClient& core);
