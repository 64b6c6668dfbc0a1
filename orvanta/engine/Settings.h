#pragma once

#include <QString>

class QSettings;

namespace Orvanta {

// Orvanta's three user settings in the platform's settings store (organisation "QuorvexPro", application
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

    static void setOutputDirectory(const QString& directory);
    static void setProcessingMode(int mode);
    static void setParallelThreadCount(int count);

    // The one store of the program, created on first use.
    static QSettings& store();
};

} // namespace Orvanta
