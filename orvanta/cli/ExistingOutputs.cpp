#include "ExistingOutputs.h"

#include "scene/OutputTemplate.h"
#include "scene/SceneNodes.h"

#include <QDir>
#include <QFileInfo>

namespace ExistingOutputs {

QStringList complete(const QString& inputPath, const QuorvexPro::SceneInfo& scene, const QString& directory) {
    const auto outputs = SceneNodes::nodesOfType(scene, SceneNodes::Output);
    if (outputs.empty()) {
        return {};
    }
    const QString extension = QString::fromStdString(SceneNodes::outputExtension(*outputs.front()));
    const QString outputFile = QDir::cleanPath(QDir(QFileInfo(directory).absoluteFilePath())
                                                   .filePath(QFileInfo(inputPath).completeBaseName() +
                                                             (extension.isEmpty() ? "" : "." + extension)));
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
