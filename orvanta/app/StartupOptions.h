#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Orvanta {

// The window program's command line: files and folders to queue, --new-window, --help and --version.
struct StartupOptions {
    // Absolute paths, in the order given; folders stay folders (the window takes their media files).
    QStringList paths;
    bool newWindow = false;
    // Set when the program is to print this and exit with exitCode instead of opening a window.
    std::optional<QString> answer;
    int exitCode = 0;

    // arguments: the program's own, Qt's options taken out, file names decoded as fileNameFromNative does;
    // relative paths are taken from workingDirectory.
    static StartupOptions parse(const QStringList& arguments, const QString& workingDirectory);
    // Only --help and --version, from the raw arguments, so that they answer before there is a display.
    static std::optional<QString> information(const QStringList& arguments);
};

} // namespace Orvanta
