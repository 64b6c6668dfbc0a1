#pragma once

#include "QuorvexPro/IClient.h"

#include "app/QueueStore.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class QToolButton;

namespace Orvanta {

class BatchControl;
class BatchProcessor;
class LogFile;
class MainWindowActions;
class OutputDirDelegate;
class ProgressBarDelegate;
class QueueFiles;
class QueueInputs;
class QueueModel;
class QueueView;
class RunningRowFollower;
class SceneCatalogue;
class SceneDelegate;

// Orvanta's only window: the queue, its commands, and the batch's progress mirrored into the queue. What
// comes into the queue is QueueInputs', the batch is BatchControl's, the queue on disk QueueFiles'; the
// window presents them and routes its actions to them.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(std::shared_ptr<QuorvexPro::IClient> client);
    ~MainWindow() override;

    const std::shared_ptr<QuorvexPro::IClient>& client() const { return coreClient; }
    QueueModel* queueModel() const { return model; }
    QueueView* queueView() const { return view; }
    BatchProcessor* batchProcessor() const { return processor; }
    SceneDelegate* sceneDelegate() const { return scenes; }
    QAction* action(const QString& text) const;
    QPlainTextEdit* detailsView() const { return details; }
    QLabel* overviewLabel() const { return overview; }
    QLabel* pausedIndicator() const { return pausedLabel; }
    RunningRowFollower* runningRowFollower() const { return follower; }
    QProgressBar* overviewBar() const { return overallBar; }
    const QueueStore& queueStore() const;

    // Files and folders (their media files, recursively) to the end of the queue.
    void addFiles(const QStringList& paths);
    // Writes the queue file now instead of at the end of the short delay after a change (in the background;
    // waitForSaves waits for the file).
    void saveQueue();
    void waitForSaves();
    // The selected rows (all when none is) to a queue file, and a queue file's items to the end of the
    // queue; false after saying why.
    bool exportQueue(const QString& path);
    bool importQueue(const QString& path);
    // The log of everything the window's batches logged, which Open Log opens; without one (or before its
    // first line), Open Log opens the newest log of the logs folder.
    void setWholeLog(const LogFile* log) { wholeLog = log; }
    // What the window does when a batch ends while it is not in front; a desktop notification by default.
    void setNotifier(std::function<void(const QString& title, const QString& body)> notify);

signals:
    void batchStateChanged(bool isRunning);
    // After the actions' states follow a change of the queue, its selection or the batch.
    void actionsUpdated();

public slots:
    void onAddFiles();
    void onStartBatch();
    void onStopBatch();
    void onClearCompleted();
    void onResetSelected();
    void onDuplicateSelected();
    void onRemoveSelected();
    void onCreateScene(int row);
    void onSettings();
    void onQueueContextMenu(const QPoint& pos);
    void onMoveUp();
    void onMoveDown();
    void onSetScene();
    void onSetOutputDirectory();
    void onAddFolder();
    void onNewScene();
    void onEditScene();
    void onUndoRemove();
    void onPauseBatch();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildStatusBar();
    void clearOverview();
    void scheduleSave();
    void updateDetails();
    void updateOverview();
    void moveSelection(int delta);
    void offerDefaultDirectory(const QString& directory);
    QList<int> editableSelectedRows() const;
    void connectActions();
    void connectBatch();
    void batchStarted();
    void batchFinished();
    void showMessage(const QString& text);
    void updateActions();
    void applyColumnWidths();
    void onSectionResized(int section, int oldSize, int newSize);
    void onDoubleClicked(const QModelIndex& index);
    void removeWhere(int status);
    void selectWhere(int status);
    void selectNone();
    void onEscape();
    void updatePausedState();
    void showAbout();
    void openLogFolder();
    void openOutput();
    void showOutputFolder();
    // The row the details pane and its buttons speak of: the one selected row, or the current one without a
    // selection; -1 for none.
    int detailsRow() const;
    // The row's output when it completed and the file is there; empty otherwise.
    QString finishedOutput(int row) const;
    QList<int> selectedRows() const;
    bool running() const;

    std::shared_ptr<QuorvexPro::IClient> coreClient;
    QueueModel* model = nullptr;
    BatchProcessor* processor = nullptr;
    QueueView* view = nullptr;
    QTimer* refreshTimer = nullptr;
    SceneDelegate* scenes = nullptr;
    SceneCatalogue* catalogue = nullptr;
    OutputDirDelegate* outputDelegate = nullptr;
    ProgressBarDelegate* progressDelegate = nullptr;
    MainWindowActions* actions = nullptr;
    QueueInputs* inputs = nullptr;
    QueueFiles* queueFiles = nullptr;
    BatchControl* batch = nullptr;
    QPlainTextEdit* details = nullptr;
    QHBoxLayout* detailsButtons = nullptr;
    QTimer* detailsTimer = nullptr;
    const LogFile* wholeLog = nullptr;
    QLabel* overview = nullptr;
    QLabel* pausedLabel = nullptr;
    QToolButton* followButton = nullptr;
    RunningRowFollower* follower = nullptr;
    QProgressBar* overallBar = nullptr;
    QList<double> columnFractions{0.03, 0.22, 0.2, 0.25, 0.1, 0.2};
    bool closeRequested = false;
    bool applyingWidths = false;
};

} // namespace Orvanta
