#include "CliLog.h"

#include "engine/NativeFileName.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/log.h>
}

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace Orvanta::Cli {

namespace {

void ffmpegMessage(void* context, int level, const char* format, va_list arguments) {
    if (level > av_log_get_level()) {
        return;
    }
    // FFmpeg hands over pieces of lines; each thread gathers its own until the line ends.
    thread_local std::string pending;
    thread_local int printPrefix = 1;
    char piece[1024];
    av_log_format_line2(context, level, format, arguments, piece, sizeof(piece), &printPrefix);
    pending += piece;
    if (pending.empty() || pending.back() != '\n') {
        return;
    }
    pending.pop_back();
    if (!pending.empty()) {
        CliLog::instance().write(QStringLiteral("FFmpeg: ") + QString::fromUtf8(pending));
    }
    pending.clear();
}

} // namespace

CliLog& CliLog::instance() {
    static CliLog log;
    return log;
}

CliLog::~CliLog() {
    if (file) {
        std::fclose(file);
    }
}

bool CliLog::openFile(const QString& filePath, QString& error) {
    const std::lock_guard lock(mutex);
    FILE* opened = std::fopen(QFile::encodeName(filePath).constData(), "a");
    if (!opened) {
        error = QStringLiteral("Cannot open the log file %1: %2")
                    .arg(filePath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (file) {
        std::fclose(file);
    }
    file = opened;
    path = QFileInfo(filePath).absoluteFilePath();
    return true;
}

void CliLog::setLogFolder(const QString& folder) {
    const std::lock_guard lock(mutex);
    logFolder = folder;
}

void CliLog::setVerbose(bool on) {
    const std::lock_guard lock(mutex);
    verbose = on;
}

void CliLog::setEcho(std::function<void(const QString&)> target) {
    const std::lock_guard lock(mutex);
    echo = std::move(target);
}

namespace {

// The log folder keeps this many of orvanta-cli's own files; a new one ends the oldest beyond it. Farm tasks
// and scripts that run orvanta-cli thousands of times would fill it otherwise.
constexpr int KeptLogFiles = 50;

void dropOldLogs(const QString& folder) {
    const QFileInfoList logs = QDir(folder).entryInfoList({QStringLiteral("orvanta-cli-*.log")},
                                                          QDir::Files | QDir::NoSymLinks, QDir::Time);
    for (qsizetype i = KeptLogFiles - 1; i < logs.size(); ++i) {
        QFile::remove(logs[i].filePath());
    }
}

} // namespace

bool CliLog::ensureFile() {
    if (file || fileFailed || logFolder.isEmpty()) {
        return file != nullptr;
    }
    fileFailed = true;
    if (!QDir().mkpath(logFolder)) {
        return false;
    }
    dropOldLogs(logFolder);
    const QString name = QStringLiteral("orvanta-cli-%1-%2.log")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                             .arg(QCoreApplication::applicationPid());
    const QString candidate = QDir(logFolder).filePath(name);
    file = std::fopen(QFile::encodeName(candidate).constData(), "a");
    if (file) {
        path = candidate;
        fileFailed = false;
    }
    return file != nullptr;
}

bool CliLog::append(const QString& line) {
    if (ensureFile()) {
        const QByteArray text = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
                                 Orvanta::displayFileName(line) + QLatin1Char('\n'))
                                    .toUtf8();
        std::fwrite(text.constData(), 1, std::size_t(text.size()), file);
        std::fflush(file);
    }
    return verbose;
}

void CliLog::write(const QString& line) {
    std::function<void(const QString&)> target;
    {
        const std::lock_guard lock(mutex);
        if (!append(line)) {
            return;
        }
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
    const std::lock_guard lock(mutex);
    return file ? path : QString();
}

void CliLog::captureFFmpeg() {
    av_log_set_callback(ffmpegMessage);
}

QuorvexPro::LogCallback CliLog::coreCallback() {
    return [](std::string line) {
        CliLog::instance().write(QStringLiteral("Core: ") + QString::fromStdString(line));
    };
}

} // namespace Orvanta::Cli
