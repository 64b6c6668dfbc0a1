#pragma once

#include <QString>

class QWidget;

namespace Orvanta {

// A desktop notification for when the window is not in front: freedesktop Notifications over D-Bus on
// Linux, the system tray's message on Windows. Best effort: a desktop without the service shows nothing.
void notifyDesktop(QWidget* window, const QString& title, const QString& body);

} // namespace Orvanta
