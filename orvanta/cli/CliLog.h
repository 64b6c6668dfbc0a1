#pragma once

#include "QuorvexPro/IClient.h"
#include "engine/LogFile.h"

#include <QString>

#include <functional>
#include <mutex>
#include <string>

namespace Orvanta::Cli {

// orvanta-cli's log: FFmpeg's own messages (which would otherwise land on the terminal), the core's messages
// when a log file was asked for, and one line per outcome. Safe to write from any thread.
class CliLog {
public:
    static CliLog& instance();

    // Appends to path from now on; false with error set when it cannot be opened.
    bool openFile(const QString& path, QString& error);
    // Without a file of its own, the log is made in folder on its first line.
    void setLogFolder(const QString& folder);
    // With verbose set, every line also goes to echo (or standard error when echo is empty).
    void setVerbose(bool verbose);
    void setEcho(std::function<void(const QString&)> echo);

    void write(const QString& line);
    // A line for the file only: what the terminal shows anyway (outcomes).
    void record(const QString& line);
    // The file written so far, empty when nothing was written.
    QString filePath() const;

    // Routes FFmpeg's messages here.
    void captureFFmpeg();
    // A callback for a core client's init that writes the client's lines here.
    QuorvexPro::LogCallback coreCallback();

private:
    CliLog() = default;
    // Appends to the file; false when verbose asks for the line on the terminal too. Holds the mutex.
    bool append(const QString& line);

    // Lock order: mutex, then the file's own.
    mutable std::mutex mutex;
    LogFile file{QStringLiteral("orvanta-cli")};
    bool verbose = false;
    std::function<void(const QString&)> echo;
};

} // namespace Orvanta::Cli
