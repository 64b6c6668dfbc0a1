/*
 * Offers scenes in a cell editor, paints a button into editable cells and writes the chosen scene
 * to the queue model. A combo box entry and a position in the catalogue's list are the same
 * number, which is how a choice becomes a scene. When the list changes, the open editors are
 * refilled first, then the model's rows are bound again, and scenesRefreshed goes out last.
 * Refilling runs with the combo box's signals blocked, because an index change is taken as the
 * user's choice and written to the model.
 */
#include "app/SceneDelegate.h"

#include "app/CellEditor.h"
#include "app/FileReveal.h"
#include "app/QueueModel.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPushButton>

namespace Orvanta {
namespace {

const QString ComboName = QStringLiteral("sceneCombo");
// The width of the editor's buttons (cellEditorButton), so that the painted one sits where the editor's is.
constexpr int ButtonWidth = 24;

// Selects the entry of that exact name; a name not in the box shows as missing, with no entry selected.
void selectName(QComboBox* combo, const QString& name) {
    const int found = combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(found);
    if (found < 0 && !name.isEmpty()) {
        combo->setPlaceholderText(QStringLiteral("%1 (missing)").arg(name));
    }
}

} // namespace

SceneDelegate::SceneDelegate(std::shared_ptr<QuorvexPro::IClient> client, QueueModel* queueModel,
                             QObject* parent)
    : QStyledItemDelegate(parent)
    , model(queueModel)
    , catalogue(new SceneCatalogue(std::move(client), this)) {
    connect(catalogue, &SceneCatalogue::scenesLoaded, this, &SceneDelegate::showLoadedScenes);
    connect(catalogue, &SceneCatalogue::scenesCleared, this, &SceneDelegate::showNoScenes);
    // Comes after the connects so that this first load reaches the model; the model must therefore
    // be ready for bindScenes before the delegate is made.
    catalogue->reload();
}

void SceneDelegate::onSceneFileChanged(const QString&) {
    catalogue->noticeChange();
}

void SceneDelegate::onSceneDirChanged(const QString&) {
    catalogue->noticeChange();
}

void SceneDelegate::tryRefreshScenes() {
    catalogue->reload();
}

std::shared_ptr<QuorvexPro::SceneInfo> SceneDelegate::sceneAt(int entry) const {
    const auto& list = catalogue->scenes();
    // No selection is entry -1 and gives null, which callers take as nothing to do.
    return entry >= 0 && entry < int(list.size()) ? list[std::size_t(entry)] : nullptr;
}

void SceneDelegate::fillCombo(QComboBox* combo, const QString& wanted) const {
    // Clearing and adding entries moves the current index; unblocked, that would write a scene the
    // user did not choose.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const auto& scene : catalogue->scenes()) {
        combo->addItem(QString::fromStdString(scene->name));
    }
    selectName(combo, wanted);
}

void SceneDelegate::showLoadedScenes() {
    for (QComboBox* combo : std::as_const(openEditors)) {
        fillCombo(combo, combo->currentText());
    }
    model->bindScenes(catalogue->scenes());
    emit scenesRefreshed();
}

void SceneDelegate::showNoScenes() {
    for (QComboBox* combo : std::as_const(openEditors)) {
        const QSignalBlocker blocker(combo);
        combo->clear();
    }
    model->bindScenes({});
    emit scenesRefreshed();
}

QWidget* SceneDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                     const QModelIndex& index) const {
    QHBoxLayout* layout = nullptr;
    QWidget* editor = cellEditorRow(parent, layout);
    auto* combo = new QComboBox(editor);
    combo->setObjectName(ComboName);
    for (const auto& scene : catalogue->scenes()) {
        combo->addItem(QString::fromStdString(scene->name));
    }
    QPushButton* edit = cellEditorButton(QStringLiteral("\u270e"), QStringLiteral("Edit Scene"), editor);
    QPushButton* create = cellEditorButton(QStringLiteral("+"), QStringLiteral("New Scene"), editor);
    layout->addWidget(combo, 1);
    layout->addWidget(edit);
    layout->addWidget(create);

    // Raw pointers, so the set must lose a combo box as it is destroyed; the lambda uses the
    // pointer only as a key.
    openEditors.insert(combo);
    connect(combo, &QObject::destroyed, this, [this, combo] { openEditors.remove(combo); });
    // Follows its cell when rows move while the editor is open, and turns invalid when the row is
    // removed.
    const QPersistentModelIndex cell(index);
    // Writes the choice at once, without waiting for the editor to close. Connected after the
    // entries were added, so filling the box does not trigger it.
    connect(combo, &QComboBox::currentIndexChanged, this, [this, cell](int entry) {
        if (const auto scene = sceneAt(entry); cell.isValid() && scene) {
            model->setItemScene(cell.row(), scene);
        }
    });
    connect(edit, &QPushButton::clicked, this, [this, combo] {
        if (const auto scene = sceneAt(combo->currentIndex())) {
            // By convention "--" ends the options, so that a scene name starting with a dash is
            // not read as one.
            startDesigner({QStringLiteral("--"), QString::fromStdString(scene->name)});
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
    // Showing the cell's present value must not write it back as a choice.
    const QSignalBlocker blocker(combo);
    selectName(combo, index.data(Qt::EditRole).toString());
}

void SceneDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    auto* combo = editor->findChild<QComboBox*>(ComboName);
    if (!combo) {
        return;
    }
    // A missing scene has no entry selected, so closing its editor leaves the row's binding alone.
    if (const auto scene = sceneAt(combo->currentIndex())) {
        model->bindScene({index.row()}, scene);
    }
}

QRect SceneDelegate::newSceneButtonRect(const QRect& cell) {
    // QRect::right() is left + width - 1, hence the + 1: a cell from 0 with width 100 has right
    // 99, and the button covers 76 to 99.
    return QRect(cell.right() - ButtonWidth + 1, cell.top(), ButtonWidth, cell.height());
}

void SceneDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    if (!(index.flags() & Qt::ItemIsEditable)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem text(option);
    // The text stops one pixel before the button, at 75 in a cell 100 wide, so the two do not
    // overlap.
    text.rect.setRight(newSceneButtonRect(option.rect).left() - 1);
    QStyledItemDelegate::paint(painter, text, index);
    QStyleOptionButton button;
    button.rect = newSceneButtonRect(option.rect);
    button.text = QStringLiteral("+");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

bool SceneDelegate::editorEvent(QEvent* event, QAbstractItemModel* itemModel,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    if ((press || event->type() == QEvent::MouseButtonRelease) && (index.flags() & Qt::ItemIsEditable)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            newSceneButtonRect(option.rect).contains(mouse->position().toPoint())) {
            // The press is consumed as well, which keeps it from the base class; the request goes
            // out on the release.
            if (!press) {
                emit createSceneRequested(index.row());
            }
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, itemModel, option, index);
}

void SceneDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

} // namespace Orvanta
