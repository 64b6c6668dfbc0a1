/*
 * Paints a queue item's progress as one cell: a grey track, a coloured fill and a centred text.
 * paint takes all it shows from the model through the index: the percent from the display text,
 * the state from StatusTextRole and CancelledRole, the time from TimeRole. The status is matched
 * by its displayed English words, so these must stay the same as those QueueModel::statusText
 * returns.
 */
#include "app/ProgressBarDelegate.h"

#include "app/QueueModel.h"
#include "engine/ClockText.h"

#include <QPainter>

#include <algorithm>

namespace Orvanta {
namespace {

const QColor TrackColour(200, 200, 200);
const QColor FailedColour(211, 47, 47);
const QColor DoneColour(76, 175, 80);
// A stopped item did not break: a calm blue-grey instead of the failure's red.
const QColor StoppedColour(120, 144, 156);
constexpr double CornerRadius = 3;
constexpr int TextPadding = 8;

} // namespace

QString ProgressBarDelegate::timeText(qint64 ms) {
    // Whole seconds are cut, not rounded: 61999 ms is shown as 61 seconds.
    return ms < 0 ? QStringLiteral("--:--:--") : clockText(ms / 1000);
}

QString ProgressBarDelegate::chooseText(const QFontMetrics& metrics, int barWidth, double percent,
                                        const QString& status, const QVariant& time) {
    const QString percentText = QStringLiteral("%1%").arg(int(std::clamp(percent, 0.0, 100.0)));
    // Candidates run from the longest to the shortest, because the loop below takes the first that
    // fits. An invalid time leaves the percent alone.
    QStringList candidates;
    if (time.isValid()) {
        const QString clock = timeText(time.toLongLong());
        if (status == QLatin1String("Completed")) {
            candidates << QStringLiteral("Encoding Time: ") + clock;
        } else {
            candidates << percentText + QStringLiteral(" \u00b7 Time Elapsed: ") + clock
                       << percentText + QStringLiteral(" \u00b7 ") + clock;
        }
    }
    candidates << percentText;
    for (const QString& candidate : candidates) {
        if (metrics.horizontalAdvance(candidate) <= barWidth - TextPadding) {
            return candidate;
        }
    }
    return percentText;
}

QSize ProgressBarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(100, option.rect.height());
}

void ProgressBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());

    const double percent = index.data(Qt::DisplayRole).toString().remove(QLatin1Char('%')).toDouble();
    const QString status = index.data(QueueModel::StatusTextRole).toString();
    const QRect bar = option.rect.adjusted(2, 3, -2, -3);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(TrackColour);
    painter->drawRoundedRect(bar, CornerRadius, CornerRadius);
    if (status == QLatin1String("Disabled")) {
        painter->restore();
        return;
    }

    const double clamped = std::clamp(percent, 0.0, 100.0);
    const bool failed = status == QLatin1String("Failed");
    // A failed or completed item fills the whole bar whatever its last percent was, so the colour
    // alone tells the outcome.
    const double fill = failed || status == QLatin1String("Completed") ? 100.0 : clamped;
    if (fill > 0) {
        const bool stopped = failed && index.data(QueueModel::CancelledRole).toBool();
        painter->setBrush(stopped ? StoppedColour : failed ? FailedColour : DoneColour);
        // The width is cut to whole pixels: a bar 200 wide at 37 percent gets a fill of 74.
        painter->drawRoundedRect(QRect(bar.left(), bar.top(), int(bar.width() * fill / 100), bar.height()),
                                 CornerRadius, CornerRadius);
    }

    const QString chosen =
        chooseText(QFontMetrics(option.font), bar.width(), clamped, status, index.data(QueueModel::TimeRole));
    painter->setFont(option.font);
    painter->setPen(Qt::black);
    painter->drawText(bar, Qt::AlignCenter, chosen);
    painter->restore();
}

} // namespace Orvanta
