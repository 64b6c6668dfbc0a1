#pragma once

#include "QuorvexPro/IClient.h"

#include <QList>
#include <QMainWindow>

#include <memory>

class QAction;
class QMenu;
class QTimer;
class QToolBar;

namespace Orvanta {

class BatchProcessor;
class OutputDirDelegate;
class ProgressBarDelegate;
class QueueModel;
class QueueView;
class SceneDelegate;

// Orvanta's only window: the queue, its commands, and the batch's progress mirrored into the queue.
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

    void addFiles(const QStringList& paths);

signals:
    void batchStateChanged(bool isRunning);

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

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void buildActions();
    void connectProcessor();
    void updateActions();
    void applyColumnWidths();
    void onBatchFinished(int successCount, int failCount);
    void onDoubleClicked(const QModelIndex& index);
    bool checkOutputDirectories(const QList<int>& rows);
    void removeWhere(int status);
    void selectWhere(int status);
    void selectNone();
    void copySelection();
    void paste();
    void showAbout();
    void openLogFolder();
    QList<int> selectedRows() const;
    QIcon themedIcon(const QString& resource) const;
    bool running() const;

    std::shared_ptr<QuorvexPro::IClient> coreClient;
    QueueModel* model = nullptr;
    BatchProcessor* processor = nullptr;
    QueueView* view = nullptr;
    QTimer* refreshTimer = nullptr;
    QToolBar* toolbar = nullptr;
    SceneDelegate* scenes = nullptr;
    OutputDirDelegate* outputDelegate = nullptr;
    ProgressBarDelegate* progressDelegate = nullptr;
    QAction* startAction = nullptr;
    QAction* stopAction = nullptr;
    QAction* addAction = nullptr;
    QAction* removeAction = nullptr;
    QAction* resetAction = nullptr;
    QAction* duplicateAction = nullptr;
    QAction* settingsAction = nullptr;
    QList<int> copiedRows;
    QList<double> columnFractions{0.03, 0.22, 0.2, 0.25, 0.1, 0.2};
    bool closeRequested = false;
};

} // namespace Orvanta
