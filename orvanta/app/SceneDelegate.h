#pragma once

#include "QuorvexPro/IClient.h"

#include <QFileSystemWatcher>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>

class QComboBox;

namespace Orvanta {

class QueueModel;

// The Scene column: keeps the scene list in step with the core's scene file, offers the scenes in a combo box
// and binds each item to its scene object.
class SceneDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int DebounceMs = 500;

    SceneDelegate(std::shared_ptr<QuorvexPro::IClient> client, QueueModel* model, QObject* parent = nullptr);

    const QuorvexPro::SceneList& scenes() const { return sceneList; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    void createSceneRequested(int row);
    void scenesRefreshed();

public slots:
    void onSceneFileChanged(const QString& path);
    void onSceneDirChanged(const QString& path);
    void tryRefreshScenes();

private:
    void noticeChange();
    void rewatchFile();
    void fillCombo(QComboBox* combo, const QString& wanted) const;
    void clearScenes();
    void bindItems();

    std::shared_ptr<QuorvexPro::IClient> client;
    QueueModel* model;
    QuorvexPro::SceneList sceneList;
    QFileSystemWatcher* watcher;
    QTimer* debounce;
    QString sceneFile;
    mutable QSet<QComboBox*> openEditors;
};

} // namespace Orvanta
