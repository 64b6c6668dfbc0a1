#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;
namespace Orvanta::Cli {

// What orvanta-cli was asked to do, read from its arguments.
struct CommandLine {
    QString sceneName;
    QString outputDirectory; // empty: the current folder
    QString scenesFile;      // empty: the core's scenes
    QString logFile;         // empty: a file in the core's log folder, made when there is something to say
    QStringList files;       // the arguments (folders by their media files) first, then --files-from, then
                             // narrowed by --slice
    QString queueFile;       // --queue: the files, scenes and folders of a queue the window exported
    std::optional<int> parallel; // --parallel N
    bool parallelAuto = false;   // --parallel auto, which is also the default without --use-app-settings
    bool useAppSettings = false;
    bool listScenes = false;
    bool json = false;
    bool skipExisting = false;
    bool verbose = false;
    bool quiet = false;    // --quiet: only failures and the summary
    bool dryRun = false;   // --dry-run: print each input's scene and output names, write nothing
    bool recursive = true; // folders given bring their subfolders' media files too (not with --no-recursive)
    bool isolate = false;  // --isolate: each item in a worker process of its own
    int itemTimeout = 300; // --item-timeout: seconds without progress before a worker is ended

    // Parses the arguments (the program's name first). Returns an exit code when the program is done (help,
    // version, an error, which it printed), nothing when it should go on.
    std::optional<int> parse(QCoreApplication& app, const QStringList& arguments);
};

} // namespace Orvanta::Cli
