// The window's commands through their real actions, with batches on the recording core.
#include "engine/Fixtures.h"
#include "engine/RecordingClient.h"

#include "app/MainWindow.h"
#include "app/QueueModel.h"
#include "app/QueueView.h"
#include "app/RunningRowFollower.h"
#include "app/SceneDelegate.h"
#include "app/WhenDone.h"
#include "engine/BatchProcessor.h"
#include "engine/LogCapture.h"
#include "engine/NativeFileName.h"
#include "engine/Settings.h"
#include "scene/SceneNodes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <filesystem>
#include <functional>

using Orvanta::MainWindow;
using Orvanta::QueueModel;

namespace Orvanta {

// Takes the URLs the window hands to the desktop.
class DesktopUrlRecorder : public QObject {
    Q_OBJECT

public:
    // The list is borrowed, not owned: it has to outlive the recorder, which appends to it through
    // this pointer for as long as it is registered as a URL handler.
    explicit DesktopUrlRecorder(QList<QUrl>* urls)
        : urls(urls) {}

public slots:
    // QDesktopServices calls this slot by its name, so the name must match the string given to
    // setUrlHandler, and the class needs its meta-object for the call to arrive.
    void open(const QUrl& url) { urls->append(url); }

private:
    QList<QUrl>* urls;
};

} // namespace Orvanta

namespace {

// A copy of what a message box said, taken while it is open, so a case can check title and text
// after the box is gone.
struct Box {
    QString title;
    QString text;
};

// Answers every message box that shows up, with the next of the given buttons (Ok/Yes by default).
class BoxAnswerer : public QObject {
public:
    // Starts polling at once, every 5 ms. The timer also fires inside the nested event loop of a
    // modal dialog, which is what lets a case trigger an action that blocks on a dialog and still
    // get past it.
    BoxAnswerer() {
        connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start(5);
    }
    // Holds the message boxes in the order they were answered. The size is the count of boxes so
    // far, so a case can prove that no second one came.
    QList<Box> boxes;
    // Used up from the front, one per box. Set it before the call that opens the box, as that call
    // may return only after the answer.
    QList<QMessageBox::StandardButton> answers;
    // Answers for other dialogs: the input dialog's choice, the directory a file dialog picks.
    QString choice;
    // Shown dialogs read this at the next poll, so it has to be set before the action that opens
    // the file dialog.
    QString directory;
    // Called for visible dialogs that are neither input, file nor message boxes. It runs again on
    // each poll while the dialog stays open, so the function should close the dialog itself.
    std::function<void(QDialog*)> onOtherDialog;

private:
    // Works in three passes: dialogs that need a value, then message boxes, then menus. Each pass
    // asks for the top-level widgets again, because an answer given in the pass before may have
    // closed some or opened others.
    void poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) {
                continue;
            }
            // The input and file dialogs are QDialogs too, so they are tested before the general
            // branch, which would otherwise take them.
            if (auto* input = qobject_cast<QInputDialog*>(widget)) {
                input->setTextValue(choice);
                input->accept();
            } else if (auto* files = qobject_cast<QFileDialog*>(widget)) {
                // The directory is both entered and selected, so that it is the dialog's result
                // when accepted.
                files->setDirectory(directory);
                files->selectFile(directory);
                // QFileDialog makes accept protected while QDialog has it public. The cast only
                // opens the way to the call; being virtual, it still runs the file dialog's own
                // accept.
                static_cast<QDialog*>(files)->accept();
            } else if (auto* dialog = qobject_cast<QDialog*>(widget);
                       dialog && !qobject_cast<QMessageBox*>(widget) && onOtherDialog) {
                onOtherDialog(dialog);
            }
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) {
                continue;
            }
            // Recorded before the click, since the click ends the box and the code that opened it
            // may then destroy it.
            boxes.append({box->windowTitle(), box->text()});
            QAbstractButton* button = nullptr;
            if (!answers.isEmpty()) {
                // The answer is consumed even if the box has no such button. button then returns
                // null and the default below is used.
                button = box->button(answers.takeFirst());
            }
            if (!button) {
                // Ok is preferred to Yes. A box with neither stays open and is recorded again at
                // each poll, so such a box shows up as a growing count.
                button = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)
                                                      : box->button(QMessageBox::Yes);
            }
            if (button) {
                button->click();
            }
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // A popup menu run with exec returns only once it is closed. Closing it here chooses
            // no entry, so a case that opens a context menu goes on without side effects.
            if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible()) {
                menu->close();
            }
        }
    }
    // Declared last and so destroyed first: no poll can run once the lists and the callback above
    // are being torn down.
    QTimer timer;
};

} // namespace

// Qt Test runs the private slots that take no arguments and return void as cases, apart from init,
// cleanup, initTestCase and the _data functions. Helpers among the slots, such as press,
// focusCell, dropSelectedRowsAt and sceneCombo, are passed over because they have a parameter or a
// return value. Keep to that when adding a helper there. Each case gets a new window, client and
// answerer from init, while the files under work are shared by all cases.
class MainWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    // Created in initTestCase, once work is known to be valid, and kept for the whole run since
    // cases may make further media with it.
    std::unique_ptr<Fixtures> fixtures;
    // One second of video, for cases that need an item to finish quickly.
    QString clip;
    // Thirty seconds of video, for cases that have to act while the item is still encoding.
    QString longClip;
    // Emptied and made again by init, so a case may expect it to be empty or to hold its own
    // output alone.
    QString outputs;
    // A folder tree with four media files on three levels and two files that are not media, used
    // for the folder drop.
    QString media;
    // Shared with the window: the cases read from it how many sessions were opened, which tells
    // whether anything ran in this process.
    std::shared_ptr<RecordingClient> core;
    std::unique_ptr<MainWindow> window;
    // Made before the window and destroyed after it, so boxes are answered during the window's
    // whole life.
    std::unique_ptr<BoxAnswerer> answerer;

    // Refers to the current window's model. Do not keep the reference past cleanup, which destroys
    // the window.
    QueueModel& model() { return *window->queueModel(); }

    // Queues the same file count times in one call; repeats inside one call raise no question
    // about queued files, only files already in the queue do. The output directory is then set on
    // every row in the queue, not just the new ones, so a case that wants another directory sets
    // it after its last add.
    void add(int count, const QString& file) {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths.append(file);
        }
        window->addFiles(paths);
        for (auto& item : model().items()) {
            item.outputDirectory = outputs;
        }
    }

    // Replaces the selection. The rows are added one by one with the Select flag, so they need not
    // be adjacent, and an empty list leaves nothing selected.
    void select(const QList<int>& rows) {
        window->queueView()->clearSelection();
        for (int r : rows) {
            window->queueView()->selectionModel()->select(model().index(r, 0), QItemSelectionModel::Select |
                                                                                   QItemSelectionModel::Rows);
        }
    }

    // Goes through the action as a click does. QAction::trigger does nothing on a disabled action,
    // so the queue has to be in a state where Start is enabled.
    void start() { window->action("Start")->trigger(); }

    // Runs the event loop until the processor is idle, for at most a minute, and returns true at
    // once if nothing was started. Idle is not the end for the window: rows and the closing box
    // may follow from queued signals, so cases go on with QTRY_COMPARE.
    bool waitForIdle() {
        return QTest::qWaitFor([this] { return !window->batchProcessor()->isRunning(); }, 60000);
    }

    QList<int> statuses() {
        QList<int> list;
        for (const auto& item : model().items()) {
            list.append(item.status);
        }
        return list;
    }

    // The queue as file names without folder or extension, which lets a case state the expected
    // row order in one short list.
    QStringList order() {
        QStringList list;
        for (const auto& item : model().items()) {
            list.append(QFileInfo(item.filePath).baseName());
        }
        return list;
    }

    // Queues one file per name, so that rows can be told apart by order(). The files stay in work
    // between cases and are copied only when absent, since QFile::copy does not overwrite. Like
    // add, it sets the output directory on all rows.
    void addNamed(const QStringList& names) {
        QStringList paths;
        for (const QString& name : names) {
            const QString path = QDir(work.path()).filePath(name + ".mkv");
            if (!QFile::exists(path)) {
                QFile::copy(clip, path);
            }
            paths.append(path);
        }
        window->addFiles(paths);
        for (auto& item : model().items()) {
            item.outputDirectory = outputs;
        }
    }

    // Shortcuts of the window reach it only while it is the active window.
    void keys(QKeySequence::StandardKey key) {
        QApplication::setActiveWindow(window.get());
        QTest::keySequence(window.get(), key);
    }

    // In viewport coordinates. It is a usable point only while the row is scrolled into view.
    QPoint cellCentre(int row) { return window->queueView()->visualRect(model().index(row, 1)).center(); }

