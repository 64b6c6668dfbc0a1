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

constexpr int IconSize = 32;

} // namespace

MainWindowActions::MainWindowActions(QMainWindow* mainWindow)
    : QObject(mainWindow)
    , window(mainWindow) {
    buildToolbar();
    buildKeys();
    buildMenus();
}

QIcon MainWindowActions::themedIcon(const QString& resource) const {
    QIcon icon;
    QSvgRenderer renderer(resource);
    QList<qreal> ratios = {1.0, 2.0};
    if (!ratios.contains(window->devicePixelRatioF())) {
        ratios.append(window->devicePixelRatioF());
    }
    // Rendered from the vector at every ratio in use, so the icons stay sharp on a scaled screen.
    for (const qreal ratio : ratios) {
        QPixmap pixmap(QSize(IconSize, IconSize) * ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        renderer.render(&painter);
        // The shapes keep their alpha and take the theme's text colour, so dark and light themes both work.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), window->palette().color(QPalette::WindowText));
        painter.end();
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap);
    }
    return icon;
}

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
    const auto make = [this](const QString& text, const QString& icon, const QString& tip) {
        const QString resource = QStringLiteral(":/icons/icons/%1.svg").arg(icon);
        auto* a = new QAction(themedIcon(resource), text, this);
        iconNames.insert(a, resource);
        a->setToolTip(tip);
        toolbar->addAction(a);
        return a;
    };
    const auto instantMenu = [this](QAction* a, QMenu* menu) {
        a->setMenu(menu);
        if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(a))) {
            button->setPopupMode(QToolButton::InstantPopup);
        }
    };

    addFiles = make("Add Files", "add", "Add media files to the queue");
    addFiles->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));

    remove = make("Remove", "remove", "Remove items from the queue");
    removeMenu = new QMenu(window);
    removeSelected = removeMenu->addAction("Remove Selected");
    removeFailed = removeMenu->addAction("Remove Failed");
    removeCompleted = removeMenu->addAction("Remove Completed");
    removeMenu->addSeparator();
    removeAll = removeMenu->addAction("Remove All");
    instantMenu(remove, removeMenu);
    toolbar->addSeparator();

    select = make("Select", "select", "Select items");
    selectMenu = new QMenu(window);
    selectAll = selectMenu->addAction("Select All");
    selectFailed = selectMenu->addAction("Select Failed");
    selectCompleted = selectMenu->addAction("Select Completed");
    selectMenu->addSeparator();
    selectNone = selectMenu->addAction("Select None");
    instantMenu(select, selectMenu);

    reset = make("Reset", "reset", "Reset selected items to pending so they can be re-encoded");
    duplicate = make("Duplicate", "duplicate", "Duplicate selected items");
    duplicate->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    toolbar->addSeparator();

    start = make("Start", "start", "Start processing the batch queue");
    start->setShortcut(QKeySequence(QStringLiteral("Ctrl+Return")));
    stop = make("Stop", "stop", "Stop the current batch processing");
    stop->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
    stop->setEnabled(false);
    toolbar->addSeparator();

    settings = make("Settings", "settings", "Open application settings");
    toolbar->addSeparator();
    about = make("About", "about", "About Orvanta");
}

void MainWindowActions::buildKeys() {
    const auto key = [this](const QKeySequence& keys) {
        auto* a = new QAction(this);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        window->addAction(a);
        return a;
    };
    deleteKey = key(QKeySequence::Delete);
    copyKey = key(QKeySequence::Copy);
    pasteKey = key(QKeySequence::Paste);
    escapeKey = key(QKeySequence(Qt::Key_Escape));
}

void MainWindowActions::buildMenus() {
    QMenu* queue = window->menuBar()->addMenu(QStringLiteral("&Queue"));
    addFilesItem = queue->addAction(QStringLiteral("Add Files..."));
    addFolder = queue->addAction(QStringLiteral("Add Folder..."));
    queue->addSeparator();
    setScene = queue->addAction(QStringLiteral("Set Scene..."));
    setOutput = queue->addAction(QStringLiteral("Set Output Directory..."));
    queue->addSeparator();
    moveUp = queue->addAction(QStringLiteral("Move Up"));
    moveUp->setShortcut(QKeySequence(QStringLiteral("Ctrl+Up")));
    moveDown = queue->addAction(QStringLiteral("Move Down"));
    moveDown->setShortcut(QKeySequence(QStringLiteral("Ctrl+Down")));
    QMenu* scenes = window->menuBar()->addMenu(QStringLiteral("&Scenes"));
    newScene = scenes->addAction(QStringLiteral("New Scene..."));
    editScene = scenes->addAction(QStringLiteral("Edit Scene..."));
}

void MainWindowActions::update(const State& state) {
    const bool idle = !state.busy;
    addFiles->setEnabled(idle);
    reset->setEnabled(idle);
    duplicate->setEnabled(idle);
    settings->setEnabled(idle);
    stop->setEnabled(state.busy && !state.stopRequested);
    remove->setEnabled(state.hasRows && idle);
    start->setEnabled(idle && state.hasScenes && state.hasRunnable);
    const bool editable = idle && state.hasEditable;
    setScene->setEnabled(editable && state.hasScenes);
    setOutput->setEnabled(editable);
    moveUp->setEnabled(idle && state.hasSelection);
    moveDown->setEnabled(idle && state.hasSelection);
    editScene->setEnabled(state.hasScenes);
}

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
