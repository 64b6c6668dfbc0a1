#pragma once

#include "QuorvexPro/IClient.h"
#include "access/CoreLoader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A scene file of the named scenes, each with one output node, as the reference core reads it.
inline QByteArray sceneFileText(const QStringList& names) {
    QByteArray text = R"({"version": 1, "scenes": [)";
    for (int i = 0; i < names.size(); ++i) {
        text += (i ? "," : "") + QByteArray(R"({"name": ")") + names[i].toUtf8() +
                R"(", "nodes": [{"type": "output", "container": "mp4"}]})";
    }
    return text + "]}";
}

// The names of a scene list, in its order.
inline QStringList sceneNames(const QuorvexPro::SceneList& scenes) {
    QStringList names;
    for (const auto& scene : scenes) {
        names.append(QString::fromStdString(scene->name));
    }
    return names;
}

// The scene file in a temporary local application data folder, read through the reference core's real scene
// store.
class SceneFileFixture {
    // Declared first, so that the client goes before the factory that loaded its library.
    QTemporaryDir data;
    CoreAccess::ClientFactory factory;

public:
    // Points LOCALAPPDATA at the folder and starts a client of the core in coreHome; false when it does not
    // start.
    bool start(const char* coreHome) {
        qputenv("LOCALAPPDATA", data.path().toUtf8());
        QDir().mkpath(QDir(data.path()).filePath("QuorvexPro"));
        factory = CoreAccess::createCoreFactory(coreHome);
        core = factory();
        return core && core->init({}) >= 0;
    }

    QString folder() const { return data.path(); }
    QString path() const { return QDir(data.path()).filePath("QuorvexPro/scenes.json"); }

    // In place, as a plain write does: the watched file stays the same file.
    bool rewrite(const QStringList& names) const {
        QFile file(path());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(sceneFileText(names)) > 0;
    }

    std::shared_ptr<QuorvexPro::IClient> core;
};
