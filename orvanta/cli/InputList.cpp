#include "InputList.h"

#include "engine/NativeFileName.h"

#include <QFile>

#include <cstdio>

namespace InputList {

bool read(const QString& path, QStringList& files, QString& error) {
    QFile list;
    const bool opened = path == QStringLiteral("-")
                            ? list.open(stdin, QIODevice::ReadOnly)
                            : (list.setFileName(path), list.open(QIODevice::ReadOnly));
    if (!opened) {
        error = QStringLiteral("Cannot read the file list %1: %2").arg(path, list.errorString());
        return false;
    }
    const QByteArray text = list.readAll();
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            files.append(Orvanta::fileNameFromNative(line));
        }
    }
    return true;
}

bool parseSlice(const QString& text, int& index, int& count) {
    const QStringList parts = text.split(QLatin1Char('/'));
    bool indexOk = false;
    bool countOk = false;
    if (parts.size() == 2) {
        index = parts[0].toInt(&indexOk);
        count = parts[1].toInt(&countOk);
    }
    return indexOk && countOk && count > 0 && index >= 0 && index < count;
}

QStringList slice(const QStringList& files, int index, int count) {
    const qint64 size = files.size();
    const qint64 first = size * index / count;
    const qint64 end = size * (index + 1) / count;
    return files.mid(first, end - first);
}

} // namespace InputList
