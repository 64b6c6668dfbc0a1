#include "app/MainWindow.h"

#include "app/FileReveal.h"
#include "app/MediaInfo.h"
#include "app/OutputDirDelegate.h"
#include "app/ProgressBarDelegate.h"
#include "app/QueueModel.h"
#include "app/QueueView.h"
#include "app/SceneDelegate.h"
#include "app/SettingsDialog.h"
#include "engine/BatchProcessor.h"
#include "engine/Settings.h"
#include "platform/LocalAppData.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#ifndef ORVANTA_VERSION
#define ORVANTA_VERSION "0"
#endif

// The icons live in the app library; a static library needs its resources registered by hand.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace Orvanta {
namespace {

constexpr int IconSize = 32;
constexpr int RefreshMs = 1000;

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

} // namespace

MainWindow::MainWindow(std::shared_ptr<QuorvexPro::IClient> client) : coreClient(std::move(client)) {
    initIconResources();
    setWindowTitle(QStringLiteral("Orvanta"));
    resize(1000, 600);
    setAcceptDrops(true);

    model = new QueueModel(this);
    processor = new BatchProcessor(coreClient, this);
    view = new QueueView;
    buildToolbar();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(view, 1);
    setCentralWidget(central);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Long paths read best on one line with their middle left out.
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideMiddle);
    QTimer::singleShot(0, this, &MainWindow::applyColumnWidths);
    scenes = new SceneDelegate(coreClient, model, this);
    outputDelegate = new OutputDirDelegate(this);
    progressDelegate = new ProgressBarDelegate(this);
    view->setItemDelegateForColumn(QueueModel::SceneColumn, scenes);
    view->setItemDelegateForColumn(QueueModel::OutputColumn, outputDelegate);
    view->setItemDelegateForColumn(QueueModel::ProgressColumn, progressDelegate);
    view->viewport()->installEventFilter(this);
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(RefreshMs);

    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MainWindow::updateActions);
    connect(view, &QueueView::filesDropped, this, &MainWindow::addFiles, Qt::QueuedConnection);
    connect(view, &QWidget::customContextMenuRequested, this, &MainWindow::onQueueContextMenu);
    connect(refreshTimer, &QTimer::timeout, model, &QueueModel::refreshRunningTimes);
    connect(view, &QAbstractItemView::doubleClicked, this, &MainWindow::onDoubleClicked);
    connect(scenes, &SceneDelegate::createSceneRequested, this, &MainWindow::onCreateScene);
    connect(scenes, &SceneDelegate::scenesRefreshed, this, &MainWindow::updateActions);
    connectProcessor();
    buildActions();
    updateActions();

    if (scenes->scenes().empty()) {
        QTimer::singleShot(0, this, [this] {
            applyColumnWidths();
            QMessageBox::information(this, QStringLiteral("No Scenes Available"), QString::fromUtf8(NoScenesText));
        });
    }
}

MainWindow::~MainWindow() = default;

QIcon MainWindow::themedIcon(const QString& resource) const {
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QSvgRenderer(resource).render(&painter);
    // The shapes keep their alpha and take the theme's text colour, so dark and light themes both work.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), palette().color(QPalette::WindowText));
    painter.end();
    return QIcon(pixmap);
}

