#pragma once

#include <QString>

class QSettings;

namespace Orvanta {

// Orvanta's user settings in the platform's settings store (organisation "QuorvexPro", application
// "Orvanta"). Readers fetch the value each time; nothing is cached.
class Settings {
public:
    static constexpr int Sequential = 0;
    static constexpr int Parallel = 1;
    static constexpr int DefaultParallelThreadCount = 2;
    static constexpr int MinParallelThreadCount = 1;
    static constexpr int MaxParallelThreadCount = 16;

    static QString outputDirectory();
    static int processingMode();
    static int parallelThreadCount();
    // Whether a batch skips items whose outputs the completion record proves made by the same input and
    // scene (off by default).
    static bool skipCompleted();
    // Whether a batch runs each item in a worker process of its own (off by default).
    static bool isolateItems();

    static void setOutputDirectory(const QString& directory);
    static void setProcessingMode(int mode);
    static void setParallelThreadCount(int count);
    static void setSkipCompleted(bool skip);
    static void setIsolateItems(bool isolate);

    // The one store of the program, created on first use.
    static QSettings& store();
};

} // namespace Orvanta
