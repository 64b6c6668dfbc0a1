#pragma once

#include <QList>
#include <QMenu>

namespace Orvanta {

class QueueModel;

// The queue's menu on a row: enable or disable the rows, go to the clicked item's source or output folder,
// the window's commands for the selection, duplicate and remove. The window connects what changes the queue.
class QueueContextMenu : public QMenu {
public:
    // rows: the rows the menu acts on, clickedRow among them; bulk: the window's actions shown in the middle.
    QueueContextMenu(const QueueModel& model, const QList<int>& rows, int clickedRow, bool busy,
                     const QList<QAction*>& bulk, QWidget* parent);

    // "Enable" when the rows hold disabled ones and none that would run; "Disable" otherwise.
    QAction* toggleAction() const { return toggle; }
    bool enables() const { return enabling; }
    QAction* duplicateAction() const { return duplicate; }
    QAction* removeAction() const { return remove; }

private:
    QAction* toggle = nullptr;
    QAction* duplicate = nullptr;
    QAction* remove = nullptr;
    bool enabling = false;
};

} // namespace Orvanta
