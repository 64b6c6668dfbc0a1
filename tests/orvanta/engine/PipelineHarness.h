#pragma once

#include "Fixtures.h"
#include "RecordingClient.h"
#include "engine/BatchProcessor.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

// What the pipeline test classes share: generated inputs and an output folder that every test starts empty.
// A test class derives from it beside QObject and calls ready() in initTestCase() and emptyOutput() in
// cleanup().
class PipelineFolders {
protected:
    // Quiets FFmpeg's log and makes the fixture maker; false when a folder could not be made.
    bool ready();
    // Every test starts with an empty output folder, so numbering never depends on the order of the tests.
    void emptyOutput() const;
    // One item through the pipeline, into the output folder unless the options name another.
    PipelineRun run(const QString& input, PipelineOptions options = {}) const;

    QTemporaryDir fixtureDir;
    QTemporaryDir outputDir;
    std::unique_ptr<Fixtures> fixtures;
};

// Indices 0, 1, 2, ... in order: the constant-rate output never skips or reorders.
bool contiguous(const RecordingClient& core);

// Samples of the recorded audio of a mono 16-bit track, in order.
std::vector<qint16> recordedMono16(const RecordingClient& core);
// The first channel of the recorded audio as floats, for 16-bit and float tracks, packed or planar.
std::vector<float> recordedFirstChannel(const RecordingClient& core);
