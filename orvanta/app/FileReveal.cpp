/*
 * Opens things outside the program: a file or folder in the desktop's file manager, and the core's
 * Designer. Revealing first tries to show the file itself and falls back to its folder when the
 * file is missing or that attempt fails.
 */
#include "app/FileReveal.h"

#include "access/CoreHome.h"
#include "engine/NativePath.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#endif

namespace Orvanta {
namespace {

bool showSelected(const QString& file) {
#ifdef Q_OS_WIN
    // True says only that explorer was started, not that it showed the file.
    return QProcess::startDetached(
        QStringLiteral("explorer.exe"),
        {QStringLiteral("/select,"), QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())});
#else
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The call takes URIs instead of paths, so the absolute path is turned into a file URL first.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString()} << QString();
    // Waits at most 3000 ms, since the caller must know whether to fall back; an error reply and a
    // timeout both give false.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
#endif
}

} // namespace

void revealInExplorer(const QString& path, const QString& folder) {
    if (!path.isEmpty() && QFileInfo(path).isFile() && showSelected(path)) {
        return;
    }
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
    }
}

void startDesigner(const QStringList& arguments) {
#ifdef Q_OS_WIN
    const QString program = QStringLiteral("Designer.exe");
#else
    const QString program = QStringLiteral("Designer");
#endif
    const auto coreHome = CoreAccess::coreHomeDirectory();
    if (!CoreAccess::coreHomeProblem(coreHome).empty()) {
        return; // a relative home would start whatever "Designer" the current folder holds
    }
    const QString home = fileNameFromPath(std::filesystem::path(coreHome));
    QProcess::startDetached(QDir(home).filePath(program), arguments);
}

} // namespace Orvanta
