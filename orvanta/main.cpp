#include "app/Startup.h"
#include "app/StartupOptions.h"
#include "engine/NativeFileName.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Arguments as the platform gave them, so that file names that are no UTF-8 still open.
QStringList nativeArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(Orvanta::fileNameFromNative(QByteArray(argv[i])));
    }
    return arguments;
}

void print(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char** argv) {
    if (const auto answer = Orvanta::StartupOptions::information(nativeArguments(argc, argv))) {
        print(stdout, *answer);
        return 0;
    }
    // The X11 instance name is the desktop id, so that WM_CLASS ties the window to its desktop entry. Only
    // the xcb platform takes -name out of the arguments; the others leave it, and it is dropped below.
    std::vector<char*> qtArguments(argv, argv + argc);
    char nameOption[] = "-name";
    std::string desktopId = Orvanta::Startup::DesktopId;
    qtArguments.insert(qtArguments.begin() + 1, {nameOption, desktopId.data()});
    qtArguments.push_back(nullptr);
    int qtCount = argc + 2;
    QApplication app(qtCount, qtArguments.data());
    // Qt took its own options out; what is left is the program's.
    std::vector<char*> left(qtArguments.begin(), qtArguments.begin() + qtCount);
    if (left.size() >= 3 && left[1] == nameOption && left[2] == desktopId.data()) {
        left.erase(left.begin() + 1, left.begin() + 3);
    }
    const Orvanta::StartupOptions options =
        Orvanta::StartupOptions::parse(nativeArguments(int(left.size()), left.data()), QDir::currentPath());
    if (options.answer) {
        print(options.exitCode == 0 ? stdout : stderr, *options.answer);
        return options.exitCode;
    }
    return Orvanta::Startup::run(app, CoreAccess::systemEnvironmentStore(), options);
}
