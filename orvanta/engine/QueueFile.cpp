/*
 * Turns a list of QueueItem into versioned JSON and back, and moves that JSON to and from disk.
 * read fetches the bytes through readRegularFile, hands them to decode and puts the path in front
 * of either one's error; write encodes and replaces the target in one step. decode is all or
 * nothing: one bad item refuses the whole file. encode and decode repeat the key names as
 * literals, so a new field has to be added to both.
 */
#include "engine/QueueFile.h"

#include "engine/NativeFileName.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Orvanta::QueueFile {
namespace {

// encode writes this number and decode accepts no other, so raising it makes files written before
// unreadable.
constexpr int FormatVersion = 1;

// A queue file that is no queue of this version; the code says the data is invalid.
Status damaged(const QString& text) {
    return Status::failure(-EINVAL, text);
}

// Paths keep their bytes: a name that is no UTF-8 is written as {"bytes": base64}, as the window can queue
// it.
QJsonArray toArray(const QStringList& list) {
    QJsonArray array;
    for (const QString& name : list) {
        array.append(fileNameToJson(name));
    }
    return array;
}

// A malformed entry becomes an empty string and keeps its place; a value that is no array gives an
// empty list.
QStringList toStrings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& entry : value.toArray()) {
        list.append(fileNameFromJson(entry).value_or(QString()));
    }
    return list;
}

QString pathFrom(const QJsonValue& value) {
    return fileNameFromJson(value).value_or(QString());
}

} // namespace

// number, fileName, fileSizeText, scene, timer and logLines are not written; decode rebuilds only
// fileName, from the path.
QByteArray encode(const QList<QueueItem>& items) {
    QJsonArray array;
    for (const QueueItem& item : items) {
        QJsonObject o;
        o["filePath"] = fileNameToJson(item.filePath);
        o["fileSize"] = double(item.fileSize);
        o["duration"] = double(item.duration);
        o["durationText"] = item.durationText;
        o["sceneName"] = item.sceneName;
        o["outputDirectory"] = fileNameToJson(item.outputDirectory);
        o["outputPath"] = fileNameToJson(item.outputPath);
        // The enum's numbers are part of the format: renumbering ItemStatus would change what
        // stored files mean.
        o["status"] = int(item.status);
        o["progress"] = item.progress;
        o["errorMessage"] = item.errorMessage;
        o["encodingTimeMs"] = double(item.encodingTimeMs);
        o["outputFiles"] = toArray(item.outputFiles);
        // An unset time is written as an empty string, which decode reads back as an invalid
        // QDateTime.
        o["startedAt"] = item.startedAt.toString(Qt::ISODateWithMs);
        o["finishedAt"] = item.finishedAt.toString(Qt::ISODateWithMs);
        array.append(o);
    }
    return QJsonDocument(QJsonObject{{"version", FormatVersion}, {"items", array}})
        .toJson(QJsonDocument::Compact);
}

Result<QList<QueueItem>> decode(const QByteArray& data) {
    QList<QueueItem> items;
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parse);
    if (parse.error != QJsonParseError::NoError) {
        return damaged(QStringLiteral("%1 at offset %2").arg(parse.errorString()).arg(parse.offset));
    }
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value("version").toInt() != FormatVersion ||
        !root.value("items").isArray()) {
        return damaged(QStringLiteral("not a queue file of this version"));
    }
    for (const QJsonValue& value : root.value("items").toArray()) {
        const QJsonObject o = value.toObject();
        const QString path = pathFrom(o.value("filePath"));
        // A missing or non-integer status becomes -1, which the range check below refuses, so the
        // cast to ItemStatus further down gets only 0 to 4.
        const int status = o.value("status").toInt(-1);
        if (!value.isObject() || path.isEmpty() || status < Pending || status > Disabled) {
            return damaged(QStringLiteral("item %1 is damaged").arg(items.size() + 1));
        }
        QueueItem item;
        item.filePath = path;
        item.fileName = QFileInfo(path).fileName();
        item.fileSize = qint64(o.value("fileSize").toDouble());
        // Missing values fall back to what a new QueueItem holds: -1 here, and the dashes for the
        // text below.
        item.duration = qint64(o.value("duration").toDouble(-1));
        item.durationText = o.value("durationText").toString(item.durationText);
        item.sceneName = o.value("sceneName").toString();
        item.outputDirectory = pathFrom(o.value("outputDirectory"));
        item.outputPath = pathFrom(o.value("outputPath"));
        // Kept as stored, so a caller has to expect items marked Processing that it never started.
        item.status = ItemStatus(status);
        item.progress = o.value("progress").toDouble();
        item.errorMessage = o.value("errorMessage").toString();
        item.encodingTimeMs = qint64(o.value("encodingTimeMs").toDouble(-1));
        item.outputFiles = toStrings(o.value("outputFiles"));
        item.startedAt = QDateTime::fromString(o.value("startedAt").toString(), Qt::ISODateWithMs);
        item.finishedAt = QDateTime::fromString(o.value("finishedAt").toString(), Qt::ISODateWithMs);
        items.append(item);
    }
    return items;
}

// Opened without blocking and checked through the open descriptor, so that a FIFO put in its place after a
// check cannot hold the caller up.
Result<QByteArray> readRegularFile(const QString& path) {
#ifdef Q_OS_UNIX
    // O_NONBLOCK lets the open of a FIFO without a writer return at once; O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Copied first, since the calls that build the message may change errno.
        const int error = errno;
        return Status::failure(-error, QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Status::failure(-EINVAL, QStringLiteral("not a regular file"));
    }
    QFile in;
    // From success on the QFile owns fd and closes it on each return; until then it has to be
    // closed by hand.
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Status::failure(-EIO, in.errorString());
    }
#else
    if (!QFileInfo(path).isFile()) {
        return Status::failure(-EINVAL, QStringLiteral("not a regular file"));
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        return Status::failure(-EIO, in.errorString());
    }
#endif
    const Status tooLarge =
        Status::failure(-EFBIG, QStringLiteral("larger than %1 MB").arg(MaxFileBytes / (1024 * 1024)));
    // Refuses a large file before any of it is read; the check after the read covers one that grew
    // since.
    if (in.size() > MaxFileBytes) {
        return tooLarge;
    }
    // Read to the limit and one byte more, in case the file grows while it is read.
    QByteArray data = in.read(MaxFileBytes + 1);
    if (data.size() > MaxFileBytes) {
        return tooLarge;
    }
    return data;
}

Result<QList<QueueItem>> read(const QString& path) {
    const Result<QByteArray> data = readRegularFile(path);
    Result<QList<QueueItem>> items = data.ok() ? decode(data.value()) : data.status();
    if (!items.ok()) {
        return Status::failure(
            items.status().code(),
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), items.status().text()));
    }
    return items;
}

Status write(const QString& path, const QList<QueueItem>& items) {
    // Leaving before commit succeeds discards the temporary file, so a failed write leaves the old
    // queue as it was. The folder is made first because the temporary file goes into it.
    QSaveFile out(path);
    // QSaveFile writes a temporary file beside the target and renames it over the old one on commit.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !out.open(QIODevice::WriteOnly) ||
        out.write(encode(items)) < 0 || !out.commit()) {
        return Status::failure(
            -EIO, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), out.errorString()));
    }
    return {};
}

} // namespace Orvanta::QueueFile
