#pragma once

#include <QStringList>
#include <QTableView>

namespace Orvanta {

// The queue's table: takes files dropped from outside and reorders rows by internal drag and drop.
class QueueView : public QTableView {
    Q_OBJECT

public:
    explicit QueueView(QWidget* parent = nullptr);

    // The rows that have a selected cell, ascending.
    QList<int> selectedRowNumbers() const;

signals:
    void filesDropped(const QStringList& filePaths);

protected:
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
