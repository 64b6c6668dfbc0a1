/*
 * Turns the program's arguments into the fields of CommandLine, or ends the run early with an exit
 * code. The options are declared first and parsed in one go; help and version answer before any
 * value is checked, so a bad --parallel does not hide them. The values then go into the fields and
 * are validated in turn, and the first error ends the parse. The file list comes last: arguments
 * first, then the lists, then the cut to a slice. Fields are filled before their checks, so they
 * hold a usable request only when parse returns nothing.
 */
#include "CommandLine.h"

#include "InputList.h"
#include "engine/MediaFiles.h"
#include "engine/Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>

extern "C" {
#include <libavutil/avutil.h>
}

#include <cstdio>

namespace Orvanta::Cli {

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitUsage = 2;

// Shown by --help above the options. The statuses over 128 are 128 plus the signal's number, as
// shells report them: 130 is SIGINT (2), 143 is SIGTERM (15). A status that changes elsewhere has
// to change here too.
const char* const Description =
    "Transcodes media files through a Quorvex Pro scene, several at once as the machine allows "
    "(--parallel).\n"
    "Outputs never overwrite a file: a name that exists gets \" (1)\", \" (2)\", ...\n"
    "\n"
    "Exit status: 0 every item succeeded or was skipped; 1 an item failed; 2 bad arguments, no core or no "
    "scenes;\n"
    "130 stopped by SIGINT (Ctrl+C); 143 stopped by SIGTERM; 129 stopped by SIGHUP (the terminal closed);\n"
    "141 stopped because nobody reads standard output any more.\n"
    "A second SIGINT or SIGTERM while a stop waits for the core ends at once, after removing this run's\n"
    "unfinished files and placeholders; the exit status is that of the second signal.";

int fail(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return ExitUsage;
}

void print(const QString& text) {
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

QCommandLineOption option(const char* name, const char* help, const char* valueName = nullptr) {
    return valueName ? QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(help),
                                          QString::fromLatin1(valueName))
                     : QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(help));
}

// An option with a one-letter form for the common ones.
QCommandLineOption option(char letter, const char* name, const char* help, const char* valueName = nullptr) {
    const QStringList names{QString(QLatin1Char(letter)), QString::fromLatin1(name)};
    return valueName ? QCommandLineOption(names, QString::fromUtf8(help), QString::fromLatin1(valueName))
                     : QCommandLineOption(names, QString::fromUtf8(help));
}

} // namespace

