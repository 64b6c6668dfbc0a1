#pragma once

#include "engine/QueueItem.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QMimeData;
class QWidget;

namespace Orvanta {

class MediaCheck;
class QueueModel;
class QueueView;
class SceneCatalogue;

// The ways items come into the queue: Add Files, Add Folder, paste, files dropped on the window, and the
// rows Copy put on the clipboard. New items take the first scene and the default output folder; each file
// is checked in the background and marked when FFmpeg cannot read it. Nothing comes in while the queue is
// locked.
class QueueInputs : public QObject {
    Q_OBJECT

public:
    // window: the parent of the dialogs and message boxes.
    QueueInputs(QWidget* window, QueueModel* model, QueueView* view, const SceneCatalogue* catalogue);

    // Files and folders (their media files, recursively) to the end of the queue.
    void addFiles(const QStringList& paths);
    void addFromDialog();
    void addFolderFromDialog();
    // The local files of a drop or paste.
    static QStringList localFiles(const QMimeData* data);
    // The selected rows' inputs to the clipboard, for other programs, and as rows for paste here.
    void copySelection();
    // Rows copied here as fresh copies, or the paths on the clipboard.
    void paste();
    // Items that came another way (a queue file): checked as added files are.
    void checkMedia(const QList<QueueItem>& items);

signals:
    // After the queue or the selection changed.
    void changed();
    // A line for the status bar.
    void message(const QString& text);

private:
    void reportUnreadable(const QStringList& names);
    // Files already queued with the same scene and folder: one question for them all.
    void askAboutQueuedTwins(QList<QueueItem>& items);
    void markUnreadable(const QString& path, const QString& error);
    void addPasted();

    QWidget* window;
    QueueModel* model;
    QueueView* view;
    const SceneCatalogue* catalogue;
    MediaCheck* checker;
    QList<int> copiedRows;
};

} // namespace Orvanta
