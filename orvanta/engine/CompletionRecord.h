#pragma once

#include "QuorvexPro/SceneInfo.h"
#include "engine/pipeline/Status.h"

#include <QString>
#include <QStringList>

namespace Orvanta {

// Which input and which scene made the finished outputs of a folder, so that a re-run can tell an output it
// made from a file that only has the same name. One small JSON file per output folder, replaced whole by a
// rename under a lock, so that processes and machines that finish items in one folder at once keep every
// entry (the format is in docs/scenes.md). The rule for skipping lives here, so that the command line and the
// window skip alike.
class CompletionRecord {
public:
    static constexpr const char* FileName = ".orvanta-completed.json";
    // A record beyond this size is not read: it is taken for missing, and the items run.
    static constexpr qint64 MaxBytes = 64LL * 1024 * 1024;

    // Notes that inputPath, encoded with scene into folder, made files (paths in folder or its subfolders).
    // Replaces an entry of the same input and scene. A failure's text names the file and the reason.
    static Status note(const QString& folder, const QString& inputPath, const QuorvexPro::SceneInfo& scene,
                       const QStringList& files);

    // The outputs that inputPath, as it is now, made with scene, as it is now, when the record says so and
    // every one of them is still there at the size recorded; empty otherwise. A missing, unreadable or
    // foreign record, a changed input or scene, and an entry naming the input itself all give empty.
    static QStringList completedOutputs(const QString& folder, const QString& inputPath,
                                        const QuorvexPro::SceneInfo& scene);

    // The lock file beside the record: byte 0 guards the record's updates, the other bytes are items' locks
    // (ItemLock).
    static QString lockFile(const QString& folder);
    // The byte of the lock file that stands for inputPath with scene; 0 when the input cannot be read.
    static quint64 itemByte(const QString& inputPath, const QuorvexPro::SceneInfo& scene);

    // A hash of everything that defines the scene: its name and every node's type and properties.
    static QString sceneHash(const QuorvexPro::SceneInfo& scene);
};

} // namespace Orvanta
