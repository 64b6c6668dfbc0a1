// orvanta-cli end to end with the reference core: real files in, real files out. What every test of it
// shares.
#pragma once

#include "engine/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifndef ORVANTA_CLI
#error "ORVANTA_CLI must name the built orvanta-cli"
#endif
#ifndef REFCORE_HOME
#error "REFCORE_HOME must name the folder of the built reference core"
#endif

const char* const Scenes = R"json({ "version": 1, "scenes": [
  { "name": "fast", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "ultrafast" } },
    { "type": "audioEncoder", "id": "a", "codec": "aac" },
    { "type": "output", "container": "mp4", "extension": "mp4", "video": "v", "audio": "a" } ] } ] })json";

const char* const TwoOutputScenes = R"json({ "version": 1, "scenes": [
  { "name": "pair", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "ultrafast" } },
    { "type": "output", "container": "mp4", "extension": "mp4", "video": "v" },
    { "type": "output", "container": "matroska", "extension": "mkv", "video": "v",
      "fileName": "${OutputFile.Path}/${OutputFile.Name}_copy.mkv" } ] } ] })json";

const char* const FarmScenes = R"json({ "version": 1, "scenes": [
  { "name": "master and proxy", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "ultrafast" } },
    { "type": "videoEncoder", "id": "p", "codec": "libx264", "width": "80", "options": { "preset": "ultrafast" } },
    { "type": "output", "container": "mp4", "video": "v" },
    { "type": "output", "container": "mp4", "fileName": "${OutputFile.Path}/${OutputFile.Name}_proxy.mp4",
      "video": "p" } ] } ] })json";

struct CliRun {
    int exitCode = -100;
    QString out;
    QString err;
    QList<QJsonObject> events; // every line of standard output that parses as a JSON object
};

QList<QJsonObject> jsonLines(const QString& text);
QList<QJsonObject> eventsNamed(const QList<QJsonObject>& events, const QString& name);
QStringList filesOf(const QList<QJsonObject>& events);
QByteArray contentOf(const QString& path);
// What a folder holds: name -> content, links as "-> target".
QMap<QString, QByteArray> snapshot(const QString& folder);
// Every file that the "completed" events of a --json event stream name.
QStringList completedOutputs(const QByteArray& events);

// A work folder of the test's own (the core's data and Orvanta's settings inside it) and ways to run the
// program there; each test class of the CLI derives from it.
class CliHarness : public QObject {
    Q_OBJECT

protected:
    QTemporaryDir work;
    std::unique_ptr<Fixtures> fixtures;

    QString at(const QString& name) const { return QDir(work.path()).filePath(name); }

    void startCli(QProcess& cli, const QStringList& arguments, const QString& home = REFCORE_HOME,
                  bool checkLeaks = true);
    // Starts orvanta-cli on a long input and returns once it reports progress, so that it is mid-item.
    bool startLongRun(QProcess& cli, const QString& outputs, QByteArray& seen);
    // A short clip with the given file name in a folder of its own.
    QString clip(const QString& folder, const QString& name, double seconds = 0.4);
    int runCli(const QStringList& arguments, QString* out = nullptr, QString* err = nullptr,
               const QString& home = REFCORE_HOME);
    QProcessEnvironment cliEnvironment() const;
    CliRun cli(const QStringList& arguments, const QByteArray& input = {},
               const QProcessEnvironment& environment = {});
    QString writeFile(const QString& name, const QByteArray& contents);
    QString shortClip();
    // 30 s at 640x480: an item that runs long enough to be stopped.
    QString longClip();

private slots:
    void initTestCase();
};
