/*
 * Builds the main window and joins its parts: queue model and view, processor, batch control,
 * inputs, queue files and actions. The actions lead to slots that change the model; the model's
 * signals then schedule a save and refresh the details, and updateActions works out anew what is
 * enabled. While a batch runs the model is locked, and running() reads that lock instead of
 * keeping a flag of its own. The order in the constructor matters, since later parts are given
 * pointers to earlier ones.
 */
#include "app/MainWindow.h"
#include "app/ListedNames.h"

#include "app/MainWindowActions.h"

#include "app/BatchControl.h"
#include "app/BatchOverview.h"
#include "app/FileReveal.h"
#include "app/ItemDetails.h"
#include "app/MediaInfo.h"
#include "app/OutputDirDelegate.h"
#include "app/ProgressBarDelegate.h"
#include "app/QueueContextMenu.h"
#include "app/QueueFiles.h"
#include "app/QueueInputs.h"
#include "app/QueueModel.h"
#include "app/QueueView.h"
#include "app/RunningRowFollower.h"
#include "app/SceneDelegate.h"
#include "app/SettingsDialog.h"
#include "app/StatusDelegate.h"
#include "engine/BatchProcessor.h"
#include "engine/LogFile.h"
#include "engine/LogFolder.h"
#include "engine/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

// The icons live in the app library; a static library needs its resources registered by hand.
static void initIconResources() {
    // The macro declares a function and must not be expanded inside a namespace, so this function
    // stands outside Orvanta.
    Q_INIT_RESOURCE(icons);
}

