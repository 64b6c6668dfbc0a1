#pragma once

#include <QString>

#include <atomic>
#include <functional>

namespace Orvanta {

// The lines of the core's and FFmpeg's log that one item caused, handed on as they come. A damaged input can
// make FFmpeg complain on every frame: after MaxLines lines one more says that the rest is in the whole log
// only, and later ones are dropped. Safe to call from any thread.
class ItemLog {
public:
    static constexpr int MaxLines = 2000;

    explicit ItemLog(std::function<void(const QString& line)> deliver);

    void add(const QString& line);

private:
    const std::function<void(const QString&)> deliver;
    std::atomic<int> count{0};
};

} // namespace Orvanta
