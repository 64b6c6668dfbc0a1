/*
 * Keeps the queue's items in one list and shows them to Qt's views as a flat table. The user's
 * changes (add, remove, move, edit, enable, reset) do nothing while lockedForBatch is set; the
 * setters that report on a single row's run work under the lock, because a batch needs them.
 * Whatever changes the number or order of rows ends in renumber, since each item stores the number
 * it shows. removeItems fills lastRemoval for undoRemoval, and moves of scattered rows work out a
 * complete new order that reorder applies in one step.
 */
#include "app/QueueModel.h"

#include "engine/ItemLog.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <QPersistentModelIndex>
#include <QStyle>

#include <algorithm>
#include <numeric>

namespace Orvanta {
namespace {

constexpr int ShortReasonLength = 60;
// With more separate ranges than this, removeItems resets the model instead of announcing each
// range.
constexpr qsizetype ManyRanges = 32;
const char* const OwnRowsType = "application/x-orvanta-dragged-rows";
// Also the mark of a stopped item: isCancelled compares the error message with this exact text, so
// a reworded message would make the item show as an ordinary failure.
const QString CancelledText = QStringLiteral("Cancelled by user");

// Row colours from the palette, so that a dark theme keeps them readable: running rows in the link colour,
// completed ones half-way between text and base, disabled ones in the palette's disabled text.
QColor rowColour(ItemStatus status) {
    const QPalette palette = QGuiApplication::palette();
    if (status == Processing) {
        return palette.color(QPalette::Active, QPalette::Link);
    }
    if (status == Completed) {
        const QColor text = palette.color(QPalette::Active, QPalette::Text);
        const QColor base = palette.color(QPalette::Active, QPalette::Base);
        // Six parts text to four parts base: black text on a white base gives 0.4 in each channel,
        // a grey that still reads on the base.
        return QColor::fromRgbF(text.redF() * 0.6f + base.redF() * 0.4f,
                                text.greenF() * 0.6f + base.greenF() * 0.4f,
                                text.blueF() * 0.6f + base.blueF() * 0.4f);
    }
    return palette.color(QPalette::Disabled, QPalette::Text);
}

QVariant statusIcon(const QueueItem& item) {
    // Styles belong to QApplication. Under a plain core or GUI application there is none to ask,
    // so the cell has no icon.
    if (item.status != Failed || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return {};
    }
    return QApplication::style()->standardIcon(QueueModel::isCancelled(item) ? QStyle::SP_BrowserStop
                                                                             : QStyle::SP_MessageBoxCritical);
}

QString scaled(double value, const char* unit) {
    const QString number =
        (qint64(value * 10) % 10 != 0) ? QString::number(value, 'f', 1) : QString::number(qint64(value));
    return QStringLiteral("%1 %2").arg(number, QLatin1String(unit));
}

} // namespace

QString QueueModel::statusText(int status) {
    switch (status) {
    case Pending:
        return QStringLiteral("Ready");
    case Processing:
        return QStringLiteral("Processing ...");
    case Completed:
        return QStringLiteral("Completed");
    case Failed:
        return QStringLiteral("Failed");
    case Disabled:
        return QStringLiteral("Disabled");
    default:
        return QString();
    }
}

QString QueueModel::sizeText(qint64 bytes) {
    // A negative size counts as 0. The limits below are each one byte short of the next unit, so
    // 1048576 bytes is the first size shown in MB.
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

// Keeps what describes the job (input, scene, output folder, size) and clears what a run left
// behind. The copied number is stale until addItems renumbers the queue.
QueueItem QueueModel::resetCopy(const QueueItem& item) {
    QueueItem copy = item;
    copy.status = Pending;
    copy.progress = 0;
    copy.errorMessage.clear();
    copy.outputPath.clear();
    copy.timer.invalidate();
    copy.encodingTimeMs = -1;
    copy.outputFiles.clear();
    copy.startedAt = QDateTime();
    copy.finishedAt = QDateTime();
    copy.logLines.clear();
    return copy;
}

bool QueueModel::isCancelled(const QueueItem& item) {
    return item.status == Failed && item.errorMessage == CancelledText;
}

QString QueueModel::shortReason(const QString& error) {
    QString line = error.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.size() > ShortReasonLength) {
        // The cut leaves room for the ellipsis: 59 characters and the ellipsis make 60.
        line = line.left(ShortReasonLength - 1).trimmed() + QChar(0x2026);
    }
    return line;
}

int QueueModel::rowCount(const QModelIndex& parent) const {
    // Items have no children; a table model must answer 0 for a valid parent.
    return parent.isValid() ? 0 : int(list.size());
}

int QueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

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
        case NumberColumn:
            return item.number;
        case FileColumn:
            return item.fileName;
        case SceneColumn:
            // The suffix is for display only. The edit role gives the bare name, so an editor
            // never takes "(missing)" as part of it.
            if (role == Qt::DisplayRole && !item.scene && !item.sceneName.isEmpty()) {
                return item.sceneName + QStringLiteral(" (missing)");
            }
            return item.sceneName;
        case OutputColumn:
            return item.outputPath.isEmpty() ? item.outputDirectory : item.outputPath;
        case StatusColumn:
            if (role == Qt::DisplayRole && item.status == Failed && !item.errorMessage.isEmpty()) {
                return statusText(item.status) + QStringLiteral(": ") + shortReason(item.errorMessage);
            }
            return statusText(item.status);
        case ProgressColumn:
            // Cut to whole percent, so 99.9 shows as "99%" and a running item does not read 100%
            // early. ProgressBarDelegate reads its percent back from this text.
            return QStringLiteral("%1%").arg(qint64(item.progress));
        default:
            return {};
        }
    }
    if (role == Qt::ForegroundRole) {
        if (item.status == Processing || item.status == Completed || item.status == Disabled) {
            return rowColour(item.status);
        }
        return {};
    }
    if (role == Qt::ToolTipRole && column == StatusColumn && item.status == Failed &&
        !item.errorMessage.isEmpty()) {
        return item.errorMessage;
    }
    // The cells elide in the middle; the whole path is a hover away.
    if (role == Qt::ToolTipRole && column == OutputColumn) {
        const QString path = item.outputPath.isEmpty() ? item.outputDirectory : item.outputPath;
        return path.isEmpty() ? QVariant() : QVariant(QDir::toNativeSeparators(path));
    }
    if (role == Qt::ToolTipRole && column == FileColumn) {
        return QDir::toNativeSeparators(item.filePath);
    }
    if (role == Qt::DecorationRole && column == StatusColumn) {
        return statusIcon(item);
    }
    if (role == CancelledRole && column == ProgressColumn) {
        return isCancelled(item);
    }
    if (role == StatusTextRole && column == ProgressColumn) {
        return statusText(item.status);
    }
    // A running item gives the time so far, a completed one the time it took. Other states fall
    // through to an invalid value, on which the bar shows the percent alone.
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
    if (lockedForBatch || !index.isValid() || !validRow(index.row()) || role != Qt::EditRole) {
        return false;
    }
    QueueItem& item = list[index.row()];
    if (index.column() == SceneColumn) {
        // Only the name changes here; the scene pointer stays as it was until setItemScene or
        // bindScenes sets it.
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
    if (lockedForBatch) {
        return base;
    }
    if (!index.isValid()) {
        // The invalid index stands for the space between and below the rows. Only it accepts
        // drops, so dragged rows land between others and never on one.
        return base | Qt::ItemIsDropEnabled;
    }
    base |= Qt::ItemIsDragEnabled;
    if (validRow(index.row()) && (index.column() == SceneColumn || index.column() == OutputColumn)) {
        const ItemStatus status = list[index.row()].status;
        // Rows that are running, completed or disabled keep the scene and folder they have; they
        // must be made Ready first.
        if (status == Pending || status == Failed) {
            base |= Qt::ItemIsEditable;
        }
    }
    return base;
}