namespace Orvanta {
namespace {

// Period of the timer behind the running times and the overview; it runs only between batchStarted
// and batchFinished.
constexpr int RefreshMs = 1000;
constexpr int MessageMs = 10000;
// Room beside the digits of the "#" column for the cell's margins.
constexpr int NumberPadding = 14;
const QSize FirstSize(1000, 600);
const char* const QueueFileFilter = "Orvanta Queue (*.json);;All Files (*)";

const char* const NoScenesText =
    "No scenes available. Please create a scene using the \"+\" button in each queue item's Scene column.";

// Turns row numbers into a selection with one range for each unbroken run: 7, 2, 3 is sorted to 2,
// 3, 7 and gives the ranges 2 to 3 and 7 to 7. The rows must exist in the model; an empty list
// gives an empty selection.
QItemSelection rowRanges(const QAbstractItemModel* model, QList<int> rows) {
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    for (qsizetype i = 0; i < rows.size();) {
        const int first = rows[i];
        int last = first;
        // The comparison takes in the next row as well as a repeated one, so duplicates do not
        // start a new range.
        while (++i < rows.size() && rows[i] <= last + 1) {
            last = rows[i];
        }
        selection.select(model->index(first, 0), model->index(last, model->columnCount() - 1));
    }
    return selection;
}

} // namespace

MainWindow::MainWindow(std::shared_ptr<QuorvexPro::IClient> client)
    : coreClient(std::move(client)) {
    initIconResources();
    setWindowTitle(QStringLiteral("Orvanta"));
    // The first size, shrunk only to fit a screen smaller than it.
    QSize first = FirstSize;
    if (const QScreen* display = screen()) {
        const QSize available = display->availableGeometry().size();
        // On a screen with 900 x 700 available the bound is 810 x 630, so 1000 x 600 becomes 810 x
        // 600; with 1920 x 1080 the size stays as it is.
        if (available.width() < first.width() || available.height() < first.height()) {
            first = first.boundedTo(available * 0.9);
        }
    }
    resize(first);
    setAcceptDrops(true);

    model = new QueueModel(this);
    processor = new BatchProcessor(coreClient, this);
    view = new QueueView;
    queueFiles = new QueueFiles(this, model, view);
    // Connected before restore, so that a message sent while the queue is loaded reaches the
    // status bar.
    connect(queueFiles, &QueueFiles::message, this, &MainWindow::showMessage);
    // Runs before the model's signals are connected to scheduleSave further down, so filling the
    // model does not count as a change to be saved.
    queueFiles->restore();
    actions = new MainWindowActions(this);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto* splitter = new QSplitter(Qt::Vertical, central);
    details = new QPlainTextEdit(splitter);
    details->setReadOnly(true);
    details->setObjectName(QStringLiteral("itemDetails"));
    details->setPlaceholderText(
        QStringLiteral("Select an item to see its input, outputs, status and error."));
    details->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab walks from the queue to the details and on, instead of from cell to cell.
    details->setTabChangesFocus(true);
    view->setTabKeyNavigation(false);
    splitter->addWidget(view);
    auto* detailsPane = new QWidget(splitter);
    auto* paneLayout = new QVBoxLayout(detailsPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(2);
    // This moves the details out of the splitter and into the pane. The splitter then holds the
    // view at 0 and the pane at 1, which the stretch factors and sizes below rely on.
    paneLayout->addWidget(details, 1);
    detailsButtons = new QHBoxLayout;
    paneLayout->addLayout(detailsButtons);
    splitter->addWidget(detailsPane);
    // Extra height goes to the queue, while the details keep theirs when the window grows.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({first.height() * 3 / 4, first.height() / 4});
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
    // Must come before the connections to view->selectionModel() below, because setting a model
    // gives the view a new selection model.
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The style's minimum is wider than the "#" column's share of a small window, which would overflow.
    view->horizontalHeader()->setMinimumSectionSize(8);
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, &MainWindow::onSectionResized);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Long paths read best on one line with their middle left out.
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideMiddle);
    // Put off until the event loop runs, when the layout has given the viewport its width.
    QTimer::singleShot(0, this, &MainWindow::applyColumnWidths);
    scenes = new SceneDelegate(coreClient, model, this);
    catalogue = scenes->sceneCatalogue();
    outputDelegate = new OutputDirDelegate(this);
    progressDelegate = new ProgressBarDelegate(this);
    view->setItemDelegateForColumn(QueueModel::SceneColumn, scenes);
    view->setItemDelegateForColumn(QueueModel::OutputColumn, outputDelegate);
    view->setItemDelegateForColumn(QueueModel::StatusColumn, new StatusDelegate(this));
    view->setItemDelegateForColumn(QueueModel::ProgressColumn, progressDelegate);
    // Resizes and mouse events of the table's area go to the viewport and not to the view, so the
    // filter has to sit there.
    view->viewport()->installEventFilter(this);
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(RefreshMs);
    // Gathers bursts of changes into one rebuild of the details after 100 ms. A change of
    // selection restarts the timer, so arrowing quickly through rows rebuilds once at the end.
    // Data and log changes leave a running timer alone; if they restarted it, a steady stream of
    // them could put the rebuild off without end.
    detailsTimer = new QTimer(this);
    detailsTimer->setSingleShot(true);
    detailsTimer->setInterval(100);
    connect(detailsTimer, &QTimer::timeout, this, &MainWindow::updateDetails);
    // The details pane's buttons: the same commands as the Queue menu's.
    for (QAction* command : {actions->openOutput, actions->showInFolder, actions->openLog}) {
        auto* button = new QToolButton(this);
        button->setDefaultAction(command);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        detailsButtons->addWidget(button);
    }
    detailsButtons->addStretch(1);
    setTabOrder(view, details);
    follower = new RunningRowFollower(view, QueueModel::FileColumn);
    inputs = new QueueInputs(this, model, view, catalogue);
    connect(inputs, &QueueInputs::message, this, &MainWindow::showMessage);
    connect(inputs, &QueueInputs::changed, this, &MainWindow::updateActions);
    connect(queueFiles, &QueueFiles::imported, this, [this](const QList<QueueItem>& items) {
        model->bindScenes(catalogue->scenes());
        inputs->checkMedia(items);
    });
    connect(queueFiles, &QueueFiles::changed, this, &MainWindow::updateActions);
    // Given the folder that holds the queue file for its summaries. updateActions asks batch for
    // its state, so batch must exist before the first call near the end of the constructor.
    batch = new BatchControl(this, model, processor, follower,
                             QFileInfo(queueFiles->store().path()).absolutePath());
    connectBatch();
    buildStatusBar();

    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MainWindow::updateActions);
    // Queued, so that the view's handling of the drop has returned before files are added.
    connect(view, &QueueView::filesDropped, this, &MainWindow::addFiles, Qt::QueuedConnection);
    connect(view, &QWidget::customContextMenuRequested, this, &MainWindow::onQueueContextMenu);
    connect(refreshTimer, &QTimer::timeout, model, &QueueModel::refreshRunningTimes);
    connect(refreshTimer, &QTimer::timeout, this, &MainWindow::updateOverview);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, detailsTimer,
            qOverload<>(&QTimer::start));
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, &MainWindow::updateActions);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, detailsTimer,
            qOverload<>(&QTimer::start));
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                const int current = view->currentIndex().row();
                // A change outside the current row leaves the details alone but still schedules a
                // save.
                if (current >= from.row() && current <= to.row() && !detailsTimer->isActive()) {
                    detailsTimer->start();
                }
                scheduleSave();
            });
    connect(model, &QAbstractItemModel::rowsInserted, this, &MainWindow::scheduleSave);
    connect(model, &QAbstractItemModel::rowsInserted, this, &MainWindow::applyColumnWidths);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MainWindow::applyColumnWidths);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MainWindow::scheduleSave);
    connect(model, &QAbstractItemModel::rowsMoved, this, &MainWindow::scheduleSave);
    connect(model, &QAbstractItemModel::modelReset, this, &MainWindow::scheduleSave);
    connect(view, &QAbstractItemView::doubleClicked, this, &MainWindow::onDoubleClicked);
    connect(scenes, &SceneDelegate::createSceneRequested, this, &MainWindow::onCreateScene);
    connect(scenes, &SceneDelegate::scenesRefreshed, this, &MainWindow::updateActions);
    connectActions();
    updateActions();

    if (catalogue->scenes().empty()) {
        // Left to the event loop, because a modal box at this point would hold up the constructor
        // until it is closed.
        QTimer::singleShot(0, this, [this] {
            applyColumnWidths();
            QMessageBox::information(this, QStringLiteral("No Scenes Available"),
                                     QString::fromUtf8(NoScenesText));
        });
    }
}

MainWindow::~MainWindow() {
    // The last changes may still wait for the save delay; the model goes with the window's children.
    queueFiles->flush();
}

