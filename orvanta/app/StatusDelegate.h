#pragma once

#include <QStyledItemDelegate>

namespace Orvanta {

// The Status column: a failure's reason is cut at its end, not in its middle like the paths beside it, so
// that "Failed: " and the start of the reason stay readable in a narrow column.
class StatusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace Orvanta
