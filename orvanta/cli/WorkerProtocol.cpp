/*
 * Turns a worker's job and its events into single lines of JSON, and back. A job travels from
 * jobLine() to readJob(), an event from eventLine() to readEvent(). The job and plan keys are
 * spelled out in both the writer and the reader, so a key renamed on one side only is silently
 * read as a default value.
 */
#include "WorkerProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace WorkerProtocol {

namespace {

// Marks a line as an event; its value is the event's name.
constexpr const char* EventKey = "orvantaWorker";

QJsonObject planJson(const Orvanta::ItemOutputPlan& plan) {
    return {{"outputFile", plan.outputFile},
            {"files", QJsonArray::fromStringList(plan.files)},
            {"singleOutputPath", plan.singleOutputPath},
            {"placeholderCreated", plan.placeholderCreated},
            {"scriptedOutputs", plan.scriptedOutputs},
            {"errorText", plan.errorText}};
}

// Counterpart of planJson(). made has no key of its own: a plan is only sent when there is one, so
// its presence says it.
Orvanta::ItemOutputPlan planFrom(const QJsonObject& json) {
    Orvanta::ItemOutputPlan plan;
    plan.made = true;
    plan.outputFile = json["outputFile"].toString();
    for (const auto& file : json["files"].toArray()) {
        plan.files.append(file.toString());
    }
    plan.singleOutputPath = json["singleOutputPath"].toString();
    plan.placeholderCreated = json["placeholderCreated"].toBool();
    plan.scriptedOutputs = json["scriptedOutputs"].toInt();
    plan.errorText = json["errorText"].toString();
    return plan;
}

} // namespace

QByteArray jobLine(const Job& job) {
    QJsonObject json{{"number", job.item.number},
                     {"filePath", job.item.filePath},
                     {"fileName", job.item.fileName},
                     {"sceneName", job.item.sceneName},
                     {"outputDirectory", job.item.outputDirectory},
                     {"defaultOutputDirectory", job.defaultOutputDirectory},
                     {"row", job.row},
                     {"scenesFile", job.scenesFile},
                     {"decoderThreads", job.budget.decoderThreads},
                     {"encoderThreads", job.budget.encoderThreads},
                     {"logFile", job.logFile},
                     {"verbose", job.verbose}};
    // Without a plan the key is left out altogether, which readJob() tells apart from an empty
    // plan.
    if (job.plan) {
        json["plan"] = planJson(*job.plan);
    }
    // Compact JSON holds no line breaks, and those inside strings are escaped, so this newline is
    // the only one and a single getline() reads the whole job.
    return QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
}

// Only filePath is required; on false, job is untouched. Other missing keys become an empty
// string, 0 or false.
bool readJob(const QByteArray& line, Job& job) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject() || !document.object().contains("filePath")) {
        return false;
    }
    const QJsonObject json = document.object();
    job.item.number = json["number"].toInt();
    job.item.filePath = json["filePath"].toString();
    job.item.fileName = json["fileName"].toString();
    job.item.sceneName = json["sceneName"].toString();
    job.item.outputDirectory = json["outputDirectory"].toString();
    job.defaultOutputDirectory = json["defaultOutputDirectory"].toString();
    job.row = json["row"].toInt();
    job.scenesFile = json["scenesFile"].toString();
    // A missing or non-numeric thread count keeps the value that job came with, instead of
    // becoming 0.
    job.budget.decoderThreads = json["decoderThreads"].toInt(job.budget.decoderThreads);
    job.budget.encoderThreads = json["encoderThreads"].toInt(job.budget.encoderThreads);
    job.logFile = json["logFile"].toString();
    job.verbose = json["verbose"].toBool();
    if (json.contains("plan")) {
        job.plan = planFrom(json["plan"].toObject());
    }
    return true;
}

// An empty key gives an event with a name only, such as {"orvantaWorker":"alive"}. The key must
// not be EventKey itself, as it would overwrite the name.
QByteArray eventLine(const QString& event, const QString& key, const QJsonValue& value) {
    QJsonObject json{{EventKey, event}};
    if (!key.isEmpty()) {
        json[key] = value;
    }
    return QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
}

// A line that is no JSON object or lacks a string under EventKey gives a default Event, so other
// text on the stream is not taken for one. Otherwise the whole object is returned with the name,
// and the caller picks its values from it.
Event readEvent(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject() || !document.object()[EventKey].isString()) {
        return {};
    }
    return {document.object()[EventKey].toString(), document.object()};
}

} // namespace WorkerProtocol
