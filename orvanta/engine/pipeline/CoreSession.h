#pragma once

#include "QuorvexPro/IClient.h"
#include "ffmpeg/Handles.h"

#include <QString>

#include <string>

namespace Orvanta {

// The video track's format, fixed when the session opens: what every frame is converted to.
struct VideoTrackFormat {
    int width = 0;
    int height = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    std::string rotationFilter; // applied first, on the input's own size
};

// The audio track's format, fixed when the session opens: what every sample is converted to.
struct AudioTrackFormat {
    int sampleRate = 0;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    FFmpeg::ChannelLayout layout;

    int channels() const { return layout.get()->nb_channels; }
};

// The core session of one item: the client, the session's output and the tracks it was opened with. Session
// opening fills it; the other units only read it.
struct CoreSession {
    QuorvexPro::IClient* client = nullptr;
    std::string outputPath; // the session's "filename", UTF-8
    bool open = false;
    int videoTrack = -1;
    int audioTrack = -1;
    VideoTrackFormat videoFormat;
    AudioTrackFormat audioFormat;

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
