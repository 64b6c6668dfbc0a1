#include "engine/ItemOutputPlan.h"

#include "scene/OutputTemplate.h"
#include "scene/SceneNodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Orvanta {
namespace {

// How far "name (n)" is counted before the plan gives up.
constexpr int MaxNumberedName = 9999;

QString candidateName(const QString& stem, int number) {
    return number == 0 ? stem : QStringLiteral("%1 (%2)").arg(stem).arg(number);
}

} // namespace

QString ItemOutputPlan::mainOutput() const {
    if (!singleOutputPath.isEmpty()) {
        return singleOutputPath;
    }
    return files.isEmpty() ? QString() : files.first();
}

QString ItemOutputPlan::reservationKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toLower();
}

void ItemOutputPlan::removePlaceholder() const {
    if (!placeholderCreated || singleOutputPath.isEmpty()) {
        return;
    }
    const QFileInfo info(singleOutputPath);
    if (info.isFile() && info.size() == 0) {
        QFile::remove(singleOutputPath);
    }
}

ItemOutputPlan ItemOutputPlan::make(const QString& inputPath, std::shared_ptr<QuorvexPro::SceneInfo> scene,
                                    const QString& directory, QSet<QString>& reserved) {
    ItemOutputPlan plan;
    plan.made = true;
    plan.scene = std::move(scene);
    const auto outputs = SceneNodes::nodesOfType(*plan.scene, SceneNodes::Output);
    if (outputs.empty()) {
        plan.errorText = QStringLiteral("Scene \"%1\" has no output").arg(QString::fromStdString(plan.scene->name));
        return plan;
    }
    const QString stem = QFileInfo(inputPath).completeBaseName();
    const QString extension = QString::fromStdString(SceneNodes::outputExtension(*outputs.front()));
    const QDir folder(QFileInfo(directory).absoluteFilePath());

    for (int number = 0; number <= MaxNumberedName; ++number) {
        const QString outputFile =
            QDir::cleanPath(folder.filePath(candidateName(stem, number) + (extension.isEmpty() ? "" : "." + extension)));
        QStringList files;
        QSet<QString> keys;
        int scripted = 0;
        // The session's file is reserved too, so that outputs named by scripts still get distinct bases.
        bool free = !reserved.contains(reservationKey(outputFile));
        for (const auto* output : outputs) {
            if (SceneNodes::isScriptedOutput(*output)) {
                ++scripted;
                continue;
            }
            const auto fileNameTemplate =
                SceneNodes::propertyOr(*output, SceneNodes::FileName, SceneNodes::DefaultFileNameTemplate);
            const auto resolved = SceneNodes::resolveOutputTemplate(fileNameTemplate, outputFile.toStdString());
            if (!resolved) {
                plan.errorText = QStringLiteral("The file name template \"%1\" of scene \"%2\" cannot be resolved")
                                     .arg(QString::fromStdString(fileNameTemplate),
                                          QString::fromStdString(plan.scene->name));
                return plan;
            }
            const QString file = QString::fromStdString(resolved->string());
            const QString key = reservationKey(file);
            if (keys.contains(key)) {
                plan.errorText =
                    QStringLiteral("Two outputs of the scene write the same file \"%1\"").arg(QDir::toNativeSeparators(file));
                return plan;
            }
            keys.insert(key);
            files.append(file);
            free = free && !reserved.contains(key) && !QFileInfo::exists(file);
        }
        if (!free) {
            continue;
        }
        plan.outputFile = outputFile;
        plan.files = files;
        plan.scriptedOutputs = scripted;
        for (const QString& key : keys) {
            reserved.insert(key);
        }
        reserved.insert(reservationKey(outputFile));
        if (outputs.size() == 1 && files.size() == 1) {
            plan.singleOutputPath = files.first();
            QFile placeholder(plan.singleOutputPath);
            plan.placeholderCreated = placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        }
        return plan;
    }
    plan.errorText = QStringLiteral("Cannot find output file names that don't exist yet");
    return plan;
}

} // namespace Orvanta
