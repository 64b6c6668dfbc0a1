#include "app/WhenDone.h"

#include "app/QueueModel.h"
#include "engine/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>

namespace Orvanta {
namespace {

const QString ActionKey = QStringLiteral("whenDone");
const QString CommandKey = QStringLiteral("whenDoneCommand");

} // namespace

WhenDone::Action WhenDone::action() {
    const int stored = Settings::store().value(ActionKey, int(Notify)).toInt();
    return stored >= Nothing && stored <= RunCommand ? Action(stored) : Notify;
}

void WhenDone::setAction(Action chosen) {
    Settings::store().setValue(ActionKey, int(chosen));
}

QString WhenDone::command() {
    return Settings::store().value(CommandKey).toString();
}

void WhenDone::setCommand(const QString& text) {
    Settings::store().setValue(CommandKey, text);
}

bool WhenDone::writeSummary(const QString& path, const Counts& counts, const QList<QueueItem>& items,
                            QString& error) {
    QJsonArray list;
    for (const QueueItem& item : items) {
        list.append(QJsonObject{{"input", item.filePath},
                                {"scene", item.sceneName},
                                {"status", QueueModel::statusText(item.status)},
                                {"error", item.errorMessage},
                                {"outputs", QJsonArray::fromStringList(item.outputFiles)}});
    }
    const QJsonObject root{{"succeeded", counts.succeeded},
                           {"failed", counts.failed},
                           {"notStarted", counts.notStarted},
                           {"stopped", counts.stopped},
                           {"items", list}};
    QSaveFile out(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !out.open(QIODevice::WriteOnly) ||
        out.write(QJsonDocument(root).toJson()) < 0 || !out.commit()) {
        error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), out.errorString());
        return false;
    }
    return true;
}

bool WhenDone::runCommand(const QString& text, const Counts& counts, const QString& summaryPath,
                          QString& error) {
    QStringList arguments = QProcess::splitCommand(text);
    if (arguments.isEmpty()) {
        error = QStringLiteral("No command is set (Settings, When a Batch Ends).");
        return false;
    }
    const QString program = arguments.takeFirst();
    arguments.append(summaryPath);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANTA_SUCCEEDED"), QString::number(counts.succeeded));
    environment.insert(QStringLiteral("ORVANTA_FAILED"), QString::number(counts.failed));
    environment.insert(QStringLiteral("ORVANTA_NOT_STARTED"), QString::number(counts.notStarted));
    environment.insert(QStringLiteral("ORVANTA_STOPPED"),
                       counts.stopped ? QStringLiteral("1") : QStringLiteral("0"));
    environment.insert(QStringLiteral("ORVANTA_SUMMARY"), summaryPath);
    process.setProcessEnvironment(environment);
    if (!process.startDetached()) {
        error = QStringLiteral("%1: %2").arg(program, process.errorString());
        return false;
    }
    return true;
}

} // namespace Orvanta
