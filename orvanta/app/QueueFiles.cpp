/*
 * Moves the queue between the model and the disk. restore fills the model at start and decides
 * through writable whether this session may save at all. After that, changes go through
 * scheduleSave and its timer to save, which hands a copy of the items to a pool with a single
 * thread; flush pushes out what is still waiting. Export and import work directly on the calling
 * thread with a file the user names.
 */
#include "app/QueueFiles.h"

#include "app/ListedNames.h"
#include "app/QueueModel.h"
#include "app/QueueView.h"
#include "engine/QueueFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace Orvanta {
namespace {

constexpr int SaveDelayMs = 250;
constexpr int BusySaveDelayMs = 1000;

} // namespace

QueueFiles::QueueFiles(QWidget* window, QueueModel* model, QueueView* view)
    : QObject(window)
    , window(window)
    , model(model)
    , view(view)
    , delay(new QTimer(this)) {
    saver.setMaxThreadCount(1);
    delay->setSingleShot(true);
    connect(delay, &QTimer::timeout, this, &QueueFiles::save);
}

void QueueFiles::restore() {
    const QueueStore::Loaded loaded = saved.load();
    model->addItems(loaded.items);
    if (loaded.problem.isEmpty()) {
        tellRestored(loaded);
        return;
    }
    // With no set-aside copy the unreadable file is still at the queue's own path. Saving would
    // overwrite it, so save does nothing for the rest of the session.
    writable = !loaded.setAsidePath.isEmpty();
    const QString where =
        writable
            ? QStringLiteral("It was set aside as:\n%1").arg(QDir::toNativeSeparators(loaded.setAsidePath))
            : QStringLiteral("It was left in place as:\n%1\nThe queue is not saved until Orvanta "
                             "starts again.")
                  .arg(QDir::toNativeSeparators(saved.path()));
    const QString text =
        QStringLiteral("The saved queue could not be read (%1). Orvanta starts with an empty queue.\n\n%2")
            .arg(loaded.problem, where);
    // Shown from the event loop, so that restore returns first instead of blocking inside a modal
    // box.
    QTimer::singleShot(0, window, [this, text] {
        QMessageBox::warning(window, QStringLiteral("Saved Queue Unreadable"), text);
    });
}

void QueueFiles::tellRestored(const QueueStore::Loaded& loaded) {
    if (loaded.items.isEmpty()) {
        return;
    }
    if (loaded.interrupted.isEmpty()) {
        emit message(
            QStringLiteral("Restored %1 from the last session.").arg(countedItems(loaded.items.size())));
        return;
    }
    // Items that were running when Orvanta ended without closing: the user should know which ones start over.
    const QString text =
        QStringLiteral("Orvanta did not close normally. %1 came back; %2 were interrupted while they "
                       "ran, their unfinished outputs were cleared, and they are Ready again:\n\n%3")
            .arg(countedItems(loaded.items.size()))
            .arg(loaded.interrupted.size())
            .arg(listedNames(loaded.interrupted));
    QTimer::singleShot(0, window, [this, text] {
        QMessageBox::information(window, QStringLiteral("Queue Restored"), text);
    });
}

void QueueFiles::scheduleSave() {
    // A running timer is not restarted, so steady changes cannot put the save off for ever:
    // changes at 0, 100 and 200 ms all go into the save at 250 ms.
    if (!delay->isActive()) {
        delay->start(model->isLocked() ? BusySaveDelayMs : SaveDelayMs);
    }
}

void QueueFiles::save() {
    // This save covers whatever the timer was waiting for, so a pending timeout would only write
    // the same items again.
    delay->stop();
    if (!writable) {
        return;
    }
    // Written on a thread of its own from a copy (the list is shared until the window changes it): a queue of
    // thousands of items takes a moment to encode and to reach the disk.
    QPointer<QueueFiles> self(this);
    // The job uses its own copies of the store and the list and never touches the model, which
    // belongs to the window's thread.
    saver.start([self, target = saved, items = model->items()] {
        QString error;
        if (!target.save(items, &error)) {
            // The message must be emitted on the application's thread. self is looked at only
            // there, as this object may be gone by the time the call is delivered.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, error] {
                    if (self) {
                        emit self->message(QStringLiteral("The queue could not be saved: %1").arg(error));
                    }
                },
                Qt::QueuedConnection);
        }
    });
}

void QueueFiles::waitForSaves() {
    saver.waitForDone();
}

void QueueFiles::flush() {
    // An active timer means there are changes that no save has taken yet. They must be queued
    // before the wait, or the wait would end without them.
    if (delay->isActive()) {
        save();
    }
    saver.waitForDone();
}

bool QueueFiles::exportRows(const QString& path, const QList<int>& rows) {
    QList<QueueItem> items;
    // Going through the model's rows rather than the given ones writes the items in queue order,
    // each once, and passes over row numbers that do not exist.
    for (int r = 0; r < model->rowCount(); ++r) {
        if (rows.isEmpty() || rows.contains(r)) {
            items.append(model->items()[r]);
        }
    }
    if (const Status written = QueueFile::write(path, items); !written.ok()) {
        QMessageBox::warning(window, QStringLiteral("Export Queue"),
                             QStringLiteral("The queue could not be written: %1").arg(written.text()));
        return false;
    }
    emit message(QStringLiteral("Exported %1 to %2")
                     .arg(countedItems(items.size()))
                     .arg(QDir::toNativeSeparators(path)));
    return true;
}

bool QueueFiles::import(const QString& path) {
    if (model->isLocked()) {
        return false;
    }
    const Result<QList<QueueItem>> read = QueueFile::read(path);
    if (!read.ok()) {
        QMessageBox::warning(window, QStringLiteral("Import Queue"),
                             QStringLiteral("The queue could not be read: %1").arg(read.status().text()));
        return false;
    }
    QList<QueueItem> items = read.value();
    for (QueueItem& item : items) {
        // A run another session had going is not running here.
        if (item.status == Processing) {
            item = QueueModel::resetCopy(item);
        }
        // The size text is worked out again from the byte count, so the column reads the same as
        // for added files.
        item.fileSizeText = QueueModel::sizeText(item.fileSize);
    }
    // Taken before the items are added: the old row count is the first new row, from which the
    // selection starts. The items must be in the model before imported is emitted, since its
    // receivers look for them at the end of the queue.
    const int first = model->rowCount();
    model->addItems(items);
    emit imported(items);
    view->selectFrom(first);
    emit message(QStringLiteral("Imported %1.").arg(countedItems(items.size())));
    emit changed();
    return true;
}

} // namespace Orvanta