Qt::DropActions QueueModel::supportedDropActions() const {
    return Qt::MoveAction;
}

QStringList QueueModel::mimeTypes() const {
    return QAbstractTableModel::mimeTypes() << QString::fromLatin1(OwnRowsType);
}

QMimeData* QueueModel::mimeData(const QModelIndexList& indexes) const {
    QMimeData* data = QAbstractTableModel::mimeData(indexes);
    // Qt gives no data object when there is nothing to drag.
    if (data) {
        data->setData(QString::fromLatin1(OwnRowsType),
                      QByteArray::number(QCoreApplication::applicationPid()));
    }
    return data;
}

bool QueueModel::isOwnDrag(const QMimeData* data) {
    // Row numbers in a drag mean something only within the process that started it, so the process
    // id must match.
    return data && data->data(QString::fromLatin1(OwnRowsType)) ==
                       QByteArray::number(QCoreApplication::applicationPid());
}

bool QueueModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                          const QModelIndex& destinationParent, int destinationChild) {
    const int rows = int(list.size());
    // destinationChild is the row to insert in front of, counted before the move; the row count
    // itself means the end. Values from sourceRow to sourceRow + count would leave the rows where
    // they are, and beginMoveRows refuses them.
    if (lockedForBatch || sourceParent.isValid() || destinationParent.isValid() || count < 1 ||
        sourceRow < 0 || sourceRow + count > rows || destinationChild < 0 || destinationChild > rows ||
        (destinationChild >= sourceRow && destinationChild <= sourceRow + count)) {
        return false;
    }
    if (!beginMoveRows(QModelIndex(), sourceRow, sourceRow + count - 1, QModelIndex(), destinationChild)) {
        return false;
    }
    if (destinationChild < sourceRow) {
        for (int i = 0; i < count; ++i) {
            // Upwards each row has its own target: rows 4 and 5 to 1 become move(4, 1) and move(5,
            // 2), as the first move leaves row 5 in place.
            list.move(sourceRow + i, destinationChild + i);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            // Downwards the next row slides into sourceRow each time, so the same call repeats:
            // rows 1 and 2 in front of 5 are move(1, 4) twice, which keeps their order.
            list.move(sourceRow, destinationChild - 1);
        }
    }
    endMoveRows();
    renumber();
    return true;
}