void MainWindow::buildToolbar() {
    toolbar = addToolBar(QStringLiteral("Main"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setIconSize(QSize(IconSize, IconSize));
    const auto make = [this](const QString& text, const QString& icon, const QString& tip) {
        auto* a = new QAction(themedIcon(QStringLiteral(":/icons/icons/%1.svg").arg(icon)), text, this);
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

    addAction = make("Add Files", "add", "Add media files to the queue");
    addAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    connect(addAction, &QAction::triggered, this, &MainWindow::onAddFiles);

    removeAction = make("Remove", "remove", "Remove items from the queue");
    auto* removeMenu = new QMenu(this);
    QAction* removeSelected = removeMenu->addAction("Remove Selected", this, &MainWindow::onRemoveSelected);
    QAction* removeFailed = removeMenu->addAction("Remove Failed", this, [this] { removeWhere(Failed); });
    QAction* removeCompleted = removeMenu->addAction("Remove Completed", this, &MainWindow::onClearCompleted);
    removeMenu->addSeparator();
    QAction* removeAll = removeMenu->addAction("Remove All", this, [this] {
        if (!running()) {
            QList<int> rows;
            for (int r = 0; r < model->rowCount(); ++r) {
                rows.append(r);
            }
            model->removeRows(rows);
            updateActions();
        }
    });
    instantMenu(removeAction, removeMenu);
    toolbar->addSeparator();

    QAction* select = make("Select", "select", "Select items");
    auto* selectMenu = new QMenu(this);
    QAction* selectAll = selectMenu->addAction("Select All", this, [this] { view->selectAll(); });
    QAction* selectFailed = selectMenu->addAction("Select Failed", this, [this] { selectWhere(Failed); });
    QAction* selectCompleted = selectMenu->addAction("Select Completed", this, [this] { selectWhere(Completed); });
    selectMenu->addSeparator();
    QAction* selectNoneAction = selectMenu->addAction("Select None", this, &MainWindow::selectNone);
    instantMenu(select, selectMenu);

    const auto anyIn = [this](int status) {
        return std::any_of(model->items().cbegin(), model->items().cend(),
                           [status](const QueueItem& item) { return item.status == status; });
    };
    connect(removeMenu, &QMenu::aboutToShow, this, [=, this] {
        removeSelected->setEnabled(!selectedRows().isEmpty());
        removeFailed->setEnabled(anyIn(Failed));
        removeCompleted->setEnabled(anyIn(Completed));
        removeAll->setEnabled(model->rowCount() > 0);
    });
    connect(selectMenu, &QMenu::aboutToShow, this, [=, this] {
        selectNoneAction->setEnabled(!selectedRows().isEmpty());
        selectFailed->setEnabled(anyIn(Failed));
        selectCompleted->setEnabled(anyIn(Completed));
        selectAll->setEnabled(model->rowCount() > 0);
    });

    resetAction = make("Reset", "reset", "Reset selected items to pending so they can be re-encoded");
    connect(resetAction, &QAction::triggered, this, &MainWindow::onResetSelected);
    duplicateAction = make("Duplicate", "duplicate", "Duplicate selected items");
    duplicateAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    connect(duplicateAction, &QAction::triggered, this, &MainWindow::onDuplicateSelected);
    toolbar->addSeparator();

    startAction = make("Start", "start", "Start processing the batch queue");
    startAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Return")));
    connect(startAction, &QAction::triggered, this, &MainWindow::onStartBatch);
    stopAction = make("Stop", "stop", "Stop the current batch processing");
    stopAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
    stopAction->setEnabled(false);
    connect(stopAction, &QAction::triggered, this, &MainWindow::onStopBatch);
    toolbar->addSeparator();

    settingsAction = make("Settings", "settings", "Open application settings");
    connect(settingsAction, &QAction::triggered, this, &MainWindow::onSettings);
    toolbar->addSeparator();
    QAction* about = make("About", "about", "About Orvanta");
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::buildActions() {
    const auto windowAction = [this](const QKeySequence& keys, auto slot) {
        auto* a = new QAction(this);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        QMainWindow::addAction(a);
    };
    windowAction(QKeySequence::Delete, &MainWindow::onRemoveSelected);
    windowAction(QKeySequence::Copy, &MainWindow::copySelection);
    windowAction(QKeySequence::Paste, &MainWindow::paste);
    windowAction(QKeySequence(Qt::Key_Escape), &MainWindow::selectNone);
}

QAction* MainWindow::action(const QString& text) const {
    for (QAction* a : findChildren<QAction*>()) {
        if (a->text() == text) {
            return a;
        }
    }
    return nullptr;
}

void MainWindow::connectProcessor() {
    connect(processor, &BatchProcessor::itemStarted, this, [this](int row) {
        model->setItemStatus(row, Processing, QString());
        view->viewport()->update();
    });
    connect(processor, &BatchProcessor::itemEncodingStarted, model, &QueueModel::markEncodingStarted);
    connect(processor, &BatchProcessor::itemProgress, model, &QueueModel::setItemProgress);
    connect(processor, &BatchProcessor::itemOutputResolved, model, &QueueModel::setItemOutputPath);
    connect(processor, &BatchProcessor::itemCompleted, this,
            [this](int row) { model->setItemStatus(row, Completed, QString()); });
    connect(processor, &BatchProcessor::itemFailed, this,
            [this](int row, const QString& error) { model->setItemStatus(row, Failed, error); });
    connect(processor, &BatchProcessor::batchFinished, this, &MainWindow::onBatchFinished);
}

bool MainWindow::running() const { return processor->isRunning(); }

QList<int> MainWindow::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    return rows;
}

void MainWindow::updateActions() {
    const bool busy = running();
    addAction->setEnabled(!busy);
    resetAction->setEnabled(!busy);
    duplicateAction->setEnabled(!busy);
    settingsAction->setEnabled(!busy);
    stopAction->setEnabled(busy && !processor->isStopRequested());
    removeAction->setEnabled(model->rowCount() > 0 && !busy);
    const auto runnable = [](const QueueItem& item) { return item.status == Pending || item.status == Failed; };
    bool something = false;
    const QList<int> selected = selectedRows();
    if (!selected.isEmpty()) {
        something = std::any_of(selected.cbegin(), selected.cend(), [&](int r) { return runnable(model->items()[r]); });
    } else {
        something = std::any_of(model->items().cbegin(), model->items().cend(), runnable);
    }
    startAction->setEnabled(!busy && !scenes->scenes().empty() && something);
    view->setEditTriggers(busy ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
    view->setSelectionMode(busy ? QAbstractItemView::NoSelection : QAbstractItemView::ExtendedSelection);
    view->setDragEnabled(!busy);
}

void MainWindow::addFiles(const QStringList& paths) {
    const auto& sceneList = scenes->scenes();
    const std::shared_ptr<QuorvexPro::SceneInfo> scene = sceneList.empty() ? nullptr : sceneList.front();
    const QString directory = Settings::outputDirectory();
    QList<QueueItem> items;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isReadable() || !info.isFile()) {
            QMessageBox::warning(this, QStringLiteral("Invalid File"),
                                 QStringLiteral("Cannot read file: %1\nThe file does not exist or is not accessible.")
                                     .arg(info.fileName()));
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
    model->addItems(items);
    updateActions();
}

void MainWindow::onAddFiles() {
    if (running()) {
        return;
    }
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Add Media Files"), QString(),
        QStringLiteral("Media Files (*.mp4 *.mkv *.avi *.mov *.wmv *.flv *.webm *.m4v *.ts *.mxf);;All Files (*)"));
    if (!files.isEmpty()) {
        addFiles(files);
    }
}

bool MainWindow::checkOutputDirectories(const QList<int>& rows) {
    for (int row : rows) {
        const QueueItem& item = model->items()[row];
        const QString directory = item.outputDirectory;
        if (directory.isEmpty()) {
            QMessageBox::critical(this, QStringLiteral("Missing Output Directory"),
                                  QStringLiteral("Item \"%1\" has no output directory set.").arg(item.fileName));
            return false;
        }
        if (!QFileInfo(directory).isDir()) {
            const auto answer = QMessageBox::question(
                this, QStringLiteral("Create Output Directory?"),
                QStringLiteral("The output directory does not exist for \"%1\":\n%2\n\nDo you want to create it?")
                    .arg(item.fileName, directory),
                QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes) {
                return false;
            }
            if (!QDir().mkpath(directory)) {
                QMessageBox::critical(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to create directory:\n%1").arg(directory));
                return false;
            }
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
    QList<int> rows;
    QList<int> selected = selectedRows();
    auto& items = model->items();
    if (!selected.isEmpty()) {
        std::sort(selected.begin(), selected.end());
        for (int r : selected) {
            if (items[r].status == Pending || items[r].status == Failed) {
                rows.append(r);
            }
        }
        for (int r : selected) {
            if (items[r].status == Failed) {
                model->setItemStatus(r, Pending, QString());
                model->setItemProgress(r, 0);
            }
        }
    } else {
        for (int r = 0; r < items.size(); ++r) {
            if (items[r].status == Failed) {
                model->setItemStatus(r, Pending, QString());
                model->setItemProgress(r, 0);
            }
        }
        for (int r = 0; r < items.size(); ++r) {
            if (items[r].status == Pending) {
                rows.append(r);
            }
        }
    }
    if (rows.isEmpty() || !checkOutputDirectories(rows)) {
        return;
    }
    QList<QueueItem> batch;
    for (int r : rows) {
        batch.append(items[r]);
    }
    emit batchStateChanged(true);
    for (const QueueItem& item : batch) {
        model->setItemStatus(item.number - 1, Processing, QString());
    }
    processor->start(batch, QString());
    refreshTimer->start();
    updateActions();
    view->selectionModel()->clearCurrentIndex();
    view->clearSelection();
}

void MainWindow::onStopBatch() {
    processor->stop();
    stopAction->setEnabled(false);
}

void MainWindow::onBatchFinished(int successCount, int failCount) {
    auto& items = model->items();
    for (int r = 0; r < items.size(); ++r) {
        if (items[r].status == Processing) {
            model->setItemStatus(r, Pending, QString());
            model->setItemProgress(r, 0);
            model->setItemOutputPath(r, QString());
        }
    }
    refreshTimer->stop();
    emit batchStateChanged(false);
    updateActions();
    if (closeRequested) {
        close();
        return;
    }
    QMessageBox::information(
        this, QStringLiteral("Batch Complete"),
        QStringLiteral("Batch processing complete.\n\nSuccessful: %1\nFailed: %2").arg(successCount).arg(failCount));
}

void MainWindow::onRemoveSelected() {
    if (running()) {
        return;
    }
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
    QList<int> rows;
    for (int r = int(model->items().size()) - 1; r >= 0; --r) {
        if (model->items()[r].status == status) {
            rows.append(r);
        }
    }
    model->removeRows(rows);
    updateActions();
}

void MainWindow::onClearCompleted() { removeWhere(Completed); }

void MainWindow::onResetSelected() {
    if (running()) {
        return;
    }
    for (int r : selectedRows()) {
        const ItemStatus status = model->items()[r].status;
        if (status == Completed || status == Failed || status == Disabled) {
            model->setItemStatus(r, Pending, QString());
            model->setItemProgress(r, 0);
            model->setItemOutputPath(r, QString());
        }
    }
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
    if (!running()) {
        copiedRows = selectedRows();
    }
}

void MainWindow::paste() {
    if (running() || copiedRows.isEmpty()) {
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
    view->clearSelection();
    for (int r = first; r < model->rowCount(); ++r) {
        view->selectionModel()->select(model->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    updateActions();
}

void MainWindow::selectWhere(int status) {
    view->clearSelection();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->items()[r].status == status) {
            view->selectionModel()->select(model->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    updateActions();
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
    const auto& items = model->items();
    const auto anyOf = [&](std::initializer_list<ItemStatus> statuses) {
        return std::any_of(rows.cbegin(), rows.cend(), [&](int r) {
            return std::find(statuses.begin(), statuses.end(), items[r].status) != statuses.end();
        });
    };
    QMenu menu(this);
    const bool enable = !anyOf({Pending, Failed}) && anyOf({Disabled});
    QAction* toggle = menu.addAction(enable ? QStringLiteral("Enable") : QStringLiteral("Disable"));
    toggle->setEnabled(!busy && anyOf({Pending, Failed, Disabled}));
    connect(toggle, &QAction::triggered, this, [this, rows, enable] {
        for (int r : rows) {
            const ItemStatus status = model->items()[r].status;
            if (enable && status == Disabled) {
                model->setItemStatus(r, Pending, QString());
                model->setItemProgress(r, 0);
                model->setItemOutputPath(r, QString());
            } else if (!enable && (status == Pending || status == Failed)) {
                model->setItemStatus(r, Disabled, QString());
            }
        }
        updateActions();
    });
    menu.addSeparator();
    const QueueItem& item = items[clicked.row()];
    const QString sourceFolder = QFileInfo(item.filePath).absolutePath();
    QAction* source = menu.addAction(QStringLiteral("Go to Source"));
    source->setEnabled(QFileInfo(sourceFolder).isDir());
    connect(source, &QAction::triggered, this, [item, sourceFolder] { revealInExplorer(item.filePath, sourceFolder); });
    const QString outputFolder = item.outputPath.isEmpty() ? item.outputDirectory : QFileInfo(item.outputPath).absolutePath();
    QAction* output = menu.addAction(QStringLiteral("Go to Output"));
    output->setEnabled(!outputFolder.isEmpty() && QFileInfo(outputFolder).isDir());
    connect(output, &QAction::triggered, this, [item, outputFolder] { revealInExplorer(item.outputPath, outputFolder); });
    menu.addSeparator();
    QAction* duplicate = menu.addAction(QStringLiteral("Duplicate"), this, &MainWindow::onDuplicateSelected);
    QAction* remove = menu.addAction(QStringLiteral("Remove"), this, &MainWindow::onRemoveSelected);
    duplicate->setEnabled(!busy);
    remove->setEnabled(!busy);
    menu.exec(view->viewport()->mapToGlobal(pos));
}

void MainWindow::openLogFolder() {
    const QDir logs(QString::fromStdString(Platform::coreLogsDirectory().string()));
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
        const QString folder = item.outputPath.isEmpty() ? item.outputDirectory : QFileInfo(item.outputPath).absolutePath();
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
    SettingsDialog dialog(this);
    dialog.exec();
}

void MainWindow::showAbout() {
    QMessageBox::about(this, QStringLiteral("About Orvanta"),
                       QStringLiteral("<b>Orvanta</b> %1<br><br>Batch transcoding with Quorvex Pro scenes.<br><br>"
                                      "\u00a9 The Orvanta developers. Built with Qt and FFmpeg.")
                           .arg(QStringLiteral(ORVANTA_VERSION)));
}

void MainWindow::applyColumnWidths() {
    const int width = view->viewport()->width();
    if (width <= 0) {
        return;
    }
    for (int i = 0; i < columnFractions.size() && i < model->columnCount(); ++i) {
        view->setColumnWidth(i, int(width * columnFractions[i]));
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
    const auto answer = QMessageBox::question(this, QStringLiteral("Batch Running"),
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
    stopAction->setEnabled(false);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view->viewport() && event->type() == QEvent::MouseButtonDblClick && !running()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!view->indexAt(mouse->position().toPoint()).isValid()) {
            onAddFiles();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace Orvanta
