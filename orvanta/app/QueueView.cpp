#include "app/QueueView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace Orvanta {

QueueView::QueueView(QWidget* parent) : QTableView(parent) {
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragDropOverwriteMode(false);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
}

bool QueueView::isOutsideDrag(const QDropEvent* event) const {
    return event->source() != this && event->mimeData()->hasUrls();
}

void QueueView::dragEnterEvent(QDragEnterEvent* event) {
    if (isOutsideDrag(event)) {
        event->acceptProposedAction();
        return;
    }
    QTableView::dragEnterEvent(event);
}

void QueueView::dragMoveEvent(QDragMoveEvent* event) {
    if (isOutsideDrag(event)) {
        event->acceptProposedAction();
        return;
    }
    QTableView::dragMoveEvent(event);
}

void QueueView::dropEvent(QDropEvent* event) {
    if (!isOutsideDrag(event)) {
        QTableView::dropEvent(event);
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
