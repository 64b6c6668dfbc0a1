#pragma once

#include "QuorvexPro/IClient.h"

#include <QObject>
#include <QString>

#include <memory>

class QFileSystemWatcher;
class QTimer;

namespace Orvanta {

// The core's scenes, kept in step with its scene file: watches the file and its folder, lets a burst of
// change notices settle, then loads the scenes through the core's scene store and announces the new list.
class SceneCatalogue : public QObject {
    Q_OBJECT

public:
    static constexpr int DebounceMs = 500;

    // Watches at once but loads nothing: reload() once the listeners are connected.
    explicit SceneCatalogue(std::shared_ptr<QuorvexPro::IClient> client, QObject* parent = nullptr);

    const QuorvexPro::SceneList& scenes() const { return sceneList; }
    const QString& sceneFile() const { return file; }

signals:
    // The store gave a new list.
    void scenesLoaded();
    // The scene file is gone, and with it every scene.
    void scenesCleared();

public slots:
    // A notice from the file or its folder: reloads DebounceMs after the last of a burst.
    void noticeChange();
    // Loads now. A failing core keeps the list as it was and announces nothing.
    void reload();

private:
    void rewatchFile();

    std::shared_ptr<QuorvexPro::IClient> client;
    QuorvexPro::SceneList sceneList;
    QFileSystemWatcher* watcher;
    QTimer* debounce;
    QString file;
};

} // namespace Orvanta
