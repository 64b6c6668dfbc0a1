#include "app/MainWindow.h"

#include "app/MainWindowActions.h"

#include "app/BatchOverview.h"
#include "app/DesktopNotifier.h"
#include "app/FileReveal.h"
#include "app/FolderPrompt.h"
#include "app/ItemDetails.h"
#include "app/MediaCheck.h"
#include "app/MediaInfo.h"
#include "app/NativePath.h"
#include "app/OutputDirDelegate.h"
#include "app/ProgressBarDelegate.h"
#include "app/QueueContextMenu.h"
#include "app/QueueModel.h"
#include "app/QueueView.h"
#include "app/RunningRowFollower.h"
#include "app/SceneDelegate.h"
#include "app/SettingsDialog.h"
#include "app/StatusDelegate.h"
#include "app/WhenDone.h"
#include "engine/BatchProcessor.h"
#include "engine/MediaFiles.h"
#include "engine/QueueFile.h"
#include "engine/Settings.h"
#include "platform/LocalAppData.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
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
#include <QPointer>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSet>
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
    Q_INIT_RESOURCE(icons);
}

namespace Orvanta {
namespace {

constexpr int RefreshMs = 1000;
constexpr int SaveDelayMs = 250;
constexpr int BusySaveDelayMs = 1000;
constexpr int MessageMs = 10000;
// Boxes that list files name this many and count the rest.
constexpr int MaxListedNames = 20;
// Room beside the digits of the "#" column for the cell's margins.
constexpr int NumberPadding = 14;
const QSize FirstSize(1000, 600);
const char* const QueueFileFilter = "Orvanta Queue (*.json);;All Files (*)";
const char* const RowsMimeType = "application/x-orvanta-queue-rows";

const char* const NoScenesText =
    "No scenes available. Please create a scene using the \"+\" button in each queue item's Scene column.";

QStringList localFiles(const QMimeData* data) {
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

// Paths in pasted text: one per line, as a path or a file URL; other lines are not paths and are left out.
QStringList pastedPaths(const QMimeData* data) {
    if (data->hasUrls()) {
        return localFiles(data);
    }
    QStringList paths;
    for (QString line : data->text().split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.size() > 1 && line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"'))) {
            line = line.mid(1, line.size() - 2);
        }
        if (line.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(line);
            if (url.isLocalFile()) {
                paths.append(url.toLocalFile());
            }
        } else if (!line.isEmpty() && QDir::isAbsolutePath(line)) {
            paths.append(line);
        }
    }
    return paths;
}

// Names for a box, one per line: the first MaxListedNames and a count of the rest.
QString listedNames(const QStringList& names) {
    QStringList shown = names.mid(0, MaxListedNames);
    if (names.size() > MaxListedNames) {
        shown.append(QStringLiteral("... and %1 more").arg(names.size() - MaxListedNames));
    }
    return shown.join(QLatin1Char('\n'));
}

QItemSelection rowRanges(const QAbstractItemModel* model, QList<int> rows) {
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    for (qsizetype i = 0; i < rows.size();) {
        const int first = rows[i];
        int last = first;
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
        if (available.width() < first.width() || available.height() < first.height()) {
            first = first.boundedTo(available * 0.9);
        }
    }
    resize(first);
    setAcceptDrops(true);
    notifier = [this](const QString& title, const QString& body) { notifyDesktop(this, title, body); };
    saver.setMaxThreadCount(1);

    model = new QueueModel(this);
    processor = new BatchProcessor(coreClient, this);
    view = new QueueView;
    restoreQueue();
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
    paneLayout->addWidget(details, 1);
    detailsButtons = new QHBoxLayout;
    paneLayout->addLayout(detailsButtons);
    splitter->addWidget(detailsPane);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({first.height() * 3 / 4, first.height() / 4});
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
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
    QTimer::singleShot(0, this, &MainWindow::applyColumnWidths);
    scenes = new SceneDelegate(coreClient, model, this);
    catalogue = scenes->sceneCatalogue();
    outputDelegate = new OutputDirDelegate(this);
    progressDelegate = new ProgressBarDelegate(this);
    view->setItemDelegateForColumn(QueueModel::SceneColumn, scenes);
    view->setItemDelegateForColumn(QueueModel::OutputColumn, outputDelegate);
    view->setItemDelegateForColumn(QueueModel::StatusColumn, new StatusDelegate(this));
    view->setItemDelegateForColumn(QueueModel::ProgressColumn, progressDelegate);
    view->viewport()->installEventFilter(this);
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(RefreshMs);
    saveTimer = new QTimer(this);
    saveTimer->setSingleShot(true);
    connect(saveTimer, &QTimer::timeout, this, &MainWindow::saveQueue);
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
    checker = new MediaCheck(this);
    connect(checker, &MediaCheck::unreadable, this, &MainWindow::markUnreadable);
    buildStatusBar();

    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MainWindow::updateActions);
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
    // The speeds are kept by row; rows that move or go take theirs with them.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { rates.clear(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { rates.clear(); });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] { rates.clear(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { rates.clear(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { rates.clear(); });
    connect(model, &QAbstractItemModel::modelReset, this, &MainWindow::scheduleSave);
    connect(view, &QAbstractItemView::doubleClicked, this, &MainWindow::onDoubleClicked);
    connect(scenes, &SceneDelegate::createSceneRequested, this, &MainWindow::onCreateScene);
    connect(scenes, &SceneDelegate::scenesRefreshed, this, &MainWindow::updateActions);
    connectProcessor();
    connectActions();
    updateActions();

