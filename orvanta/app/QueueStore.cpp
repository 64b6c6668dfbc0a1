#include "app/QueueStore.h"

#include "app/QueueModel.h"
#include "engine/OutputLeftovers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Orvanta {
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

// An item cut off in the middle of its run has no complete output: what it left is its partial files and the
// empty placeholders under their final names, which the engine tells from everything else and clears.
void clearUnfinishedOutputs(const QueueItem& item) {
    if (!item.outputPath.isEmpty()) {
        Orvanta::clearOutputLeftovers(QFileInfo(item.outputPath).absolutePath());
    }
}

} // namespace

QueueStore::QueueStore(QString filePath)
    : file(std::move(filePath)) {}

QString QueueStore::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("queue.json"));
}

QByteArray QueueStore::encode(const QList<QueueItem>& items) {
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

bool QueueStore::decode(const QByteArray& data, QList<QueueItem>& items, QString& error) {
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
        item.fileSizeText = QueueModel::sizeText(item.fileSize);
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

bool QueueStore::save(const QList<QueueItem>& items, QString* error) const {
    const QFileInfo info(file);
    QSaveFile out(file);
    // QSaveFile writes a temporary file beside the queue and renames it over the old one on commit.
    if (!QDir().mkpath(info.absolutePath()) || !out.open(QIODevice::WriteOnly) ||
        out.write(encode(items)) < 0 || !out.commit()) {
        if (error) {
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file), out.errorString());
        }
        return false;
    }
    return true;
}

namespace {

// Reads the whole file when it is a regular file within the limit; otherwise false with the reason. The file
// is opened without blocking and checked through its open descriptor, so a FIFO put in its place after the
// check cannot hold the window up.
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
    if (in.size() > QueueStore::MaxFileBytes) {
        error = QStringLiteral("larger than %1 MB").arg(QueueStore::MaxFileBytes / (1024 * 1024));
        return false;
    }
    // Read to the limit and one byte more, in case the file grows while it is read.
    data = in.read(QueueStore::MaxFileBytes + 1);
    if (data.size() > QueueStore::MaxFileBytes) {
        error = QStringLiteral("larger than %1 MB").arg(QueueStore::MaxFileBytes / (1024 * 1024));
        return false;
    }
    return true;
}

} // namespace

QueueStore::Loaded QueueStore::load() const {
    Loaded loaded;
    const QFileInfo info(file);
    // A link to nothing exists as a link: it is set aside like anything else that is not a queue.
    if (!info.exists() && !info.isSymLink()) {
        return loaded;
    }
    QString error;
    QList<QueueItem> items;
    QByteArray data;
    if (readRegularFile(file, data, error) && decode(data, items, error)) {
        for (QueueItem& item : items) {
            if (item.status == Processing) {
                // Waiting items of the batch were Processing too; those that ran had named their output.
                if (!item.outputPath.isEmpty()) {
                    loaded.interrupted.append(item.fileName);
                }
                clearUnfinishedOutputs(item);
                item = QueueModel::resetCopy(item);
            }
        }
        loaded.items = items;
        return loaded;
    }
    loaded.setAsidePath = file + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Copied only when renaming fails and the file is a plain one of a size that can be read.
    const bool copyable = info.isFile() && !info.isSymLink() && info.size() <= MaxFileBytes;
    if (!QFile::rename(file, loaded.setAsidePath) && !(copyable && QFile::copy(file, loaded.setAsidePath))) {
        loaded.setAsidePath.clear(); // left in place; the caller must not write over it
    }
    loaded.problem = error;
    return loaded;
}

} // namespace Orvanta
