#pragma once

#include "QuorvexPro/IClient.h"

#include <QString>

#include <string>

namespace Orvanta {

// The core session of one item: the client, the session's output and the tracks it was opened with.
struct CoreSession {
    QuorvexPro::IClient* client = nullptr;
    std::string outputPath; // the session's "filename", UTF-8
    bool open = false;
    int videoTrack = -1;
    int audioTrack = -1;

    // Sends "Orvanta: " + text to the core's log.
    void log(const QString& text) const;
};

// Closes an open session without finishing it when the item leaves early; errors are of no use then.
class SessionGuard {
public:
    explicit SessionGuard(CoreSession& session)
        : session(session) {}
    ~SessionGuard();
    SessionGuard(const SessionGuard&) = delete;
    SessionGuard& operator=(const SessionGuard&) = delete;
    void disarm() { armed = false; }

private:
    CoreSession& session;
    bool armed = true;
};

// Sends "Orvanta: " + text to the core's log.
void logLine(QuorvexPro::IClient& client, const QString& text);

// A negative result of the core as it is shown after "error ": the number, followed by its text when it is a
// common system error or one of FFmpeg's own ("-28: No space left on device"). Other numbers are the core's
// own and stay bare: its log says what they mean.
QString coreResultText(int code);

} // namespace Orvanta