    if (catalogue->scenes().empty()) {
        QTimer::singleShot(0, this, [this] {
            applyColumnWidths();
            QMessageBox::information(this, QStringLiteral("No Scenes Available"),
                                     QString::fromUtf8(NoScenesText));
        });
    }
}

MainWindow::~MainWindow() {
    // The last changes are still waiting for the save delay.
    if (saveTimer->isActive()) {
        saveQueue();
    }
    saver.waitForDone();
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

QAction* MainWindow::action(const QString& text) const {
    // Menu texts carry their mnemonics; callers name the action as the user reads it.
    for (QAction* a : findChildren<QAction*>()) {
        if (QString(a->text()).remove(QLatin1Char('&')) == text) {
            return a;
        }
    }
    return nullptr;
}

void MainWindow::connectActions() {
    connect(actions->addFiles, &QAction::triggered, this, &MainWindow::onAddFiles);
    connect(actions->removeSelected, &QAction::triggered, this, &MainWindow::onRemoveSelected);
    connect(actions->removeFailed, &QAction::triggered, this, [this] { removeWhere(Failed); });
    connect(actions->removeCompleted, &QAction::triggered, this, &MainWindow::onClearCompleted);
    connect(actions->removeAll, &QAction::triggered, this, [this] {
        if (!running()) {
            QList<int> rows(model->rowCount());
            std::iota(rows.begin(), rows.end(), 0);
            clearOverview();
            model->removeRows(rows);
            updateActions();
        }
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
    connect(actions->copyKey, &QAction::triggered, this, &MainWindow::copySelection);
    connect(actions->pasteKey, &QAction::triggered, this, &MainWindow::paste);
    connect(actions->escapeKey, &QAction::triggered, this, &MainWindow::onEscape);
    connect(actions->undoRemove, &QAction::triggered, this, &MainWindow::onUndoRemove);
    connect(actions->pause, &QAction::triggered, this, &MainWindow::onPauseBatch);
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

void MainWindow::connectProcessor() {
    connect(processor, &BatchProcessor::itemStarted, this, [this](int row) {
        model->setItemStatus(row, Processing, QString());
        view->viewport()->update();
    });
    connect(processor, &BatchProcessor::itemEncodingStarted, this, [this](int row) {
        model->markEncodingStarted(row);
        if (row >= 0 && row < model->rowCount()) {
            model->items()[row].startedAt = QDateTime::currentDateTime();
            follower->rowStarted(row);
        }
    });
    connect(processor, &BatchProcessor::itemProgress, model, &QueueModel::setItemProgress);
    connect(processor, &BatchProcessor::itemThroughput, this,
            [this](int row, qint64 frames, double mediaSeconds, double durationSeconds) {
                if (row >= 0 && row < model->rowCount() && model->items()[row].timer.isValid()) {
                    rates[row] = {frames, mediaSeconds, durationSeconds, model->items()[row].timer.elapsed()};
                    if (row == detailsRow() && !detailsTimer->isActive()) {
                        detailsTimer->start();
                    }
                }
            });
    connect(processor, &BatchProcessor::itemOutputResolved, this, [this](int row, const QString& path) {
        model->setItemOutputPath(row, path);
        // A file now exists on disk for the item: the queue file knows it at once, not after the delay.
        if (!path.isEmpty()) {
            saveQueue();
        }
    });
    connect(processor, &BatchProcessor::itemOutputFiles, this, [this](int row, const QStringList& files) {
        if (row >= 0 && row < model->rowCount()) {
            model->items()[row].outputFiles = files;
            model->items()[row].finishedAt = QDateTime::currentDateTime();
        }
    });
    connect(processor, &BatchProcessor::itemCompleted, this, [this](int row) {
        model->setItemStatus(row, Completed, QString());
        updateOverview();
    });
    connect(processor, &BatchProcessor::itemFailed, this, [this](int row, const QString& error) {
        model->setItemStatus(row, Failed, error);
        updateOverview();
    });
    connect(processor, &BatchProcessor::batchFinished, this, &MainWindow::onBatchFinished);
}

bool MainWindow::running() const {
    return processor->isRunning();
}

QList<int> MainWindow::selectedRows() const {
    return view->selectedRowNumbers();
}

void MainWindow::updateActions() {
    const bool busy = running();
    const QList<int> selected = selectedRows();
    MainWindowActions::State state;
    state.busy = busy;
    state.stopRequested = processor->isStopRequested();
    state.hasRows = model->rowCount() > 0;
    state.hasScenes = !catalogue->scenes().empty();
    state.hasRunnable = !model->runnableRows(selected).isEmpty();
    state.hasEditable = !editableSelectedRows().isEmpty();
    state.hasSelection = !selected.isEmpty();
    state.paused = processor->isPaused();
    state.canUndoRemove = model->canUndoRemoval();
    state.hasOutput = !finishedOutput(detailsRow()).isEmpty();
    actions->update(state);
    emit actionsUpdated();
    // Editors open on a double click, F2, Enter or typing, never by arrowing onto a cell: Delete then
    // removes the row instead of editing its text.
    view->setEditTriggers(busy ? QAbstractItemView::NoEditTriggers
                               : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
    view->setSelectionMode(busy ? QAbstractItemView::NoSelection : QAbstractItemView::ExtendedSelection);
    view->setDragEnabled(!busy);
}

QStringList MainWindow::expandFolders(const QStringList& paths, int& skipped, int& folders) const {
    QStringList files;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            files.append(path);
            continue;
        }
        // A folder brings its media files, those of its subfolders too, in name order; the rest is counted.
        ++folders;
        QStringList found;
        QDirIterator walk(path, QDir::Files | QDir::Readable | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString file = walk.next();
            if (MediaFiles::isMediaName(file)) {
                found.append(file);
            } else {
                ++skipped;
            }
        }
        std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        files.append(found);
    }
    return files;
}

void MainWindow::reportUnreadable(const QStringList& names) {
    if (names.size() == 1) {
        QMessageBox::warning(
            this, QStringLiteral("Invalid File"),
            QStringLiteral("Cannot read file: %1\nThe file does not exist or is not accessible.")
                .arg(names.first()));
        return;
    }
    // One box for them all, however many there are.
    QMessageBox::warning(
        this, QStringLiteral("Invalid Files"),
        QStringLiteral("Cannot read %1 files; they do not exist or are not accessible:\n\n%2")
            .arg(names.size())
            .arg(listedNames(names)));
}

void MainWindow::askAboutQueuedTwins(QList<QueueItem>& items) {
    QSet<QString> queued;
    const auto key = [](const QueueItem& item) {
        return item.filePath + QChar(0) + item.sceneName + QChar(0) + QDir::cleanPath(item.outputDirectory);
    };
    for (const QueueItem& item : model->items()) {
        queued.insert(key(item));
    }
    QStringList twins;
    for (const QueueItem& item : std::as_const(items)) {
        if (queued.contains(key(item))) {
            twins.append(item.fileName);
        }
    }
    if (twins.isEmpty()) {
        return;
    }
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Already Queued"),
        QStringLiteral("%1 of the files are already in the queue with the same scene and output folder:\n\n%2"
                       "\n\nAdd them again?")
            .arg(twins.size())
            .arg(listedNames(twins)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) {
        items.removeIf([&](const QueueItem& item) { return queued.contains(key(item)); });
    }
}

void MainWindow::addFiles(const QStringList& paths) {
    const auto& sceneList = catalogue->scenes();
    const std::shared_ptr<QuorvexPro::SceneInfo> scene = sceneList.empty() ? nullptr : sceneList.front();
    const QString directory = Settings::outputDirectory();
    int skipped = 0;
    int folders = 0;
    const QStringList files = expandFolders(paths, skipped, folders);
    QList<QueueItem> items;
    QStringList unreadable;
    for (const QString& path : files) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isReadable() || !info.isFile()) {
            unreadable.append(info.fileName());
            continue;
        }
        QueueItem item;
        item.filePath = info.absoluteFilePath();
        item.fileName = info.fileName();
        item.fileSize = info.size();
        item.fileSizeText = QueueModel::sizeText(item.fileSize);
        item.scene = scene;
        item.sceneName = scene ? QString::fromStdString(scene->name) : QString();
        item.outputDirectory = directory;
        items.append(item);
    }
    if (!unreadable.isEmpty()) {
        reportUnreadable(unreadable);
    }
    askAboutQueuedTwins(items);
    model->addItems(items);
    checker->check(items);
    if (folders > 0) {
        statusBar()->showMessage(
            QStringLiteral("Added %1 media files; skipped %2 other files.").arg(items.size()).arg(skipped),
            MessageMs);
    }
    updateActions();
}

void MainWindow::markUnreadable(const QString& path, const QString& error) {
    // Rows that are still as they were added; a row running or done by now says for itself.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QueueItem& item = model->items()[row];
        if (item.filePath == path && item.status == Pending && item.errorMessage.isEmpty()) {
            model->setItemStatus(row, Failed, error);
        }
    }
    updateActions();
}

void MainWindow::onAddFiles() {
    if (running()) {
        return;
    }
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("Add Media Files"),
                                                            QString(), MediaFiles::dialogFilter());
    if (!files.isEmpty()) {
        addFiles(files);
    }
}