const QueueStore& MainWindow::queueStore() const {
    return queueFiles->store();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // A palette change may come before the actions exist.
        if (actions) {
            actions->refreshIcons();
        }
        QTimer::singleShot(0, this, &MainWindow::applyColumnWidths);
    }
}

// Returns the first match among the child actions, or null when no text matches, so callers have
// to check the result.
QAction* MainWindow::action(const QString& text) const {
    // Menu texts carry their mnemonics; callers name the action as the user reads it.
    for (QAction* a : findChildren<QAction*>()) {
        if (QString(a->text()).remove(QLatin1Char('&')) == text) {
            return a;
        }
    }
    return nullptr;
}

// Called once, late in the constructor: inputs is the receiver of two of the connections and must
// exist by then.
void MainWindow::connectActions() {
    connect(actions->addFiles, &QAction::triggered, this, &MainWindow::onAddFiles);
    connect(actions->removeSelected, &QAction::triggered, this, &MainWindow::onRemoveSelected);
    connect(actions->removeFailed, &QAction::triggered, this, [this] { removeWhere(Failed); });
    connect(actions->removeCompleted, &QAction::triggered, this, &MainWindow::onClearCompleted);
    connect(actions->removeAll, &QAction::triggered, this, [this] {
        // The list holds 0 up to rowCount - 1; for an empty queue it is empty as well.
        QList<int> rows(model->rowCount());
        std::iota(rows.begin(), rows.end(), 0);
        clearOverview();
        model->removeItems(rows);
        updateActions();
    });
    connect(actions->selectAll, &QAction::triggered, this, [this] { view->selectAll(); });
    connect(actions->selectFailed, &QAction::triggered, this, [this] { selectWhere(Failed); });
    connect(actions->selectCompleted, &QAction::triggered, this, [this] { selectWhere(Completed); });
    connect(actions->selectNone, &QAction::triggered, this, &MainWindow::selectNone);
    // The menus' entries follow the queue as they open.
    const auto updateListMenus = [this] {
        const auto anyIn = [this](int status) {
            return std::any_of(model->items().cbegin(), model->items().cend(),
                               [status](const QueueItem& item) { return item.status == status; });
        };
        actions->updateListMenus(
            {!selectedRows().isEmpty(), anyIn(Failed), anyIn(Completed), model->rowCount() > 0});
    };
    connect(actions->removeMenu, &QMenu::aboutToShow, this, updateListMenus);
    connect(actions->selectMenu, &QMenu::aboutToShow, this, updateListMenus);
    // Their keys (Delete, Ctrl+A) work without the menus having opened.
    connect(this, &MainWindow::actionsUpdated, this, updateListMenus);
    connect(actions->reset, &QAction::triggered, this, &MainWindow::onResetSelected);
    connect(actions->duplicate, &QAction::triggered, this, &MainWindow::onDuplicateSelected);
    connect(actions->start, &QAction::triggered, this, &MainWindow::onStartBatch);
    connect(actions->stop, &QAction::triggered, this, &MainWindow::onStopBatch);
    connect(actions->settings, &QAction::triggered, this, &MainWindow::onSettings);
    connect(actions->about, &QAction::triggered, this, &MainWindow::showAbout);
    connect(actions->copyKey, &QAction::triggered, inputs, &QueueInputs::copySelection);
    connect(actions->pasteKey, &QAction::triggered, inputs, &QueueInputs::paste);
    connect(actions->escapeKey, &QAction::triggered, this, &MainWindow::onEscape);
    connect(actions->undoRemove, &QAction::triggered, this, &MainWindow::onUndoRemove);
    connect(actions->pause, &QAction::triggered, this, &MainWindow::onPauseBatch);
    // Goes through close(), so that closeEvent can ask about a running batch.
    connect(actions->quit, &QAction::triggered, this, &QWidget::close);
    connect(actions->openOutput, &QAction::triggered, this, &MainWindow::openOutput);
    connect(actions->showInFolder, &QAction::triggered, this, &MainWindow::showOutputFolder);
    connect(actions->openLog, &QAction::triggered, this, &MainWindow::openLogFolder);
    connect(actions->importQueue, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import Queue"), QString(),
                                                          QString::fromLatin1(QueueFileFilter));
        if (!path.isEmpty()) {
            importQueue(path);
        }
    });
    connect(actions->exportQueue, &QAction::triggered, this, [this] {
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Queue"),
                                                    QStringLiteral("queue.orvanta.json"),
                                                    QString::fromLatin1(QueueFileFilter));
        if (!path.isEmpty()) {
            exportQueue(path);
        }
    });
    connect(actions->addFolder, &QAction::triggered, this, &MainWindow::onAddFolder);
    connect(actions->setScene, &QAction::triggered, this, &MainWindow::onSetScene);
    connect(actions->setOutput, &QAction::triggered, this, &MainWindow::onSetOutputDirectory);
    connect(actions->moveUp, &QAction::triggered, this, &MainWindow::onMoveUp);
    connect(actions->moveDown, &QAction::triggered, this, &MainWindow::onMoveDown);
    connect(actions->newScene, &QAction::triggered, this, &MainWindow::onNewScene);
    connect(actions->editScene, &QAction::triggered, this, &MainWindow::onEditScene);
}

