#include "app/QueueModel.h"

#include <QColor>

#include <algorithm>

namespace Orvanta {
namespace {

const QColor InactiveText(160, 160, 160, 255);

QString scaled(double value, const char* unit) {
    const QString number = (qint64(value * 10) % 10 != 0) ? QString::number(value, 'f', 1)
                                                          : QString::number(qint64(value));
    return QStringLiteral("%1 %2").arg(number, QLatin1String(unit));
}

} // namespace

QString QueueModel::statusText(int status) {
    switch (status) {
    case Pending: return QStringLiteral("Ready");
    case Processing: return QStringLiteral("Processing ...");
    case Completed: return QStringLiteral("Completed");
    case Failed: return QStringLiteral("Failed");
    case Disabled: return QStringLiteral("Disabled");
    default: return QString();
    }
}

QString QueueModel::sizeText(qint64 bytes) {
    const qint64 size = std::max<qint64>(0, bytes);
    if (size < 1024) {
        return QStringLiteral("%1 bytes").arg(size);
    }
    if (size <= 1048575) {
        return scaled(double(size) / 1024.0, "KB");
    }
    if (size <= 1073741823) {
        return scaled(double(size) / 1048576.0, "MB");
    }
    return scaled(double(size) / 1073741824.0, "GB");
}

QueueItem QueueModel::resetCopy(const QueueItem& item) {
    QueueItem copy = item;
    copy.status = Pending;
    copy.progress = 0;
    copy.errorMessage.clear();
    copy.outputPath.clear();
    copy.timer.invalidate();
    copy.encodingTimeMs = -1;
    return copy;
}

int QueueModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(list.size()); }

int QueueModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QStringList titles = {"#", "File", "Scene", "Output", "Status", "Progress"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= titles.size()) {
        return {};
    }
    return titles[section];
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !validRow(index.row())) {
        return {};
    }
    const QueueItem& item = list[index.row()];
    const int column = index.column();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (column) {
        case NumberColumn: return item.number;
        case FileColumn: return item.fileName;
        case SceneColumn:
            if (role == Qt::DisplayRole && !item.scene && !item.sceneName.isEmpty()) {
                return item.sceneName + QStringLiteral(" (missing)");
            }
            return item.sceneName;
        case OutputColumn: return item.outputPath.isEmpty() ? item.outputDirectory : item.outputPath;
        case StatusColumn: return statusText(item.status);
        case ProgressColumn: return QStringLiteral("%1%").arg(qint64(item.progress));
        default: return {};
        }
    }
    if (role == Qt::ForegroundRole) {
        if (item.status == Processing || item.status == Completed || item.status == Disabled) {
            return InactiveText;
        }
        return {};
    }
    if (role == StatusTextRole && column == ProgressColumn) {
        return statusText(item.status);
    }
    if (role == TimeRole && column == ProgressColumn) {
        if (item.status == Processing && item.timer.isValid()) {
            return qint64(item.timer.elapsed());
        }
        if (item.status == Completed && item.encodingTimeMs >= 0) {
            return item.encodingTimeMs;
        }
    }
    return {};
}

bool QueueModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !validRow(index.row()) || role != Qt::EditRole) {
        return false;
    }
    QueueItem& item = list[index.row()];
    if (index.column() == SceneColumn) {
        item.sceneName = value.toString();
    } else if (index.column() == OutputColumn) {
        item.outputDirectory = value.toString();
    } else {
        return false;
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags QueueModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags base = QAbstractTableModel::flags(index);
    if (!index.isValid()) {
        return base | Qt::ItemIsDropEnabled;
    }
    base |= Qt::ItemIsDragEnabled;
    if (validRow(index.row()) && (index.column() == SceneColumn || index.column() == OutputColumn)) {
        const ItemStatus status = list[index.row()].status;
        if (status == Pending || status == Failed) {
            base |= Qt::ItemIsEditable;
        }
    }
    return base;
}