void QueueModel::addItems(const QList<QueueItem>& newItems) {
    if (lockedForBatch || newItems.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), int(list.size()), int(list.size() + newItems.size() - 1));
    list.append(newItems);
    endInsertRows();
    renumber();
}

void QueueModel::removeItems(QList<int> rows) {
    if (lockedForBatch) {
        return;
    }
    // Highest row first: removing a range then leaves the numbers of the ranges still to come
    // valid.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int row) { return !validRow(row); });
    if (rows.isEmpty()) {
        return;
    }
    // Only the latest removal can be undone, and one that removes nothing leaves the earlier one
    // in place. The items are stored from the top down, the order in which undoRemoval needs them.
    lastRemoval.clear();
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        lastRemoval.append({*row, list[*row]});
    }
    QList<std::pair<int, int>> ranges; // first, last; from the bottom up
    // Joins neighbours into ranges: rows 7, 6, 5, 2 become (5, 7) and (2, 2).
    for (qsizetype i = 0; i < rows.size();) {
        const int last = rows[i];
        int first = last;
        while (++i < rows.size() && rows[i] == first - 1) {
            first = rows[i];
        }
        ranges.append({first, last});
    }
    if (ranges.size() > ManyRanges) {
        // Scattered rows by the thousand: one pass and one reset, not a removal signal per range.
        beginResetModel();
        QList<bool> gone(list.size(), false);
        for (int row : std::as_const(rows)) {
            gone[row] = true;
        }
        QList<QueueItem> kept;
        kept.reserve(list.size() - rows.size());
        for (int row = 0; row < list.size(); ++row) {
            if (!gone[row]) {
                kept.append(std::move(list[row]));
            }
        }
        list = std::move(kept);
        endResetModel();
    } else {
        // One removal per contiguous range: 10000 rows in a block go in one step, not 10000.
        for (const auto& [first, last] : std::as_const(ranges)) {
            beginRemoveRows(QModelIndex(), first, last);
            list.remove(first, last - first + 1);
            endRemoveRows();
        }
    }
    renumber();
}

