#pragma once

#include "engine/QueueItem.h"

#include <QObject>
#include <QThreadPool>

namespace Orvanta {

// Opens newly added files with the demuxer in the background, so that a file FFmpeg cannot read is marked as
// it is added instead of failing when the batch reaches it.
class MediaCheck : public QObject {
    Q_OBJECT

public:
    explicit MediaCheck(QObject* parent = nullptr);
    ~MediaCheck() override;

    void check(const QList<QueueItem>& items);
    void waitForDone() { pool.waitForDone(); }

signals:
    // On the thread of the checker's owner; error names the file and FFmpeg's reason.
    void unreadable(const QString& path, const QString& error);

private:
    QThreadPool pool;
};

} // namespace Orvanta
