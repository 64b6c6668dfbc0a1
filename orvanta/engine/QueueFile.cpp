#include "engine/QueueFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Orvanta::QueueFile {
namespace {

constexpr int FormatVersion = 1;

QJsonArray toArray(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

QStringList toStrings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& entry : value.toArray()) {
        list.append(entry.toString());
    }
    return list;
}

} // namespace

QByteArray encode(const QList<QueueItem>& items) {
    QJsonArray array;
    for (const QueueItem& item : items) {
        QJsonObject o;
        o["filePath"] = item.filePath;
        o["fileSize"] = double(item.fileSize);
        o["duration"] = double(item.duration);
        o["durationText"] = item.durationText;
        o["sceneName"] = item.sceneName;
        o["outputDirectory"] = item.outputDirectory;
        o["outputPath"] = item.outputPath;
        o["status"] = int(item.status);
        o["progress"] = item.progress;
        o["errorMessage"] = item.errorMessage;
        o["encodingTimeMs"] = double(item.encodingTimeMs);
        o["outputFiles"] = toArray(item.outputFiles);
        o["startedAt"] = item.startedAt.toString(Qt::ISODateWithMs);
        o["finishedAt"] = item.finishedAt.toString(Qt::ISODateWithMs);
        array.append(o);
    }
    return QJsonDocument(QJsonObject{{"version", FormatVersion}, {"items", array}})
        .toJson(QJsonDocument::Compact);
}

bool decode(const QByteArray& data, QList<QueueItem>& items, QString& error) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parse);
    if (parse.error != QJsonParseError::NoError) {
        error = QStringLiteral("%1 at offset %2").arg(parse.errorString()).arg(parse.offset);
        return false;
    }
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value("version").toInt() != FormatVersion ||
        !root.value("items").isArray()) {
        error = QStringLiteral("not a queue file of this version");
        return false;
    }
    for (const QJsonValue& value : root.value("items").toArray()) {
        const QJsonObject o = value.toObject();
        const QString path = o.value("filePath").toString();
        const int status = o.value("status").toInt(-1);
        if (!value.isObject() || path.isEmpty() || status < Pending || status > Disabled) {
            error = QStringLiteral("item %1 is damaged").arg(items.size() + 1);
            return false;
        }
        QueueItem item;
        item.filePath = path;
        item.fileName = QFileInfo(path).fileName();
        item.fileSize = qint64(o.value("fileSize").toDouble());
        item.duration = qint64(o.value("duration").toDouble(-1));
        item.durationText = o.value("durationText").toString(item.durationText);
        item.sceneName = o.value("sceneName").toString();
        item.outputDirectory = o.value("outputDirectory").toString();
        item.outputPath = o.value("outputPath").toString();
        item.status = ItemStatus(status);
        item.progress = o.value("progress").toDouble();
        item.errorMessage = o.value("errorMessage").toString();
        item.encodingTimeMs = qint64(o.value("encodingTimeMs").toDouble(-1));
        item.outputFiles = toStrings(o.value("outputFiles"));
        item.startedAt = QDateTime::fromString(o.value("startedAt").toString(), Qt::ISODateWithMs);
        item.finishedAt = QDateTime::fromString(o.value("finishedAt").toString(), Qt::ISODateWithMs);
        items.append(item);
    }
    return true;
}

// Opened without blocking and checked through the open descriptor, so that a FIFO put in its place after a
// check cannot hold the caller up.
bool readRegularFile(const QString& path, QByteArray& data, QString& error) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        error = QStringLiteral("not a regular file");
        return false;
    }
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = in.errorString();
        return false;
    }
#else
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("not a regular file");
        return false;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
#endif
    if (in.size() > MaxFileBytes) {
        error = QStringLiteral("larger than %1 MB").arg(MaxFileBytes / (1024 * 1024));
        return false;
    }
    // Read to the limit and one byte more, in case the file grows while it is read.
    data = in.read(MaxFileBytes + 1);
    if (data.size() > MaxFileBytes) {
        error = QStringLiteral("larger than %1 MB").arg(MaxFileBytes / (1024 * 1024));
        return false;
    }
    return true;
}

bool read(const QString& path, QList<QueueItem>& items, QString& error) {
    QByteArray data;
    QString reason;
    if (!readRegularFile(path, data, reason) || !decode(data, items, reason)) {
        error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    return true;
}

bool write(const QString& path, const QList<QueueItem>& items, QString& error) {
    QSaveFile out(path);
    // QSaveFile writes a temporary file beside the target and renames it over the old one on commit.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !out.open(QIODevice::WriteOnly) ||
        out.write(encode(items)) < 0 || !out.commit()) {
        error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), out.errorString());
        return false;
    }
    return true;
}

} // namespace Orvanta::QueueFile