bool MainWindow::checkOutputDirectories(const QList<int>& rows) {
    for (int row : rows) {
        const QueueItem& item = model->items()[row];
        const QString directory = item.outputDirectory;
        if (directory.isEmpty()) {
            QMessageBox::critical(
                this, QStringLiteral("Missing Output Directory"),
                QStringLiteral("Item \"%1\" has no output directory set.").arg(item.fileName));
            return false;
        }
        if (!QFileInfo(directory).isDir() &&
            !createFolderIfAgreed(
                this,
                QStringLiteral(
                    "The output directory does not exist for \"%1\":\n%2\n\nDo you want to create it?")
                    .arg(item.fileName, directory),
                directory)) {
            return false;
        }
        if (!QFileInfo(directory).isWritable()) {
            QMessageBox::critical(this, QStringLiteral("Invalid Output Directory"),
                                  QStringLiteral("The output directory is not writable for \"%1\":\n%2")
                                      .arg(item.fileName, directory));
            return false;
        }
    }
    return true;
}

void MainWindow::onStartBatch() {
    if (running()) {
        return;
    }
    if (QWidget* editor = view->indexWidget(view->currentIndex())) {
        emit scenes->commitData(editor);
    }
    view->setFocus();
    const QList<int> rows = model->takeRunnableRows(selectedRows());
    const auto& items = model->items();
    if (rows.isEmpty() || !checkOutputDirectories(rows)) {
        return;
    }
    QList<QueueItem> batch;
    for (int r : rows) {
        batch.append(items[r]);
    }
    emit batchStateChanged(true);
    batchRows = rows;
    for (int r : rows) {
        rates.remove(r);
    }
    batchFinishedSeen = false;
    follower->batchStarted();
    batchClock.start();
    for (const QueueItem& item : batch) {
        model->setItemStatus(item.number - 1, Processing, QString());
    }
    processor->start(batch, QString());
    refreshTimer->start();
    updateActions();
    view->selectionModel()->clearCurrentIndex();
    view->clearSelection();
    overallBar->show();
    updateOverview();
    saveQueue();
}

