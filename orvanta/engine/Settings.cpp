/*
 * Reads and writes each setting through the one QSettings object that store() returns. Getters
 * supply a default and bring stored numbers into range, since the store can be edited outside the
 * program; setters call sync() so that the value reaches the store at once, where other processes
 * can read it.
 */
#include "engine/Settings.h"

#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace Orvanta {
namespace {

// These names are what is stored; changing one makes its saved value fall back to the default.
const QString OutputDirectoryKey = QStringLiteral("outputDirectory");
const QString ProcessingModeKey = QStringLiteral("processingMode");
const QString ParallelThreadCountKey = QStringLiteral("parallelThreadCount");
const QString SkipCompletedKey = QStringLiteral("skipCompletedItems");
const QString IsolateItemsKey = QStringLiteral("isolateItems");

// Applied on both reading and writing: 0 becomes 1 and 40 becomes 16.
int clampedThreadCount(int count) {
    return std::clamp(count, Settings::MinParallelThreadCount, Settings::MaxParallelThreadCount);
}

} // namespace

QSettings& Settings::store() {
    // A function-local static is created once even when threads race for it, and destroyed at exit.
    static QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("QuorvexPro"),
                              QStringLiteral("Orvanta"));
    return settings;
}

QString Settings::outputDirectory() {
    return store()
        .value(OutputDirectoryKey, QStandardPaths::writableLocation(QStandardPaths::MoviesLocation))
        .toString();
}

int Settings::processingMode() {
    bool ok = false;
    const int mode = store().value(ProcessingModeKey, Sequential).toInt(&ok);
    return ok ? std::clamp(mode, Sequential, Parallel) : Sequential;
}

int Settings::parallelThreadCount() {
    bool ok = false;
    const int count = store().value(ParallelThreadCountKey, DefaultParallelThreadCount).toInt(&ok);
    // A text that is no number converts to 0, which clamping would turn into 1; ok leads to the
    // default 2 instead.
    return ok ? clampedThreadCount(count) : DefaultParallelThreadCount;
}

bool Settings::skipCompleted() {
    return store().value(SkipCompletedKey, false).toBool();
}

bool Settings::isolateItems() {
    return store().value(IsolateItemsKey, false).toBool();
}

void Settings::setOutputDirectory(const QString& directory) {
    store().setValue(OutputDirectoryKey, directory);
    store().sync();
}

void Settings::setProcessingMode(int mode) {
    // Stored as given; processingMode() clamps it on reading, so 7 comes back as Parallel.
    store().setValue(ProcessingModeKey, mode);
    store().sync();
}

void Settings::setParallelThreadCount(int count) {
    store().setValue(ParallelThreadCountKey, clampedThreadCount(count));
    store().sync();
}

void Settings::setSkipCompleted(bool skip) {
    store().setValue(SkipCompletedKey, skip);
    store().sync();
}

void Settings::setIsolateItems(bool isolate) {
    store().setValue(IsolateItemsKey, isolate);
    store().sync();
}

} // namespace Orvanta
