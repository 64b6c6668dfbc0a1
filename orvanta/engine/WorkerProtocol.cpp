/*
 * Writes jobs and events as JSON objects of one line each and reads them back. The writing and
 * reading functions mirror each other key by key, so a key changed on one side must change on the
 * other. File names and scene texts go through the file name helpers to keep their bytes, while
 * the remaining texts travel as ordinary JSON strings. A job's scene and plan are optional, and a
 * missing key tells the reader that there was none. Reading is lenient: a job is refused only if
 * the line is no JSON object or lacks its file path.
 */
#include "engine/WorkerProtocol.h"

#include "engine/NativeFileName.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace Orvanta {

namespace WorkerProtocol {

namespace {

// Marks an object as an event and carries the event's name, which tells it from other output on
// the same stream.
constexpr const char* EventKey = "orvantaWorker";

// Paths keep their bytes through JSON, names that are no UTF-8 included.
QString pathFrom(const QJsonValue& value) {
    // A value that cannot be read as a file name becomes an empty string, not an error.
    return fileNameFromJson(value).value_or(QString());
}

// The scene's texts keep their bytes the same way: the worker's completion record must name the same scene.
QJsonValue bytesJson(const std::string& text) {
    return fileNameToJson(fileNameFromNative(QByteArray::fromStdString(text)));
}

// The inverse of bytesJson: back through the file name form to the native bytes.
std::string bytesFrom(const QJsonValue& value) {
    return nativeFileName(pathFrom(value)).toStdString();
}

QJsonObject sceneJson(const QuorvexPro::SceneInfo& scene) {
    QJsonArray nodes;
    for (const QuorvexPro::NodeInfo& node : scene.nodes) {
        QJsonArray properties;
        for (const auto& [key, value] : node.properties) {
            // Each property is a two-element array instead of an object member, because a JSON
            // object's key is plain text and could not carry the encoded form.
            properties.append(QJsonArray{bytesJson(key), bytesJson(value)});
        }
        nodes.append(QJsonObject{{"type", bytesJson(node.type)}, {"properties", properties}});
    }
    return {{"name", bytesJson(scene.name)}, {"nodes", nodes}};
}

std::shared_ptr<QuorvexPro::SceneInfo> sceneFrom(const QJsonObject& json) {
    auto scene = std::make_shared<QuorvexPro::SceneInfo>();
    scene->name = bytesFrom(json["name"]);
    for (const QJsonValue& nodeValue : json["nodes"].toArray()) {
        const QJsonObject nodeJson = nodeValue.toObject();
        QuorvexPro::NodeInfo node{bytesFrom(nodeJson["type"]), {}};
        for (const QJsonValue& property : nodeJson["properties"].toArray()) {
            // If a key occurs twice, the later value wins.
            node.properties[bytesFrom(property[0])] = bytesFrom(property[1]);
        }
        scene->nodes.push_back(std::move(node));
    }
    return scene;
}

// The scene is left out, since the job carries it already, and the status is reduced to its text.
QJsonObject planJson(const ItemOutputPlan& plan) {
    QJsonArray files;
    for (const QString& file : plan.files) {
        files.append(fileNameToJson(file));
    }
    return {{"outputFile", fileNameToJson(plan.outputFile)},
            {"files", files},
            {"singleOutputPath", fileNameToJson(plan.singleOutputPath)},
            {"placeholderCreated", plan.placeholderCreated},
            {"scriptedOutputs", plan.scriptedOutputs},
            {"errorText", plan.status.text()}};
}

ItemOutputPlan planFrom(const QJsonObject& json) {
    ItemOutputPlan plan;
    // Not part of the JSON: a plan is sent only if the job has one, so it counts as made.
    plan.made = true;
    plan.outputFile = pathFrom(json["outputFile"]);
    for (const auto& file : json["files"].toArray()) {
        plan.files.append(pathFrom(file));
    }
    plan.singleOutputPath = pathFrom(json["singleOutputPath"]);
    plan.placeholderCreated = json["placeholderCreated"].toBool();
    plan.scriptedOutputs = json["scriptedOutputs"].toInt();
    // An empty text stands for success.
    if (const QString error = json["errorText"].toString(); !error.isEmpty()) {
        plan.status = Orvanta::ItemOutputPlan::failure(error);
    }
    return plan;
}

} // namespace

QByteArray jobLine(const Job& job) {
    QJsonObject json{{"number", job.item.number},
                     {"filePath", fileNameToJson(job.item.filePath)},
                     {"fileName", fileNameToJson(job.item.fileName)},
                     {"sceneName", job.item.sceneName},
                     {"outputDirectory", fileNameToJson(job.item.outputDirectory)},
                     {"defaultOutputDirectory", fileNameToJson(job.defaultOutputDirectory)},
                     {"row", job.row},
                     {"decoderThreads", job.budget.decoderThreads},
                     {"encoderThreads", job.budget.encoderThreads},
                     {"logFile", job.logFile},
                     {"verbose", job.verbose}};
    if (job.item.scene) {
        json["scene"] = sceneJson(*job.item.scene);
    }
    if (job.plan) {
        json["plan"] = planJson(*job.plan);
    }
    // Compact JSON holds no raw line breaks, as those inside strings are escaped, so the one added
    // here ends the line.
    return QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
}

// On false the job is untouched, because the check comes before the first assignment.
bool readJob(const QByteArray& line, Job& job) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject() || !document.object().contains("filePath")) {
        return false;
    }
    const QJsonObject json = document.object();
    job.item.number = json["number"].toInt();
    job.item.filePath = pathFrom(json["filePath"]);
    job.item.fileName = pathFrom(json["fileName"]);
    job.item.sceneName = json["sceneName"].toString();
    job.item.outputDirectory = pathFrom(json["outputDirectory"]);
    job.defaultOutputDirectory = pathFrom(json["defaultOutputDirectory"]);
    job.row = json["row"].toInt();
    job.item.scene = json.contains("scene") ? sceneFrom(json["scene"].toObject()) : nullptr;
    // A missing thread count keeps the value the caller's job came with, unlike the plain numbers
    // above, which fall back to 0.
    job.budget.decoderThreads = json["decoderThreads"].toInt(job.budget.decoderThreads);
    job.budget.encoderThreads = json["encoderThreads"].toInt(job.budget.encoderThreads);
    job.logFile = json["logFile"].toString();
    job.verbose = json["verbose"].toBool();
    if (json.contains("plan")) {
        job.plan = planFrom(json["plan"].toObject());
        // Restores what planJson left out, so that plan and item refer to the same scene.
        job.plan->scene = job.item.scene;
    }
    return true;
}

QByteArray eventLine(const QString& event, QJsonObject values) {
    // Inserting replaces a value that already has this key, so the event name wins.
    values.insert(EventKey, event);
    return QJsonDocument(values).toJson(QJsonDocument::Compact) + '\n';
}

Event readEvent(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    // Text that is no JSON parses to a null document, which is no object, and so gives the event
    // without a name.
    if (!document.isObject() || !document.object()[EventKey].isString()) {
        return {};
    }
    return {document.object()[EventKey].toString(), document.object()};
}

} // namespace WorkerProtocol

} // namespace Orvanta