void MainWindow::onStopBatch() {
    processor->stop();
    actions->stop->setEnabled(false);
}

void MainWindow::onBatchFinished(int successCount, int failCount, int notStartedCount) {
    const WhenDone::Counts counts{successCount, failCount, notStartedCount, processor->isStopRequested()};
    updatePausedState();
    follower->batchEnded();
    followButton->hide();
    model->resetUnfinished();
    refreshTimer->stop();
    emit batchStateChanged(false);
    updateActions();
    batchFinishedSeen = true;
    updateOverview();
    const QList<int> finishedRows = batchRows;
    batchRows.clear();
    saveQueue();
    if (closeRequested) {
        close();
        return;
    }
    switch (WhenDone::action()) {
    case WhenDone::Nothing:
        statusBar()->showMessage(countsLine(counts), MessageMs);
        break;
    case WhenDone::Notify:
        notifyFinished(counts);
        break;
    case WhenDone::Quit:
        close();
        break;
    case WhenDone::RunCommand:
        runWhenDoneCommand(counts, finishedRows);
        break;
    }
}

QString MainWindow::countsLine(const WhenDone::Counts& counts) {
    QString line = QStringLiteral("Successful: %1, failed: %2").arg(counts.succeeded).arg(counts.failed);
    if (counts.stopped) {
        line += QStringLiteral(", not started: %1").arg(counts.notStarted);
    }
    return line;
}

