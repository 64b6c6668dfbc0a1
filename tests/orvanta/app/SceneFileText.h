#pragma once

#include <QByteArray>
#include <QStringList>

// A scene file of the named scenes, each with one output node, as the reference core reads it.
inline QByteArray sceneFileText(const QStringList& names) {
    QByteArray text = R"({"version": 1, "scenes": [)";
    for (int i = 0; i < names.size(); ++i) {
        text += (i ? "," : "") + QByteArray(R"({"name": ")") + names[i].toUtf8() +
                R"(", "nodes": [{"type": "output", "container": "mp4"}]})";
    }
    return text + "]}";
}
