#pragma once

#include "QuorvexPro/IClient.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace RefCore {

// A client's log: one file per client in <local app data>/QuorvexPro/logs, timestamped lines, and the
// front-end's callback when it gave one.
class CoreLog {
public:
    // Opens the file; false when the folder or the file cannot be created (the log then only calls back).
    bool open(QuorvexPro::LogCallback callback);

    void info(const std::string& line) { write("INFO", line); }
    void error(const std::string& line) { write("ERROR", line); }

    const std::filesystem::path& path() const { return filePath; }

private:
    void write(const char* level, const std::string& line);

    std::mutex mutex;
    std::ofstream file;
    std::filesystem::path filePath;
    QuorvexPro::LogCallback callback;
};

} // namespace RefCore
