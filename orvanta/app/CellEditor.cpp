/*
 * Builds the pieces of an editor shown inside a table cell; Qt's parent owns each widget, and the
 * zero margins let the row fit the cell's height.
 */
#include "app/CellEditor.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace Orvanta {

QWidget* cellEditorRow(QWidget* parent, QHBoxLayout*& layout) {
    auto* editor = new QWidget(parent);
    layout = new QHBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    return editor;
}

QPushButton* cellEditorButton(const QString& text, const QString& toolTip, QWidget* editor) {
    auto* button = new QPushButton(text, editor);
    button->setFixedWidth(24);
    button->setToolTip(toolTip);
    return button;
}

} // namespace Orvanta
