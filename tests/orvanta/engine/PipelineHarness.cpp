/*
 * Drives one input through the batch processor with a recording client in place of the core, and
 * turns the recorded writes into values a test can compare. runPipeline builds the queue item,
 * waits for the processor to finish it and collects the signals in the PipelineRun it returns. The
 * comparison helpers then read the client held by that result. PipelineFolders supplies the
 * folders: ready has to succeed before the fixtures are used, and run fills in the shared output
 * folder.
 */
#include "PipelineHarness.h"

#include "scene/SceneNodes.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

// The scene carries no encoder nodes; tests that need them append to nodes. The container stays
// matroska whatever extension is asked for.
std::shared_ptr<QuorvexPro::SceneInfo> singleOutputScene(const std::string& extension) {
    auto scene = std::make_shared<QuorvexPro::SceneInfo>();
    scene->name = "recording";
    scene->nodes = {
        {SceneNodes::Output, {{SceneNodes::Container, "matroska"}, {SceneNodes::Extension, extension}}}};
    return scene;
}

PipelineRun runPipeline(const QString& input, const PipelineOptions& options) {
    PipelineRun run;
    // Runs before the processor exists, so results planted in the client apply from its first
    // call.
    if (options.prepare) {
        options.prepare(*run.core);
    }
    Orvanta::BatchProcessor processor(run.core);
    // Connected without a receiver object, the lambdas run directly in the emitting thread, so no
    // event loop is needed. They write into run, which outlives the processor.
    QObject::connect(&processor, &Orvanta::BatchProcessor::itemOutputResolved,
                     [&](int, const QString& path) { run.resolved = path; });
    QObject::connect(&processor, &Orvanta::BatchProcessor::itemCompleted,
                     [&](int, const QString& path) { run.completed = path; });
    QObject::connect(&processor, &Orvanta::BatchProcessor::itemFailed,
                     [&](int, const QString& error) { run.error = error; });
    QObject::connect(&processor, &Orvanta::BatchProcessor::itemProgress, [&](int, double percent) {
        run.progress.append(percent);
        if (options.onProgress) {
            options.onProgress(processor, percent);
        }
    });
    Orvanta::QueueItem item;
    item.number = 1;
    item.filePath = input;
    item.fileName = QFileInfo(input).fileName();
    item.scene = options.scene ? options.scene : singleOutputScene();
    item.sceneName = QString::fromStdString(item.scene->name);
    item.outputDirectory = options.outputDirectory;
    run.result = processor.runItem(item, QString(), 0, nullptr, std::nullopt);
    if (qEnvironmentVariableIsSet("PIPELINE_DEBUG")) {
        for (const auto& line : run.core->logs) {
            qDebug("log: %s", line.c_str());
        }
        QString indices;
        for (const auto& write : run.core->video) {
            indices += QString::number(write.index) + ":" + QString::number(write.fingerprint % 1000) + " ";
        }
        qDebug("video: %s", qPrintable(indices));
    }
    return run;
}

bool contiguous(const RecordingClient& core) {
    // An empty recording returns true as well.
    for (std::size_t i = 0; i < core.video.size(); ++i) {
        if (core.video[i].index != std::int64_t(i)) {
            return false;
        }
    }
    return true;
}

std::vector<qint16> recordedMono16(const RecordingClient& core) {
    std::vector<qint16> samples;
    for (const auto& write : core.audio) {
        const std::size_t first = samples.size();
        // An odd last byte is dropped: 5 bytes give 2 samples, with 4 bytes copied.
        samples.resize(first + write.bytes / 2);
        std::memcpy(samples.data() + first, write.firstPlane.data(), write.bytes / 2 * 2);
    }
    return samples;
}

std::vector<float> recordedFirstChannel(const RecordingClient& core) {
    std::string format;
    int channels = 1;
    for (const auto& track : core.record.tracks) {
        const auto type = track.find("type");
        if (type != track.end() && std::get<std::string>(type->second) == "audio") {
            format = std::get<std::string>(track.at("format"));
            const std::string layout = std::get<std::string>(track.at("channellayout"));
            // Other layouts give 0, which the stride below raises to 1; a stride of 0 would keep
            // the sample loop from ending.
            channels = layout == "mono" ? 1 : layout == "stereo" ? 2 : 0;
        }
    }
    const bool planar = !format.empty() && format.back() == 'p';
    const bool isFloat = format.rfind("flt", 0) == 0;
    const std::size_t bytes = isFloat ? 4 : 2;
    // Distance between two samples of the first channel: packed 16-bit stereo steps 2 * 2 = 4
    // bytes, planar float 4 * 1 = 4.
    const std::size_t stride = bytes * (planar ? 1 : std::size_t(std::max(channels, 1)));
    std::vector<float> samples;
    for (const auto& write : core.audio) {
        for (std::size_t at = 0; at + bytes <= write.bytes; at += stride) {
            if (isFloat) {
                float value;
                std::memcpy(&value, write.firstPlane.data() + at, 4);
                samples.push_back(value);
            } else {
                qint16 value;
                std::memcpy(&value, write.firstPlane.data() + at, 2);
                samples.push_back(float(value) / 32768.0f);
            }
        }
    }
    return samples;
}

bool PipelineFolders::ready() {
    av_log_set_level(AV_LOG_QUIET);
    if (!fixtureDir.isValid() || !outputDir.isValid()) {
        return false;
    }
    fixtures = std::make_unique<Fixtures>(fixtureDir.path());
    return true;
}

void PipelineFolders::emptyOutput() const {
    // Subfolders made by a test go too. The folder is created again at the same path, so outputDir
    // stays usable.
    QDir(outputDir.path()).removeRecursively();
    QDir().mkpath(outputDir.path());
}

PipelineRun PipelineFolders::run(const QString& input, PipelineOptions options) const {
    // options is a copy, so the default does not reach the caller's object.
    if (options.outputDirectory.isEmpty()) {
        options.outputDirectory = outputDir.path();
    }
    return runPipeline(input, options);
}
