#pragma once

#include "engine/pipeline/Status.h"

#include <QString>

#include <cstdio>
#include <mutex>

namespace Orvanta {

// One of Orvanta's own log files: each line with its time stamp ("2026-03-01T10:00:00.300 text"), flushed at
// once. Without a file given, it is made in the folder on the first line as
// "<prefix>-yyyyMMdd-HHmmss-<pid>.log", and the oldest of the folder's files of that prefix beyond
// KeptFiles go. Safe to write from any thread.
class LogFile {
public:
    // Farm tasks and scripts that start Orvanta thousands of times would fill the folder otherwise.
    static constexpr int KeptFiles = 50;

    explicit LogFile(QString prefix);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Appends to path from now on; a failure names the file and the reason.
    Status openFile(const QString& path);
    void setFolder(const QString& folder);
    void write(const QString& line);
    // The file written so far, empty when nothing was written.
    QString filePath() const;

private:
    bool ensureFile();
    void dropOldFiles() const;

    const QString prefix;
    mutable std::mutex mutex;
    FILE* file = nullptr;
    QString path;
    QString folder;
    bool fileFailed = false;
};

} // namespace Orvanta
