#include "app/BatchOverview.h"

#include "app/ProgressBarDelegate.h"

#include <algorithm>

namespace Orvanta {
namespace {

// Below this much of the batch the rate says little; no ETA rather than a wild one.
constexpr double MinimumMeasuredPercent = 0.5;

} // namespace

BatchOverview BatchOverview::of(const QList<QueueItem>& items, const QList<int>& batchRows,
                                qint64 elapsedMs) {
    BatchOverview overview;
    overview.elapsedMs = elapsedMs;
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
    }
    overview.percent = overview.total > 0 ? sum / overview.total : 0;
    if (overview.percent >= MinimumMeasuredPercent && overview.percent < 100 && elapsedMs > 0) {
        overview.etaMs = qint64(double(elapsedMs) * (100 - overview.percent) / overview.percent);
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
        line += dot + QStringLiteral("ETA ") + ProgressBarDelegate::timeText(etaMs);
    }
    return line;
}

} // namespace Orvanta
