#pragma once

#include "engine/QueueItem.h"

#include <QAbstractTableModel>
#include <QList>

namespace Orvanta {

// The table behind the queue: one QueueItem per row, six columns.
//
// While a batch runs the queue is locked: the edits below (adding, removing, moving, editing, resetting,
// enabling rows) do nothing and no cell is editable or draggable; only the batch's reports (status,
// progress, output path, start, finish) change rows. The window and its actions read isLocked().
class QueueModel : public QAbstractTableModel {
public:
    enum Column {
        NumberColumn = 0,
        FileColumn,
        SceneColumn,
        OutputColumn,
        StatusColumn,
        ProgressColumn,
        ColumnCount
    };
    static constexpr int StatusTextRole = Qt::UserRole;
    static constexpr int TimeRole = Qt::UserRole + 1;
    // Column 5: true for an item that failed because the user stopped it, not because it broke.
    static constexpr int CancelledRole = Qt::UserRole + 2;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    // Dragged rows carry a mark of this process, so that a drop knows them for its own rows.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    static bool isOwnDrag(const QMimeData* data);
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                  const QModelIndex& destinationParent, int destinationChild) override;

    void setLocked(bool locked) { lockedForBatch = locked; }
    bool isLocked() const { return lockedForBatch; }

    QList<QueueItem>& items() { return list; }
    const QList<QueueItem>& items() const { return list; }
    void addItems(const QList<QueueItem>& newItems);
    // Removes the rows, each contiguous range at once; rows outside the list are ignored.
    void removeItems(QList<int> rows);
    // Puts back the rows of the last removal with their settings and states, where they stood; returns
    // their rows. Nothing after an undo, until the next removal.
    QList<int> undoRemoval();
    bool canUndoRemoval() const { return !lastRemoval.isEmpty(); }
    // Moves the rows, in their order, to stand together before destination (0 .. rowCount).
    void moveRowsTo(QList<int> rows, int destination);
    // Moves each row one place up (delta -1) or down (+1) past unmoved neighbours; returns where they are
    // now.
    QList<int> moveRowsBy(QList<int> rows, int delta);
    void setItemStatus(int row, ItemStatus status, const QString& message);
    void setItemProgress(int row, double percent);
    void setItemOutputPath(int row, const QString& path);
    void setItemScene(int row, std::shared_ptr<QuorvexPro::SceneInfo> scene);
    // Drops the row's scene but keeps its name, so that the cell shows it missing until a scene binds again.
    void clearItemScene(int row);
    // The scene chosen for the rows: its name, then the scene itself.
    void bindScene(const QList<int>& rows, const std::shared_ptr<QuorvexPro::SceneInfo>& scene);
    // Every row to the first scene of its exact name; a row without a name takes the first scene. A row
    // whose scene is not in the list keeps its name without a scene.
    void bindScenes(const QuorvexPro::SceneList& scenes);

    // The queue's rules. A row runs when it is Pending or Failed.
    static bool isRunnable(ItemStatus status) { return status == Pending || status == Failed; }
    // The runnable rows of the selection, or of the whole queue when nothing is selected, in row order.
    QList<int> runnableRows(const QList<int>& selection) const;
    // What a start runs: the runnable rows of the selection, the Failed ones back to Pending with no
    // progress.
    QList<int> takeRunnableRows(const QList<int>& selection);
    // Back to Pending: no message, progress or output path.
    void resetToPending(int row);
    // Completed, Failed and Disabled rows back to Pending.
    void resetRows(const QList<int>& rows);
    // Enabling takes Disabled rows back to Pending; disabling takes runnable rows out of the batch.
    void setRowsEnabled(const QList<int>& rows, bool enabled);
    // At the end of a batch: the rows still Processing (stopped, or never reached) back to Pending.
    void resetUnfinished();
    // The batch's reports, accepted while locked. Encoding started: the clock runs and startedAt is now.
    void markEncodingStarted(int row);
    // The files the run wrote, and finishedAt now.
    void setItemOutputFiles(int row, const QStringList& files);
    // A line of the core's or FFmpeg's log that the row's run caused; a new run starts with none.
    void appendItemLog(int row, const QString& line);
    void refreshRunningTimes();
    void renumber();

    // "Ready", "Processing ...", ...; empty for an unknown value.
    static QString statusText(int status);
    // The size rule of the queue: bytes, KB, MB or GB with one decimal when it has one.
    static QString sizeText(qint64 bytes);
    // A copy ready to run again: Pending, no progress, error, output path or encoding time.
    static QueueItem resetCopy(const QueueItem& item);
    // The engine's text for an item stopped by the user.
    static bool isCancelled(const QueueItem& item);
    // The first line of an error, cut to a length that fits beside "Failed".
    static QString shortReason(const QString& error);

private:
    // Puts the rows in the given order (order[i] is the old row that becomes row i) in one layout change.
    void reorder(const QList<int>& order);
    bool validRow(int row) const { return row >= 0 && row < list.size(); }

    QList<QueueItem> list;
    bool lockedForBatch = false;
    QList<std::pair<int, QueueItem>> lastRemoval; // (old row, item), top down
};

} // namespace Orvanta