void MainWindow::notifyFinished(const WhenDone::Counts& counts) {
    // Only the items that ran count; those a stop kept back are named apart.
    const QString title = counts.stopped ? QStringLiteral("Batch Stopped") : QStringLiteral("Batch Complete");
    if (!isActiveWindow() && notifier) {
        notifier(title, countsLine(counts));
    }
    QString text = QStringLiteral("Successful: %1\nFailed: %2").arg(counts.succeeded).arg(counts.failed);
    if (counts.stopped) {
        text += QStringLiteral("\nNot started: %1").arg(counts.notStarted);
    }
    QMessageBox::information(this, title,
                             (counts.stopped ? QStringLiteral("Batch stopped.\n\n")
                                             : QStringLiteral("Batch processing complete.\n\n")) +
                                 text);
}

void MainWindow::runWhenDoneCommand(const WhenDone::Counts& counts, const QList<int>& rows) {
    QList<QueueItem> items;
    for (int r : rows) {
        if (r >= 0 && r < model->rowCount()) {
            items.append(model->items()[r]);
        }
    }
    const QString summary =
        QDir(QFileInfo(store.path()).absolutePath())
            .filePath(QStringLiteral("batch-%1.json")
                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
    QString error;
    if (!WhenDone::writeSummary(summary, counts, items, error) ||
        !WhenDone::runCommand(WhenDone::command(), counts, summary, error)) {
        statusBar()->showMessage(QStringLiteral("The command for the batch's end did not run: %1").arg(error),
                                 MessageMs);
        return;
    }
    statusBar()->showMessage(countsLine(counts) + QStringLiteral(" \u00b7 command started"), MessageMs);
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
    const int first = *std::min_element(rows.cbegin(), rows.cend());
    model->removeRows(rows);
    if (model->rowCount() > 0) {
        view->selectRow(std::min(first, model->rowCount() - 1));
    }
    updateActions();
}

void MainWindow::removeWhere(int status) {
    if (running()) {
        return;
    }
    clearOverview();
    QList<int> rows;
    for (int r = int(model->items().size()) - 1; r >= 0; --r) {
        if (model->items()[r].status == status) {
            rows.append(r);
        }
    }
    model->removeRows(rows);
    updateActions();
}

void MainWindow::onClearCompleted() {
    removeWhere(Completed);
}

void MainWindow::onResetSelected() {
    if (running()) {
        return;
    }
    clearOverview();
    model->resetRows(selectedRows());
    view->viewport()->update();
    updateActions();
}

void MainWindow::onDuplicateSelected() {
    if (running()) {
        return;
    }
    QList<QueueItem> copies;
    for (int r : selectedRows()) {
        copies.append(QueueModel::resetCopy(model->items()[r]));
    }
    model->addItems(copies);
    updateActions();
}

void MainWindow::copySelection() {
    if (running()) {
        return;
    }
    copiedRows = selectedRows();
    std::sort(copiedRows.begin(), copiedRows.end());
    // The clipboard gets the input paths for other programs, marked as rows so that Paste here copies rows.
    auto* data = new QMimeData;
    QStringList paths;
    QList<QUrl> urls;
    for (int r : std::as_const(copiedRows)) {
        paths.append(QDir::toNativeSeparators(model->items()[r].filePath));
        urls.append(QUrl::fromLocalFile(model->items()[r].filePath));
    }
    data->setText(paths.join(QLatin1Char('\n')));
    data->setUrls(urls);
    data->setData(QString::fromLatin1(RowsMimeType), QByteArray::number(QCoreApplication::applicationPid()));
    QGuiApplication::clipboard()->setMimeData(data);
}

void MainWindow::addPasted() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) {
        return;
    }
    const QStringList paths = pastedPaths(data);
    if (!paths.isEmpty()) {
        addFiles(paths);
    }
}

