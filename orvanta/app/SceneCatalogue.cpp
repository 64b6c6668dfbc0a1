/*
 * Turns change notices for the scene file and its folder into one delayed load through the
 * client's scene store. A notice restarts a single-shot timer, and its timeout runs reload. The
 * list is replaced before the signal goes out, so a listener reading scenes() gets the new one.
 */
#include "app/SceneCatalogue.h"

#include "engine/NativePath.h"
#include "platform/LocalAppData.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace Orvanta {

SceneCatalogue::SceneCatalogue(std::shared_ptr<QuorvexPro::IClient> coreClient, QObject* parent)
    : QObject(parent)
    , client(std::move(coreClient))
    , watcher(new QFileSystemWatcher(this))
    , debounce(new QTimer(this))
    , file(fileNameFromPath(Platform::coreSceneFile())) {
    debounce->setSingleShot(true);
    debounce->setInterval(DebounceMs);
    connect(debounce, &QTimer::timeout, this, &SceneCatalogue::reload);
    const QFileInfo info(file);
    // The folder is watched too, because a file that does not exist yet cannot be; its creation
    // shows up as a folder change.
    if (info.absoluteDir().exists()) {
        watcher->addPath(info.absolutePath());
    }
    if (info.exists()) {
        watcher->addPath(info.absoluteFilePath());
    }
    connect(watcher, &QFileSystemWatcher::fileChanged, this, &SceneCatalogue::noticeChange);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &SceneCatalogue::noticeChange);
}

void SceneCatalogue::rewatchFile() {
    const QFileInfo info(file);
    // An editor that saves by replacing the file drops it from the watcher; take it up again.
    if (info.exists() && !watcher->files().contains(info.absoluteFilePath())) {
        watcher->addPath(info.absoluteFilePath());
    }
}

void SceneCatalogue::noticeChange() {
    rewatchFile();
    // Starting a running timer restarts it: notices at 0, 200 and 400 ms give one reload at 900
    // ms.
    debounce->start();
}

void SceneCatalogue::reload() {
    if (!QFileInfo::exists(file)) {
        if (!sceneList.empty()) {
            sceneList.clear();
            emit scenesCleared();
        }
        rewatchFile();
        return;
    }
    const auto store = client ? client->sceneStore() : nullptr;
    QuorvexPro::SceneList loaded;
    // Loaded into a local list, so a failure leaves sceneList untouched.
    if (!store || store->loadScenes(loaded) != 0) {
        rewatchFile();
        return;
    }
    sceneList = std::move(loaded);
    emit scenesLoaded();
    rewatchFile();
}

} // namespace Orvanta
