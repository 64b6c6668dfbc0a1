/*
 * Probes the distinct paths of a list on a small thread pool and reports only failures, through a
 * queued call that emits the signal on this object's thread.
 */
#include "app/MediaCheck.h"

#include "engine/MediaProbe.h"

#include <QMetaObject>
#include <QPointer>
#include <QSet>

namespace Orvanta {
namespace {

// Few at once: the disks of a large add are busy enough with the batch.
constexpr int CheckThreads = 2;

} // namespace

MediaCheck::MediaCheck(QObject* parent)
    : QObject(parent) {
    pool.setMaxThreadCount(CheckThreads);
}

MediaCheck::~MediaCheck() {
    // Drops probes that have not started, so the wait below is only for those already running.
    pool.clear();
    pool.waitForDone();
}

void MediaCheck::check(const QList<QueueItem>& items) {
    // Duplicates are skipped within one call only; a later call probes the same path again.
    QSet<QString> seen;
    for (const QueueItem& item : items) {
        if (seen.contains(item.filePath)) {
            continue;
        }
        seen.insert(item.filePath);
        QPointer<MediaCheck> self(this);
        pool.start([self, path = item.filePath] {
            const Result<MediaProbe> probe = MediaProbe::of(path);
            if (probe.ok()) {
                return;
            }
            QMetaObject::invokeMethod(
                self, [self, path, error = probe.status().text()] { emit self->unreadable(path, error); },
                Qt::QueuedConnection);
        });
    }
}

} // namespace Orvanta