void MainWindow::paste() {
    if (running()) {
        return;
    }
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    const bool ownRows = clipboard && clipboard->data(QString::fromLatin1(RowsMimeType)) ==
                                          QByteArray::number(QCoreApplication::applicationPid());
    // Rows copied here, unless something else was put on the clipboard since: then its paths are added.
    if (copiedRows.isEmpty() || (clipboard && !ownRows && (clipboard->hasUrls() || clipboard->hasText()))) {
        addPasted();
        return;
    }
    QList<QueueItem> copies;
    for (int r : std::as_const(copiedRows)) {
        if (r >= 0 && r < model->rowCount()) {
            copies.append(QueueModel::resetCopy(model->items()[r]));
        }
    }
    const int first = model->rowCount();
    model->addItems(copies);
    selectFrom(first);
    updateActions();
}

void MainWindow::selectFrom(int first) {
    view->clearSelection();
    if (model->rowCount() > first) {
        view->selectionModel()->select(
            QItemSelection(model->index(first, 0),
                           model->index(model->rowCount() - 1, QueueModel::ColumnCount - 1)),
            QItemSelectionModel::Select);
    }
}

void MainWindow::selectWhere(int status) {
    view->clearSelection();
    QList<int> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->items()[r].status == status) {
            rows.append(r);
        }
    }
    view->selectionModel()->select(rowRanges(model, rows), QItemSelectionModel::Select);
    updateActions();
}

bool MainWindow::exportQueue(const QString& path) {
    // The selected rows, or the whole queue when none is selected.
    const QList<int> rows = selectedRows();
    QList<QueueItem> items;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (rows.isEmpty() || rows.contains(r)) {
            items.append(model->items()[r]);
        }
    }
    QString error;
    if (!QueueFile::write(path, items, error)) {
        QMessageBox::warning(this, QStringLiteral("Export Queue"),
                             QStringLiteral("The queue could not be written: %1").arg(error));
        return false;
    }
    statusBar()->showMessage(
        QStringLiteral("Exported %1 items to %2").arg(items.size()).arg(QDir::toNativeSeparators(path)),
        MessageMs);
    return true;
}

bool MainWindow::importQueue(const QString& path) {
    if (running()) {
        return false;
    }
    QList<QueueItem> items;
    QString error;
    if (!QueueFile::read(path, items, error)) {
        QMessageBox::warning(this, QStringLiteral("Import Queue"),
                             QStringLiteral("The queue could not be read: %1").arg(error));
        return false;
    }
    for (QueueItem& item : items) {
        // A run another session had going is not running here.
        if (item.status == Processing) {
            item = QueueModel::resetCopy(item);
        }
        item.fileSizeText = QueueModel::sizeText(item.fileSize);
    }
    const int first = model->rowCount();
    model->addItems(items);
    model->bindScenes(catalogue->scenes());
    checker->check(items);
    selectFrom(first);
    statusBar()->showMessage(QStringLiteral("Imported %1 items.").arg(items.size()), MessageMs);
    updateActions();
    return true;
}

void MainWindow::onEscape() {
    // An open cell editor closes and the rows stay selected; only without one does Escape clear the
    // selection.
    const QModelIndex current = view->currentIndex();
    if (QWidget* editor = current.isValid() ? view->indexWidget(current) : nullptr) {
        emit view->itemDelegateForIndex(current)->closeEditor(editor,
                                                              QAbstractItemDelegate::RevertModelCache);
        view->setFocus();
        return;
    }
    selectNone();
}

void MainWindow::onUndoRemove() {
    if (running() || !model->canUndoRemoval()) {
        return;
    }
    const QList<int> rows = model->undoRemoval();
    view->selectionModel()->select(rowRanges(model, rows), QItemSelectionModel::ClearAndSelect);
    if (!rows.isEmpty()) {
        view->scrollTo(model->index(rows.first(), 0));
    }
    statusBar()->showMessage(QStringLiteral("Restored %1 removed items.").arg(rows.size()), MessageMs);
    updateActions();
}

