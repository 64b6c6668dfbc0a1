/*
 * Appends time-stamped lines to one file, which is either opened by path or made in the folder by
 * the first write. The public methods take the mutex, and the private helpers rely on their caller
 * to hold it, since it is not recursive. Once a file is open, writes keep using it and a changed
 * folder has no effect.
 */
#include "engine/LogFile.h"

#include "engine/NativeFileName.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace Orvanta {

LogFile::LogFile(QString filePrefix)
    : prefix(std::move(filePrefix)) {}

LogFile::~LogFile() {
    if (file) {
        std::fclose(file);
    }
}

Status LogFile::openFile(const QString& filePath) {
    const std::lock_guard lock(mutex);
    FILE* opened = std::fopen(QFile::encodeName(filePath).constData(), "a");
    if (!opened) {
        // Saved at once, because building the message may overwrite errno. A file that was already
        // open stays in use after this failure.
        const int error = errno;
        return Status::failure(-error, QStringLiteral("Cannot open the log file %1: %2")
                                           .arg(filePath, QString::fromLocal8Bit(std::strerror(error))));
    }
    if (file) {
        std::fclose(file);
    }
    file = opened;
    path = QFileInfo(filePath).absoluteFilePath();
    return {};
}

void LogFile::setFolder(const QString& logFolder) {
    const std::lock_guard lock(mutex);
    folder = logFolder;
}

void LogFile::dropOldFiles() const {
    const QFileInfoList logs = QDir(folder).entryInfoList({prefix + QStringLiteral("-*.log")},
                                                          QDir::Files | QDir::NoSymLinks, QDir::Time);
    // The list is newest first, and one place is left for the file about to be made: with 52 logs,
    // indexes 49 to 51 go and 49 files stay.
    for (qsizetype i = KeptFiles - 1; i < logs.size(); ++i) {
        QFile::remove(logs[i].filePath());
    }
}

bool LogFile::ensureFile() {
    if (file || fileFailed || folder.isEmpty()) {
        return file != nullptr;
    }
    // Set before the attempt so that each early exit leaves it set and later writes do not try
    // again; only a successful open clears it. An empty folder does not count as an attempt.
    fileFailed = true;
    if (!QDir().mkpath(folder)) {
        return false;
    }
    dropOldFiles();
    const QString name =
        QStringLiteral("%1-%2-%3.log")
            .arg(prefix, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
            .arg(QCoreApplication::applicationPid());
    const QString candidate = QDir(folder).filePath(name);
    file = std::fopen(QFile::encodeName(candidate).constData(), "a");
    if (file) {
        path = candidate;
        fileFailed = false;
    }
    return file != nullptr;
}

void LogFile::write(const QString& line) {
    const std::lock_guard lock(mutex);
    if (!ensureFile()) {
        return;
    }
    const QByteArray text = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
                             displayFileName(line) + QLatin1Char('\n'))
                                .toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), file);
    std::fflush(file);
}

QString LogFile::filePath() const {
    const std::lock_guard lock(mutex);
    return file ? path : QString();
}

} // namespace Orvanta
