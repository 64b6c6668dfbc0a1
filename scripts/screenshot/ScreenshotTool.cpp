// Shows Orvanta's window with a queue in every state and saves a picture of it (for the README).
// Usage: orvanta-screenshot OUTPUT.png   (with QUORVEXPRO_HOME and LOCALAPPDATA set up by screenshot.sh)
#include "app/MainWindow.h"
#include "app/QueueModel.h"
#include "app/QueueView.h"
#include "app/SceneDelegate.h"
#include "engine/CoreStart.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

namespace {

Orvanta::QueueItem sample(const QString& name, qint64 size, Orvanta::ItemStatus status, double progress,
                          const Orvanta::QueueItem& scene) {
    Orvanta::QueueItem item;
    item.filePath = "/footage/" + name;
    item.fileName = name;
    item.fileSize = size;
    item.fileSizeText = Orvanta::QueueModel::sizeText(size);
    item.scene = scene.scene;
    item.sceneName = scene.sceneName;
    item.outputDirectory = "/home/editor/Videos/Deliveries";
    item.status = status;
    item.progress = progress;
    return item;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvanta-screenshot OUTPUT.png\n");
        return 2;
    }
    auto core = Orvanta::startCore(CoreAccess::systemEnvironmentStore());
    if (!core.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(core.errorText));
        return 1;
    }
    Orvanta::MainWindow window(core.client);
    window.show();
    QTimer::singleShot(800, &window, [&] {
        auto* model = window.queueModel();
        QList<Orvanta::QueueItem> items;
        Orvanta::QueueItem h264;
        Orvanta::QueueItem proxy;
        h264.sceneName = "H.264 MP4 (AAC)";
        proxy.sceneName = "H.264 master + proxy";
        items << sample("interview_cam_a.mov", 4831838208LL, Orvanta::Completed, 100, h264)
              << sample("interview_cam_b.mov", 4294967296LL, Orvanta::Processing, 64, h264)
              << sample("drone_sunrise.mp4", 1288490188LL, Orvanta::Processing, 18, proxy)
              << sample("b-roll_market.mxf", 9663676416LL, Orvanta::Pending, 0, proxy)
              << sample("voiceover_take3.wav", 52428800LL, Orvanta::Failed, 37, h264)
              << sample("old_master.avi", 734003200LL, Orvanta::Disabled, 0, h264)
              << sample("timelapse_city.mkv", 2254857830LL, Orvanta::Pending, 0, h264);
        model->addItems(items);
        model->items()[0].encodingTimeMs = 702000;
        model->items()[0].outputPath = "/home/editor/Videos/Deliveries/interview_cam_a.mp4";
        model->items()[1].outputPath = "/home/editor/Videos/Deliveries/interview_cam_b.mp4";
        model->items()[4].errorMessage = "No video frame could be decoded from the input file";
        model->markEncodingStarted(1);
        model->markEncodingStarted(2);
        // Scene objects come from the core's list, so names that exist are bound and the rest show as missing.
        window.sceneDelegate()->tryRefreshScenes();
        window.queueView()->selectRow(3);
        QTimer::singleShot(1500, &window, [&] {
            window.grab().save(QString::fromLocal8Bit(argv[1]));
            app.quit();
        });
    });
    const int result = QApplication::exec();
    return result;
}
