// Runs a real batch in Orvanta's window with the reference core and saves a picture of it mid-way: a finished
// item, one that failed with its reason, one encoding, the overview in the status bar and the failed item's
// details. Usage: orvanta-screenshot MEDIA_FOLDER OUTPUT_FOLDER OUTPUT.png
// (with QUORVEXPRO_HOME and LOCALAPPDATA set up by screenshot.sh)
#include "app/MainWindow.h"
#include "app/QueueModel.h"
#include "app/QueueView.h"
#include "app/SceneDelegate.h"
#include "engine/BatchProcessor.h"
#include "engine/CoreStart.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    if (argc < 4) {
        std::fprintf(stderr, "usage: orvanta-screenshot MEDIA_FOLDER OUTPUT_FOLDER OUTPUT.png\n");
        return 2;
    }
    const QDir media(QString::fromLocal8Bit(argv[1]));
    const QString outputs = QString::fromLocal8Bit(argv[2]);
    const QString picture = QString::fromLocal8Bit(argv[3]);
    auto core = Orvanta::startCore(CoreAccess::systemEnvironmentStore());
    if (!core.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(core.status.text()));
        return 1;
    }
    Orvanta::MainWindow window(core.client);
    window.show();
    auto* model = window.queueModel();
    window.addFiles({media.filePath("interview_cam_a.mp4"), media.filePath("voiceover_take3.mkv"),
                     media.filePath("drone_sunrise.mp4"), media.filePath("b-roll_market.mp4"),
                     media.filePath("old_master.mp4"), media.filePath("timelapse_city.mp4")});
    const auto& scenes = window.sceneDelegate()->scenes();
    for (int row = 0; row < model->rowCount(); ++row) {
        model->setData(model->index(row, Orvanta::QueueModel::OutputColumn), outputs, Qt::EditRole);
        model->setItemScene(row, scenes[std::size_t(row == 2 ? 5 : 0)]);
    }
    model->setItemStatus(4, Orvanta::Disabled, QString());
    // Gone by the time the batch reaches it, as a file on an unplugged drive would be.
    QFile::remove(media.filePath("voiceover_take3.mkv"));
    window.action("Start")->trigger();

    QTimer poll;
    QTimer boxes; // the completion box after the stop ends the run
    QObject::connect(&boxes, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                box->accept();
                QApplication::quit();
            }
        }
    });
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        const auto& items = model->items();
        if (items[1].status != Orvanta::Failed || items[2].status != Orvanta::Processing ||
            items[2].progress < 40) {
            return;
        }
        poll.stop();
        // The failed item in the details pane; the view takes no selection while a batch runs.
        window.queueView()->setCurrentIndex(model->index(1, 1));
        QTimer::singleShot(1200, &window, [&] {
            window.grab().save(picture);
            window.batchProcessor()->stop();
            boxes.start(50);
        });
    });
    poll.start(20);
    return QApplication::exec();
}
