#include "app/BatchOverview.h"

#include "app/ProgressBarDelegate.h"

#include <algorithm>

namespace Orvanta {
namespace {

// Below this much of the batch the rate says little; no ETA rather than a wild one.
constexpr double MinimumMeasuredPercent = 0.5;

} // namespace

namespace {

// What a running item still needs at its own rate; -1 until it has measured some progress in this batch (a
// start time from before the batch is an earlier run's).
qint64 itemRemainingMs(const QueueItem& item, const QDateTime& now, qint64 batchElapsedMs) {
    if (item.status != Processing || !item.startedAt.isValid() || item.progress < MinimumMeasuredPercent ||
        item.progress >= 100) {
        return -1;
    }
    const qint64 ran = item.startedAt.msecsTo(now);
    if (ran <= 0 || ran > batchElapsedMs) {
        return -1;
    }
    return qint64(double(ran) * (100 - item.progress) / item.progress);
}

} // namespace

BatchOverview BatchOverview::of(const QList<QueueItem>& items, const QList<int>& batchRows, qint64 elapsedMs,
                                const QDateTime& now) {
    BatchOverview overview;
    overview.elapsedMs = elapsedMs;
    qint64 longestItemMs = -1;
    double sum = 0;
    for (int row : batchRows) {
        if (row < 0 || row >= items.size()) {
            continue;
        }
        const QueueItem& item = items[row];
        ++overview.total;
        if (item.status == Completed || item.status == Failed) {
            ++overview.done;
            sum += 100;
        } else {
            sum += std::clamp(item.progress, 0.0, 100.0);
        }
        if (item.status == Failed) {
            ++overview.failed;
        }
        longestItemMs = std::max(longestItemMs, itemRemainingMs(item, now, elapsedMs));
    }
    overview.percent = overview.total > 0 ? sum / overview.total : 0;
    if (overview.percent >= MinimumMeasuredPercent && overview.percent < 100 && elapsedMs > 0) {
        overview.etaMs = qint64(double(elapsedMs) * (100 - overview.percent) / overview.percent);
        overview.etaMs = std::max(overview.etaMs, longestItemMs);
    } else if (overview.percent >= 100) {
        overview.etaMs = 0;
    }
    return overview;
}

QString BatchOverview::text(bool finished) const {
    const QString dot = QStringLiteral(" \u00b7 ");
    QString line = QStringLiteral("%1 of %2 done").arg(done).arg(total);
    line += dot + QStringLiteral("%1 failed").arg(failed);
    line += dot + QStringLiteral("Elapsed ") + ProgressBarDelegate::timeText(elapsedMs);
    if (!finished) {
        // A batch that is not done never reads 00:00:00.
        const qint64 shown = etaMs > 0 ? std::max<qint64>(etaMs, 1000) : etaMs;
        line += dot + QStringLiteral("ETA ") + ProgressBarDelegate::timeText(shown);
    }
    return line;
}

} // namespace Orvanta
