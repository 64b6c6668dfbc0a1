/*
 * Edits a cell as a text field with a browse button beside it. The view creates the editor, fills
 * it from the model, places it and finally has its text written back; in between, the delegate
 * keeps no state and finds the field by its object name.
 */
#include "app/OutputDirDelegate.h"

#include "app/CellEditor.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace Orvanta {
namespace {
// Creation and both lookups must use the same name, or the field is not found and no data is
// moved.
const QString EditName = QStringLiteral("outputDirEdit");
}

QWidget* OutputDirDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex&) const {
    QHBoxLayout* layout = nullptr;
    QWidget* editor = cellEditorRow(parent, layout);
    auto* edit = new QLineEdit(editor);
    edit->setObjectName(EditName);
    QPushButton* browse = cellEditorButton(QStringLiteral("..."), QStringLiteral("Browse"), editor);
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    QObject::connect(browse, &QPushButton::clicked, editor, [editor, edit] {
        const QString directory = QFileDialog::getExistingDirectory(
            editor, QStringLiteral("Select Output Directory"), edit->text(), QFileDialog::ShowDirsOnly);
        // Cancelling returns an empty string, which leaves the typed text alone. A chosen
        // directory goes only into the field; the model gets it in setModelData.
        if (!directory.isEmpty()) {
            edit->setText(directory);
        }
    });
    return editor;
}

void OutputDirDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* edit = editor->findChild<QLineEdit*>(EditName)) {
        edit->setText(index.data(Qt::EditRole).toString());
    }
}

void OutputDirDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    if (auto* edit = editor->findChild<QLineEdit*>(EditName)) {
        model->setData(index, edit->text(), Qt::EditRole);
    }
}

void OutputDirDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

} // namespace Orvanta
