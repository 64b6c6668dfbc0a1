#pragma once

#include "QuorvexPro/IClient.h"

#include "app/SceneCatalogue.h"

#include <QSet>
#include <QStyledItemDelegate>

class QComboBox;

namespace Orvanta {

class QueueModel;

// The Scene column's editor: offers the catalogue's scenes in a combo box and binds the chosen scene through
// the model. Each new list of the catalogue reaches the open editors and the model's rows.
class SceneDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int DebounceMs = SceneCatalogue::DebounceMs;

    SceneDelegate(std::shared_ptr<QuorvexPro::IClient> client, QueueModel* model, QObject* parent = nullptr);

    const QuorvexPro::SceneList& scenes() const { return catalogue->scenes(); }
    SceneCatalogue* sceneCatalogue() const { return catalogue; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // An editable cell shows the new-scene button without its editor, so that one click reaches it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // Where that button is in a cell.
    static QRect newSceneButtonRect(const QRect& cell);

signals:
    void createSceneRequested(int row);
    void scenesRefreshed();

public slots:
    void onSceneFileChanged(const QString& path);
    void onSceneDirChanged(const QString& path);
    void tryRefreshScenes();

private:
    void showLoadedScenes();
    void showNoScenes();
    void fillCombo(QComboBox* combo, const QString& wanted) const;
    // The catalogue's scene at a combo box entry, or null outside the list.
    std::shared_ptr<QuorvexPro::SceneInfo> sceneAt(int entry) const;

    QueueModel* model;
    SceneCatalogue* catalogue;
    mutable QSet<QComboBox*> openEditors;
};

} // namespace Orvanta