void MainWindow::connectBatch() {
    connect(batch, &BatchControl::started, this, &MainWindow::batchStarted);
    connect(batch, &BatchControl::finished, this, &MainWindow::batchFinished);
    // The refresh timer updates the overview too; this brings the count up to date at once instead
    // of up to a second later.
    connect(batch, &BatchControl::itemEnded, this, &MainWindow::updateOverview);
    // Live, but at most once per the timer's interval however fast the speed or the log lines come.
    const auto refreshDetails = [this](int row) {
        if (row == detailsRow() && !detailsTimer->isActive()) {
            detailsTimer->start();
        }
    };
    connect(batch, &BatchControl::rateMeasured, this, refreshDetails);
    connect(batch, &BatchControl::logged, this, refreshDetails);
    // A file now exists on disk for the item: the queue file knows it at once, not after the delay.
    connect(batch, &BatchControl::outputNamed, this, &MainWindow::saveQueue);
    connect(batch, &BatchControl::closeWanted, this, &QWidget::close);
    connect(batch, &BatchControl::message, this, &MainWindow::showMessage);
}

void MainWindow::showMessage(const QString& text) {
    statusBar()->showMessage(text, MessageMs);
}

// The one state "a batch runs": the queue model's lock, which refuses edits by itself.
bool MainWindow::running() const {
    return model->isLocked();
}

QList<int> MainWindow::selectedRows() const {
    return view->selectedRowNumbers();
}

// The one place where the actions' states are worked out. It gathers a State from the model, the
// selection, the catalogue and the batch, hands it to the actions, and sets what the view lets the
// user do. Call it after a change to one of these that does not already lead here through a
// signal. actionsUpdated then brings the Remove and Select entries in line.
void MainWindow::updateActions() {
    const bool busy = running();
    const QList<int> selected = selectedRows();
    MainWindowActions::State state;
    state.busy = busy;
    state.stopRequested = batch->isStopRequested();
    state.hasRows = model->rowCount() > 0;
    state.hasScenes = !catalogue->scenes().empty();
    state.hasRunnable = !model->runnableRows(selected).isEmpty();
    // Needs a selection, unlike hasRunnable, because editableSelectedRows returns nothing when no
    // row is selected.
    state.hasEditable = !editableSelectedRows().isEmpty();
    state.hasSelection = !selected.isEmpty();
    state.paused = batch->isPaused();
    state.canUndoRemove = model->canUndoRemoval();
    // Looks at the disk, so an output deleted since the run turns the flag off at the next update,
    // not at the moment it goes.
    state.hasOutput = !finishedOutput(detailsRow()).isEmpty();
    actions->update(state);
    emit actionsUpdated();
    // Editors open on a double click, F2, Enter or typing, never by arrowing onto a cell: Delete then
    // removes the row instead of editing its text.
    view->setEditTriggers(busy ? QAbstractItemView::NoEditTriggers
                               : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
    // With selecting switched off during a batch, detailsRow and updateDetails go by the current
    // row.
    view->setSelectionMode(busy ? QAbstractItemView::NoSelection : QAbstractItemView::ExtendedSelection);
    view->setDragEnabled(!busy);
}

void MainWindow::addFiles(const QStringList& paths) {
    inputs->addFiles(paths);
}

void MainWindow::onAddFiles() {
    inputs->addFromDialog();
}

void MainWindow::onStartBatch() {
    if (running()) {
        return;
    }
    // An open editor still holds what was typed. Committing it first puts the edit into the model
    // before the rows are taken and the lock refuses changes. The view finds the cell from the
    // editor, so the scene delegate's signal serves for an editor in another column too.
    if (QWidget* editor = view->indexWidget(view->currentIndex())) {
        emit scenes->commitData(editor);
    }
    view->setFocus();
    batch->start(selectedRows());
}

// Called with the model already locked, so updateActions switches editing, dragging and selecting
// off. The selection and the current row are then cleared, which leaves no item in the details
// until a row becomes current again.
void MainWindow::batchStarted() {
    emit batchStateChanged(true);
    refreshTimer->start();
    updateActions();
    view->selectionModel()->clearCurrentIndex();
    view->clearSelection();
    overallBar->show();
    updateOverview();
    // Saved without the usual delay, as batchFinished does at the other end.
    saveQueue();
}

void MainWindow::onStopBatch() {
    batch->stop();
    // Switched off at once, so the request is not repeated while the batch winds down; later
    // updates get the same fact through stopRequested.
    actions->stop->setEnabled(false);
}

// Runs inside BatchControl's finished signal, when the lock is off and ended is set but the rows
// are still held. That is why updateActions allows editing again and updateOverview can write the
// closing line without an ETA. The line and the bar then stay until clearOverview removes them.
void MainWindow::batchFinished() {
    updatePausedState();
    followButton->hide();
    refreshTimer->stop();
    emit batchStateChanged(false);
    updateActions();
    updateOverview();
    saveQueue();
}

void MainWindow::clearOverview() {
    // The last batch's line goes once its rows are changed: it would count rows that are gone or reset.
    if (!running()) {
        overview->clear();
        overallBar->hide();
    }
}

void MainWindow::onRemoveSelected() {
    if (running()) {
        return;
    }
    clearOverview();
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    // Remembers where the removed block began, so the selection lands on what moved up. Removing
    // rows 3 and 4 of six leaves four rows and selects min(3, 3) = 3, the former row 5; removing 4
    // and 5 gives min(4, 3) = 3, the new last row.
    const int first = *std::min_element(rows.cbegin(), rows.cend());
    model->removeItems(rows);
    if (model->rowCount() > 0) {
        view->selectRow(std::min(first, model->rowCount() - 1));
    }
    updateActions();
}

// The rows are collected first and removed in one call, so the collected numbers still fit the
// model when it gets them.
void MainWindow::removeWhere(int status) {
    clearOverview();
    QList<int> rows;
    for (int r = int(model->items().size()) - 1; r >= 0; --r) {
        if (model->items()[r].status == status) {
            rows.append(r);
        }
    }
    model->removeItems(rows);
    updateActions();
}

void MainWindow::onClearCompleted() {
    removeWhere(Completed);
}

void MainWindow::onResetSelected() {
    clearOverview();
    model->resetRows(selectedRows());
    view->viewport()->update();
    updateActions();
}

// The copies are all made before the model grows, so the selected row numbers still point at the
// items meant.
void MainWindow::onDuplicateSelected() {
    QList<QueueItem> copies;
    for (int r : selectedRows()) {
        copies.append(QueueModel::resetCopy(model->items()[r]));
    }
    model->addItems(copies);
    updateActions();
}

void MainWindow::selectWhere(int status) {
    view->clearSelection();
    QList<int> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->items()[r].status == status) {
            rows.append(r);
        }
    }
    // One call with whole ranges changes the selection once. Selecting row by row would send
    // selectionChanged, and so run updateActions, for each matching row.
    view->selectionModel()->select(rowRanges(model, rows), QItemSelectionModel::Select);
    updateActions();
}