QList<int> QueueModel::undoRemoval() {
    QList<int> restored;
    if (lockedForBatch) {
        return restored;
    }
    // Top down, each at its old place, so that the rows stand where they stood; a shorter list takes them
    // at its end.
    for (const auto& [row, item] : std::as_const(lastRemoval)) {
        // Going from the top, the rows above are already back when a row is inserted, so its old
        // number is right again: after removing 2 and 5, putting 2 back makes 5 the old place once
        // more.
        const int at = std::min(row, int(list.size()));
        beginInsertRows(QModelIndex(), at, at);
        list.insert(at, item);
        endInsertRows();
        restored.append(at);
    }
    lastRemoval.clear();
    renumber();
    return restored;
}

// order[i] is the old row that moves to row i. It must name every row exactly once, because the
// items are moved out of the old list and a row left out would be lost.
void QueueModel::reorder(const QList<int>& order) {
    // One layout change for the whole new order instead of a move per row: views, selections and editors
    // follow through the persistent indexes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<int> newRow(order.size());
    QList<QueueItem> reordered;
    reordered.reserve(order.size());
    for (int i = 0; i < order.size(); ++i) {
        // The reverse of order, from old row to new: order 2, 0, 1 gives newRow 1, 2, 0. The
        // persistent indexes need this direction.
        newRow[order[i]] = i;
        reordered.append(std::move(list[order[i]]));
    }
    list = std::move(reordered);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        // Runs after the new list is in place and before layoutChanged, when views start to use
        // their indexes again.
        after.append(index.isValid() ? this->index(newRow[index.row()], index.column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    renumber();
}

namespace {

QList<int> validSorted(QList<int> rows, qsizetype size) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([size](int row) { return row < 0 || row >= size; });
    return rows;
}

} // namespace

void QueueModel::moveRowsTo(QList<int> rows, int destination) {
    // From here on the rows are ascending, unique and within the list, so they can be used as
    // positions without further checks.
    rows = validSorted(rows, list.size());
    if (lockedForBatch || rows.isEmpty()) {
        return;
    }
    // The rows, in their order, in front of the first row at the destination that stays put.
    destination = std::clamp(destination, 0, int(list.size()));
    QList<bool> moving(list.size(), false);
    for (int row : std::as_const(rows)) {
        moving[row] = true;
    }
    QList<int> order;
    order.reserve(list.size());
    // Runs one past the last row so that a destination at the very end is met too. Five rows with
    // 1 and 3 moved to 2 give the order 0, 1, 3, 2, 4.
    for (int row = 0; row <= list.size(); ++row) {
        if (row == destination) {
            order.append(rows);
        }
        if (row < list.size() && !moving[row]) {
            order.append(row);
        }
    }
    bool unchanged = true;
    for (int i = 0; i < order.size() && unchanged; ++i) {
        unchanged = order[i] == i;
    }
    // An order equal to the present one is dropped, so that views get no needless layout change.
    if (!unchanged) {
        reorder(order);
    }
}

QList<int> QueueModel::moveRowsBy(QList<int> rows, int delta) {
    rows = validSorted(rows, list.size());
    if (lockedForBatch) {
        return rows;
    }
    QList<int> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    QList<bool> moving(list.size(), false);
    for (int row : std::as_const(rows)) {
        moving[row] = true;
    }
    // Each row swaps with its unmoved neighbour; a row at the edge, or behind one that stayed, stays too.
    QList<int> moved;
    // Only the sign of delta counts; a call moves the rows by one place at the most.
    const int step = delta < 0 ? -1 : 1;
    const auto visit = [&](int row) {
        const int target = row + step;
        // moving marks where the chosen rows stand now, not where they began. Rows 0, 1 and 3
        // going up: 0 is at the edge, 1 is blocked by 0, and 3 goes to 2.
        if (target < 0 || target >= list.size() || moving[target]) {
            moved.append(row);
            return;
        }
        std::swap(order[row], order[target]);
        moving[row] = false;
        moving[target] = true;
        moved.append(target);
    };
    // The row in front goes first, so that it frees its place for the next. For rows 2 and 3 going
    // up, 2 moves to 1 and then 3 to 2; the other way round, 3 would find 2 in its way.
    if (step < 0) {
        std::for_each(rows.cbegin(), rows.cend(), visit);
    } else {
        std::for_each(rows.crbegin(), rows.crend(), visit);
    }
    if (moved != rows) {
        reorder(order);
    }
    // Going down, the rows were visited from the bottom, so they are sorted for the caller, who
    // gets the rows' new places.
    std::sort(moved.begin(), moved.end());
    return moved;
}

// The one place where a status changes, so that timer, times, outputs and log always fit it. It
// does not look at the lock, since a batch reports through it.
void QueueModel::setItemStatus(int row, ItemStatus status, const QString& message) {
    if (!validRow(row)) {
        return;
    }
    QueueItem& item = list[row];
    if (status == Processing && item.status != Processing) {
        item.logLines.clear(); // a new run: before its first line
    }
    item.status = status;
    item.errorMessage = message;
    if (status == Completed) {
        if (item.timer.isValid()) {
            // Read before the timer is invalidated below. Without a valid timer the earlier value
            // stays.
            item.encodingTimeMs = item.timer.elapsed();
        }
        item.timer.invalidate();
    } else if (status != Processing) {
        // Neither running nor completed: the time so far is dropped, and -1 means no time is
        // known. A row set to Processing keeps its timer.
        item.timer.invalidate();
        item.encodingTimeMs = -1;
    }
    if (status == Pending) {
        // Ready to run again: what the last run named and when it ran no longer describe the item.
        item.outputFiles.clear();
        item.startedAt = QDateTime();
        item.finishedAt = QDateTime();
        item.logLines.clear();
    }
    // Covers the whole row, because the status also decides the text colour of every column.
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
    // The name is read before the pointer is moved from on the next line; afterwards scene is
    // empty.
    item.sceneName = scene ? QString::fromStdString(scene->name) : QString();
    item.scene = std::move(scene);
    emit dataChanged(index(row, SceneColumn), index(row, SceneColumn), {Qt::DisplayRole});
    emit dataChanged(index(row, OutputColumn), index(row, OutputColumn), {Qt::DisplayRole});
}

void QueueModel::clearItemScene(int row) {
    if (validRow(row)) {
        // The name stays, so the cell shows it with "(missing)" and a later bindScenes can find
        // the scene again.
        list[row].scene.reset();
        emit dataChanged(index(row, SceneColumn), index(row, SceneColumn), {Qt::DisplayRole});
    }
}

void QueueModel::bindScene(const QList<int>& rows, const std::shared_ptr<QuorvexPro::SceneInfo>& scene) {
    if (lockedForBatch) {
        return;
    }
    for (int r : rows) {
        // setData stores the name and setItemScene the scene itself; a null scene empties both.
        // Each rejects rows outside the list, so rows needs no check here.
        setData(index(r, SceneColumn), scene ? QString::fromStdString(scene->name) : QString(), Qt::EditRole);
        setItemScene(r, scene);
    }
}

void QueueModel::bindScenes(const QuorvexPro::SceneList& scenes) {
    for (int row = 0; row < list.size(); ++row) {
        const QString& name = list[row].sceneName;
        auto found = std::find_if(scenes.cbegin(), scenes.cend(), [&name](const auto& scene) {
            return QString::fromStdString(scene->name) == name;
        });
        // An item that never had a name takes the first scene. One whose named scene is gone is
        // not given another in its place, which would change its output unasked.
        if (found == scenes.cend() && !scenes.empty() && name.isEmpty()) {
            found = scenes.cbegin();
        }
        if (found != scenes.cend()) {
            setItemScene(row, *found);
        } else {
            clearItemScene(row);
        }
    }
}

QList<int> QueueModel::runnableRows(const QList<int>& selection) const {
    QList<int> rows = selection;
    // No selection means the whole queue.
    if (rows.isEmpty()) {
        rows.resize(list.size());
        std::iota(rows.begin(), rows.end(), 0);
    }
    std::sort(rows.begin(), rows.end());
    rows.removeIf([this](int r) { return !validRow(r) || !isRunnable(list[r].status); });
    return rows;
}

QList<int> QueueModel::takeRunnableRows(const QList<int>& selection) {
    if (lockedForBatch) {
        return {};
    }
    const QList<int> rows = runnableRows(selection);
    for (int r : rows) {
        // A failed row is tried again: its error, log and progress are cleared before the run,
        // while Pending rows are left as they are.
        if (list[r].status == Failed) {
            // The output path stays until the run names the new one.
            setItemStatus(r, Pending, QString());
            setItemProgress(r, 0);
        }
    }
    return rows;
}

void QueueModel::resetToPending(int row) {
    setItemStatus(row, Pending, QString());
    setItemProgress(row, 0);
    // Without an output path the Output column goes back to showing the folder.
    setItemOutputPath(row, QString());
}

void QueueModel::resetRows(const QList<int>& rows) {
    if (lockedForBatch) {
        return;
    }
    for (int r : rows) {
        if (validRow(r) &&
            (list[r].status == Completed || list[r].status == Failed || list[r].status == Disabled)) {
            resetToPending(r);
        }
    }
}

void QueueModel::setRowsEnabled(const QList<int>& rows, bool enabled) {
    if (lockedForBatch) {
        return;
    }
    for (int r : rows) {
        if (!validRow(r)) {
            continue;
        }
        if (enabled && list[r].status == Disabled) {
            // A row switched on again starts afresh, without the output path or progress of a run
            // from before it was disabled.
            resetToPending(r);
        } else if (!enabled && isRunnable(list[r].status)) {
            setItemStatus(r, Disabled, QString());
        }
    }
}

// Puts rows still marked as running back to Ready; finished and failed ones keep their result.
void QueueModel::resetUnfinished() {
    for (int r = 0; r < list.size(); ++r) {
        if (list[r].status == Processing) {
            resetToPending(r);
        }
    }
}

void QueueModel::markEncodingStarted(int row) {
    if (validRow(row)) {
        // The clock starts here and not with the Processing status, so a row shows no time until
        // this call. setItemStatus reads the timer when the row completes.
        list[row].timer.start();
        list[row].encodingTimeMs = -1;
        list[row].startedAt = QDateTime::currentDateTime();
        emit dataChanged(index(row, ProgressColumn), index(row, ProgressColumn), {TimeRole});
    }
}

void QueueModel::setItemOutputFiles(int row, const QStringList& files) {
    if (validRow(row)) {
        list[row].outputFiles = files;
        // No signal is emitted, as data shows neither the file list nor the finish time.
        list[row].finishedAt = QDateTime::currentDateTime();
    }
}

void QueueModel::appendItemLog(int row, const QString& line) {
    // One line beyond the item's own bound: ItemLog's line that says where the rest is.
    if (validRow(row) && list[row].logLines.size() <= ItemLog::MaxLines) {
        list[row].logLines.append(line);
    }
}

void QueueModel::refreshRunningTimes() {
    for (int row = 0; row < list.size(); ++row) {
        if (list[row].status == Processing && list[row].timer.isValid()) {
            // The elapsed time grows without any change to the item, so the views must be told to
            // ask for it again.
            emit dataChanged(index(row, ProgressColumn), index(row, ProgressColumn), {TimeRole});
        }
    }
}

void QueueModel::renumber() {
    for (int row = 0; row < list.size(); ++row) {
        list[row].number = row + 1;
    }
    // An empty list has no first or last cell to name in the signal.
    if (!list.isEmpty()) {
        emit dataChanged(index(0, 0), index(int(list.size()) - 1, 0), {Qt::DisplayRole});
    }
}

} // namespace Orvanta
