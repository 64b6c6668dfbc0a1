#include "app/StartupOptions.h"

#include <QCommandLineParser>
#include <QDir>

namespace Orvanta {

namespace {

constexpr int ExitUsage = 2;

const char* const Description =
    "Orvanta transcodes queues of media files through Quorvex Pro scenes.\n"
    "Files and folders given are added to the queue as Add Files and Add Folder do (a folder brings its "
    "media "
    "files,\nsubfolders included). While an Orvanta window is open, a second orvanta hands its files to that "
    "window\nand exits.";

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Prints this help and exits.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Prints the version and exits.")};
    QCommandLineOption newWindow{QStringLiteral("new-window"),
                                 QStringLiteral("Opens a window of its own even when one is open already.")};
    bool parsed = false;

    explicit Parser(const QStringList& arguments) {
        parser.setApplicationDescription(QString::fromUtf8(Description));
        parser.addOptions({help, version, newWindow});
        parser.addPositionalArgument(QStringLiteral("paths"),
                                     QStringLiteral("Media files and folders to add to the queue."),
                                     QStringLiteral("[FILE|FOLDER...]"));
        parsed = parser.parse(arguments);
    }

    std::optional<QString> information() const {
        if (parser.isSet(help)) {
            // The usage line names the program as typed, or not at all without an application object.
            QString text = parser.helpText();
            const qsizetype start = text.indexOf(QLatin1Char(' ')) + 1;
            return text.replace(start, text.indexOf(QLatin1Char(' '), start) - start,
                                QStringLiteral("orvanta"));
        }
        if (parser.isSet(version)) {
            return QStringLiteral("orvanta %1\n").arg(QStringLiteral(ORVANTA_VERSION));
        }
        return std::nullopt;
    }
};

} // namespace

std::optional<QString> StartupOptions::information(const QStringList& arguments) {
    return Parser(arguments).information();
}

StartupOptions StartupOptions::parse(const QStringList& arguments, const QString& workingDirectory) {
    const Parser command(arguments);
    StartupOptions options;
    if (!command.parsed) {
        options.answer = command.parser.errorText() + QStringLiteral("\nSee orvanta --help.\n");
        options.exitCode = ExitUsage;
        return options;
    }
    options.answer = command.information();
    options.newWindow = command.parser.isSet(command.newWindow);
    const QDir base(workingDirectory);
    for (const QString& path : command.parser.positionalArguments()) {
        options.paths.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    return options;
}

} // namespace Orvanta