bool MainWindow::exportQueue(const QString& path) {
    // The selected rows, or the whole queue when none is selected.
    return queueFiles->exportRows(path, selectedRows());
}

bool MainWindow::importQueue(const QString& path) {
    return queueFiles->import(path);
}

void MainWindow::onEscape() {
    // An open cell editor closes and the rows stay selected; only without one does Escape clear the
    // selection.
    const QModelIndex current = view->currentIndex();
    if (QWidget* editor = current.isValid() ? view->indexWidget(current) : nullptr) {
        // No commitData goes before it, so what was typed is thrown away and the cell keeps its
        // old value.
        emit view->itemDelegateForIndex(current)->closeEditor(editor,
                                                              QAbstractItemDelegate::RevertModelCache);
        view->setFocus();
        return;
    }
    selectNone();
}

// Asks for the lock as well as for something to undo, so a call during a batch does nothing.
void MainWindow::onUndoRemove() {
    if (running() || !model->canUndoRemoval()) {
        return;
    }
    // The model returns the rows at which the items stand again; they replace the selection, and
    // the view scrolls to the first of them.
    const QList<int> rows = model->undoRemoval();
    view->selectionModel()->select(rowRanges(model, rows), QItemSelectionModel::ClearAndSelect);
    if (!rows.isEmpty()) {
        view->scrollTo(model->index(rows.first(), 0));
    }
    statusBar()->showMessage(QStringLiteral("Restored %1 removed.").arg(countedItems(rows.size())),
                             MessageMs);
    updateActions();
}

void MainWindow::onPauseBatch() {
    if (!running()) {
        return;
    }
    batch->togglePause();
    // On resuming, the passing message is taken down. clearMessage leaves permanent widgets alone,
    // so the Paused label needs its own update below.
    if (!batch->isPaused()) {
        statusBar()->clearMessage();
    }
    updatePausedState();
    updateActions();
}

// isPaused is false once the lock is off, so the call from batchFinished hides the label even if
// the batch ended while paused.
void MainWindow::updatePausedState() {
    pausedLabel->setVisible(batch->isPaused());
}

void MainWindow::selectNone() {
    view->clearSelection();
    // The current row has to go as well, because detailsRow and updateDetails fall back to it when
    // no row is selected.
    view->selectionModel()->clearCurrentIndex();
    updateActions();
}

// During a batch nothing can be selected, so the menu works on the clicked row alone. Otherwise a
// click inside the selection keeps it, and a click outside makes the clicked row the only one
// selected. A click below the last row opens no menu.
void MainWindow::onQueueContextMenu(const QPoint& pos) {
    const QModelIndex clicked = view->indexAt(pos);
    if (!clicked.isValid()) {
        return;
    }
    const bool busy = running();
    QList<int> rows;
    if (busy) {
        rows = {clicked.row()};
    } else {
        rows = selectedRows();
        if (!rows.contains(clicked.row())) {
            view->clearSelection();
            view->selectRow(clicked.row());
            rows = {clicked.row()};
        }
    }
    // The menu shows actions shared with the rest of the window, so their states must fit the new
    // selection before it opens.
    updateActions();
    QueueContextMenu menu(
        *model, rows, clicked.row(), busy,
        {actions->openOutput, actions->setScene, actions->setOutput, actions->moveUp, actions->moveDown},
        this);
    // rows and enable are captured by value: the choice is fixed to what the menu showed when it
    // was built.
    connect(menu.toggleAction(), &QAction::triggered, this, [this, rows, enable = menu.enables()] {
        model->setRowsEnabled(rows, enable);
        updateActions();
    });
    connect(menu.duplicateAction(), &QAction::triggered, this, &MainWindow::onDuplicateSelected);
    connect(menu.removeAction(), &QAction::triggered, this, &MainWindow::onRemoveSelected);
    // Blocks until the menu closes, so the local menu outlives the signals of its own actions.
    menu.exec(view->viewport()->mapToGlobal(pos));
}

