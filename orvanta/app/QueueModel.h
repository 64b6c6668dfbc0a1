#pragma once

#include "engine/QueueItem.h"

#include <QAbstractTableModel>
#include <QList>

namespace Orvanta {

// The table behind the queue: one QueueItem per row, six columns.
class QueueModel : public QAbstractTableModel {
public:
    enum Column { NumberColumn = 0, FileColumn, SceneColumn, OutputColumn, StatusColumn, ProgressColumn, ColumnCount };
    static constexpr int StatusTextRole = Qt::UserRole;
    static constexpr int TimeRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;

    QList<QueueItem>& items() { return list; }
    void addItems(const QList<QueueItem>& newItems);
    void removeRows(QList<int> rows);
    void setItemStatus(int row, ItemStatus status, const QString& message);
    void setItemProgress(int row, double percent);
    void setItemOutputPath(int row, const QString& path);
    void setItemScene(int row, std::shared_ptr<QuorvexPro::SceneInfo> scene);
    void markEncodingStarted(int row);
    void refreshRunningTimes();
    void renumber();

    // "Ready", "Processing ...", ...; empty for an unknown value.
    static QString statusText(int status);
    // The size rule of the queue: bytes, KB, MB or GB with one decimal when it has one.
    static QString sizeText(qint64 bytes);
    // A copy ready to run again: Pending, no progress, error, output path or encoding time.
    static QueueItem resetCopy(const QueueItem& item);

private:
    bool validRow(int row) const { return row >= 0 && row < list.size(); }

    QList<QueueItem> list;
};

} // namespace Orvanta
