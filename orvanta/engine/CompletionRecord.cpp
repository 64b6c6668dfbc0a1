/*
 * Keeps a JSON record of finished items in their output folder and tells from it whether an item
 * still counts as done. An item is found by its input's resolved path and its scene's name; the
 * input's size and time, the scene's hash and the outputs' sizes then show whether anything has
 * changed. note() reads the record, swaps in the new entry and writes everything back while it
 * holds a lock on a separate file. completedOutputs() takes no lock, since writeItems() replaces
 * the record in one rename.
 */
#include "engine/CompletionRecord.h"

#include "engine/NativePath.h"
#include "platform/FileLock.h"
#include "scene/OutputFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <chrono>
#include <optional>

namespace Orvanta {
namespace {

// A failure of the record's own files: the system's code (negative, as FFmpeg's are), I/O error when none.
Status recordFailure(const QString& text, std::error_code error = std::make_error_code(std::errc::io_error)) {
    // A system code of 2 becomes -2; a code of 0 still yields a failure, as -EIO.
    return Status::failure(error.value() > 0 ? -error.value() : -EIO, text);
}

// Stored under "orvantaCompleted"; readItems() treats a record with another number as no record.
constexpr int FormatVersion = 1;
// Locks go on this file and not on the record, because each update renames a new file over the
// record and a lock on the old one would guard nothing.
const char* const LockFileName = ".orvanta-completed.lock";
// The byte of the lock file that guards the record's updates; items lock bytes above it (ItemLock).
constexpr std::uint64_t RecordByte = 0;

struct InputIdentity {
    QString realPath;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since 1970
};

// Nothing when the input cannot be resolved or is not a regular file. Links are resolved first, so
// an input reached through a link and by its real path is one item.
std::optional<InputIdentity> identify(const QString& inputPath) {
    std::error_code error;
    const auto real = std::filesystem::canonical(nativePath(absoluteFileName(inputPath)), error);
    if (error) {
        return std::nullopt;
    }
    const auto status = std::filesystem::status(real, error);
    if (error || status.type() != std::filesystem::file_type::regular) {
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(real, error);
    const auto time = std::filesystem::last_write_time(real, error);
    if (error) {
        return std::nullopt;
    }
    // The file clock's epoch depends on the platform, so the time is converted to the system clock
    // before it is stored and compared.
    const auto since1970 = std::chrono::file_clock::to_sys(time).time_since_epoch();
    return InputIdentity{fileNameFromPath(real), qint64(size),
                         qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count())};
}

QString recordPath(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(CompletionRecord::FileName));
}

// The record's items; nothing when it is missing, a link, too large or not a record of this format.
std::optional<QJsonArray> readItems(const QString& folder) {
    OutputFiles::RegularFile file;
    const int descriptor = OutputFiles::openExisting(nativePath(recordPath(folder)), file);
    if (descriptor < 0) {
        return std::nullopt;
    }
    QFile record;
    QByteArray text;
    // Once opened, the QFile owns the descriptor and closes it; on the other branch it must be
    // closed by hand. The text then stays empty, parses to an empty object and fails the version
    // check below.
    if (file.size <= std::uintmax_t(CompletionRecord::MaxBytes) &&
        record.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // One byte past the limit is asked for, so a file that grew after its size was taken is
        // still noticed as too large.
        text = record.read(CompletionRecord::MaxBytes + 1);
    } else {
        OutputFiles::closeFile(descriptor);
    }
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    if (text.size() > CompletionRecord::MaxBytes || root.value("orvantaCompleted").toInt() != FormatVersion ||
        !root.value("items").isArray()) {
        return std::nullopt;
    }
    return root.value("items").toArray();
}

// Writes the record under a partial name of its own and renames it over the old one: a reader sees the old
// record or the new one, never half of one.
Status writeItems(const QString& folder, const QJsonArray& items) {
    const QString path = recordPath(folder);
    const auto partial = OutputFiles::partialPath(nativePath(path));
    const QByteArray text =
        QJsonDocument(QJsonObject{{"orvantaCompleted", FormatVersion}, {"items", items}}).toJson();
    OutputFiles::Identity identity;
    std::error_code error;
    const int descriptor = OutputFiles::openForWriting(partial, false, identity, error);
    if (descriptor < 0) {
        return recordFailure(
            QStringLiteral("Cannot write the completion record \"%1\" (%2)")
                .arg(QDir::toNativeSeparators(path), QString::fromStdString(error.message())),
            error);
    }
    bool written = OutputFiles::writeAll(descriptor, text.constData(), std::size_t(text.size()));
    // Synced before the rename, so that the record's name does not come to stand for contents that
    // have not reached the disk.
    error = written ? OutputFiles::syncFile(descriptor) : std::make_error_code(std::errc::io_error);
    if (!error) {
        // Renamed while still open, and so locked: a closed partial file could be cleared as a leftover by
        // another process before the rename. It replaces the record itself, a link planted under its name
        // included, never what a link points to.
        std::filesystem::rename(partial, nativePath(path), error);
    }
    OutputFiles::closeFile(descriptor);
    if (error) {
        OutputFiles::removeIfUnchanged(partial, identity, false);
        return recordFailure(
            QStringLiteral("Cannot write the completion record \"%1\" (%2)")
                .arg(QDir::toNativeSeparators(path), QString::fromStdString(error.message())),
            error);
    }
    return {};
}

// The scene's hash is left out on purpose: an item made again with changed settings is still the
// same item, and its new entry replaces the old one.
bool sameItem(const QJsonObject& entry, const QString& realPath, const QString& sceneName) {
    return fileNameFromJson(entry["input"].toObject()["path"]) == realPath &&
           entry["scene"].toObject()["name"].toString() == sceneName;
}

// A name of the record as a path in folder: relative, without "..", no link on the way.
std::optional<QString> outputPath(const QString& folder, const QJsonValue& name) {
    const auto relative = fileNameFromJson(name);
    const QString clean = relative ? QDir::cleanPath(*relative) : QString();
    // Judged after cleaning: "a/../../b" becomes "../b" and is refused, while "a/../b" becomes "b"
    // and passes. A value that is no file name ends up empty and is refused too.
    if (clean.isEmpty() || QDir::isAbsolutePath(clean) || clean == QLatin1String("..") ||
        clean.startsWith(QLatin1String("../"))) {
        return std::nullopt;
    }
    return QDir::cleanPath(QDir(folder).filePath(*relative));
}

} // namespace