private slots:
    // The drop a drag of the selected rows delivers at a point of the viewport (a platform without drag and
    // drop, as in this test, cannot run the drag itself): their data from the model, entering, then dropped.
    bool dropSelectedRowsAt(const QPoint& to) {
        // Drag events go to the viewport and not to the view itself, because a scroll area
        // receives them through its viewport; the positions are in its coordinates too.
        QWidget* viewport = window->queueView()->viewport();
        // mimeData hands its result to the caller. The events only point at it, so it has to live
        // until the drop has been handled.
        std::unique_ptr<QMimeData> data(
            model().mimeData(window->queueView()->selectionModel()->selectedIndexes()));
        // The enter comes first, as in a real drag. Both events have to be accepted for the helper
        // to report success.
        QDragEnterEvent enter(to, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(to), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        return enter.isAccepted() && drop.isAccepted();
    }

    void dragMovesTheRows() {
        addNamed({"a", "b", "c", "d", "e"});
        select({0, 1});
        QVERIFY(dropSelectedRowsAt(cellCentre(3) + QPoint(0, 2))); // the lower half of d: after it
        QCOMPARE(order(), (QStringList{"c", "d", "a", "b", "e"}));
        // Numbers follow the position and start at 1: a was moved to index 2 and so has number 3.
        QCOMPARE(model().items()[2].number, 3);
        QCOMPARE(model().rowCount(), 5);
        // The selection goes with the moved rows, so a and b are still the two selected ones.
        QCOMPARE(window->queueView()->selectionModel()->selectedRows().size(), 2);
        select({4});
        QVERIFY(dropSelectedRowsAt(cellCentre(0) - QPoint(0, 2))); // the top half of the first row
        QCOMPARE(order(), (QStringList{"e", "c", "d", "a", "b"}));
        // Rows 1 and 3 of e, c, d, a, b are c and a. Taken out they leave e, d, b, and a drop
        // below the rows appends them in their own order: e, d, b, c, a.
        select({1, 3});
        QVERIFY(
            dropSelectedRowsAt(QPoint(5, window->queueView()->viewport()->height() - 2))); // below the rows
        QCOMPARE(order(), (QStringList{"e", "d", "b", "c", "a"}));
    }

    // Selected rows move as a block. With c and d selected, a b c d becomes a c d b, then c d a b;
    // the third Move Up changes nothing, not even the order inside the block. One Move Down then
    // carries the block past a.
    void moveUpAndDownFromTheMenu() {
        addNamed({"a", "b", "c", "d"});
        select({2, 3});
        window->action("Move Up")->trigger();
        QCOMPARE(order(), (QStringList{"a", "c", "d", "b"}));
        window->action("Move Up")->trigger();
        window->action("Move Up")->trigger(); // already at the top: stays
        QCOMPARE(order(), (QStringList{"c", "d", "a", "b"}));
        QCOMPARE(window->queueView()->selectionModel()->selectedRows().size(), 2);
        window->action("Move Down")->trigger();
        QCOMPARE(order(), (QStringList{"a", "c", "d", "b"}));
    }

    void pasteAddsPathsAndUriLists() {
        const QString missing = QDir(work.path()).filePath("gone.mkv");
        // Four lines, four cases: a file URL, a path in quotes with blanks around it, text that is
        // no path, and a path to a file that does not exist. Two rows result, and the single box
        // with the singular title shows that the plain text was not reported as a file.
        QGuiApplication::clipboard()->setText(
            QString("%1\n  \"%2\"  \nnot a path at all\n%3\n")
                .arg(QUrl::fromLocalFile(clip).toString(), longClip, missing));
        keys(QKeySequence::Paste);
        QCOMPARE(model().rowCount(), 2);
        QCOMPARE(model().items()[0].filePath, clip);
        QCOMPARE(model().items()[1].filePath, longClip);
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Invalid File"));
        // A file manager's copy: a URI list.
        auto* data = new QMimeData;
        // Only the local URL can become a row, so the count goes from 2 to 3. The clipboard takes
        // ownership of the data, which is why it is not deleted here.
        data->setUrls({QUrl::fromLocalFile(clip), QUrl("https://example.com/x.mkv")});
        QGuiApplication::clipboard()->setMimeData(data);
        keys(QKeySequence::Paste);
        QCOMPARE(model().rowCount(), 3);
        // Rows copied here still paste as rows.
        select({1});
        // Copying a row also puts its path on the clipboard as text, in native form, so it can be
        // pasted into other programs.
        keys(QKeySequence::Copy);
        keys(QKeySequence::Paste);
        QCOMPARE(model().rowCount(), 4);
        QCOMPARE(model().items()[3].filePath, longClip);
        QCOMPARE(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(longClip));
    }

    void droppedFolderAddsItsMediaRecursively() {
        auto* data = new QMimeData;
        // Nothing takes ownership of this object, unlike data given to the clipboard, so the case
        // deletes it at the end.
        data->setUrls({QUrl::fromLocalFile(media)});
        QWidget* viewport = window->queueView()->viewport();
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        // Waits, as the rows need not be there when the drop returns. Four are expected: a.mkv,
        // B.MOV, c.mp4 and tone.wav, so the extension counts in either case and subfolders are
        // walked. The two skipped files are notes.txt and a.xml.
        QTRY_COMPARE(model().rowCount(), 4);
        QCOMPARE(order(), (QStringList{"a", "B", "c", "tone"}));
        QCOMPARE(window->statusBar()->currentMessage(),
                 QString("Added 4 media files; skipped 2 other files."));
        QVERIFY(answerer->boxes.isEmpty());
        delete data;
    }

    // The window's folder walk goes by bytes, as the command line's does: a name that is no UTF-8 is queued
    // as the file it names, and its row runs.
    void aFolderBringsNamesThatAreNoUtf8() {
        // Built with std::filesystem because the name must reach the disk as bytes. A single e9
        // byte followed by a dot is no valid UTF-8, and a QString would not carry it through
        // unchanged.
        const std::filesystem::path folder = QDir(work.path()).filePath("bytes").toStdString();
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(clip.toStdString(), folder / "caf\xe9.mkv",
                                   std::filesystem::copy_options::overwrite_existing);
        window->addFiles({QDir(work.path()).filePath("bytes")});
        QCOMPARE(model().rowCount(), 1);
        const Orvanta::QueueItem& item = model().items()[0];
        // Compares the bytes that the queued path stands for with the bytes on disk, not the
        // displayed text, which cannot show such a name faithfully.
        QCOMPARE(Orvanta::nativeFileName(item.filePath),
                 QByteArray::fromStdString((folder / "caf\xe9.mkv").string()));
        QCOMPARE(item.fileSize, QFileInfo(clip).size());
        QVERIFY(answerer->boxes.isEmpty());
        model().items()[0].outputDirectory = outputs;
        start();
        QVERIFY(waitForIdle());
        // The rows take the batch's end from queued signals: the box comes after them.
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(statuses(), QList<int>{Orvanta::Completed});
        const std::filesystem::path written = outputs.toStdString();
        QVERIFY(std::filesystem::is_regular_file(written / "caf\xe9.mkv"));
        // QTemporaryDir cannot remove names that are no UTF-8.
        std::filesystem::remove_all(folder);
        // The output has such a name as well, so the whole output directory goes. init makes it
        // again for the next case.
        std::filesystem::remove_all(written);
    }

    void bulkSceneAndOutputDirectory() {
        add(4, clip);
        // Sets the status directly, without a run, so that one of the selected rows is one the
        // commands must leave alone.
        model().setItemStatus(1, Orvanta::Completed, QString());
        select({0, 1, 3});
        // Set before the trigger, because the trigger opens the dialog and may return only when it
        // has been answered.
        answerer->choice = "second";
        window->action("Set Scene...")->trigger();
        QCOMPARE(model().items()[0].sceneName, QString("second"));
        // The name shown in the row and the scene bound to it are separate fields, so both are
        // checked.
        QCOMPARE(QString::fromStdString(model().items()[0].scene->name), QString("second"));
        QCOMPARE(model().items()[1].sceneName, QString("recording")); // completed: not editable, kept
        QCOMPARE(model().items()[2].sceneName, QString("recording")); // not selected
        QCOMPARE(model().items()[3].sceneName, QString("second"));
        const QString elsewhere = QDir(work.path()).filePath("elsewhere");
        QDir().mkpath(elsewhere);
        answerer->directory = elsewhere;
        window->action("Set Output Directory...")->trigger();
        QCOMPARE(model().items()[0].outputDirectory, elsewhere);
        QCOMPARE(model().items()[1].outputDirectory, outputs);
        QCOMPARE(model().items()[3].outputDirectory, elsewhere);
        QCOMPARE(model().data(model().index(3, 3)).toString(), elsewhere);
    }

    // Row 0 is pending and has no directory, row 1 has one, and row 2 has none but is disabled.
    // Only row 0 qualifies, hence the count of 1 in the question.
    void newDefaultDirectoryIsOfferedToItemsWithout() {
        add(3, clip);
        model().items()[0].outputDirectory.clear();
        model().items()[2].outputDirectory.clear();
        model().setItemStatus(2, Orvanta::Disabled, QString());
        const QString fresh = QDir(work.path()).filePath("fresh default");
        QVERIFY(QDir().mkpath(fresh));
        // Fills in and accepts the settings dialog from the poll. The path is captured by value,
        // because the answerer keeps the function until cleanup.
        answerer->onOtherDialog = [fresh](QDialog* dialog) {
            dialog->findChild<QLineEdit*>("outputDirectory")->setText(fresh);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        };
        // Meant for the question that follows the settings dialog. The dialog itself is closed by
        // the callback and takes nothing from this list.
        answerer->answers = {QMessageBox::Yes};
        window->action("Settings")->trigger();
        QCOMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Apply Default Output Directory?"));
        QCOMPARE(answerer->boxes[0].text,
                 QString("1 pending item has no output directory.\n\nUse the new default for it?\n%1")
                     .arg(QDir::toNativeSeparators(fresh)));
        QCOMPARE(model().items()[0].outputDirectory, fresh);
        QCOMPARE(model().items()[1].outputDirectory, outputs);
        QVERIFY(model().items()[2].outputDirectory.isEmpty()); // disabled: left alone
    }

    // The details pane shows the selected item's own lines of FFmpeg's log, after the run and live.
    void detailsShowTheSelectedItemsLog() {
        const QString damaged = fixtures->damagedVideo("damaged.ts", longClip);
        QVERIFY(!damaged.isEmpty());
        // The sink throws the lines away; the case reads them from the row and the details pane
        // instead. The capture covers the whole batch and is released once the processor is idle.
        Orvanta::LogCapture::captureFFmpeg([](const QString&) {});
        add(1, clip);
        add(1, damaged);
        start();
        QVERIFY(waitForIdle());
        Orvanta::LogCapture::releaseFFmpeg();
        QTRY_COMPARE(statuses(), (QList<int>{Orvanta::Completed, Orvanta::Completed}));

        // The row is looked up by its path, so the checks below do not depend on the order of the
        // rows.
        const int damagedRow = model().items()[0].filePath == damaged ? 0 : 1;
        const int cleanRow = 1 - damagedRow;
        select({damagedRow});
        QTRY_VERIFY(window->detailsView()->toPlainText().contains("\nLog of the run:\nFFmpeg: [h264 @ "));
        // Everything after the heading has to be this row's own lines and nothing else, so it is
        // split and compared with the row's stored lines one by one.
        const QString ownLines = window->detailsView()->toPlainText().section("\nLog of the run:\n", 1);
        QCOMPARE(ownLines.split('\n', Qt::SkipEmptyParts), model().items()[damagedRow].logLines);
        select({cleanRow});
        QTRY_VERIFY(
            window->detailsView()->toPlainText().startsWith("Input: " + QDir::toNativeSeparators(clip)));
        QVERIFY2(!window->detailsView()->toPlainText().contains("FFmpeg:"),
                 qPrintable(window->detailsView()->toPlainText()));
        // Emits the processor's signal by hand to stand for a line that arrives during a run. The
        // row is the selected one, so the pane has to take up the line without a new selection.
        emit window->batchProcessor()->itemLog(cleanRow, "Core: a line of its own");
        QTRY_VERIFY(
            window->detailsView()->toPlainText().endsWith("\nLog of the run:\nCore: a line of its own\n"));
    }

    void failureReasonDetailsAndOverview() {
        const QString doomed = QDir(work.path()).filePath("doomed.mkv");
        // work is shared between cases and QFile::copy does not overwrite, so a file left from
        // before would make the copy fail.
        QFile::remove(doomed);
        QVERIFY(QFile::copy(clip, doomed));
        add(1, clip);
        window->addFiles({doomed});
        model().items()[1].outputDirectory = outputs;
        QFile::remove(doomed); // gone before the batch reaches it: fails before a session opens
        QStringList notified;
        window->setNotifier([&](const QString& title, const QString& body) { notified << title << body; });
        // Makes another window the active one, so the batch ends while the main window is in the
        // background and the notification can be checked.
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        start();
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(notified, (QStringList{"Batch Complete", "Successful: 1, failed: 1"}));

        const QString error = model().items()[1].errorMessage;
        QVERIFY2(error.startsWith("Cannot open input file"), qPrintable(error));
        // The status cell shows a shortened reason after Failed, and the tooltip of the same cell
        // holds the full message.
        QCOMPARE(model().data(model().index(1, 4)).toString(), "Failed: " + QueueModel::shortReason(error));
        QCOMPARE(model().data(model().index(1, 4), Qt::ToolTipRole).toString(), error);

        // A failed item counts as done: one success and one failure give 2 of 2 done, with the
        // failure named separately. The bar is therefore full, and there is no remaining time to
        // show.
        QVERIFY2(window->overviewLabel()->text().startsWith(
                     QString("2 of 2 done \u00b7 1 failed \u00b7 Elapsed 00:00:")),
                 qPrintable(window->overviewLabel()->text()));
        QVERIFY(!window->overviewLabel()->text().contains("ETA"));
        QCOMPARE(window->overviewBar()->value(), window->overviewBar()->maximum());

        select({1});
        QTRY_VERIFY(window->detailsView()->toPlainText().contains("Error: " + error));
        const QString failed = window->detailsView()->toPlainText();
        QVERIFY(failed.startsWith("Input: " + QDir::toNativeSeparators(doomed)));
        QVERIFY(failed.contains("\nScene: recording\n"));
        QVERIFY(failed.contains("\nStatus: Failed\n"));
        select({0});
        QTRY_VERIFY(window->detailsView()->toPlainText().contains("Status: Completed"));
        const QString done = window->detailsView()->toPlainText();
        QVERIFY2(
            done.contains("Output files:\n  " + QDir::toNativeSeparators(QDir(outputs).filePath("clip.mkv"))),
            qPrintable(done));
        QVERIFY(done.contains("Encoding time: 00:00:"));
        QVERIFY(done.contains("Started: "));
    }

    void stoppedItemReadsAsStopped() {
        add(2, longClip);
        start();
        // Waits for visible progress, so that Stop hits an item in the middle of its encoding and
        // not one that is still being opened.
        QTRY_VERIFY(model().items()[0].progress >= 2);
        window->action("Stop")->trigger();
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(model().data(model().index(0, 4)).toString(), QString("Failed: Cancelled by user"));
        // A stopped item has the status Failed, just as a broken one does. This role is what tells
        // the two apart in the progress column.
        QVERIFY(model().data(model().index(0, 5), QueueModel::CancelledRole).toBool());
        select({0});
        QTRY_VERIFY(
            window->detailsView()->toPlainText().contains("Status: Stopped\nReason: Cancelled by user"));
        // The stopped item and the one never run count in the overview as they are.
        QVERIFY(window->overviewLabel()->text().startsWith(QString("1 of 2 done \u00b7 1 failed")));
    }

    // Only row 58 of 60 is selected, so only it runs. The view starts at the top, where that row
    // is out of sight, so the bar can have moved only because the view was scrolled to it.
    void theListScrollsToTheItemThatStarts() {
        add(60, clip);
        Orvanta::QueueView* view = window->queueView();
        view->scrollToTop();
        select({58});
        start();
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        const QRect row = view->visualRect(model().index(58, 1));
        QVERIFY(view->verticalScrollBar()->value() > 0);
        QVERIFY(view->viewport()->rect().contains(row.center()));
    }

    // Scrolled away by the user, the view stays where it was; Follow Running Item takes it back and on.
    void theViewFollowsOnlyUntilTheUserScrollsAway() {
        add(80, clip);
        Orvanta::QueueView* view = window->queueView();
        QScrollBar* bar = view->verticalScrollBar();
        int started = -1;
        // The lambda writes to a local variable, so the case waits for the batch to end before it
        // returns.
        connect(window->batchProcessor(), &Orvanta::BatchProcessor::itemEncodingStarted, this,
                [&](int row) { started = row; });
        start();
        // By row 40 of 80 the running row is well below the first screen, so a view that follows
        // has to have scrolled.
        QTRY_VERIFY_WITH_TIMEOUT(started >= 40, 60000);
        QVERIFY(bar->value() > 0);
        bar->setValue(0); // as the wheel does
        QVERIFY(!window->runningRowFollower()->isFollowing());
        QVERIFY(window->findChild<QToolButton*>("followRunning")->isVisible());
        const int seen = started;
        // Three more items have to start while the bar stays at 0; one start could be seen before
        // the view had a chance to react. The end of the batch also ends the wait, so a fast
        // machine does not run into the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(started >= seen + 3 || !window->batchProcessor()->isRunning(), 60000);
        QCOMPARE(bar->value(), 0);
        // The batch may be over by now, and there is then no running row to go back to, so this
        // part is left out.
        if (window->batchProcessor()->isRunning()) {
            window->action("Follow Running Item")->trigger();
            QVERIFY(window->runningRowFollower()->isFollowing());
            QVERIFY(bar->value() > 0);
            QVERIFY(view->viewport()->rect().contains(view->visualRect(model().index(started, 1)).center()));
        }
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QVERIFY(!window->findChild<QToolButton*>("followRunning")->isVisible());
    }

    // Checks only which commands are enabled; nothing is opened. The two designer commands do not
    // depend on the queue, while Set Scene needs a selected row.
    void sceneMenuStartsTheDesigner() {
        QVERIFY(window->action("New Scene...")->isEnabled());
        QVERIFY(window->action("Edit Scene...")->isEnabled());
        QVERIFY(!window->action("Set Scene...")->isEnabled()); // nothing selected
        add(1, clip);
        select({0});
        QVERIFY(window->action("Set Scene...")->isEnabled());
        QVERIFY(window->action("Move Up")->isEnabled());
    }

    void columnsFollowTheViewportWidth() {
        add(80, clip); // enough rows for a vertical scroll bar
        Orvanta::QueueView* view = window->queueView();
        QTRY_VERIFY(view->verticalScrollBar()->isVisible());
        // The six columns together may fall short of the viewport by up to 6 pixels, which leaves
        // room for rounding, but may not exceed it. For a viewport of 900 the sum has to lie
        // between 894 and 900.
        const auto fits = [view] {
            int sum = 0;
            for (int c = 0; c < 6; ++c) {
                sum += view->columnWidth(c);
            }
            return sum <= view->viewport()->width() && sum >= view->viewport()->width() - 6;
        };
        QTRY_VERIFY(fits());
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        select({0});
        window->action("Remove Selected")->trigger();
        view->scrollToBottom();
        QTRY_VERIFY(fits());
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        // A column the user widened keeps its share when the viewport changes.
        const int wider = view->columnWidth(4) + 40;
        view->horizontalHeader()->resizeSection(4, wider);
        // The share is taken from the width at the time of the change. A column of 200 in a
        // viewport of 800 has 0.25, so at a viewport of 700 it should be 175, give or take one
        // pixel.
        const double share = double(wider) / view->viewport()->width();
        window->resize(window->width() - 100, window->height());
        QTRY_VERIFY(std::abs(view->columnWidth(4) - share * view->viewport()->width()) <= 1.0);
    }

    void layoutFitsTheScreenAndIconsAreSharp() {
        const QSize available = window->screen()->availableGeometry().size();
        QVERIFY(window->width() <= std::max(1000, available.width()));
        // The window opens at 1000 by 600 where the screen has room for it. On a smaller screen,
        // only staying inside the available area is required.
        if (available.width() >= 1000 && available.height() >= 600) {
            QCOMPARE(window->size(), QSize(1000, 600));
        } else {
            QVERIFY(window->width() <= available.width() && window->height() <= available.height());
        }
        const qreal ratio = window->devicePixelRatioF();
        // The ratio is known only when the run sets the scale factor to 2. Other runs use whatever
        // ratio the screen reports.
        if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
            QCOMPARE(ratio, 2.0);
        }
        const QPixmap icon = window->action("Start")->icon().pixmap(QSize(32, 32), ratio);
        // The pixmap has to hold real pixels for the ratio: at a ratio of 2 it is 64 by 64 pixels
        // and still 32 by 32 in layout units. An icon merely scaled up would fail the first of the
        // two checks.
        QCOMPARE(icon.size(), QSize(32, 32) * ratio);
        QCOMPARE(icon.deviceIndependentSize(), QSizeF(32, 32));
    }