// A single selected row wins. With none selected the current row counts, and with several the
// result is -1, as no one item is meant.
int MainWindow::detailsRow() const {
    const QList<int> rows = selectedRows();
    if (rows.size() == 1) {
        return rows.first();
    }
    const QModelIndex current = view->currentIndex();
    return rows.isEmpty() && current.isValid() ? current.row() : -1;
}

// Empty unless the row exists, its item has completed and its file is still on disk. The range
// test lets callers pass the -1 of detailsRow straight in.
QString MainWindow::finishedOutput(int row) const {
    if (row < 0 || row >= model->rowCount()) {
        return {};
    }
    const QueueItem& item = model->items()[row];
    return item.status == Completed && QFileInfo(item.outputPath).isFile() ? item.outputPath : QString();
}

void MainWindow::openOutput() {
    // The desktop's program for the file's type, as a double click in the file manager would.
    const QString output = finishedOutput(detailsRow());
    if (!output.isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(output));
    }
}

// Works for unfinished items too, unlike openOutput: without an output path the item's output
// directory is shown, and with a path whose file is not there revealInExplorer opens the folder
// around it.
void MainWindow::showOutputFolder() {
    const int row = detailsRow();
    if (row < 0) {
        return;
    }
    const QueueItem& item = model->items()[row];
    revealInExplorer(item.outputPath, item.outputPath.isEmpty() ? item.outputDirectory
                                                                : QFileInfo(item.outputPath).absolutePath());
}

void MainWindow::openLogFolder() {
    // wholeLog may be null. When it is there and names a file, that file is opened and the search
    // of the folder is skipped.
    if (const QString whole = wholeLog ? wholeLog->filePath() : QString(); !whole.isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(whole));
        return;
    }
    const QDir folder(logFolder());
    if (!folder.exists()) {
        return;
    }
    // The newest log says what the last run did; without one, the folder itself.
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Time);
    const QString target = files.isEmpty() ? folder.absolutePath() : files.first().absoluteFilePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

// The column decides what happens: File shows the media information, Progress opens the log, and
// Output reveals the result. On Output this holds for three statuses only; for the rest nothing
// happens here, which leaves the double click to the cell's editor.
void MainWindow::onDoubleClicked(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    const QueueItem& item = model->items()[index.row()];
    if (index.column() == QueueModel::FileColumn) {
        showMediaInfo(this, item.filePath);
    } else if (index.column() == QueueModel::OutputColumn &&
               (item.status == Processing || item.status == Completed || item.status == Disabled)) {
        const QString folder =
            item.outputPath.isEmpty() ? item.outputDirectory : QFileInfo(item.outputPath).absolutePath();
        revealInExplorer(item.outputPath, folder);
    } else if (index.column() == QueueModel::ProgressColumn) {
        openLogFolder();
    }
}

// The row passed in is not used, since Designer starts without arguments. It runs detached, so
// this returns at once and updateActions sees the scenes known at that moment, not one still to be
// made.
void MainWindow::onCreateScene(int) {
    startDesigner({});
    updateActions();
}

// Compares the setting before and after the dialog instead of asking how it was closed, so an
// unchanged or emptied directory leads to no offer.
void MainWindow::onSettings() {
    const QString before = Settings::outputDirectory();
    SettingsDialog dialog(this);
    dialog.exec();
    const QString after = Settings::outputDirectory();
    if (after != before && !after.isEmpty()) {
        offerDefaultDirectory(after);
    }
}

// Offers the new default only to pending rows without a directory; one that is already set is not
// overwritten. When no row fits, no question is asked.
void MainWindow::offerDefaultDirectory(const QString& directory) {
    QList<int> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->items()[r].status == Pending && model->items()[r].outputDirectory.isEmpty()) {
            rows.append(r);
        }
    }
    if (rows.isEmpty()) {
        return;
    }
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Apply Default Output Directory?"),
        QStringLiteral("%1 pending %2 no output directory.\n\nUse the new default for %3?\n%4")
            .arg(rows.size())
            .arg(rows.size() == 1 ? QStringLiteral("item has") : QStringLiteral("items have"))
            .arg(rows.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"))
            .arg(QDir::toNativeSeparators(directory)),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        for (int r : std::as_const(rows)) {
            model->setData(model->index(r, QueueModel::OutputColumn), directory, Qt::EditRole);
        }
    }
}

void MainWindow::showAbout() {
    QMessageBox::about(
        this, QStringLiteral("About Orvanta"),
        QStringLiteral("<b>Orvanta</b> %1<br><br>Batch transcoding with Quorvex Pro scenes.<br><br>"
                       "\u00a9 The Orvanta developers. Built with Qt and FFmpeg.")
            .arg(QStringLiteral(ORVANTA_VERSION)));
}

