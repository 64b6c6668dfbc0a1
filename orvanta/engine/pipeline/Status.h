#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace Orvanta {

// What one step of an item's pipeline ends with: done, or failed with a negative code (FFmpeg's or the
// core's) and the text the item shows. Code and text travel together to the one place that reports them.
class [[nodiscard]] Status {
public:
    Status() = default;
    static Status failure(int code, QString text) { return Status(code, std::move(text)); }
    static Status cancelled();
    static Status outOfMemory();
    static Status outOfMemory(int code);

    bool ok() const { return failureCode == 0; }
    int code() const { return failureCode; }
    const QString& text() const { return failureText; }

private:
    Status(int code, QString text)
        : failureCode(code)
        , failureText(std::move(text)) {}

    int failureCode = 0;
    QString failureText;
};

// A step that gives a value when it succeeds; value() only then.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : result(std::move(value)) {}
    Result(Status failure)
        : failureStatus(std::move(failure)) {}

    bool ok() const { return failureStatus.ok(); }
    const Status& status() const { return failureStatus; }
    const T& value() const { return *result; }

private:
    std::optional<T> result;
    Status failureStatus;
};

// FFmpeg's text for an error code.
QString ffmpegError(int code);

} // namespace Orvanta