void MainWindow::onPauseBatch() {
    if (!running()) {
        return;
    }
    if (processor->isPaused()) {
        processor->resume();
        statusBar()->clearMessage();
    } else {
        processor->pause();
    }
    updatePausedState();
    updateActions();
}

void MainWindow::updatePausedState() {
    const bool paused = running() && processor->isPaused();
    pausedLabel->setVisible(paused);
}

void MainWindow::selectNone() {
    view->clearSelection();
    view->selectionModel()->clearCurrentIndex();
    updateActions();
}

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
    updateActions();
    QueueContextMenu menu(
        *model, rows, clicked.row(), busy,
        {actions->openOutput, actions->setScene, actions->setOutput, actions->moveUp, actions->moveDown},
        this);
    connect(menu.toggleAction(), &QAction::triggered, this, [this, rows, enable = menu.enables()] {
        model->setRowsEnabled(rows, enable);
        updateActions();
    });
    connect(menu.duplicateAction(), &QAction::triggered, this, &MainWindow::onDuplicateSelected);
    connect(menu.removeAction(), &QAction::triggered, this, &MainWindow::onRemoveSelected);
    menu.exec(view->viewport()->mapToGlobal(pos));
}

int MainWindow::detailsRow() const {
    const QList<int> rows = selectedRows();
    if (rows.size() == 1) {
        return rows.first();
    }
    const QModelIndex current = view->currentIndex();
    return rows.isEmpty() && current.isValid() ? current.row() : -1;
}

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
    const QDir logs(qtPath(Platform::coreLogsDirectory()));
    if (!logs.exists()) {
        return;
    }
    // The newest log says what the last run did; without one, the folder itself.
    const QFileInfoList files = logs.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Time);
    const QString target = files.isEmpty() ? logs.absolutePath() : files.first().absoluteFilePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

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

void MainWindow::onCreateScene(int) {
    startDesigner({});
    updateActions();
}

void MainWindow::onSettings() {
    const QString before = Settings::outputDirectory();
    SettingsDialog dialog(this);
    dialog.exec();
    const QString after = Settings::outputDirectory();
    if (after != before && !after.isEmpty()) {
        offerDefaultDirectory(after);
    }
}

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
        QStringLiteral("%1 pending items have no output directory.\n\nUse the new default for them?\n%2")
            .arg(rows.size())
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

void MainWindow::applyColumnWidths() {
    const int width = view->viewport()->width();
    if (width <= 0) {
        return;
    }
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

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = localFiles(event->mimeData());
    event->acceptProposedAction();
    if (!paths.isEmpty()) {
        addFiles(paths);
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    applyColumnWidths();
}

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
    if (!running()) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    processor->stop();
    actions->stop->setEnabled(false);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The viewport narrows when the vertical scroll bar appears: the widths follow, so Progress stays in
    // view.
    if (watched == view->viewport() && event->type() == QEvent::Resize) {
        applyColumnWidths();
    }
    if (watched == view->viewport() && event->type() == QEvent::MouseButtonDblClick && !running()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!view->indexAt(mouse->position().toPoint()).isValid()) {
            onAddFiles();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::buildStatusBar() {
    overview = new QLabel(this);
    overview->setObjectName(QStringLiteral("batchOverview"));
    overallBar = new QProgressBar(this);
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
    if (batchRows.isEmpty()) {
        return;
    }
    const BatchOverview numbers = BatchOverview::of(model->items(), batchRows, batchClock.elapsed());
    overview->setText(numbers.text(batchFinishedSeen));
    overallBar->setValue(int(numbers.percent * 10));
    overallBar->setToolTip(QStringLiteral("%1%").arg(int(numbers.percent)));
}

void MainWindow::restoreQueue() {
    const QueueStore::Loaded loaded = store.load();
    model->addItems(loaded.items);
    if (loaded.problem.isEmpty()) {
        tellRestored(loaded);
        return;
    }
    storeWritable = !loaded.setAsidePath.isEmpty();
    const QString where =
        storeWritable
            ? QStringLiteral("It was set aside as:\n%1").arg(QDir::toNativeSeparators(loaded.setAsidePath))
            : QStringLiteral("It was left in place as:\n%1\nThe queue is not saved until Orvanta "
                             "starts again.")
                  .arg(QDir::toNativeSeparators(store.path()));
    const QString text =
        QStringLiteral("The saved queue could not be read (%1). Orvanta starts with an empty queue.\n\n%2")
            .arg(loaded.problem, where);
    QTimer::singleShot(0, this, [this, text] {
        QMessageBox::warning(this, QStringLiteral("Saved Queue Unreadable"), text);
    });
}

void MainWindow::tellRestored(const QueueStore::Loaded& loaded) {
    if (loaded.items.isEmpty()) {
        return;
    }
    if (loaded.interrupted.isEmpty()) {
        statusBar()->showMessage(
            QStringLiteral("Restored %1 items from the last session.").arg(loaded.items.size()), MessageMs);
        return;
    }
    // Items that were running when Orvanta ended without closing: the user should know which ones start over.
    const QString text =
        QStringLiteral("Orvanta did not close normally. %1 items came back; %2 were interrupted while they "
                       "ran, their unfinished outputs were cleared, and they are Ready again:\n\n%3")
            .arg(loaded.items.size())
            .arg(loaded.interrupted.size())
            .arg(listedNames(loaded.interrupted));
    QTimer::singleShot(
        0, this, [this, text] { QMessageBox::information(this, QStringLiteral("Queue Restored"), text); });
}

void MainWindow::scheduleSave() {
    if (!saveTimer->isActive()) {
        saveTimer->start(running() ? BusySaveDelayMs : SaveDelayMs);
    }
}

void MainWindow::saveQueue() {
    saveTimer->stop();
    if (!storeWritable) {
        return;
    }
    // Written on a thread of its own from a copy (the list is shared until the window changes it): a queue of
    // thousands of items takes a moment to encode and to reach the disk. One writer, so saves land in order.
    QPointer<MainWindow> self(this);
    saver.start([self, target = store, items = model->items()] {
        QString error;
        if (!target.save(items, &error)) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, error] {
                    if (self) {
                        self->statusBar()->showMessage(
                            QStringLiteral("The queue could not be saved: %1").arg(error), MessageMs);
                    }
                },
                Qt::QueuedConnection);
        }
    });
}