// To add an option, declare it, list it in the loop that registers them, and read it after the
// help and version branches; a check on the final files has to come after the slice.
std::optional<int> CommandLine::parse(QCoreApplication& app, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Description));
    const QCommandLineOption helpOption = parser.addHelpOption();
    // Declared by hand: Qt's addVersionOption would also take -v, which is --verbose here.
    const QCommandLineOption versionOption = option("version", "Prints the version and exits.");
    const QCommandLineOption sceneOption = option('s', "scene", "The scene to encode with.", "NAME");
    const QCommandLineOption scenesOption =
        option("scenes", "Reads the scenes from FILE (never written) instead of the core's.", "FILE");
    const QCommandLineOption outputOption =
        option('o', "output-dir", "Where the outputs go (default: the current folder).", "DIR");
    const QCommandLineOption listOption = option("list-scenes", "Lists the scenes (as JSON with --json).");
    const QCommandLineOption parallelOption = option('j', "parallel",
                                                     "Runs N items at once, each with its own core client (1 "
                                                     "to 16), or \"auto\" (the default): as many as "
                                                     "the machine's cores keep busy, at most one per file.",
                                                     "N");
    const QCommandLineOption settingsOption =
        option("use-app-settings", "Runs the items as Orvanta's settings say (one at a time or several at "
                                   "once) instead of --parallel auto.");
    const QCommandLineOption skipOption =
        option("skip-existing",
               "Skips an item that the output folder's completion record says this input made with this "
               "scene as it is now, while every output it names is still there at its size; any other item "
               "is encoded, under the next free name. Waits for an item that another run is making.");
    const QCommandLineOption filesFromOption = option(
        "files-from", "Adds the files listed in FILE, one per line (\"-\": standard input), at most 64 MiB.",
        "FILE");
    const QCommandLineOption nullOption(
        {QStringLiteral("0"), QStringLiteral("null")},
        QStringLiteral("The --files-from lists separate names by NUL bytes, as "
                       "find -print0 writes them."));
    const QCommandLineOption sliceOption = option(
        "slice", "Runs only slice INDEX of COUNT equal, contiguous slices of the files (0 <= INDEX < COUNT).",
        "INDEX/COUNT");
    const QCommandLineOption jsonOption =
        option("json", "Prints one JSON object per line for every event (see docs/cli.md).");
    const QCommandLineOption logOption =
        option("log-file", "Appends the core's and FFmpeg's messages and every outcome to FILE.", "FILE");
    const QCommandLineOption verboseOption =
        option('v', "verbose", "Also shows FFmpeg's and the core's messages on the terminal.");
    const QCommandLineOption quietOption =
        option('q', "quiet", "Prints only failures and the summary: no progress, no line per finished file.");
    const QCommandLineOption recursiveOption = option(
        "no-recursive", "A folder given brings only its own media files, not those of its subfolders.");
    const QCommandLineOption dryRunOption = option(
        "dry-run", "Prints each input, its scene and the output names it would get, and writes nothing.");
    const QCommandLineOption isolateOption = option(
        "isolate", "Runs each file in a worker process of its own: a core that crashes or hangs fails that "
                   "file only, and the batch goes on.");
    const QCommandLineOption itemTimeoutOption =
        option("item-timeout",
               "With --isolate: how many seconds a file may go without progress before its worker is ended "
               "(default: 300).",
               "SECONDS");
    const QCommandLineOption queueOption =
        option("queue",
               "Runs the Ready and Failed items of a queue exported by Orvanta's window, each with its own "
               "scene and output folder (instead of --scene and files).",
               "FILE");
    // An option that is declared but left out here is unknown to the parser, so giving it fails
    // the parse. The help lists the options in this order.
    for (const auto* each :
         {&versionOption,   &sceneOption,    &scenesOption,  &outputOption,      &listOption,
          &parallelOption,  &settingsOption, &skipOption,    &filesFromOption,   &nullOption,
          &sliceOption,     &jsonOption,     &logOption,     &verboseOption,     &quietOption,
          &recursiveOption, &dryRunOption,   &isolateOption, &itemTimeoutOption, &queueOption}) {
        parser.addOption(*each);
    }
    parser.addPositionalArgument(
        QStringLiteral("files"),
        QStringLiteral("The media files to transcode; a folder brings its media files, subfolders included."),
        QStringLiteral("[FILE|FOLDER...]"));

    // parse only reports an error, whereas process would print it and exit with 1; this way bad
    // arguments end with ExitUsage. An unknown option fails here even next to --help.
    if (!parser.parse(arguments)) {
        return fail(parser.errorText() + QStringLiteral("\nSee orvanta-cli --help."));
    }
    // process reads the application's own arguments again, not the list passed in, so both must
    // hold --help-all for it to print and exit.
    if (parser.isSet(QStringLiteral("help-all"))) {
        parser.process(app); // prints the help with Qt's own options and exits with 0
    }
    if (parser.isSet(helpOption)) {
        // The usage line names the program as typed; help2man and readers want its name.
        QString help = parser.helpText();
        // In "Usage: ./orvanta-cli [options]" the first space is at 6 and the second at 20, so the
        // 13 characters from 7 on are the program as typed and give way to the application's name.
        const qsizetype program = help.indexOf(QLatin1Char(' '), 0);
        const qsizetype end = help.indexOf(QLatin1Char(' '), program + 1);
        print(help.replace(program + 1, end - program - 1, QCoreApplication::applicationName()));
        return ExitSuccess;
    }
    if (parser.isSet(versionOption)) {
        print(QStringLiteral("%1 %2\nFFmpeg %3")
                  .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                       QString::fromUtf8(av_version_info())));
        return ExitSuccess;
    }

    // An option not given yields an empty string and one given twice its last value, so an empty
    // value cannot be told from a missing one here.
    sceneName = parser.value(sceneOption);
    scenesFile = parser.value(scenesOption);
    outputDirectory = parser.value(outputOption);
    logFile = parser.value(logOption);
    listScenes = parser.isSet(listOption);
    json = parser.isSet(jsonOption);
    skipExisting = parser.isSet(skipOption);
    verbose = parser.isSet(verboseOption);
    quiet = parser.isSet(quietOption);
    recursive = !parser.isSet(recursiveOption);
    dryRun = parser.isSet(dryRunOption);
    if (quiet && (verbose || json)) {
        return fail(QStringLiteral("--quiet does not go with --verbose or --json.\nSee orvanta-cli --help."));
    }
    useAppSettings = parser.isSet(settingsOption);
    // auto is kept apart from the number: -j 4 sets parallel to 4, -j auto sets only parallelAuto,
    // and without -j both stay unset, which leaves the choice to the caller.
    parallelAuto = parser.value(parallelOption) == QStringLiteral("auto");
    if (parser.isSet(parallelOption) && !parallelAuto) {
        bool ok = false;
        const int count = parser.value(parallelOption).toInt(&ok);
        // toInt clears ok for text such as "4x" or an empty value. The bounds come from Settings,
        // but the message and the option's help spell out 1 and 16, so they have to change
        // together.
        if (!ok || count < Orvanta::Settings::MinParallelThreadCount ||
            count > Orvanta::Settings::MaxParallelThreadCount) {
            return fail(QStringLiteral("--parallel takes a number from 1 to 16, or auto."));
        }
        parallel = count;
    }

    isolate = parser.isSet(isolateOption);
    if (parser.isSet(itemTimeoutOption)) {
        bool ok = false;
        // Written only when the option is given, so the default of 300 from the header stays
        // otherwise. 0 is refused, since a limit of 0 would count every pause as a hang.
        itemTimeout = parser.value(itemTimeoutOption).toInt(&ok);
        if (!ok || itemTimeout < 1) {
            return fail(QStringLiteral("--item-timeout takes a number of seconds, at least 1."));
        }
    }

    queueFile = parser.value(queueOption);
    // A queue item carries its own scene and files, so any other source of them is refused.
    // --output-dir may still be given, as an item without a folder of its own falls back to a
    // default.
    if (!queueFile.isEmpty() && (!parser.positionalArguments().isEmpty() || parser.isSet(filesFromOption) ||
                                 parser.isSet(sliceOption) || parser.isSet(sceneOption))) {
        return fail(QStringLiteral("--queue brings its own files and scenes: give no --scene, files, "
                                   "--files-from or --slice with it."));
    }
    const Orvanta::MediaFiles::ExpandedPaths expanded =
        Orvanta::MediaFiles::expandFolders(parser.positionalArguments(), recursive);
    files = expanded.files;
    for (const QString& folder : expanded.emptyFolders) {
        std::fprintf(
            stderr, "%s\n",
            QStringLiteral("The folder %1 holds no media files.").arg(folder).toLocal8Bit().constData());
    }
    // --files-from may be given several times: the lists are appended in the order given, and one
    // that fails ends the parse. --null applies to all of them.
    for (const QString& list : parser.values(filesFromOption)) {
        QString error;
        if (!InputList::read(list, parser.isSet(nullOption), files, error)) {
            return fail(error);
        }
    }
    // Cut only after all sources are joined: tasks started with the same arguments and COUNT, one
    // per INDEX, then share out the whole list with no file missed or run twice.
    if (parser.isSet(sliceOption)) {
        int index = 0;
        int count = 0;
        if (!InputList::parseSlice(parser.value(sliceOption), index, count)) {
            return fail(
                QStringLiteral(
                    "--slice takes INDEX/COUNT with 0 <= INDEX < COUNT, for example 3/10; got \"%1\".")
                    .arg(parser.value(sliceOption)));
        }
        files = InputList::slice(files, index, count);
    } else if (!listScenes && files.isEmpty() && queueFile.isEmpty()) {
        // An empty slice is a task with nothing to do; no files at all is a mistake.
        return fail(QStringLiteral("No file to encode: give --scene NAME and at least one file.\n"
                                   "See orvanta-cli --help."));
    }
    // What is missing and where to find it, not the whole help.
    if (!listScenes && sceneName.isEmpty() && queueFile.isEmpty()) {
        // An empty slice gets this far too and still needs a scene, so a command without one fails
        // in every task and not just in those that have files.
        return fail(QStringLiteral("No scene: give --scene NAME.\n"
                                   "orvanta-cli --list-scenes lists the scenes."));
    }
    return std::nullopt;
}

} // namespace Orvanta::Cli
