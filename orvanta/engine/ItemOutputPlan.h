#pragma once

#include "QuorvexPro/SceneInfo.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace Orvanta {

// The files one item will write, named from the scene's output templates and reserved against each other,
// against the other items of the batch and against files that exist.
struct ItemOutputPlan {
    std::shared_ptr<QuorvexPro::SceneInfo> scene;
    QString outputFile;       // the session's "filename": <directory>/<input name>[ (n)].<extension>
    QStringList files;        // every file the scene's placeholder templates write
    QString singleOutputPath; // set when the scene has exactly one output
    bool placeholderCreated = false;
    int scriptedOutputs = 0;  // outputs named by JavaScript templates: not checked for existing files
    QString errorText;
    bool made = false; // false for the empty plan that asks the item to plan for itself

    // The path shown for the item: the single output, else the first file, else empty.
    QString mainOutput() const;

    // Plans the outputs of inputPath for scene into directory. Reserves the files in reserved (cleaned,
    // lower-cased absolute paths) and creates an empty placeholder for a single output.
    static ItemOutputPlan make(const QString& inputPath, std::shared_ptr<QuorvexPro::SceneInfo> scene,
                               const QString& directory, QSet<QString>& reserved);

    // The form in which paths are reserved and compared.
    static QString reservationKey(const QString& path);

    // Removes the placeholder when it is still an empty file.
    void removePlaceholder() const;
};

} // namespace Orvanta
