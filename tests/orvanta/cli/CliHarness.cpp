/*
 * Runs the orvanta-cli binary as a child process and turns what it prints and writes into values
 * that tests can compare. initTestCase has to run first: it checks the temporary work folder,
 * stores the scenes there and creates the fixtures object, which the clip helpers dereference.
 * cliEnvironment points the child's data and settings into that folder, and the methods that start
 * the program build on it. The free functions parse JSON lines or read files and folders, and hold
 * no state.
 */
#include "CliHarness.h"

#include <QJsonArray>

QList<QJsonObject> jsonLines(const QString& text) {
    QList<QJsonObject> events;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        // Plain text and broken JSON parse to a null document and an array is no object, so such
        // lines are dropped without an error.
        if (document.isObject()) {
            events.append(document.object());
        }
    }
    return events;
}

QList<QJsonObject> eventsNamed(const QList<QJsonObject>& events, const QString& name) {
    QList<QJsonObject> found;
    for (const QJsonObject& event : events) {
        if (event["event"].toString() == name) {
            found.append(event);
        }
    }
    return found;
}

QStringList filesOf(const QList<QJsonObject>& events) {
    QStringList files;
    for (const QJsonObject& event : events) {
        // An event without a "file" adds an empty string, so the list keeps the length and order
        // of the events.
        files.append(event["file"].toString());
    }
    return files;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    // QDir::System lists broken links too, which QDir::Files alone leaves out. Subfolders and
    // hidden files are not part of the snapshot.
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        files[info.fileName()] =
            info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : contentOf(info.filePath());
    }
    return files;
}

QStringList completedOutputs(const QByteArray& events) {
    QStringList outputs;
    for (const QByteArray& line : events.split('\n')) {
        // The piece after the last newline is empty; it parses to an empty object, whose "event"
        // matches nothing.
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event["event"].toString() == "completed") {
            for (const QJsonValue& output : event["outputs"].toArray()) {
                outputs.append(output.toString());
            }
        }
    }
    return outputs;
}

void CliHarness::startCli(QProcess& cli, const QStringList& arguments, const QString& home, bool checkLeaks) {
    QProcessEnvironment environment = cliEnvironment();
    if (!checkLeaks) {
        // Sixteen processes per round multiply the odds of a rare leak report at exit, which would turn
        // an exit code that this test is about into 1; the other runs check leaks.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    }
    environment.insert("QUORVEXPRO_HOME", home);
    cli.setProcessEnvironment(environment);
    cli.start(ORVANTA_CLI, arguments);
}

bool CliHarness::startLongRun(QProcess& cli, const QString& outputs, QByteArray& seen) {
    const QString input = longClip();
    startCli(cli, {"--scene", "fast", "--output-dir", outputs, "--json", input, input});
    if (!cli.waitForStarted()) {
        return false;
    }
    // The 60 s limit each silent wait, not the whole loop. Output gathers in seen, so a marker
    // split between two reads is still found, and the caller gets the bytes already taken from the
    // process.
    while (!seen.contains("\"progress\"") && cli.waitForReadyRead(60000)) {
        seen += cli.readAllStandardOutput();
    }
    return seen.contains("\"progress\"");
}

QString CliHarness::clip(const QString& folder, const QString& name, double seconds) {
    const QString made = fixtures->h264Clip(QString("clip-%1s.mkv").arg(seconds), seconds, "160x120");
    const QString path = QDir(at(folder)).filePath(name);
    QDir().mkpath(at(folder));
    // QFile::copy refuses to overwrite, so a file left by an earlier call with the same name would
    // make it fail.
    QFile::remove(path);
    return QFile::copy(made, path) ? path : QString();
}

int CliHarness::runCli(const QStringList& arguments, QString* out, QString* err, const QString& home) {
    QProcess cli;
    QProcessEnvironment environment = cliEnvironment();
    environment.insert("QUORVEXPRO_HOME", home);
    cli.setProcessEnvironment(environment);
    cli.start(ORVANTA_CLI, arguments);
    // A program that cannot be started ends up here as well, so -100 covers both that and a
    // timeout; out and err then stay untouched. A crash gives -101 instead.
    if (!cli.waitForFinished(240000)) {
        cli.kill();
        cli.waitForFinished();
        return -100;
    }
    if (out) {
        *out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    }
    if (err) {
        *err = QString::fromLocal8Bit(cli.readAllStandardError());
    }
    return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -101;
}

QProcessEnvironment CliHarness::cliEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUORVEXPRO_HOME", REFCORE_HOME);
    environment.insert("LOCALAPPDATA", QDir(work.path()).filePath("data"));
    // Orvanta's settings live here, away from the user's.
    environment.insert("XDG_CONFIG_HOME", QDir(work.path()).filePath("config"));
    return environment;
}

CliRun CliHarness::cli(const QStringList& arguments, const QByteArray& input,
                       const QProcessEnvironment& environment) {
    QProcess process;
    // A given environment replaces the default completely, including the redirected data and
    // settings folders.
    process.setProcessEnvironment(environment.isEmpty() ? cliEnvironment() : environment);
    process.start(ORVANTA_CLI, arguments);
    CliRun run;
    if (!process.waitForStarted()) {
        return run;
    }
    process.write(input);
    // Closing the channel gives the child end of input; a child that reads to the end would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        // The run still has its initial exit code of -100 and empty output here.
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -101;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    run.events = jsonLines(run.out);
    return run;
}

QString CliHarness::writeFile(const QString& name, const QByteArray& contents) {
    const QString path = QDir(work.path()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        return {};
    }
    return path;
}

QString CliHarness::longClip() {
    return fixtures->h264Clip("long.mkv", 30, "640x480");
}

QString CliHarness::shortClip() {
    return fixtures->h264Clip("short.mkv", 1, "160x120");
}

void CliHarness::initTestCase() {
    QVERIFY(work.isValid());
    // QFile creates no folders, so the path has to exist before the scene file is opened.
    QDir().mkpath(QDir(work.path()).filePath("data/QuorvexPro"));
    QFile scenes(QDir(work.path()).filePath("data/QuorvexPro/scenes.json"));
    QVERIFY(scenes.open(QIODevice::WriteOnly));
    scenes.write(Scenes);
    QDir().mkpath(QDir(work.path()).filePath("fixtures"));
    fixtures = std::make_unique<Fixtures>(QDir(work.path()).filePath("fixtures"));
}
