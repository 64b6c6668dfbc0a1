#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace Orvanta {

// The frame of the queue's cell editors: a plain widget with a tight horizontal row.
QWidget* cellEditorRow(QWidget* parent, QHBoxLayout*& layout);
// A narrow button of that row (24 pixels wide).
QPushButton* cellEditorButton(const QString& text, const QString& toolTip, QWidget* editor);

} // namespace Orvanta
