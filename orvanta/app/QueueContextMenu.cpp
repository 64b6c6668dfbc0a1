/*
 * Builds the menu once, for the state of the queue at that moment: each action's text and enabled
 * state is settled in the constructor. The two folder actions are connected here, while toggle,
 * duplicate and remove are handed out through accessors for the caller to connect.
 */
#include "app/QueueContextMenu.h"

#include "app/FileReveal.h"
#include "app/QueueModel.h"

#include <QFileInfo>

#include <algorithm>

namespace Orvanta {

QueueContextMenu::QueueContextMenu(const QueueModel& model, const QList<int>& rows, int clickedRow, bool busy,
                                   const QList<QAction*>& bulk, QWidget* parent)
    : QMenu(parent) {
    const auto& items = model.items();
    const auto anyOf = [&](std::initializer_list<ItemStatus> statuses) {
        return std::any_of(rows.cbegin(), rows.cend(), [&](int r) {
            return std::find(statuses.begin(), statuses.end(), items[r].status) != statuses.end();
        });
    };
    // One Pending or Failed row is enough for "Disable". Disabled and Completed rows together give
    // "Enable"; Completed rows alone give a greyed "Disable".
    enabling = !anyOf({Pending, Failed}) && anyOf({Disabled});
    toggle = addAction(enabling ? QStringLiteral("Enable") : QStringLiteral("Disable"));
    toggle->setEnabled(!busy && anyOf({Pending, Failed, Disabled}));
    addSeparator();
    const QueueItem& item = items[clickedRow];
    const QString sourceFolder = QFileInfo(item.filePath).absolutePath();
    QAction* source = addAction(QStringLiteral("Go to Source"));
    source->setEnabled(QFileInfo(sourceFolder).isDir());
    // The lambda holds its own copy of the item, so it does not depend on the model's list after
    // the menu is built.
    connect(source, &QAction::triggered, this,
            [item, sourceFolder] { revealInExplorer(item.filePath, sourceFolder); });
    const QString outputFolder =
        item.outputPath.isEmpty() ? item.outputDirectory : QFileInfo(item.outputPath).absolutePath();
    QAction* output = addAction(QStringLiteral("Go to Output"));
    output->setEnabled(!outputFolder.isEmpty() && QFileInfo(outputFolder).isDir());
    connect(output, &QAction::triggered, this,
            [item, outputFolder] { revealInExplorer(item.outputPath, outputFolder); });
    addSeparator();
    addActions(bulk);
    addSeparator();
    duplicate = addAction(QStringLiteral("Duplicate"));
    remove = addAction(QStringLiteral("Remove"));
    duplicate->setEnabled(!busy);
    remove->setEnabled(!busy);
}

} // namespace Orvanta
