/*
 * Looks for the files an earlier run would have left for one input, without encoding anything. It
 * builds the name the batch would give the item, resolves each output node's template against it
 * and checks the result on disk. The answer is all or nothing: one missing or empty file gives an
 * empty list.
 */
#include "ExistingOutputs.h"

#include "scene/OutputTemplate.h"
#include "scene/SceneNodes.h"

#include <QDir>
#include <QFileInfo>

namespace ExistingOutputs {

QStringList complete(const QString& inputPath, const QuorvexPro::SceneInfo& scene, const QString& directory,
                     int sameNameBefore) {
    const auto outputs = SceneNodes::nodesOfType(scene, SceneNodes::Output);
    if (outputs.empty()) {
        return {};
    }
    const QString extension = QString::fromStdString(SceneNodes::outputExtension(*outputs.front()));
    // Numbered as the output plan numbers a name that an earlier item of the batch holds.
    const QString stem =
        sameNameBefore == 0
            ? QFileInfo(inputPath).completeBaseName()
            : QStringLiteral("%1 (%2)").arg(QFileInfo(inputPath).completeBaseName()).arg(sameNameBefore);
    // For /in/a.b.mov with sameNameBefore 2, extension mp4 and directory /out this is "/out/a.b
    // (2).mp4"; only the last suffix of the input is dropped.
    const QString outputFile =
        QDir::cleanPath(QDir(QFileInfo(directory).absoluteFilePath())
                            .filePath(stem + (extension.isEmpty() ? "" : "." + extension)));
    QStringList files;
    for (const auto* output : outputs) {
        if (SceneNodes::isScriptedOutput(*output)) {
            return {};
        }
        const auto resolved = SceneNodes::resolveOutputTemplate(
            SceneNodes::propertyOr(*output, SceneNodes::FileName, SceneNodes::DefaultFileNameTemplate),
            outputFile.toStdString());
        const QFileInfo file(resolved ? QString::fromStdString(resolved->string()) : QString());
        if (!resolved || !file.isFile() || file.size() == 0) {
            return {};
        }
        files.append(file.filePath());
    }
    return files;
}

} // namespace ExistingOutputs
