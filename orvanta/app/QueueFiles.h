#pragma once

#include "app/QueueStore.h"

#include <QList>
#include <QObject>
#include <QThreadPool>

class QTimer;
class QWidget;

namespace Orvanta {

class QueueModel;
class QueueView;

// The queue on disk: the saved queue brought back at start (with a word about items a crash interrupted),
// written again a short moment after each change, and the queue files the user exports and imports.
class QueueFiles : public QObject {
    Q_OBJECT

public:
    // window: the parent of the message boxes.
    QueueFiles(QWidget* window, QueueModel* model, QueueView* view);

    const QueueStore& store() const { return saved; }
    // Loads the saved queue into the model; a file that cannot be read is set aside and said so.
    void restore();
    // A save at the end of a short delay (longer while a batch runs); changes meanwhile join it.
    void scheduleSave();
    // Writes the queue file now, in the background; waitForSaves waits for the file.
    void save();
    void waitForSaves();
    // The save still waiting for its delay, then every save to its end: for the window's last moment.
    void flush();
    // The rows (all when none is given) to a queue file, and a queue file's items to the end of the
    // queue; false after saying why.
    bool exportRows(const QString& path, const QList<int>& rows);
    bool import(const QString& path);

signals:
    // A line for the status bar.
    void message(const QString& text);
    // Items that came from a queue file, now at the end of the queue: for their scenes and the media check.
    void imported(const QList<QueueItem>& items);
    void changed();

private:
    void tellRestored(const QueueStore::Loaded& loaded);

    QWidget* window;
    QueueModel* model;
    QueueView* view;
    QueueStore saved;
    bool writable = true;
    QTimer* delay;
    // One writer, so that saves land in order.
    QThreadPool saver;
};

} // namespace Orvanta
