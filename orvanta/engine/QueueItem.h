#pragma once

#include "QuorvexPro/SceneInfo.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>

namespace Orvanta {

// The state of a queued item; the number is stored and compared.
enum ItemStatus : int { Pending = 0, Processing = 1, Completed = 2, Failed = 3, Disabled = 4 };

// One queued input with its scene, output directory, state and progress. A plain value, copied freely.
struct QueueItem {
    int number = 0;
    QString filePath;
    QString fileName;
    QString fileSizeText;
    QString durationText = QStringLiteral("--:--:--");
    qint64 duration = -1;
    qint64 fileSize = 0;
    QString sceneName;
    std::shared_ptr<QuorvexPro::SceneInfo> scene;
    QString outputDirectory;
    QString outputPath;
    ItemStatus status = Pending;
    double progress = 0;
    QString errorMessage;
    QElapsedTimer timer;
    qint64 encodingTimeMs = -1;
    // For the window's details: every file the item's plan named, and when its run began and ended.
    QStringList outputFiles;
    QDateTime startedAt;
    QDateTime finishedAt;
    // The lines of the core's and FFmpeg's log that the item's last run caused (ItemLog bounds them).
    QStringList logLines;
};

} // namespace Orvanta
