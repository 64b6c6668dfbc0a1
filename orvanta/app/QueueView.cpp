#include "app/QueueView.h"

#include "app/QueueModel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace Orvanta {

QueueView::QueueView(QWidget* parent)
    : QTableView(parent) {
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragDropOverwriteMode(false);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
}

bool QueueView::isOutsideDrag(const QDropEvent* event) const {
    return event->source() != this && event->mimeData()->hasUrls();
}

QList<int> QueueView::selectedRowNumbers() const {
    QList<int> rows;
    if (!selectionModel() || !model()) {
        return rows;
    }
    // From the selection's ranges: asking the selection model row by row costs a scan of every range per row.
    QList<bool> selected(model()->rowCount(), false);
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom() && row < selected.size(); ++row) {
            selected[row] = true;
        }
    }
    for (int row = 0; row < selected.size(); ++row) {
        if (selected[row]) {
            rows.append(row);
        }
    }
    return rows;
}

bool QueueView::isOwnRows(const QDropEvent* event) const {
    return event->source() == this || QueueModel::isOwnDrag(event->mimeData());
}

void QueueView::dragEnterEvent(QDragEnterEvent* event) {
    if (isOutsideDrag(event)) {
        event->acceptProposedAction();
        return;
    }
    QTableView::dragEnterEvent(event);
    // The table view takes internal moves only from itself; our rows also come back marked by the model.
    if (!event->isAccepted() && isOwnRows(event)) {
        event->acceptProposedAction();
    }
}

void QueueView::dragMoveEvent(QDragMoveEvent* event) {
    if (isOutsideDrag(event)) {
        event->acceptProposedAction();
        return;
    }
    QTableView::dragMoveEvent(event);
    if (!event->isAccepted() && isOwnRows(event)) {
        event->acceptProposedAction();
    }
}

int QueueView::dropRow(const QPoint& position) const {
    const QModelIndex target = indexAt(position);
    if (!target.isValid()) {
        return model() ? model()->rowCount() : 0;
    }
    return target.row() + (position.y() >= visualRect(target).center().y() ? 1 : 0);
}

void QueueView::dropEvent(QDropEvent* event) {
    if (!isOutsideDrag(event)) {
        // A table view's own drop inserts decoded copies, which the queue does not take; move the rows
        // instead.
        auto* queue = dynamic_cast<QueueModel*>(model());
        if (!queue || !selectionModel() || !isOwnRows(event)) {
            QTableView::dropEvent(event);
            return;
        }
        queue->moveRowsTo(selectedRowNumbers(), dropRow(event->position().toPoint()));
        // Not a move for the drag's source, which would otherwise try to remove the rows it sent.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        stopAutoScroll();
        setState(NoState);
        viewport()->update();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    event->acceptProposedAction();
    if (!paths.isEmpty()) {
        emit filesDropped(paths);
    }
}

} // namespace Orvanta
