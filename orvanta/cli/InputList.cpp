/*
 * Builds a batch's file list from text and cuts it into shares for separate tasks. read appends to
 * the caller's list, and parseSlice must have accepted the numbers before slice divides by them.
 */
#include "InputList.h"

#include "engine/NativeFileName.h"

#include <QFile>

#include <cstdio>

namespace Orvanta::Cli {

namespace InputList {

bool read(const QString& path, bool nullSeparated, QStringList& files, QString& error) {
    QFile list;
    const bool opened = path == QStringLiteral("-")
                            ? list.open(stdin, QIODevice::ReadOnly)
                            : (list.setFileName(path), list.open(QIODevice::ReadOnly));
    if (!opened) {
        error = QStringLiteral("Cannot read the file list %1: %2").arg(path, list.errorString());
        return false;
    }
    QByteArray text;
    while (text.size() <= MaxBytes) {
        // Asks for one byte beyond the limit, which tells a list of exactly MaxBytes from a larger
        // one, also on a pipe whose size is not known.
        const QByteArray chunk = list.read(MaxBytes + 1 - text.size());
        if (chunk.isEmpty()) {
            break;
        }
        text += chunk;
    }
    if (text.size() > MaxBytes) {
        error =
            QStringLiteral("The file list %1 is larger than %2 MiB; split it.").arg(path).arg(MaxBytes >> 20);
        return false;
    }
    if (!nullSeparated && text.contains('\0')) {
        error = QStringLiteral(
                    "The file list %1 has NUL bytes in it; a list that find -print0 wrote needs --null.")
                    .arg(path);
        return false;
    }
    // A final separator leaves an empty last piece, which is skipped below like a blank line.
    for (QByteArray line : text.split(nullSeparated ? '\0' : '\n')) {
        if (!nullSeparated && line.endsWith('\r')) {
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
    // 10 files in 3 slices give 0 to 3, 3 to 6 and 6 to 10, end excluded: each end is the next
    // slice's first, so nothing is lost or doubled. The 64-bit size keeps the product from
    // overflowing an int.
    const qint64 first = size * index / count;
    const qint64 end = size * (index + 1) / count;
    return files.mid(first, end - first);
}

} // namespace InputList

} // namespace Orvanta::Cli
