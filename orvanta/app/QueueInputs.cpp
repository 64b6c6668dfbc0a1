/*
 * Turns files, folders and clipboard contents into queue items. The dialogs and pasted paths all
 * end in addFiles, which expands folders, drops what cannot be read, asks about items already
 * queued, adds the rest to the model and then starts the media check. Results of that check come
 * back later through markUnreadable, which finds the rows by path. Copy and paste of rows take
 * another way: copiedRows remembers the row numbers, and a marker on the clipboard tells paste
 * whether they are still what the user last copied.
 */
#include "app/QueueInputs.h"

#include "app/ListedNames.h"
#include "app/MediaCheck.h"
#include "app/QueueModel.h"
#include "app/QueueView.h"
#include "app/SceneCatalogue.h"
#include "engine/MediaFiles.h"
#include "engine/NativePath.h"
#include "engine/Settings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <filesystem>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace Orvanta {
namespace {

const char* const RowsMimeType = "application/x-orvanta-queue-rows";

// Paths in pasted text: one per line, as a path or a file URL; other lines are not paths and are left out.
QStringList pastedPaths(const QMimeData* data) {
    // URLs win over text, because copySelection and other programs may offer the same files in
    // both forms; reading both would add each file twice.
    if (data->hasUrls()) {
        return QueueInputs::localFiles(data);
    }
    QStringList paths;
    for (QString line : data->text().split(QLatin1Char('\n'))) {
        line = line.trimmed();
        // Paths are often copied with quotes around them. The length check keeps a line that is a
        // single quote mark from being taken as both the opening and the closing one.
        if (line.size() > 1 && line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"'))) {
            line = line.mid(1, line.size() - 2);
        }
        if (line.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(line);
            if (url.isLocalFile()) {
                paths.append(url.toLocalFile());
            }
        } else if (!line.isEmpty() && QDir::isAbsolutePath(line)) {
            paths.append(line);
        }
    }
    return paths;
}

// A file that can be queued, checked by native bytes: a name that is no UTF-8, found in a folder, is the file
// it names, which QFileInfo would not find.
bool isReadableFile(const QString& path) {
    const auto native = nativePath(path);
    std::error_code error;
    // The overload with an error code does not throw; a path that is missing or cannot be examined
    // gives false.
    if (!std::filesystem::is_regular_file(native, error)) {
        return false;
    }
#ifdef Q_OS_UNIX
    // Asks the system whether this process may read the file, again by its native bytes.
    return ::access(native.c_str(), R_OK) == 0;
#else
    return QFileInfo(path).isReadable();
#endif
}

} // namespace

QueueInputs::QueueInputs(QWidget* window, QueueModel* model, QueueView* view, const SceneCatalogue* catalogue)
    : QObject(window)
    , window(window)
    , model(model)
    , view(view)
    , catalogue(catalogue)
    , checker(new MediaCheck(this)) {
    connect(checker, &MediaCheck::unreadable, this, &QueueInputs::markUnreadable);
}