private slots:
    void initTestCase() {
        QVERIFY(work.isValid());
        // Redirects configuration and data folders into the temporary directory. This has to come
        // before the first window is made, or the cases would read and write the user's own
        // settings and queue.
        qputenv("XDG_CONFIG_HOME", QDir(work.path()).filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", QDir(work.path()).filePath("share").toUtf8());
        qputenv("LOCALAPPDATA", QDir(work.path()).filePath("data").toUtf8());
        QDir().mkpath(QDir(work.path()).filePath("data/QuorvexPro"));
        QFile scenes(QDir(work.path()).filePath("data/QuorvexPro/scenes.json"));
        // Opening for writing is what creates the file. It stays empty and is closed when the
        // variable goes out of scope.
        QVERIFY(scenes.open(QIODevice::WriteOnly));
        QDir().mkpath(QDir(work.path()).filePath("fixtures"));
        fixtures = std::make_unique<Fixtures>(QDir(work.path()).filePath("fixtures"));
        clip = fixtures->h264Clip("clip.mkv", 1, "160x120");
        longClip = fixtures->h264Clip("long.mkv", 30, "320x240");
        QVERIFY(!clip.isEmpty() && !longClip.isEmpty());
        media = QDir(work.path()).filePath("media");
        // The folder name has a blank and there is a second level below it, so the drop covers
        // both. The copies carry different extensions, one in capitals, although their content is
        // that of the same clip.
        QDir().mkpath(media + "/day 2/deep");
        QVERIFY(QFile::copy(clip, media + "/a.mkv"));
        QVERIFY(QFile::copy(clip, media + "/day 2/B.MOV"));
        QVERIFY(QFile::copy(clip, media + "/day 2/deep/c.mp4"));
        // An audio file is media as well: an audio-only scene takes it.
        const QString tone =
            fixtures->make("tone.wav", {"-f", "lavfi", "-t", "1", "-i", "sine=frequency=440"});
        QVERIFY(!tone.isEmpty());
        QVERIFY(QFile::copy(tone, media + "/day 2/tone.wav"));
        // Together with a.xml these are the two files that the folder drop has to count as
        // skipped.
        QFile notes(media + "/day 2/notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        QFile sidecar(media + "/a.xml");
        QVERIFY(sidecar.open(QIODevice::WriteOnly));
        outputs = QDir(work.path()).filePath("out");
    }

    // The order matters: the directory and the scenes are in place before the window that uses
    // them, and the answerer is there before any box can appear.
    void init() {
        QDir(outputs).removeRecursively();
        QDir().mkpath(outputs);
        // A new client for each case, so the count of opened sessions starts at zero.
        core = std::make_shared<RecordingClient>();
        core->hasSceneStore = true;
        auto scene = std::make_shared<QuorvexPro::SceneInfo>();
        scene->name = "recording";
        scene->nodes = {
            {SceneNodes::Output, {{SceneNodes::Container, "matroska"}, {SceneNodes::Extension, "mkv"}}}};
        // A copy with another name, so a case that changes the scene can tell the two apart by
        // name alone.
        auto second = std::make_shared<QuorvexPro::SceneInfo>(*scene);
        second->name = "second";
        // The first scene is the one new rows get, so the cases expect "recording" until another
        // is chosen.
        core->storeScenes = {scene, second};
        answerer = std::make_unique<BoxAnswerer>();
        window = std::make_unique<MainWindow>(core);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Runs after failed cases too. A failing check returns from its case at once, so settings that
    // a case changed are put back here and not only at its end.
    void cleanup() {
        Orvanta::WhenDone::setAction(Orvanta::WhenDone::Notify);
        Orvanta::Settings::setIsolateItems(false);
        // The path is read while the window still exists, but the file is removed after the window
        // is gone, so nothing written on its way out is left for the next case.
        const QString queueFile = window->queueStore().path();
        window.reset();
        answerer.reset();
        // Each case starts with an empty queue; the window would otherwise bring back the last one's.
        QFile::remove(queueFile);
    }

    // Of the three selected rows, 0 is pending, 1 completed and 2 failed, so two run and two
    // sessions are opened. Row 3 is pending but not selected and stays as it is.
    void onlyPendingAndFailedSelectedItemsRun() {
        add(4, clip);
        model().setItemStatus(1, Orvanta::Completed, QString());
        model().setItemStatus(2, Orvanta::Failed, "earlier");
        select({0, 1, 2});
        start();
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Batch Complete"));
        QCOMPARE(answerer->boxes[0].text, QString("Batch processing complete.\n\nSuccessful: 2\nFailed: 0"));
        QCOMPARE(statuses(),
                 (QList<int>{Orvanta::Completed, Orvanta::Completed, Orvanta::Completed, Orvanta::Pending}));
        QCOMPARE(core->opens, 2);
    }

    // With nothing selected the whole queue is considered, and failed rows count as work to do, so
    // Start does not end with nothing to run.
    void withoutSelectionFailedItemsRunAgain() {
        add(2, clip);
        model().setItemStatus(0, Orvanta::Failed, "x");
        model().setItemStatus(1, Orvanta::Failed, "y");
        select({});
        start();
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QTRY_COMPARE(statuses(), (QList<int>{Orvanta::Completed, Orvanta::Completed}));
    }

    // The check covers all rows before any starts: row 1 lacks a directory, and row 0, which has
    // one, does not run either.
    void missingOutputDirectoryStopsEverything() {
        add(2, clip);
        model().items()[1].outputDirectory.clear();
        start();
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Missing Output Directory"));
        QCOMPARE(answerer->boxes[0].text, QString("Item \"clip.mkv\" has no output directory set."));
        QVERIFY(!window->batchProcessor()->isRunning());
        QCOMPARE(statuses(), (QList<int>{Orvanta::Pending, Orvanta::Pending}));
        QCOMPARE(core->opens, 0);
    }

    void answeringNoToCreateDirectoryStartsNothing() {
        add(1, clip);
        // Lies inside outputs, which init empties, so the folder cannot exist from an earlier
        // case.
        const QString missing = QDir(outputs).filePath("new/folder");
        model().items()[0].outputDirectory = missing;
        answerer->answers = {QMessageBox::No};
        start();
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Create Output Directory?"));
        QCOMPARE(
            answerer->boxes[0].text,
            QString("The output directory does not exist for \"clip.mkv\":\n%1\n\nDo you want to create it?")
                .arg(missing));
        QVERIFY(!QFile::exists(missing));
        QCOMPARE(statuses(), QList<int>{Orvanta::Pending});
    }

    // The box counts only the item that ran (the parallel counts are the batch processor's, tested there).
    void stopReturnsItemsNeverStartedToPending() {
        add(3, longClip);
        start();
        QTRY_VERIFY(model().items()[0].progress >= 2);
        window->action("Stop")->trigger();
        // Stop is disabled as soon as it is used, while the current item may still be winding
        // down.
        QVERIFY(!window->action("Stop")->isEnabled());
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Batch Stopped"));
        // The three numbers add up to the batch: one item stopped while running, counted as
        // failed, and two that had not begun.
        QCOMPARE(answerer->boxes[0].text,
                 QString("Batch stopped.\n\nSuccessful: 0\nFailed: 1\nNot started: 2"));
        QCOMPARE(statuses(), (QList<int>{Orvanta::Failed, Orvanta::Pending, Orvanta::Pending}));
        QCOMPARE(model().items()[0].errorMessage, QString("Cancelled by user"));
        QVERIFY(model().items()[2].outputPath.isEmpty());
    }

    void closingDuringABatchWaitsForItsEnd() {
        add(2, longClip);
        start();
        QTRY_VERIFY(model().items()[0].progress >= 2);
        answerer->answers = {QMessageBox::Yes};
        // close returns false because the window refuses to close while the batch runs. After the
        // Yes it stops the batch and hides itself later, which is why the next line waits.
        QVERIFY(!window->close());
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(!window->batchProcessor()->isRunning());
        QCOMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Batch Running"));
        // The stopped item leaves no partial file behind.
        QVERIFY(QDir(outputs).isEmpty());
    }

    void rightClickOnAnUnselectedRowSelectsItAlone() {
        add(4, clip);
        select({0, 1});
        const QRect cell = window->queueView()->visualRect(model().index(3, 1));
        // Calls the handler directly with a viewport position. The menu it may show is closed by
        // the answerer's poll.
        window->onQueueContextMenu(cell.center());
        QCOMPARE(window->queueView()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(window->queueView()->selectionModel()->selectedRows()[0].row(), 3);
    }

    // Rows 1 and 2 are copied, then row 2 is removed. The paste brings back only the copy of row
    // 1, so two rows become three, and the new row alone is selected.
    void pasteSkipsRowsThatAreGone() {
        add(3, clip);
        select({1, 2});
        QTest::keySequence(window.get(), QKeySequence::Copy);
        select({2});
        window->onRemoveSelected();
        QCOMPARE(model().rowCount(), 2);
        QTest::keySequence(window.get(), QKeySequence::Paste);
        QCOMPARE(model().rowCount(), 3);
        QCOMPARE(model().items()[2].number, 3);
        QCOMPARE(window->queueView()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(window->queueView()->selectionModel()->selectedRows()[0].row(), 2);
    }

    void invalidFileIsReportedAndTheOthersAdded() {
        // The missing file stands between two good ones, which shows that a failure does not end
        // the adding. The box names the file without its folder.
        window->addFiles({clip, "/no/such/file.mkv", clip});
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Invalid File"));
        QCOMPARE(answerer->boxes[0].text,
                 QString("Cannot read file: file.mkv\nThe file does not exist or is not accessible."));
        QCOMPARE(model().rowCount(), 2);
        QCOMPARE(model().items()[0].sceneName, QString("recording"));
        QCOMPARE(model().items()[0].fileSizeText, QueueModel::sizeText(QFileInfo(clip).size()));
    }

    // Keys reach the widget with the focus, as a user's do.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QApplication::setActiveWindow(window.get());
        // Keys go to the queue when no widget has the focus, so a case does not have to set it
        // first.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window->queueView();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    // A check that fails in here returns only from this helper, not from the case that called it;
    // the case goes on and is reported as failed.
    void focusCell(int row, int column) {
        Orvanta::QueueView* view = window->queueView();
        QApplication::setActiveWindow(window.get());
        view->setFocus();
        view->setCurrentIndex(model().index(row, column));
        QTRY_VERIFY(view->hasFocus());
    }

    // Returns null when the current cell has no open editor. The editor may be destroyed between
    // two event loop turns, so ask again each time and do not keep the pointer.
    QComboBox* sceneCombo() {
        QWidget* editor = window->queueView()->indexWidget(window->queueView()->currentIndex());
        return editor ? editor->findChild<QComboBox*>() : nullptr;
    }

    void escapeInTheSceneListKeepsTheSelection() {
        addNamed({"a", "b", "c"});
        focusCell(2, QueueModel::SceneColumn);
        press(Qt::Key_F2);
        QTRY_VERIFY(sceneCombo() && sceneCombo()->view()->isVisible());
        // The first Escape closes the list (and, where the platform hands it on, the editor); the second the
        // editor.
        press(Qt::Key_Escape);
        // Gives the first Escape time to take effect, so the test below sees whether the editor is
        // already gone on this platform.
        QTest::qWait(20);
        if (sceneCombo()) {
            QTRY_VERIFY(!sceneCombo()->view()->isVisible());
            press(Qt::Key_Escape);
        }
        QTRY_VERIFY(!sceneCombo());
        // The Escapes belonged to the list and the editor, so the row is still selected and Delete
        // removes c.
        QCOMPARE(window->queueView()->selectedRowNumbers(), QList<int>{2});
        press(Qt::Key_Delete);
        QCOMPARE(order(), (QStringList{"a", "b"}));
        // Without an editor, Escape clears the selection and nothing takes its place, not even after a focus
        // change: Delete then removes nothing.
        select({1});
        press(Qt::Key_Escape);
        window->detailsView()->setFocus();
        window->queueView()->setFocus();
        press(Qt::Key_Delete);
        QCOMPARE(order(), (QStringList{"a", "b"}));
    }

    void undoPutsBackTheRowsOfTheLastRemoval() {
        addNamed({"a", "b", "c", "d", "e"});
        // Row 1 gets its own directory and scene, and row 3 a status and an output path, so the
        // undo has to restore whole rows and not just file names.
        model().items()[1].outputDirectory = QDir(outputs).filePath("b-folder");
        model().setItemStatus(3, Orvanta::Completed, QString());
        model().items()[3].outputPath = QDir(outputs).filePath("d.mkv");
        answerer->choice = "second";
        select({1});
        window->action("Set Scene...")->trigger();
        select({1, 3});
        press(Qt::Key_Delete);
        QCOMPARE(order(), (QStringList{"a", "c", "e"}));
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(order(), (QStringList{"a", "b", "c", "d", "e"}));
        QCOMPARE(model().items()[1].sceneName, QString("second"));
        QVERIFY(model().items()[1].scene);
        QCOMPARE(model().items()[1].outputDirectory, QDir(outputs).filePath("b-folder"));
        QCOMPARE(model().items()[3].status, Orvanta::Completed);
        QCOMPARE(model().items()[3].outputPath, QDir(outputs).filePath("d.mkv"));
        QCOMPARE(model().items()[4].number, 5);
        // The rows that came back are selected, so the user sees where they went.
        QCOMPARE(window->queueView()->selectedRowNumbers(), (QList<int>{1, 3}));
        // Only the last removal comes back, once.
        QVERIFY(!window->action("Undo Remove")->isEnabled());
        // Two removals in a row: Remove Completed takes d, then Remove All takes a, b, c and e.
        // The undo covers only the second, so d does not return.
        window->action("Remove Completed")->trigger();
        window->action("Remove All")->trigger();
        QCOMPARE(model().rowCount(), 0);
        window->action("Undo Remove")->trigger();
        QCOMPARE(order(), (QStringList{"a", "b", "c", "e"}));
    }

    // Arrowing onto an editable cell opens no editor: Delete removes the row, it does not edit text.
    void arrowKeysOpenNoEditor_data() {
        QTest::addColumn<int>("column");
        QTest::newRow("output") << int(QueueModel::OutputColumn);
        QTest::newRow("scene") << int(QueueModel::SceneColumn);
    }
    void arrowKeysOpenNoEditor() {
        QFETCH(int, column);
        addNamed({"a", "b", "c"});
        model().setItemStatus(1, Orvanta::Failed, "earlier");
        focusCell(0, column);
        window->queueView()->selectRow(0);
        press(Qt::Key_Down);
        QCOMPARE(window->queueView()->currentIndex().row(), 1);
        // Leaves time for an editor that opens with a delay; without the wait the check could pass
        // too early.
        QTest::qWait(50);
        QVERIFY(!window->queueView()->indexWidget(window->queueView()->currentIndex()));
        press(Qt::Key_Delete);
        QCOMPARE(order(), (QStringList{"a", "c"}));
    }

    void enterAndF2OpenTheSceneList_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("F2") << int(Qt::Key_F2);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void enterAndF2OpenTheSceneList() {
        QFETCH(int, key);
        addNamed({"a"});
        focusCell(0, QueueModel::SceneColumn);
        press(key);
        QTRY_VERIFY(sceneCombo() && sceneCombo()->view()->isVisible());
        // Choosing from the list with the keys binds the scene.
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QTRY_VERIFY(!sceneCombo() || !sceneCombo()->view()->isVisible());
        QTRY_COMPARE(model().items()[0].sceneName, QString("second"));
    }

    // Tab moves on to the details pane and not to the next cell. The second Tab has to leave the
    // pane as well, or keyboard users would be caught in it.
    void tabLeavesTheQueue() {
        addNamed({"a", "b"});
        focusCell(0, QueueModel::FileColumn);
        press(Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->detailsView()));
        press(Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != window->detailsView());
    }

    // Every toolbar command is in a menu, and in each menu the mnemonics are distinct.
    void everyCommandHasAMenuEntry() {
        QList<QAction*> inMenus;
        for (QAction* top : window->menuBar()->actions()) {
            QVERIFY2(top->text().contains('&'), qPrintable(top->text()));
            QSet<QChar> mnemonics;
            for (QAction* entry : top->menu()->actions()) {
                if (entry->isSeparator()) {
                    continue;
                }
                inMenus.append(entry);
                const qsizetype amp = entry->text().indexOf('&');
                if (amp >= 0) {
                    // The letter after the ampersand, in lower case, as mnemonics do not depend on
                    // case. Two entries of one menu with the same letter fail the check; the same
                    // letter in two menus is allowed.
                    const QChar key = entry->text().at(amp + 1).toLower();
                    QVERIFY2(!mnemonics.contains(key), qPrintable(top->text() + ": " + entry->text()));
                    mnemonics.insert(key);
                }
            }
        }
        for (QToolBar* bar : window->findChildren<QToolBar*>()) {
            for (QAction* command : bar->actions()) {
                if (command->isSeparator()) {
                    continue;
                }
                // A toolbar button that only opens a menu need not be in the menu bar itself,
                // provided that each entry of its menu is.
                const bool reachable =
                    inMenus.contains(command) ||
                    (command->menu() &&
                     std::all_of(command->menu()->actions().cbegin(), command->menu()->actions().cend(),
                                 [&](QAction* a) { return a->isSeparator() || inMenus.contains(a); }));
                QVERIFY2(reachable, qPrintable(command->text()));
            }
        }
        QCOMPARE(window->action("Undo Remove")->shortcut(), QKeySequence(QKeySequence::Undo));
        QCOMPARE(window->action("Remove Selected")->shortcut(), QKeySequence(QKeySequence::Delete));
        QCOMPARE(window->action("Select All")->shortcut(), QKeySequence(QKeySequence::SelectAll));
    }

    void numbersReadWholeAndOutputsHaveTheirPath() {
        add(120, clip);
        // Handles the pending events, so a column width that is adjusted after the add has
        // settled.
        QTest::qWait(0);
        Orvanta::QueueView* view = window->queueView();
        // The widest number in a queue of 120 rows, measured in the view's own font, plus 8 pixels
        // for the cell's margins.
        const int needed = view->fontMetrics().horizontalAdvance("120");
        QVERIFY2(view->columnWidth(QueueModel::NumberColumn) >= needed + 8,
                 qPrintable(QString::number(view->columnWidth(QueueModel::NumberColumn))));
        // Before an item has an output file the tooltip shows its directory; afterwards it shows
        // the full path of the file.
        QCOMPARE(model().data(model().index(119, QueueModel::OutputColumn), Qt::ToolTipRole).toString(),
                 QDir::toNativeSeparators(outputs));
        model().items()[3].outputPath = QDir(outputs).filePath("a long name of an output file.mkv");
        QCOMPARE(model().data(model().index(3, QueueModel::OutputColumn), Qt::ToolTipRole).toString(),
                 QDir::toNativeSeparators(model().items()[3].outputPath));
    }

    void theOverviewGoesWithTheRowsItCounted() {
        add(2, clip);
        start();
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QVERIFY(window->overviewLabel()->text().startsWith("2 of 2 done"));
        select({0});
        // Reset returns the row to pending, so the counts of the finished batch no longer fit. The
        // overview is cleared and not recounted.
        window->action("Reset")->trigger();
        QVERIFY(window->overviewLabel()->text().isEmpty());
        QVERIFY(!window->overviewBar()->isVisible());
    }

    // Thirty missing paths pasted at once give one box that lists them.
    void missingPathsGiveOneBox() {
        QStringList paths;
        for (int i = 0; i < 30; ++i) {
            paths.append(QString("/no/such/file %1.mkv").arg(i));
        }
        auto* data = new QMimeData;
        data->setText(paths.join('\n') + '\n' + clip);
        QGuiApplication::clipboard()->setMimeData(data);
        keys(QKeySequence::Paste);
        QTRY_COMPARE(answerer->boxes.size(), 1);
        // Ten poll intervals, in which a second box would show up and be counted.
        QTest::qWait(50);
        QCOMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Invalid Files"));
        QVERIFY(answerer->boxes[0].text.startsWith("Cannot read 30 files;"));
        QVERIFY(answerer->boxes[0].text.contains("\nfile 0.mkv\n"));
        // The box lists the first 20 of the 30 names and sums up the rest. The one good path in
        // the same paste is still added.
        QVERIFY(answerer->boxes[0].text.endsWith("\n... and 10 more"));
        QCOMPARE(model().rowCount(), 1);
    }

    // A file FFmpeg cannot open is marked as it is added, with FFmpeg's reason.
    void unreadableMediaIsMarkedAtOnce() {
        const QString broken = QDir(work.path()).filePath("broken.mkv");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Not a media file at all, but one that exists and can be read, so it passes the check for
        // missing files and fails only when FFmpeg tries to open it.
        file.write(QByteArray(4096, '\x7f'));
        file.close();
        window->addFiles({clip, broken});
        QTRY_COMPARE(model().items()[1].status, Orvanta::Failed);
        QVERIFY2(model().items()[1].errorMessage.contains("Invalid data found"),
                 qPrintable(model().items()[1].errorMessage));
        // The check of the good file may finish later than that of the broken one, so time is
        // given for a wrong mark to appear.
        QTest::qWait(200);
        QCOMPARE(model().items()[0].status, Orvanta::Pending);
    }

    // The same file with the same scene and folder again: one question for the whole add.
    void addingQueuedFilesAgainAsksOnce() {
        window->addFiles({clip, longClip});
        answerer->answers = {QMessageBox::No};
        // All three count as repeats, including the second mention of clip, and No drops them all,
        // so the queue stays at two.
        window->addFiles({clip, longClip, clip});
        QCOMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Already Queued"));
        QVERIFY(answerer->boxes[0].text.startsWith("3 of the files are already in the queue"));
        QCOMPARE(model().rowCount(), 2);
        answerer->answers = {QMessageBox::Yes};
        window->addFiles({longClip});
        QCOMPARE(answerer->boxes.size(), 2);
        QCOMPARE(model().rowCount(), 3);
        // Another folder is another job: no question.
        model().items()[1].outputDirectory = outputs;
        model().items()[2].outputDirectory = outputs;
        window->addFiles({longClip});
        QCOMPARE(answerer->boxes.size(), 2);
        QCOMPARE(model().rowCount(), 4);
        window->addFiles({longClip});
        QCOMPARE(answerer->boxes.size(), 3); // the one just added is queued
    }

    // One click on the "+" of an editable scene cell asks for a new scene; the editor does not open.
    void newSceneButtonTakesOneClick() {
        add(2, clip);
        QSignalSpy requested(window->sceneDelegate(), &Orvanta::SceneDelegate::createSceneRequested);
        Orvanta::QueueView* view = window->queueView();
        const QRect cell = view->visualRect(model().index(1, QueueModel::SceneColumn));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          Orvanta::SceneDelegate::newSceneButtonRect(cell).center());
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested[0][0].toInt(), 1);
        // A click elsewhere in the same cell asks for no scene and, being a single click, opens no
        // editor either.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.topLeft() + QPoint(5, 5));
        QCOMPARE(requested.size(), 1);
        QVERIFY(!view->indexWidget(model().index(1, QueueModel::SceneColumn)));
    }

    // A completed item's output opens with the desktop's program, from the Queue menu, the row menu and the
    // details pane alike; its speed and sizes are in the details.
    void openOutputAndItemStatistics() {
        add(1, longClip);
        QList<QUrl> opened;
        Orvanta::DesktopUrlRecorder recorder(&opened);
        // Sends file URLs to the recorder and not to a real program. The handler is taken away
        // again below, while the recorder still exists.
        QDesktopServices::setUrlHandler("file", &recorder, "open");
        start();
        QTRY_VERIFY_WITH_TIMEOUT(model().items()[0].progress >= 5, 60000);
        select({0});
        QTRY_VERIFY(
            window->detailsView()->toPlainText().contains(QRegularExpression("\nSpeed: [0-9.]+ fps")));
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        select({0});
        // During the run the pane shows the current speed; after the end it is marked as the
        // average, and the media duration follows.
        QTRY_VERIFY(window->detailsView()->toPlainText().contains(" (average)\nMedia duration: 00:00:"));
        QVERIFY(window->detailsView()->toPlainText().contains(
            QRegularExpression("\nOutput size: [0-9.]+ (bytes|KB|MB|GB) in 1 file\n")));
        QAction* open = window->action("Open Output");
        QVERIFY(open->isEnabled());
        open->trigger();
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(model().items()[0].outputPath)});
        QToolButton* paneButton = nullptr;
        for (QToolButton* button : window->findChildren<QToolButton*>()) {
            // Found by its action and not by a name, which also proves that the pane's button is
            // tied to the same command as the menus.
            if (button->defaultAction() == open) {
                paneButton = button;
            }
        }
        QVERIFY(paneButton && paneButton->isVisible());
        paneButton->click();
        QCOMPARE(opened.size(), 2);
        QDesktopServices::unsetUrlHandler("file");
        // A row without a finished output has nothing to open.
        model().resetRows({0});
        // The row was selected before the reset, so it is cleared and selected again to make the
        // window look at the row's new state.
        window->queueView()->clearSelection();
        select({0});
        QVERIFY(!open->isEnabled());
    }

    // The command the user set runs without a shell and gets the counts and the summary file.
    void whenDoneRunsTheCommandWithTheCounts() {
        const QString marker = QDir(work.path()).filePath("ended.txt");
        QFile::remove(marker);
        Orvanta::WhenDone::setAction(Orvanta::WhenDone::RunCommand);
        const QString script = QDir(work.path()).filePath("when done.sh");
        QFile scriptFile(script);
        QVERIFY(scriptFile.open(QIODevice::WriteOnly));
        scriptFile.write(
            QString("printf '%s %s %s' \"$ORVANTA_SUCCEEDED\" \"$ORVANTA_FAILED\" \"$1\" > '%1'\n")
                .arg(marker)
                .toUtf8());
        scriptFile.close();
        // The script's name contains a blank, so it is quoted for the splitting of the command
        // line. The shell is named outright because the command itself is run without one.
        Orvanta::WhenDone::setCommand(QString("/bin/sh \"%1\"").arg(script));
        add(2, clip);
        start();
        QVERIFY(waitForIdle());
        // The command runs in its own process and may finish after the batch, so the case waits
        // for content and not just for the file.
        QTRY_VERIFY(QFileInfo(marker).size() > 0);
        QFile file(marker);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList said = QString::fromUtf8(file.readAll()).split(' ');
        QCOMPARE(said.mid(0, 2), (QStringList{"2", "0"}));
        // The path may contain blanks and was split with the rest, so the parts from the third on
        // are joined again.
        QFile summary(said.mid(2).join(' '));
        QVERIFY2(summary.open(QIODevice::ReadOnly), qPrintable(summary.fileName()));
        const QJsonObject root = QJsonDocument::fromJson(summary.readAll()).object();
        QCOMPARE(root["succeeded"].toInt(), 2);
        QCOMPARE(root["items"].toArray().size(), 2);
        QCOMPARE(root["items"].toArray()[0].toObject()["status"].toString(), QString("Completed"));
        QVERIFY(answerer->boxes.isEmpty()); // unattended: no box waits for a click
        Orvanta::WhenDone::setAction(Orvanta::WhenDone::Notify);
    }

    // With "Run each item in its own process" the window's items go to orvanta-cli workers beside the
    // program: none is here, so each fails naming the file, and nothing runs in process instead.
    void theIsolateSettingSendsItemsToWorkers() {
        Orvanta::Settings::setIsolateItems(true);
        add(2, clip);
        start();
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        const QString worker = QDir(QCoreApplication::applicationDirPath()).filePath("orvanta-cli");
        QCOMPARE(statuses(), (QList<int>{Orvanta::Failed, Orvanta::Failed}));
        for (const auto& item : model().items()) {
            QCOMPARE(item.errorMessage,
                     "Cannot run the item in its own process: the worker program " + worker + " is missing");
        }
        // No session was opened in this process and no file was written, so the items did not fall
        // back to running here.
        QCOMPARE(core->opens, 0);
        QVERIFY(QDir(outputs).isEmpty());
    }

    void whenDoneQuits() {
        Orvanta::WhenDone::setAction(Orvanta::WhenDone::Quit);
        add(1, clip);
        start();
        QVERIFY(waitForIdle());
        // The window closes itself after the batch, with no box to confirm, since nobody may be
        // there to answer it.
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(answerer->boxes.isEmpty());
        Orvanta::WhenDone::setAction(Orvanta::WhenDone::Notify);
    }

    // Pause holds the next item back and says so in the status bar; Resume goes on.
    void pauseAndResumeFromTheWindow() {
        add(3, clip);
        QVERIFY(!window->action("Pause")->isEnabled());
        bool paused = false;
        connect(window->batchProcessor(), &Orvanta::BatchProcessor::itemEncodingStarted, this, [&](int row) {
            // Pauses once, while the first item is starting. The item under way is allowed to
            // finish; only the next one is held back.
            if (row == 0 && !paused) {
                paused = true;
                window->action("Pause")->trigger();
            }
        });
        start();
        QTRY_VERIFY(paused);
        QVERIFY(window->pausedIndicator()->isVisible());
        QCOMPARE(window->pausedIndicator()->text(), QString("<b>Paused</b>"));
        QVERIFY(window->action("Resume")->isEnabled());
        QTRY_COMPARE(model().items()[0].status, Orvanta::Completed);
        // Long enough for a second item to show progress if the pause did not hold.
        QTest::qWait(300);
        QCOMPARE(model().items()[1].progress, 0.0);
        // A paused batch still counts as running, so code that waits for idle goes on waiting
        // until Resume.
        QVERIFY(window->batchProcessor()->isRunning());
        window->action("Resume")->trigger();
        QVERIFY(!window->pausedIndicator()->isVisible());
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(statuses(), (QList<int>{Orvanta::Completed, Orvanta::Completed, Orvanta::Completed}));
    }

    void toolbarAndShortcuts() {
        QCOMPARE(window->windowTitle(), QString("Orvanta"));
        QCOMPARE(window->action("Add Files...")->shortcut(), QKeySequence("Ctrl+O"));
        QCOMPARE(window->action("Duplicate")->shortcut(), QKeySequence("Ctrl+D"));
        QCOMPARE(window->action("Start")->shortcut(), QKeySequence("Ctrl+Return"));
        QCOMPARE(window->action("Stop")->shortcut(), QKeySequence("Ctrl+."));
        QCOMPARE(window->action("Start")->toolTip(), QString("Start processing the batch queue"));
        QVERIFY(!window->action("Start")->icon().isNull());
        QVERIFY(!window->action("Start")->isEnabled()); // empty queue
        add(1, clip);
        QVERIFY(window->action("Start")->isEnabled());
        // Stop depends on a running batch and not on rows in the queue, so adding a file enables
        // Start alone.
        QVERIFY(!window->action("Stop")->isEnabled());
    }
};

// Provides main with a QApplication, which the widgets need. The moc output is included below
// because the classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
