#include "app/SceneDelegate.h"

#include "app/CellEditor.h"
#include "app/FileReveal.h"
#include "app/NativePath.h"
#include "app/QueueModel.h"
#include "platform/LocalAppData.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPersistentModelIndex>
#include <QPushButton>

namespace Orvanta {
namespace {

const QString ComboName = QStringLiteral("sceneCombo");

QString defaultSceneFile() {
    const auto base = Platform::localAppDataDirectory();
    if (base.empty()) {
        return QStringLiteral("scenes.json");
    }
    return qtPath(base / "QuorvexPro" / "scenes.json");
}

int indexOfName(const QuorvexPro::SceneList& scenes, const QString& name) {
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        if (QString::fromStdString(scenes[i]->name) == name) {
            return int(i);
        }
    }
    return -1;
}

} // namespace

SceneDelegate::SceneDelegate(std::shared_ptr<QuorvexPro::IClient> coreClient, QueueModel* queueModel,
                             QObject* parent)
    : QStyledItemDelegate(parent)
    , client(std::move(coreClient))
    , model(queueModel)
    , watcher(new QFileSystemWatcher(this))
    , debounce(new QTimer(this))
    , sceneFile(defaultSceneFile()) {
    debounce->setSingleShot(true);
    debounce->setInterval(DebounceMs);
    connect(debounce, &QTimer::timeout, this, &SceneDelegate::tryRefreshScenes);
    const QFileInfo file(sceneFile);
    if (file.absoluteDir().exists()) {
        watcher->addPath(file.absolutePath());
    }
    if (file.exists()) {
        watcher->addPath(file.absoluteFilePath());
    }
    connect(watcher, &QFileSystemWatcher::fileChanged, this, &SceneDelegate::onSceneFileChanged);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &SceneDelegate::onSceneDirChanged);
    tryRefreshScenes();
}

void SceneDelegate::rewatchFile() {
    const QFileInfo file(sceneFile);
    // An editor that saves by replacing the file drops it from the watcher; take it up again.
    if (file.exists() && !watcher->files().contains(file.absoluteFilePath())) {
        watcher->addPath(file.absoluteFilePath());
    }
}

void SceneDelegate::noticeChange() {
    rewatchFile();
    debounce->start();
}

void SceneDelegate::onSceneFileChanged(const QString&) {
    noticeChange();
}

void SceneDelegate::onSceneDirChanged(const QString&) {
    noticeChange();
}

void SceneDelegate::fillCombo(QComboBox* combo, const QString& wanted) const {
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const auto& scene : sceneList) {
        combo->addItem(QString::fromStdString(scene->name));
    }
    const int found = combo->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(found);
    if (found < 0 && !wanted.isEmpty()) {
        combo->setPlaceholderText(QStringLiteral("%1 (missing)").arg(wanted));
    }
}

void SceneDelegate::clearScenes() {
    sceneList.clear();
    for (QComboBox* combo : std::as_const(openEditors)) {
        const QSignalBlocker blocker(combo);
        combo->clear();
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        model->clearItemScene(row);
    }
}

void SceneDelegate::bindItems() {
    const auto& items = model->items();
    for (int row = 0; row < items.size(); ++row) {
        const QString name = items[row].sceneName;
        int found = indexOfName(sceneList, name);
        if (found < 0 && !sceneList.empty() && name.isEmpty()) {
            found = 0;
        }
        if (found >= 0) {
            model->setItemScene(row, sceneList[std::size_t(found)]);
        } else {
            model->clearItemScene(row);
        }
    }
}

void SceneDelegate::tryRefreshScenes() {
    if (!QFileInfo::exists(sceneFile)) {
        if (!sceneList.empty()) {
            clearScenes();
            emit scenesRefreshed();
        }
        rewatchFile();
        return;
    }
    const auto store = client ? client->sceneStore() : nullptr;
    QuorvexPro::SceneList loaded;
    if (!store || store->loadScenes(loaded) != 0) {
        rewatchFile();
        return;
    }
    sceneList = std::move(loaded);
    for (QComboBox* combo : std::as_const(openEditors)) {
        fillCombo(combo, combo->currentText());
    }
    bindItems();
    emit scenesRefreshed();
    rewatchFile();
}

QWidget* SceneDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                     const QModelIndex& index) const {
    QHBoxLayout* layout = nullptr;
    QWidget* editor = cellEditorRow(parent, layout);
    auto* combo = new QComboBox(editor);
    combo->setObjectName(ComboName);
    for (const auto& scene : sceneList) {
        combo->addItem(QString::fromStdString(scene->name));
    }
    QPushButton* edit = cellEditorButton(QStringLiteral("\u270e"), QStringLiteral("Edit Scene"), editor);
    QPushButton* create = cellEditorButton(QStringLiteral("+"), QStringLiteral("New Scene"), editor);
    layout->addWidget(combo, 1);
    layout->addWidget(edit);
    layout->addWidget(create);

    openEditors.insert(combo);
    connect(combo, &QObject::destroyed, this, [this, combo] { openEditors.remove(combo); });
    const QPersistentModelIndex cell(index);
    connect(combo, &QComboBox::currentIndexChanged, this, [this, cell](int entry) {
        if (cell.isValid() && entry >= 0 && entry < int(sceneList.size())) {
            model->setItemScene(cell.row(), sceneList[std::size_t(entry)]);
        }
    });
    connect(edit, &QPushButton::clicked, this, [this, combo] {
        const int entry = combo->currentIndex();
        if (entry >= 0 && entry < int(sceneList.size())) {
            startDesigner(
                {QStringLiteral("--"), QString::fromStdString(sceneList[std::size_t(entry)]->name)});
        }
    });
    connect(create, &QPushButton::clicked, this, [] { startDesigner({}); });
    return editor;
}

void SceneDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = editor->findChild<QComboBox*>(ComboName);
    if (!combo) {
        return;
    }
    const QSignalBlocker blocker(combo);
    const QString name = index.data(Qt::EditRole).toString();
    const int found = combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(found);
    if (found < 0 && !name.isEmpty()) {
        combo->setPlaceholderText(QStringLiteral("%1 (missing)").arg(name));
    }
}

void SceneDelegate::setModelData(QWidget* editor, QAbstractItemModel* itemModel,
                                 const QModelIndex& index) const {
    auto* combo = editor->findChild<QComboBox*>(ComboName);
    if (!combo) {
        return;
    }
    const int entry = combo->currentIndex();
    if (entry < 0 || entry >= int(sceneList.size())) {
        return;
    }
    const auto& scene = sceneList[std::size_t(entry)];
    itemModel->setData(index, QString::fromStdString(scene->name), Qt::EditRole);
    model->setItemScene(index.row(), scene);
}

void SceneDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

} // namespace Orvanta