QString CompletionRecord::lockFile(const QString& folder) {
    return QDir(QDir::cleanPath(absoluteFileName(folder))).filePath(LockFileName);
}

// Gives 0 when the input cannot be identified, otherwise a byte from 1 to 2^40, so an item's lock
// never falls on RecordByte. Only the scene's name counts, so runs with different settings under
// one name share the byte.
quint64 CompletionRecord::itemByte(const QString& inputPath, const QuorvexPro::SceneInfo& scene) {
    const auto input = identify(inputPath);
    if (!input) {
        return 0;
    }
    // The zero byte cannot occur in a path, so it keeps path "a" with scene "bc" apart from path
    // "ab" with scene "c".
    const QByteArray key = nativeFileName(input->realPath) + '\0' + QByteArray::fromStdString(scene.name);
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    quint64 value = 0;
    // Takes the first eight hash bytes, highest first; the remainder below keeps the low 40 bits
    // of them.
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | quint8(hash[i]);
    }
    // Two items that share a byte only wait for each other.
    constexpr quint64 ItemBytes = quint64(1) << 40;
    return 1 + value % ItemBytes;
}

QString CompletionRecord::sceneHash(const QuorvexPro::SceneInfo& scene) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Every field with its length, so that no two scenes give the same stream of bytes.
    const auto add = [&hash](const std::string& text) {
        // "ab" then "c" gives "2:ab1:c", while "a" then "bc" gives "1:a2:bc".
        const QByteArray length = QByteArray::number(qulonglong(text.size())) + ':';
        hash.addData(length);
        hash.addData(QByteArrayView(text.data(), qsizetype(text.size())));
    };
    add(scene.name);
    for (const auto& node : scene.nodes) {
        add(node.type);
        // Without the count, the next node's type could be read as one more key of this node.
        add(std::to_string(node.properties.size()));
        for (const auto& [key, value] : node.properties) {
            add(key);
            add(value);
        }
    }
    return QStringLiteral("sha256:") + QString::fromLatin1(hash.result().toHex());
}