void MainWindow::waitForSaves() {
    saver.waitForDone();
}

void MainWindow::setNotifier(std::function<void(const QString&, const QString&)> notify) {
    notifier = std::move(notify);
}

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
    const QueueItem& item = model->items()[row];
    // The core's log is read once an item has ended, and once per run, not at every progress step.
    const bool ended = item.status == Completed || item.status == Failed;
    const QString key = ended ? item.filePath + item.startedAt.toString(Qt::ISODateWithMs) +
                                    item.finishedAt.toString(Qt::ISODateWithMs)
                              : QString();
    if (key != detailsLogKey) {
        detailsLogKey = key;
        detailsLog = ended ? ItemDetails::coreLogLines(qtPath(Platform::coreLogsDirectory()), item.startedAt,
                                                       item.finishedAt)
                           : QStringList();
    }
    const QStringList& log = detailsLog;
    const auto rate = rates.constFind(row);
    const QString text = ItemDetails::text(item, log, rate == rates.cend() ? nullptr : &*rate);
    if (details->toPlainText() != text) {
        details->setPlainText(text);
    }
}

QList<int> MainWindow::editableSelectedRows() const {
    const QList<int> selected = selectedRows();
    return selected.isEmpty() ? QList<int>() : model->runnableRows(selected);
}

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
    const int current = std::max<int>(0, int(names.indexOf(model->items()[rows.first()].sceneName)));
    bool ok = false;
    const QString chosen = QInputDialog::getItem(
        this, QStringLiteral("Set Scene"), QStringLiteral("Scene for %1 selected items:").arg(rows.size()),
        names, current, false, &ok);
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
    if (directory.isEmpty()) {
        return;
    }
    for (int r : rows) {
        model->setData(model->index(r, QueueModel::OutputColumn), directory, Qt::EditRole);
    }
    updateActions();
}

void MainWindow::onAddFolder() {
    if (running()) {
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Add Folder"), QString(),
                                                             QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty()) {
        addFiles({folder});
    }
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
    const QString wanted = current.isValid() ? model->items()[current.row()].sceneName : QString();
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(this, QStringLiteral("Edit Scene"), QStringLiteral("Scene to edit:"), names,
                              std::max<int>(0, int(names.indexOf(wanted))), false, &ok);
    if (ok && names.contains(chosen)) {
        startDesigner({QStringLiteral("--"), chosen});
    }
}

} // namespace Orvanta