Qt::DropActions QueueModel::supportedDropActions() const { return Qt::MoveAction; }

bool QueueModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                          const QModelIndex& destinationParent, int destinationChild) {
    const int rows = int(list.size());
    if (sourceParent.isValid() || destinationParent.isValid() || count < 1 || sourceRow < 0 ||
        sourceRow + count > rows || destinationChild < 0 || destinationChild > rows ||
        (destinationChild >= sourceRow && destinationChild <= sourceRow + count)) {
        return false;
    }
    if (!beginMoveRows(QModelIndex(), sourceRow, sourceRow + count - 1, QModelIndex(), destinationChild)) {
        return false;
    }
    if (destinationChild < sourceRow) {
        for (int i = 0; i < count; ++i) {
            list.move(sourceRow + i, destinationChild + i);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            list.move(sourceRow, destinationChild - 1);
        }
    }
    endMoveRows();
    renumber();
    return true;
}

void QueueModel::addItems(const QList<QueueItem>& newItems) {
    if (newItems.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), int(list.size()), int(list.size() + newItems.size() - 1));
    list.append(newItems);
    endInsertRows();
    renumber();
}

void QueueModel::removeRows(QList<int> rows) {
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows) {
        if (validRow(row)) {
            beginRemoveRows(QModelIndex(), row, row);
            list.removeAt(row);
            endRemoveRows();
        }
    }
    renumber();
}

void QueueModel::setItemStatus(int row, ItemStatus status, const QString& message) {
    if (!validRow(row)) {
        return;
    }
    QueueItem& item = list[row];
    item.status = status;
    item.errorMessage = message;
    if (status == Completed) {
        if (item.timer.isValid()) {
            item.encodingTimeMs = item.timer.elapsed();
        }
        item.timer.invalidate();
    } else if (status != Processing) {
        item.timer.invalidate();
        item.encodingTimeMs = -1;
    }
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1),
                     {Qt::DisplayRole, Qt::ForegroundRole, StatusTextRole, TimeRole});
}

void QueueModel::setItemProgress(int row, double percent) {
    if (validRow(row)) {
        list[row].progress = percent;
        emit dataChanged(index(row, ProgressColumn), index(row, ProgressColumn), {Qt::DisplayRole});
    }
}

void QueueModel::setItemOutputPath(int row, const QString& path) {
    if (validRow(row)) {
        list[row].outputPath = path;
        emit dataChanged(index(row, OutputColumn), index(row, OutputColumn), {Qt::DisplayRole});
    }
}

void QueueModel::setItemScene(int row, std::shared_ptr<QuorvexPro::SceneInfo> scene) {
    if (!validRow(row)) {
        return;
    }
    QueueItem& item = list[row];
    item.sceneName = scene ? QString::fromStdString(scene->name) : QString();
    item.scene = std::move(scene);
    emit dataChanged(index(row, SceneColumn), index(row, SceneColumn), {Qt::DisplayRole});
    emit dataChanged(index(row, OutputColumn), index(row, OutputColumn), {Qt::DisplayRole});
}

void QueueModel::markEncodingStarted(int row) {
    if (validRow(row)) {
        list[row].timer.start();
        list[row].encodingTimeMs = -1;
        emit dataChanged(index(row, ProgressColumn), index(row, ProgressColumn), {TimeRole});
    }
}

void QueueModel::refreshRunningTimes() {
    for (int row = 0; row < list.size(); ++row) {
        if (list[row].status == Processing && list[row].timer.isValid()) {
            emit dataChanged(index(row, ProgressColumn), index(row, ProgressColumn), {TimeRole});
        }
    }
}

void QueueModel::renumber() {
    for (int row = 0; row < list.size(); ++row) {
        list[row].number = row + 1;
    }
    if (!list.isEmpty()) {
        emit dataChanged(index(0, 0), index(int(list.size()) - 1, 0), {Qt::DisplayRole});
    }
}

} // namespace Orvanta
