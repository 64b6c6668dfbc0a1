#include "app/QueueView.h"

#include "app/QueueModel.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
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

void QueueView::selectFrom(int first) {
    clearSelection();
    const QAbstractItemModel* rows = model();
    if (rows && rows->rowCount() > first) {
        selectionModel()->select(
            QItemSelection(rows->index(first, 0), rows->index(rows->rowCount() - 1, rows->columnCount() - 1)),
            QItemSelectionModel::Select);
    }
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

void QueueView::focusInEvent(QFocusEvent* event) {
    if (currentIndex().isValid()) {
        QTableView::focusInEvent(event);
        return;
    }
    // The table view would make the first row current and selected: a Delete then removes a row the user
    // never chose. Passing over the item view's handler is the point here.
    QAbstractScrollArea::focusInEvent(event); // NOLINT(bugprone-parent-virtual-call)
    viewport()->update();
}

void QueueView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier && state() != EditingState &&
        currentIndex().isValid() && (currentIndex().flags() & Qt::ItemIsEditable)) {
        if (edit(currentIndex(), EditKeyPressed, event)) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

bool QueueView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool opened = QTableView::edit(index, trigger, event);
    if (opened && trigger == EditKeyPressed) {
        if (QWidget* editor = indexWidget(index)) {
            if (auto* combo = editor->findChild<QComboBox*>()) {
                combo->setFocus();
                QTimer::singleShot(0, combo, &QComboBox::showPopup);
            } else if (QWidget* first = editor->findChild<QWidget*>()) {
                first->setFocus();
            }
        }
    }
    return opened;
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
