#pragma once

#include "HostInterfaces.h"
#include "QuorvexPro/IClient.h"
#include "RenderTemplates.h"

#include <string>

namespace Vegas {

// One render of the host's timeline through the core: the formats checked and described, the frames and the
// audio pulled from the host in order, progress and cancel through the host. The caller holds the render
// turn (RenderTurn), which keeps the shared client's one session for it; no other lock is held, so the host's
// callbacks may call the plug-in again.
class RenderSession {
public:
    RenderSession(QuorvexPro::IClient& client, const RenderTemplate& renderTemplate, IRenderHost& host);

    // S_OK: the file is complete. E_ABORT: cancelled. Anything else was shown to the user. The core's session
    // is closed with false on every path but success, so that nothing it wrote stays.
    HRESULT run(const std::string& path, const RenderVideoFormat* video, const RenderAudioFormat* audio);

private:
    HRESULT fail(const std::string& text);
    // A failure of the core: its code, the reason it stands for and the file it concerns.
    HRESULT failInCore(const std::string& what, int error);
    bool countFits(std::int64_t count, const char* unit, std::int64_t microseconds);
    bool describeVideo(const RenderVideoFormat& video);
    bool describeAudio(const RenderAudioFormat& audio);
    bool describe(const RenderVideoFormat* video, const RenderAudioFormat* audio);
    HRESULT writeFrame(std::int64_t index);
    HRESULT writeAudio(std::int64_t end);
    HRESULT progress(std::int64_t frames);

    QuorvexPro::IClient& client;
    const RenderTemplate& renderTemplate;
    IRenderHost& host;
    std::string path;
    QuorvexPro::SessionRecord record;
    std::optional<RenderVideoFormat> videoFormat;
    std::optional<RenderAudioFormat> audioFormat;
    int videoTrack = -1;
    int audioTrack = -1;
    std::int64_t samplesWritten = 0;
    std::int64_t totalMicroseconds = 0;
    std::vector<BYTE> audioBuffer;
};

} // namespace Vegas
