/*
 * Creates the window's commands once, as QAction objects that toolbar and menus share, so a state
 * or text set on one shows wherever it appears. Construction makes the toolbar first, and the
 * menus then pick up its actions by pointer and add their own. Afterwards the two update methods
 * turn the caller's flags into enabled states; they look nothing up themselves, so the caller has
 * to report changes.
 */
#include "app/MainWindowActions.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolBar>
#include <QToolButton>

namespace Orvanta {
namespace {

// The side in logical pixels, used both for the toolbar and for rendering, so a pixmap at ratio 2
// is 64 by 64 real pixels.
constexpr int IconSize = 32;

} // namespace

MainWindowActions::MainWindowActions(QMainWindow* mainWindow)
    : QObject(mainWindow)
    , window(mainWindow) {
    // The toolbar has to come first: the menus add actions such as addFiles and read removeMenu
    // and selectMenu, which are still null before it has run.
    buildToolbar();
    buildKeys();
    buildMenus();
}

// Uses the drawing as a stencil: the shape is painted first, then flooded with the text colour
// where it is opaque.
QIcon MainWindowActions::themedIcon(const QString& resource) const {
    QIcon icon;
    QSvgRenderer renderer(resource);
    QList<qreal> ratios = {1.0, 2.0};
    // A fractional screen scale gets its own pixmap: at 1.5 the list becomes 1, 2 and 1.5, giving
    // pixmaps of 32, 64 and 48 pixels. A ratio already listed is not rendered twice.
    if (!ratios.contains(window->devicePixelRatioF())) {
        ratios.append(window->devicePixelRatioF());
    }
    // Rendered from the vector at every ratio in use, so the icons stay sharp on a scaled screen.
    for (const qreal ratio : ratios) {
        QPixmap pixmap(QSize(IconSize, IconSize) * ratio);
        // A new pixmap has undefined contents, and leftover alpha would be tinted along with the
        // shape.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        renderer.render(&painter);
        // The shapes keep their alpha and take the theme's text colour, so dark and light themes both work.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // Only the colour is taken from the palette at this moment, so an existing icon doesn't
        // change with the theme until it is rendered again.
        painter.fillRect(pixmap.rect(), window->palette().color(QPalette::WindowText));
        painter.end();
        // Set only after painting, so that the painter works in real pixels; from here on QIcon
        // can match the pixmap to a screen's ratio.
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Covers the actions made for the toolbar, the ones recorded with an icon resource. Their menu
// entries change too, being the same objects.
void MainWindowActions::refreshIcons() {
    for (auto it = iconNames.cbegin(); it != iconNames.cend(); ++it) {
        it.key()->setIcon(themedIcon(it.value()));
    }
}

void MainWindowActions::buildToolbar() {
    toolbar = window->addToolBar(QStringLiteral("Main"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setIconSize(QSize(IconSize, IconSize));
    // Appends to the toolbar as it creates, so the order of the calls below is the order of the
    // buttons. An icon name such as "add" becomes ":/icons/icons/add.svg".
    const auto make = [this](const QString& text, const QString& icon, const QString& tip) {
        const QString resource = QStringLiteral(":/icons/icons/%1.svg").arg(icon);
        auto* a = new QAction(themedIcon(resource), text, this);
        iconNames.insert(a, resource);
        a->setToolTip(tip);
        toolbar->addAction(a);
        return a;
    };
    // The action must already be on the toolbar, because its button exists only from then on. With
    // the instant popup a click opens the menu instead of triggering the action.
    const auto instantMenu = [this](QAction* a, QMenu* menu) {
        a->setMenu(menu);
        if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(a))) {
            button->setPopupMode(QToolButton::InstantPopup);
        }
    };

    addFiles = make("Add &Files...", "add", "Add media files to the queue");
    addFiles->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));

    remove = make("Remove", "remove", "Remove items from the queue");
    removeMenu = new QMenu(window);
    removeSelected = removeMenu->addAction("Remove &Selected");
    removeSelected->setShortcut(QKeySequence::Delete);
    removeFailed = removeMenu->addAction("Remove &Failed");
    removeCompleted = removeMenu->addAction("Remove C&ompleted");
    removeMenu->addSeparator();
    removeAll = removeMenu->addAction("Remove &All");
    instantMenu(remove, removeMenu);
    toolbar->addSeparator();

    select = make("Select", "select", "Select items");
    selectMenu = new QMenu(window);
    selectAll = selectMenu->addAction("Selec&t All");
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectFailed = selectMenu->addAction("Select Fa&iled");
    selectCompleted = selectMenu->addAction("Select Co&mpleted");
    selectMenu->addSeparator();
    selectNone = selectMenu->addAction("Select &None");
    instantMenu(select, selectMenu);

    reset = make("&Reset", "reset", "Reset selected items to pending so they can be re-encoded");
    reset->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    duplicate = make("Dupli&cate", "duplicate", "Duplicate selected items");
    duplicate->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    toolbar->addSeparator();

    start = make("S&tart", "start", "Start processing the batch queue");
    start->setShortcut(QKeySequence(QStringLiteral("Ctrl+Return")));
    pause = make("&Pause", "pause", "Pause the batch: running items finish, no new item starts");
    pause->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    // Pause and Stop start disabled, as no batch runs before the first update.
    pause->setEnabled(false);
    stop = make("St&op", "stop", "Stop the current batch processing");
    stop->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
    stop->setEnabled(false);
    toolbar->addSeparator();

    settings = make("&Settings", "settings", "Open application settings");
    settings->setShortcut(QKeySequence::Preferences);
    toolbar->addSeparator();
    about = make("&About Orvanta", "about", "About Orvanta");
}

void MainWindowActions::buildKeys() {
    escapeKey = new QAction(this);
    escapeKey->setShortcut(QKeySequence(Qt::Key_Escape));
    escapeKey->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only while its action belongs to a widget, and this one is in no menu or
    // toolbar that would provide one.
    window->addAction(escapeKey);
}

void MainWindowActions::buildFileAndEditMenus() {
    QMenu* file = window->menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(addFiles);
    addFolder = file->addAction(QStringLiteral("Add F&older..."));
    file->addSeparator();
    importQueue = file->addAction(QStringLiteral("&Import Queue..."));
    exportQueue = file->addAction(QStringLiteral("&Export Queue..."));
    file->addSeparator();
    file->addAction(settings);
    file->addSeparator();
    quit = file->addAction(QStringLiteral("&Quit"));
    quit->setShortcut(QKeySequence::Quit);

    QMenu* edit = window->menuBar()->addMenu(QStringLiteral("&Edit"));
    undoRemove = edit->addAction(QStringLiteral("&Undo Remove"));
    undoRemove->setShortcut(QKeySequence::Undo);
    edit->addSeparator();
    copyKey = edit->addAction(QStringLiteral("&Copy"));
    copyKey->setShortcut(QKeySequence::Copy);
    pasteKey = edit->addAction(QStringLiteral("&Paste"));
    pasteKey->setShortcut(QKeySequence::Paste);
    edit->addSeparator();
    // Takes the same actions as the toolbar's menu, its separator included, so updateListMenus
    // sets both places at once. Entries added to removeMenu after this point would not appear
    // here.
    edit->addActions(removeMenu->actions());
    edit->addSeparator();
    edit->addActions(selectMenu->actions());
    // A second name for the same action, not a copy: a handler connected through both names would
    // run twice.
    deleteKey = removeSelected;
}

void MainWindowActions::buildMenus() {
    // Runs first so that File and Edit stand before Queue in the menu bar, which keeps the order
    // of creation.
    buildFileAndEditMenus();
    QMenu* queue = window->menuBar()->addMenu(QStringLiteral("&Queue"));
    setScene = queue->addAction(QStringLiteral("Set &Scene..."));
    setOutput = queue->addAction(QStringLiteral("Set Output &Directory..."));
    queue->addSeparator();
    moveUp = queue->addAction(QStringLiteral("Move &Up"));
    moveUp->setShortcut(QKeySequence(QStringLiteral("Ctrl+Up")));
    moveDown = queue->addAction(QStringLiteral("Move Do&wn"));
    moveDown->setShortcut(QKeySequence(QStringLiteral("Ctrl+Down")));
    queue->addAction(duplicate);
    queue->addAction(reset);
    queue->addSeparator();
    queue->addAction(start);
    queue->addAction(pause);
    queue->addAction(stop);
    queue->addSeparator();
    followRunning = queue->addAction(QStringLiteral("&Follow Running Item"));
    followRunning->setShortcut(QKeySequence(QStringLiteral("Ctrl+J")));
    openOutput = queue->addAction(QStringLiteral("Op&en Output"));
    openOutput->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    showInFolder = queue->addAction(QStringLiteral("Show in Fo&lder"));
    openLog = queue->addAction(QStringLiteral("Open Lo&g"));
    QMenu* scenes = window->menuBar()->addMenu(QStringLiteral("S&cenes"));
    newScene = scenes->addAction(QStringLiteral("&New Scene..."));
    editScene = scenes->addAction(QStringLiteral("&Edit Scene..."));
    QMenu* help = window->menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(about);
}

// Expects a complete State on each call, since a flag left at its default counts as false and
// disables what depends on it. Commands not named here, such as quit and newScene, keep the state
// they have.
void MainWindowActions::update(const State& state) {
    const bool idle = !state.busy;
    addFiles->setEnabled(idle);
    addFolder->setEnabled(idle);
    importQueue->setEnabled(idle);
    exportQueue->setEnabled(state.hasRows);
    reset->setEnabled(idle && state.hasSelection);
    duplicate->setEnabled(idle && state.hasSelection);
    settings->setEnabled(idle);
    // Once a stop is requested, Stop and Pause are both off while busy keeps Start off too, so
    // none of the three can be used until the batch has ended.
    stop->setEnabled(state.busy && !state.stopRequested);
    pause->setEnabled(state.busy && !state.stopRequested);
    // One action serves both directions, so its shortcut stays the same while text and tip change.
    pause->setText(state.paused ? QStringLiteral("Resu&me") : QStringLiteral("&Pause"));
    pause->setToolTip(state.paused
                          ? QStringLiteral("Resume the batch")
                          : QStringLiteral("Pause the batch: running items finish, no new item starts"));
    remove->setEnabled(state.hasRows && idle);
    undoRemove->setEnabled(idle && state.canUndoRemove);
    // Needs all three: with runnable rows but no scene, for example, Start stays disabled.
    start->setEnabled(idle && state.hasScenes && state.hasRunnable);
    // Narrower than having a selection: selected rows of which none is runnable can still be
    // moved, duplicated or reset, but not given a scene or an output directory.
    const bool editable = idle && state.hasEditable;
    setScene->setEnabled(editable && state.hasScenes);
    setOutput->setEnabled(editable);
    moveUp->setEnabled(idle && state.hasSelection);
    moveDown->setEnabled(idle && state.hasSelection);
    editScene->setEnabled(state.hasScenes);
    followRunning->setEnabled(state.busy);
    // Does not depend on idle, so finished output can be opened while the batch goes on.
    openOutput->setEnabled(state.hasOutput);
    showInFolder->setEnabled(state.hasRows);
}

// Separate from update because these flags are gathered as the menus open. Matching entries share
// a flag: hasFailed governs both Remove Failed and Select Failed.
void MainWindowActions::updateListMenus(const ListState& state) {
    removeSelected->setEnabled(state.hasSelection);
    removeFailed->setEnabled(state.hasFailed);
    removeCompleted->setEnabled(state.hasCompleted);
    removeAll->setEnabled(state.hasRows);
    selectNone->setEnabled(state.hasSelection);
    selectFailed->setEnabled(state.hasFailed);
    selectCompleted->setEnabled(state.hasCompleted);
    selectAll->setEnabled(state.hasRows);
}

} // namespace Orvanta
