#pragma once

#include <QStringList>
#include <QTableView>

namespace Orvanta {

// The queue's table: takes files dropped from outside and reorders rows by internal drag and drop.
class QueueView : public QTableView {
    Q_OBJECT

public:
    explicit QueueView(QWidget* parent = nullptr);
    using QTableView::edit;

    // The rows that have a selected cell, ascending.
    QList<int> selectedRowNumbers() const;
    // Selects only the rows from first to the end, as added rows are shown.
    void selectFrom(int first);

signals:
    void filesDropped(const QStringList& filePaths);

protected:
    // No row is chosen for the user when the queue gets the focus without a current row.
    void focusInEvent(QFocusEvent* event) override;
    // Enter opens the current cell's editor as F2 does; a list in an editor opened by key opens at once.
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool isOutsideDrag(const QDropEvent* event) const;
    // Rows of this queue: from this view, or marked as this process's rows by the model.
    bool isOwnRows(const QDropEvent* event) const;
    // The row before which a drop at position lands: below a row's middle counts as after it.
    int dropRow(const QPoint& position) const;
};

} // namespace Orvanta