Status CompletionRecord::note(const QString& folder, const QString& inputPath,
                              const QuorvexPro::SceneInfo& scene, const QStringList& files) {
    const auto input = identify(inputPath);
    if (!input) {
        return recordFailure(QStringLiteral("Cannot note the finished item: the input \"%1\" cannot be read")
                                 .arg(QDir::toNativeSeparators(inputPath)));
    }
    const QString base = QDir::cleanPath(absoluteFileName(folder));
    QJsonArray outputs;
    // The sizes are taken before the lock, and one missing output fails the call before the record
    // is touched.
    for (const QString& file : files) {
        const auto written = OutputFiles::regularFile(nativePath(file));
        if (!written) {
            return recordFailure(QStringLiteral("Cannot note the finished item: its output \"%1\" is missing")
                                     .arg(QDir::toNativeSeparators(file)),
                                 std::make_error_code(std::errc::no_such_file_or_directory));
        }
        // Names relative to the folder let the entry still hold when the folder is moved together
        // with its record.
        outputs.append(QJsonObject{{"name", fileNameToJson(QDir(base).relativeFilePath(file))},
                                   {"size", qint64(written->size)}});
    }
    const QString sceneName = QString::fromStdString(scene.name);
    const QJsonObject entry{{"input", QJsonObject{{"path", fileNameToJson(input->realPath)},
                                                  {"size", input->size},
                                                  {"modified", input->modified}}},
                            {"scene", QJsonObject{{"name", sceneName}, {"hash", sceneHash(scene)}}},
                            {"outputs", outputs},
                            {"completed", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};

    std::error_code error;
    // The lock is held from reading the old items until the new record is in place; otherwise two
    // runs could read the same list and the later write would lose the other's entry.
    const int lock = Platform::openLockFile(nativePath(lockFile(base)), error);
    if (lock < 0 || (error = Platform::lockByte(lock, RecordByte, Platform::LockKind::Exclusive, true))) {
        if (lock >= 0) {
            Platform::closeLockFile(lock);
        }
        return recordFailure(
            QStringLiteral("Cannot lock the completion record in \"%1\" (%2)")
                .arg(QDir::toNativeSeparators(base), QString::fromStdString(error.message())),
            error);
    }
    QJsonArray items;
    // Leaves at most one entry per input and scene name. A missing or unusable record counts as
    // empty, so the new one then holds this entry alone.
    for (const QJsonValue& old : readItems(base).value_or(QJsonArray())) {
        if (old.isObject() && !sameItem(old.toObject(), input->realPath, sceneName)) {
            items.append(old);
        }
    }
    items.append(entry);
    Status written = writeItems(base, items);
    Platform::closeLockFile(lock);
    return written;
}

// An empty list means not done, whether the input, the record, a matching entry or one of its
// outputs is what fails.
QStringList CompletionRecord::completedOutputs(const QString& folder, const QString& inputPath,
                                               const QuorvexPro::SceneInfo& scene) {
    const auto input = identify(inputPath);
    const QString base = QDir::cleanPath(absoluteFileName(folder));
    const auto items = input ? readItems(base) : std::nullopt;
    if (!items) {
        return {};
    }
    const QString sceneName = QString::fromStdString(scene.name);
    const QString hash = sceneHash(scene);
    for (const QJsonValue& value : *items) {
        const QJsonObject entry = value.toObject();
        const QJsonObject recorded = entry["input"].toObject();
        if (!sameItem(entry, input->realPath, sceneName) || entry["scene"].toObject()["hash"] != hash ||
            recorded["size"] != QJsonValue(input->size) ||
            recorded["modified"] != QJsonValue(input->modified)) {
            // Times in nanoseconds are around 1.7e18, beyond what a double holds exactly, so the
            // values are compared as JSON integers without a conversion to double.
            continue;
        }
        QStringList files;
        const QJsonArray outputs = entry["outputs"].toArray();
        for (const QJsonValue& output : outputs) {
            const auto path = outputPath(base, output["name"]);
            const auto file = path ? OutputFiles::regularFile(nativePath(*path)) : std::nullopt;
            // A size that is not a whole number reads as -1, which no file has. An output that
            // resolves to the input itself proves nothing either.
            if (!file || !output["size"].isDouble() || qint64(file->size) != output["size"].toInteger(-1) ||
                identify(*path).value_or(InputIdentity{}).realPath == input->realPath) {
                // One output that is gone or has another size undoes the whole item; no later
                // entry is tried, as note() keeps one per item.
                return {};
            }
            files.append(*path);
        }
        return files;
    }
    return {};
}

} // namespace Orvanta
