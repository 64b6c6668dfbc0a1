#include "app/DesktopNotifier.h"

#include <QWidget>

#ifdef Q_OS_WIN
#include <QSystemTrayIcon>
#include <QTimer>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>
#endif

namespace Orvanta {

void notifyDesktop(QWidget* window, const QString& title, const QString& body) {
#ifdef Q_OS_WIN
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    // A tray icon only for the message; it goes away once the message has had time to be read.
    auto* tray = new QSystemTrayIcon(window->windowIcon(), window);
    tray->show();
    tray->showMessage(title, body, QSystemTrayIcon::Information);
    QTimer::singleShot(15000, tray, &QObject::deleteLater);
#else
    Q_UNUSED(window);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Orvanta") << uint(0) << QStringLiteral("video-x-generic") << title << body
         << QStringList() << QVariantMap() << int(-1);
    // Asynchronous: the completion box must not wait for a notification daemon that is slow or missing.
    QDBusConnection::sessionBus().asyncCall(call);
#endif
}

} // namespace Orvanta
