/*
 * Writes timestamped lines to a log file and hands the same text to an optional callback. Opening
 * stores the callback first and then builds a file name from the local time, the process id and a
 * process-wide counter, so lines still reach the callback when the file cannot be opened. One
 * mutex covers both targets, so lines from several threads do not mix.
 */
#include "CoreLog.h"

#include "platform/LocalAppData.h"

#include <atomic>
#include <chrono>
#include <ctime>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
// localtime_s takes its two arguments in the reverse order of localtime_r, so the macro swaps
// them.
#define localtime_r(seconds, result) localtime_s(result, seconds)
#else
#include <unistd.h>
#endif

namespace RefCore {
namespace {

std::string timestamp(const char* format, bool milliseconds) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64] = {};
    std::strftime(buffer, sizeof(buffer), format, &local);
    std::string text = buffer;
    if (milliseconds) {
        // The remainder is the part within the current second: 1234007 ms since the epoch leaves
        // 7, printed as ".007".
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        char fraction[8] = {};
        std::snprintf(fraction, sizeof(fraction), ".%03d", int(ms));
        text += fraction;
    }
    return text;
}

std::atomic<int> logSequence{0};

} // namespace

bool CoreLog::open(QuorvexPro::LogCallback logCallback) {
    const std::lock_guard lock(mutex);
    callback = std::move(logCallback);
    const auto folder = Platform::coreLogsDirectory();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Several clients of one process log at once (parallel batches), so each gets its own file.
    filePath = folder / ("quorvexpro-" + timestamp("%Y%m%d-%H%M%S", false) + "-" + std::to_string(getpid()) +
                         "-" + std::to_string(++logSequence) + ".log");
    file.open(filePath, std::ios::app);
    return file.is_open();
}

void CoreLog::write(const char* level, const std::string& line) {
    const std::string text = timestamp("%Y-%m-%d %H:%M:%S", true) + " " + level + " " + line;
    const std::lock_guard lock(mutex);
    if (file.is_open()) {
        file << text << '\n';
        file.flush();
    }
    // The callback runs with the mutex held, so it must not log through this object again.
    if (callback) {
        callback(text);
    }
}

} // namespace RefCore