// Shares the viewport's width out by columnFractions. Say "#" gets 20 pixels by its share but
// needs 24 for the digits plus 14 of padding: it becomes 38, File gives up the missing 18, and the
// sum stays the same.
void MainWindow::applyColumnWidths() {
    // Before the first layout there may be no width to share out; a later resize calls this again.
    const int width = view->viewport()->width();
    if (width <= 0) {
        return;
    }
    // While this is set, onSectionResized ignores the resizes made here. Without it each pass
    // would write its rounded pixels and the widened "#" back into columnFractions, and the shares
    // would drift. The old value returns when the function ends.
    const QScopedValueRollback applying(applyingWidths, true);
    QList<int> widths;
    for (int i = 0; i < columnFractions.size() && i < model->columnCount(); ++i) {
        widths.append(int(width * columnFractions[i]));
    }
    // "#" is as wide as the largest number needs, so 100 rows and more read whole; File gives the difference.
    const int numbers =
        view->fontMetrics().horizontalAdvance(QString::number(std::max(1, model->rowCount()))) +
        NumberPadding;
    if (widths.size() > QueueModel::FileColumn && widths[QueueModel::NumberColumn] < numbers) {
        widths[QueueModel::FileColumn] -= numbers - widths[QueueModel::NumberColumn];
        widths[QueueModel::NumberColumn] = numbers;
    }
    for (int i = 0; i < widths.size(); ++i) {
        view->setColumnWidth(i, widths[i]);
    }
}

