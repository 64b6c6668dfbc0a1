#pragma once

#include <QFontMetrics>
#include <QStyledItemDelegate>

namespace Orvanta {

// Paints the Progress column as a rounded bar with the percent and, when known, the time.
class ProgressBarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // "%1:%2:%3" from milliseconds, hours with as many digits as they need; "--:--:--" when negative.
    static QString timeText(qint64 ms);
    // The text drawn on a bar: the first candidate that fits, the percent alone when none does.
    static QString chooseText(const QFontMetrics& metrics, int barWidth, double percent,
                              const QString& status, const QVariant& time);
};

} // namespace Orvanta
