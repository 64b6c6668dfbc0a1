#pragma once

#include "engine/ItemOutputPlan.h"
#include "engine/QueueItem.h"
#include "engine/ThreadBudget.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace Orvanta {

// How an isolated batch (IsolatedItemRunner) talks to the worker process of one item: the parent writes one
// job line to the worker's standard input; the worker writes one JSON object per line to its standard output
// for every event.
namespace WorkerProtocol {

// The worker: orvanta-cli, made a worker by this hidden first argument.
inline constexpr const char* WorkerProgram = "orvanta-cli";
inline constexpr const char* WorkerArgument = "--run-isolated-item";

struct Job {
    // With its scene as the batch has it, so that the worker encodes and records the item with the very scene
    // the batch was started with, wherever the scenes came from.
    QueueItem item;
    QString defaultOutputDirectory;
    int row = 0;
    std::optional<ItemOutputPlan> plan;
    ThreadBudget budget;
    QString logFile; // the batch's log file, empty when none was asked for
    bool verbose = false;
};

QByteArray jobLine(const Job& job);
// False when the line is no job.
bool readJob(const QByteArray& line, Job& job);

// Events, with their values: "resolved" (output), "progress" (percent), "throughput" (frames, mediaSeconds,
// durationSeconds), "message" (text), "log" (line), "alive", "completed" (output, files), "failed" (error).
QByteArray eventLine(const QString& event, QJsonObject values = {});
struct Event {
    QString name; // empty for a line that is no event: a core may print on its own
    QJsonObject values;
};
Event readEvent(const QByteArray& line);

} // namespace WorkerProtocol

} // namespace Orvanta
