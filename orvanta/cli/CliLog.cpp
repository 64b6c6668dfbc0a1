/*
 * Gathers the lines of FFmpeg and the core in one log file and, with verbose set, on the terminal
 * too. The capture callbacks add a prefix and go through write, which may echo the line; record
 * stops at the file. Both append under the same mutex, so lines from several threads reach the
 * file one at a time.
 */
#include "CliLog.h"

#include "engine/LogCapture.h"
#include "engine/NativeFileName.h"

#include <cstdio>

namespace Orvanta::Cli {

CliLog& CliLog::instance() {
    static CliLog log;
    return log;
}

bool CliLog::openFile(const QString& filePath, QString& error) {
    const Status opened = file.openFile(filePath);
    error = opened.text();
    return opened.ok();
}

void CliLog::setLogFolder(const QString& folder) {
    file.setFolder(folder);
}

void CliLog::setVerbose(bool on) {
    const std::lock_guard lock(mutex);
    verbose = on;
}

void CliLog::setEcho(std::function<void(const QString&)> target) {
    const std::lock_guard lock(mutex);
    echo = std::move(target);
}

bool CliLog::append(const QString& line) {
    file.write(line);
    return verbose;
}

void CliLog::write(const QString& line) {
    std::function<void(const QString&)> target;
    {
        const std::lock_guard lock(mutex);
        if (!append(line)) {
            return;
        }
        // Copied under the mutex and called after its release: an echo that logs or calls a setter
        // would otherwise lock the same mutex twice.
        target = echo;
    }
    if (target) {
        target(line);
    } else {
        std::fprintf(stderr, "%s\n", Orvanta::displayFileName(line).toLocal8Bit().constData());
    }
}

void CliLog::record(const QString& line) {
    const std::lock_guard lock(mutex);
    append(line);
}

QString CliLog::filePath() const {
    return file.filePath();
}

void CliLog::captureFFmpeg() {
    LogCapture::captureFFmpeg(
        [](const QString& line) { CliLog::instance().write(QStringLiteral("FFmpeg: ") + line); });
}

QuorvexPro::LogCallback CliLog::coreCallback() {
    return [](std::string line) {
        CliLog::instance().write(QStringLiteral("Core: ") + QString::fromStdString(line));
    };
}

} // namespace Orvanta::Cli