// A column dragged to 250 pixels in a viewport of 1000 is stored as 0.25, so at a width of 1200 it
// becomes 300. The other columns' shares are left as they are.
void MainWindow::onSectionResized(int section, int, int newSize) {
    // A column the user dragged keeps its share of the width when the viewport changes afterwards.
    const int width = view->viewport()->width();
    if (!applyingWidths && width > 0 && section >= 0 && section < columnFractions.size()) {
        columnFractions[section] = double(newSize) / width;
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

// A drop that yields no local paths is still accepted but adds nothing.
void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = QueueInputs::localFiles(event->mimeData());
    event->acceptProposedAction();
    if (!paths.isEmpty()) {
        addFiles(paths);
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    applyColumnWidths();
}

// While a batch runs the close is refused at first and carried out later. On Yes the batch is told
// to stop, its end sends closeWanted, and that calls close() again, now with the lock off.
// closeRequested keeps another attempt in between from asking a second time.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!running()) {
        event->accept();
        return;
    }
    event->ignore();
    if (closeRequested) {
        return;
    }
    const auto answer =
        QMessageBox::question(this, QStringLiteral("Batch Running"),
                              QStringLiteral("A batch is still running.\n\nStop it and close Orvanta? "
                                             "The output of the items being encoded is deleted."),
                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    closeRequested = true;
    // The batch may have ended while the question was open. Its end signal has then gone by and
    // will not bring the close, so the window closes itself, through the event loop and outside
    // this event.
    if (!running()) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    // Set before stop, because onFinished reads the flag and must find it even if the batch ends
    // at once.
    batch->closeAtEnd();
    batch->stop();
    actions->stop->setEnabled(false);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The viewport narrows when the vertical scroll bar appears: the widths follow, so Progress stays in
    // view.
    if (watched == view->viewport() && event->type() == QEvent::Resize) {
        applyColumnWidths();
    }
    // A double click on the empty area opens the dialog for adding files and goes no further. On a
    // row, or during a batch, the event passes on; a resize is passed on as well after the widths
    // were set.
    if (watched == view->viewport() && event->type() == QEvent::MouseButtonDblClick && !running()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!view->indexAt(mouse->position().toPoint()).isValid()) {
            onAddFiles();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Needs follower and actions, which it connects, so the constructor calls it after both exist.
void MainWindow::buildStatusBar() {
    overview = new QLabel(this);
    overview->setObjectName(QStringLiteral("batchOverview"));
    overallBar = new QProgressBar(this);
    // Counts in tenths of a percent, so the bar moves more finely than whole percents would: 42.37
    // percent sets 423.
    overallBar->setRange(0, 1000);
    overallBar->setTextVisible(false);
    overallBar->setMaximumWidth(220);
    overallBar->hide();
    // The way back to the running item, shown while the user has scrolled away from it.
    followButton = new QToolButton(this);
    followButton->setObjectName(QStringLiteral("followRunning"));
    followButton->setDefaultAction(actions->followRunning);
    followButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    followButton->setAutoRaise(true);
    followButton->hide();
    // BatchControl takes the lock off before it tells the follower of the batch's end, so a change
    // sent at that moment leaves the button hidden.
    connect(follower, &RunningRowFollower::followingChanged, this,
            [this](bool following) { followButton->setVisible(!following && running()); });
    connect(actions->followRunning, &QAction::triggered, follower, &RunningRowFollower::follow);
    statusBar()->addPermanentWidget(followButton);
    pausedLabel = new QLabel(QStringLiteral("<b>Paused</b>"), this);
    pausedLabel->setObjectName(QStringLiteral("batchPaused"));
    pausedLabel->hide();
    statusBar()->addPermanentWidget(pausedLabel);
    statusBar()->addPermanentWidget(overview);
    statusBar()->addPermanentWidget(overallBar);
}

void MainWindow::updateOverview() {
    // Once the control has let the batch's rows go, the label and the bar keep their last values
    // instead of being set to zeros.
    if (!batch->hasOverview()) {
        return;
    }
    const BatchOverview numbers = batch->overview();
    overview->setText(numbers.text(batch->hasEnded()));
    overallBar->setValue(int(numbers.percent * 10));
    overallBar->setToolTip(QStringLiteral("%1%").arg(int(numbers.percent)));
}

void MainWindow::scheduleSave() {
    queueFiles->scheduleSave();
}

void MainWindow::saveQueue() {
    queueFiles->save();
}

void MainWindow::waitForSaves() {
    queueFiles->waitForSaves();
}

void MainWindow::setNotifier(std::function<void(const QString&, const QString&)> notify) {
    batch->setNotifier(std::move(notify));
}

// Follows the same rule as detailsRow, spelled out here because several selected rows get a text
// of their own, and no row an empty one. The row is checked against the model, as this runs from a
// timer and the queue may have shrunk in between.
void MainWindow::updateDetails() {
    const QList<int> rows = selectedRows();
    int row = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
    if (rows.size() == 1) {
        row = rows.first();
    } else if (rows.size() > 1 || row < 0 || row >= model->rowCount()) {
        details->setPlainText(rows.size() > 1 ? QStringLiteral("%1 items selected.").arg(rows.size())
                                              : QString());
        return;
    }
    const QString text = ItemDetails::text(model->items()[row], batch->rate(row));
    // Setting the text puts the cursor back at the start and drops a selection made in it, so an
    // unchanged text is left alone for the reader's sake.
    if (details->toPlainText() != text) {
        details->setPlainText(text);
    }
}

// The empty case is caught here, so that nothing selected cannot come to mean the whole queue, as
// it does when a batch starts.
QList<int> MainWindow::editableSelectedRows() const {
    const QList<int> selected = selectedRows();
    return selected.isEmpty() ? QList<int>() : model->runnableRows(selected);
}

// The model returns the rows' new places and the selection follows them, so pressing again carries
// the same items further. The view scrolls to the leading edge: the first row when moving up, the
// last when moving down.
void MainWindow::moveSelection(int delta) {
    if (running()) {
        return;
    }
    const QList<int> moved = model->moveRowsBy(selectedRows(), delta);
    view->selectionModel()->select(rowRanges(model, moved), QItemSelectionModel::ClearAndSelect);
    if (!moved.isEmpty()) {
        view->scrollTo(model->index(delta < 0 ? moved.first() : moved.last(), 0));
    }
    updateActions();
}

void MainWindow::onMoveUp() {
    moveSelection(-1);
}

void MainWindow::onMoveDown() {
    moveSelection(1);
}

void MainWindow::onSetScene() {
    const QList<int> rows = editableSelectedRows();
    const auto& sceneList = catalogue->scenes();
    if (running() || rows.isEmpty() || sceneList.empty()) {
        return;
    }
    QStringList names;
    for (const auto& scene : sceneList) {
        names.append(QString::fromStdString(scene->name));
    }
    // indexOf gives -1 when the first row's scene is unset or not in the list; max turns that into
    // 0, the first entry.
    const int current = std::max<int>(0, int(names.indexOf(model->items()[rows.first()].sceneName)));
    bool ok = false;
    const QString chosen = QInputDialog::getItem(
        this, QStringLiteral("Set Scene"), QStringLiteral("Scene for %1 selected items:").arg(rows.size()),
        names, current, false, &ok);
    // The dialog gives back only a name. Its place in names is also its place in sceneList, since
    // both run in the same order.
    const qsizetype entry = names.indexOf(chosen);
    if (!ok || entry < 0) {
        return;
    }
    model->bindScene(rows, sceneList[std::size_t(entry)]);
    updateActions();
}

void MainWindow::onSetOutputDirectory() {
    const QList<int> rows = editableSelectedRows();
    if (running() || rows.isEmpty()) {
        return;
    }
    const QString directory = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Select Output Directory"), model->items()[rows.first()].outputDirectory,
        QFileDialog::ShowDirsOnly);
    // A cancelled dialog gives an empty string, which must not wipe the directories already set.
    if (directory.isEmpty()) {
        return;
    }
    for (int r : rows) {
        // Goes through setData with the edit role, the way an edit in the cell would, instead of
        // writing to the item.
        model->setData(model->index(r, QueueModel::OutputColumn), directory, Qt::EditRole);
    }
    updateActions();
}

void MainWindow::onAddFolder() {
    inputs->addFolderFromDialog();
}

void MainWindow::onNewScene() {
    onCreateScene(-1);
}

void MainWindow::onEditScene() {
    const auto& sceneList = catalogue->scenes();
    if (sceneList.empty()) {
        return;
    }
    QStringList names;
    for (const auto& scene : sceneList) {
        names.append(QString::fromStdString(scene->name));
    }
    const QModelIndex current = view->currentIndex();
    // The current row's scene is offered first; without a current row, or with a scene not in the
    // list, the dialog starts at the first entry.
    const QString wanted = current.isValid() ? model->items()[current.row()].sceneName : QString();
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(this, QStringLiteral("Edit Scene"), QStringLiteral("Scene to edit:"), names,
                              std::max<int>(0, int(names.indexOf(wanted))), false, &ok);
    if (ok && names.contains(chosen)) {
        // By the usual convention "--" ends the options, so a scene name that begins with a dash
        // is not read as one.
        startDesigner({QStringLiteral("--"), chosen});
    }
}

} // namespace Orvanta