QStringList QueueInputs::localFiles(const QMimeData* data) {
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

void QueueInputs::reportUnreadable(const QStringList& names) {
    if (names.size() == 1) {
        QMessageBox::warning(
            window, QStringLiteral("Invalid File"),
            QStringLiteral("Cannot read file: %1\nThe file does not exist or is not accessible.")
                .arg(names.first()));
        return;
    }
    // One box for them all, however many there are.
    QMessageBox::warning(
        window, QStringLiteral("Invalid Files"),
        QStringLiteral("Cannot read %1 files; they do not exist or are not accessible:\n\n%2")
            .arg(names.size())
            .arg(listedNames(names)));
}

void QueueInputs::askAboutQueuedTwins(QList<QueueItem>& items) {
    QSet<QString> queued;
    const auto key = [](const QueueItem& item) {
        // The zero character cannot be part of a path, so it keeps the joined parts apart: "ab"
        // with "c" never equals "a" with "bc". cleanPath makes "/out/" and "/out" the same folder.
        return item.filePath + QChar(0) + item.sceneName + QChar(0) + QDir::cleanPath(item.outputDirectory);
    };
    for (const QueueItem& item : model->items()) {
        queued.insert(key(item));
    }
    QStringList twins;
    // New items are compared with the queue only, not with one another, so a path given twice in
    // one call raises no question by itself.
    for (const QueueItem& item : std::as_const(items)) {
        if (queued.contains(key(item))) {
            twins.append(item.fileName);
        }
    }
    if (twins.isEmpty()) {
        return;
    }
    const auto answer = QMessageBox::question(
        window, QStringLiteral("Already Queued"),
        QStringLiteral("%1 of the files are already in the queue with the same scene and output folder:\n\n%2"
                       "\n\nAdd them again?")
            .arg(twins.size())
            .arg(listedNames(twins)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) {
        // "No" drops only the twins; the other files stay in the list and are still added.
        items.removeIf([&](const QueueItem& item) { return queued.contains(key(item)); });
    }
}

void QueueInputs::addFiles(const QStringList& paths) {
    if (model->isLocked()) {
        return;
    }
    const auto& sceneList = catalogue->scenes();
    // With an empty catalogue the items get no scene and an empty name. QueueModel::bindScenes
    // later gives such items the first scene it is handed.
    const std::shared_ptr<QuorvexPro::SceneInfo> scene = sceneList.empty() ? nullptr : sceneList.front();
    const QString directory = Settings::outputDirectory();
    // A folder brings its media files, those of its subfolders too, in name order; the rest is counted.
    const MediaFiles::ExpandedPaths expanded = MediaFiles::expandFolders(paths, true);
    QList<QueueItem> items;
    QStringList unreadable;
    for (const QString& path : expanded.files) {
        const auto native = nativePath(path);
        if (!isReadableFile(path)) {
            // An unreadable file is collected and skipped, so that one bad path does not hold back
            // the others.
            unreadable.append(fileNameFromPath(native.filename()));
            continue;
        }
        std::error_code error;
        const auto size = std::filesystem::file_size(native, error);
        QueueItem item;
        item.filePath = QDir::cleanPath(absoluteFileName(path));
        item.fileName = fileNameFromPath(native.filename());
        // The size is only shown here, so a failed query counts as 0 bytes and the file is still
        // queued.
        item.fileSize = error ? 0 : qint64(size);
        item.fileSizeText = QueueModel::sizeText(item.fileSize);
        item.scene = scene;
        item.sceneName = scene ? QString::fromStdString(scene->name) : QString();
        item.outputDirectory = directory;
        items.append(item);
    }
    if (!unreadable.isEmpty()) {
        reportUnreadable(unreadable);
    }
    // May shorten items, so it must come before the items are added, checked and counted for the
    // message.
    askAboutQueuedTwins(items);
    model->addItems(items);
    // The check starts once the rows are in the model, because markUnreadable looks them up there
    // by path.
    checker->check(items);
    if (expanded.folders > 0) {
        emit message(QStringLiteral("Added %1 media files; skipped %2 other files.")
                         .arg(items.size())
                         .arg(expanded.otherFiles));
    }
    emit changed();
}

void QueueInputs::markUnreadable(const QString& path, const QString& error) {
    // Rows that are still as they were added; a row running or done by now says for itself.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QueueItem& item = model->items()[row];
        // The same path may stand in several rows, with different scenes for example, and each of
        // them that is still untouched is marked.
        if (item.filePath == path && item.status == Pending && item.errorMessage.isEmpty()) {
            model->setItemStatus(row, Failed, error);
        }
    }
    emit changed();
}

void QueueInputs::checkMedia(const QList<QueueItem>& items) {
    checker->check(items);
}

void QueueInputs::addFromDialog() {
    if (model->isLocked()) {
        return;
    }
    const QStringList files = QFileDialog::getOpenFileNames(window, QStringLiteral("Add Media Files"),
                                                            QString(), MediaFiles::dialogFilter());
    if (!files.isEmpty()) {
        addFiles(files);
    }
}

void QueueInputs::addFolderFromDialog() {
    if (model->isLocked()) {
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(window, QStringLiteral("Add Folder"), QString(),
                                                             QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty()) {
        addFiles({folder});
    }
}

void QueueInputs::copySelection() {
    if (model->isLocked()) {
        return;
    }
    copiedRows = view->selectedRowNumbers();
    // Sorted into queue order, since the view may give the selection in the order of the clicks;
    // paste then adds the copies in that order too.
    std::sort(copiedRows.begin(), copiedRows.end());
    // The clipboard gets the input paths for other programs, marked as rows so that Paste here copies rows.
    auto* data = new QMimeData;
    QStringList paths;
    QList<QUrl> urls;
    for (int r : std::as_const(copiedRows)) {
        paths.append(QDir::toNativeSeparators(model->items()[r].filePath));
        urls.append(QUrl::fromLocalFile(model->items()[r].filePath));
    }
    data->setText(paths.join(QLatin1Char('\n')));
    data->setUrls(urls);
    // The marker holds the process id, so rows copied in another running Orvanta are not mistaken
    // for this one's; there they count as plain file paths.
    data->setData(QString::fromLatin1(RowsMimeType), QByteArray::number(QCoreApplication::applicationPid()));
    QGuiApplication::clipboard()->setMimeData(data);
}

void QueueInputs::addPasted() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) {
        return;
    }
    const QStringList paths = pastedPaths(data);
    if (!paths.isEmpty()) {
        addFiles(paths);
    }
}

void QueueInputs::paste() {
    if (model->isLocked()) {
        return;
    }
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    const bool ownRows = clipboard && clipboard->data(QString::fromLatin1(RowsMimeType)) ==
                                          QByteArray::number(QCoreApplication::applicationPid());
    // Rows copied here, unless something else was put on the clipboard since: then its paths are added.
    if (copiedRows.isEmpty() || (clipboard && !ownRows && (clipboard->hasUrls() || clipboard->hasText()))) {
        addPasted();
        return;
    }
    QList<QueueItem> copies;
    for (int r : std::as_const(copiedRows)) {
        // The queue may have become shorter since the copy; rows past its end are left out.
        if (r >= 0 && r < model->rowCount()) {
            // The copies start as Ready, without the output, times or log of the originals.
            copies.append(QueueModel::resetCopy(model->items()[r]));
        }
    }
    const int first = model->rowCount();
    model->addItems(copies);
    view->selectFrom(first);
    emit changed();
}

} // namespace Orvanta
