#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

namespace Orvanta {

// The window's commands as actions: the toolbar with its Remove and Select menus, the Queue and Scenes menus
// and the commands only a key reaches, each with its text, icon, tip and shortcut. The window connects them
// and says what the queue allows; the enabled states follow from that.
class MainWindowActions : public QObject {
    Q_OBJECT

public:
    struct State {
        bool busy = false;
        bool stopRequested = false;
        bool hasRows = false;
        bool hasScenes = false;
        // Runnable rows in the selection, or in the whole queue when nothing is selected.
        bool hasRunnable = false;
        // Runnable rows in the selection.
        bool hasEditable = false;
        bool hasSelection = false;
        bool paused = false;
        bool canUndoRemove = false;
        // The current row has an output file on disk.
        bool hasOutput = false;
    };
    // For the Remove and Select menus, as they open.
    struct ListState {
        bool hasSelection = false;
        bool hasFailed = false;
        bool hasCompleted = false;
        bool hasRows = false;
    };

    explicit MainWindowActions(QMainWindow* window);

    void update(const State& state);
    void updateListMenus(const ListState& state);
    // The icons take the palette's text colour, so they follow a theme change.
    void refreshIcons();

    // The toolbar, in its order; every one of them is in a menu too.
    QAction* addFiles = nullptr;
    QAction* remove = nullptr;
    QMenu* removeMenu = nullptr;
    QAction* removeSelected = nullptr;
    QAction* removeFailed = nullptr;
    QAction* removeCompleted = nullptr;
    QAction* removeAll = nullptr;
    QAction* select = nullptr;
    QMenu* selectMenu = nullptr;
    QAction* selectAll = nullptr;
    QAction* selectFailed = nullptr;
    QAction* selectCompleted = nullptr;
    QAction* selectNone = nullptr;
    QAction* reset = nullptr;
    QAction* duplicate = nullptr;
    QAction* start = nullptr;
    // Pause and Resume in one entry: its text says which.
    QAction* pause = nullptr;
    QAction* stop = nullptr;
    QAction* settings = nullptr;
    QAction* about = nullptr;
    // Delete, Copy and Paste are the Edit menu's Remove Selected, Copy and Paste; Escape has no entry.
    QAction* deleteKey = nullptr;
    QAction* copyKey = nullptr;
    QAction* pasteKey = nullptr;
    QAction* escapeKey = nullptr;
    QAction* undoRemove = nullptr;
    // The File menu.
    QAction* addFolder = nullptr;
    QAction* importQueue = nullptr;
    QAction* exportQueue = nullptr;
    QAction* quit = nullptr;
    // The Queue menu.
    QAction* setScene = nullptr;
    QAction* setOutput = nullptr;
    QAction* moveUp = nullptr;
    QAction* moveDown = nullptr;
    QAction* followRunning = nullptr;
    QAction* openOutput = nullptr;
    QAction* showInFolder = nullptr;
    QAction* openLog = nullptr;
    // The Scenes menu.
    QAction* newScene = nullptr;
    QAction* editScene = nullptr;

private:
    void buildToolbar();
    void buildKeys();
    void buildMenus();
    void buildFileAndEditMenus();
    QIcon themedIcon(const QString& resource) const;

    QMainWindow* window;
    QToolBar* toolbar = nullptr;
    QHash<QAction*, QString> iconNames;
};

} // namespace Orvanta
