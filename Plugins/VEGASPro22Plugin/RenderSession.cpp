/*
 * Carries one timeline from the host to the core: it checks the host's formats, records them as
 * tracks, opens the core's session and then pulls pictures and audio from the host and pushes them
 * on. run drives the whole course. describe must come before the writing, since it sets the
 * formats and track numbers that writeFrame, writeAudio and progress read, and samplesWritten
 * marks how far the audio has come. A failure is shown to the user where it is found and its
 * result is passed up unchanged; a cancel travels the same way as E_ABORT.
 */
#include "RenderSession.h"

#include "FailureReason.h"
#include "HostFormats.h"
#include "HostText.h"
#include "QuorvexPro/Keys.h"
#include "RenderMessages.h"
#include "platform/HostVersion.h"
#include "platform/LocalAppData.h"
#include "scene/SceneLeftovers.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <utility>

namespace Vegas {
namespace {

namespace Keys = QuorvexPro::Keys;

// Audio without video, and audio after the last frame, goes to the core in blocks of this many samples.
constexpr std::int64_t AudioBlockSamples = 4096;
constexpr std::int64_t Microseconds = 1000000;
// The host reports progress in microseconds as a 64-bit count, and FFmpeg's own time base is microseconds
// too: a timeline must last less than this (about 292,000 years).
constexpr std::int64_t MaxMicroseconds = INT64_MAX;

// value * multiplier / divisor (all positive) without an overflow in between; MaxMicroseconds when the result
// does not fit. Frame and sample counts near 10^13 times a million do not fit in 64 bits.
std::int64_t scaled(std::int64_t value, std::int64_t multiplier, std::int64_t divisor) {
    // The division drops the fraction: 100 frames at 30000/1001 per second give 100 * 1001000000 /
    // 30000 = 3336666 microseconds.
    const __int128 result = __int128(value) * multiplier / divisor;
    // A result equal to the limit is treated as one that does not fit, so countFits can take this
    // one value as the sign of a timeline that is too long.
    return result >= __int128(MaxMicroseconds) ? MaxMicroseconds : std::int64_t(result);
}

// Closes the core's session with false unless the render finished it; errors of that close are of no use.
class OpenSession {
public:
    explicit OpenSession(QuorvexPro::IClient& client)
        : client(&client) {}
    ~OpenSession() {
        if (client) {
            client->close(false);
        }
    }
    OpenSession(const OpenSession&) = delete;
    OpenSession& operator=(const OpenSession&) = delete;
    // The pointer is cleared before the result of close(true) is known, so the destructor does not
    // close a second time even when finishing failed.
    int finish() { return std::exchange(client, nullptr)->close(true); }

private:
    QuorvexPro::IClient* client;
};

} // namespace

std::string RenderMessages::coreFailure(const std::string& what, int error, const std::string& reason) {
    return what + (reason.empty() ? std::string() : ": " + reason) + " (error " + std::to_string(error) +
           ").\n\nThe Quorvex Pro log in " + pathText(Platform::coreLogsDirectory()) + " has the details.";
}

RenderSession::RenderSession(QuorvexPro::IClient& client, const RenderTemplate& renderTemplate,
                             IRenderHost& host)
    : client(client)
    , renderTemplate(renderTemplate)
    , host(host) {}

// Returns E_FAIL so that a caller can show the text and leave in one statement; the describing
// methods drop the result and return false instead.
HRESULT RenderSession::fail(const std::string& text) {
    host.ShowMessage(toWide(RenderMessages::Title).c_str(), toWide(text).c_str(), MessageError);
    return E_FAIL;
}

HRESULT RenderSession::failInCore(const std::string& what, int error) {
    // With an error code the path lookup reports a failure without throwing, so the message about
    // the core's error still gets shown.
    std::error_code ignored;
    const auto target = std::filesystem::absolute(pathFromText(path), ignored);
    return fail(
        RenderMessages::coreFailure(what, error, failureReason(error, target, *renderTemplate.scene)));
}

// A count the host gives must be positive, and the timeline it makes must fit the microseconds of progress.
bool RenderSession::countFits(std::int64_t count, const char* unit, std::int64_t microseconds) {
    // Tested before the duration, because scaled expects positive values and its result for a
    // count of zero or less means nothing here.
    if (count <= 0) {
        fail("Quorvex Pro cannot render " + std::to_string(count) + " " + unit + " to \"" + path +
             "\": the host must give a positive number of " + unit + ".");
        return false;
    }
    if (microseconds == MaxMicroseconds) {
        fail("Quorvex Pro cannot render " + std::to_string(count) + " " + unit + " to \"" + path +
             "\": that lasts longer than the 2^63 microseconds (about 292,000 years) it can count.");
        return false;
    }
    return true;
}

bool RenderSession::describeVideo(const RenderVideoFormat& video) {
    const auto layout = pixelLayoutInfo(video.pixelLayout);
    const auto order = fieldOrderName(video.fieldOrder);
    // The rate must be positive before scaled divides by its numerator. Later code also relies on
    // this test when it reads the layout without asking again.
    if (!layout || !order || video.width <= 0 || video.height <= 0 || video.rateNumerator <= 0 ||
        video.rateDenominator <= 0) {
        fail("Quorvex Pro cannot take the host's video format (" + std::to_string(video.width) + "x" +
             std::to_string(video.height) + ", pixel layout " + std::to_string(video.pixelLayout) +
             ", field order " + std::to_string(video.fieldOrder) + ").");
        return false;
    }
    // A frame lasts denominator / numerator seconds: 300 frames at 30000/1001 make 10010000
    // microseconds.
    const auto microseconds =
        scaled(video.frameCount, Microseconds * video.rateDenominator, video.rateNumerator);
    if (!countFits(video.frameCount, "frames", microseconds)) {
        return false;
    }
    totalMicroseconds = std::max(totalMicroseconds, microseconds);
    videoFormat = video;
    // The size before push_back is the index the new track gets; writeFrame passes it to the core.
    videoTrack = int(record.tracks.size());
    // An unknown pixel aspect does not stop the render, unlike a bad size or rate: if either part
    // is zero or less, both are replaced to give 1:1.
    const bool aspectKnown = video.aspectNumerator > 0 && video.aspectDenominator > 0;
    record.tracks.push_back({{Keys::Type, std::string(Keys::TypeVideo)},
                             {Keys::Width, std::int64_t(video.width)},
                             {Keys::Height, std::int64_t(video.height)},
                             {Keys::Format, std::string(layout->format)},
                             {Keys::TimebaseNum, std::int64_t(video.rateDenominator)},
                             {Keys::TimebaseDen, std::int64_t(video.rateNumerator)},
                             {Keys::AspectNum, std::int64_t(aspectKnown ? video.aspectNumerator : 1)},
                             {Keys::AspectDen, std::int64_t(aspectKnown ? video.aspectDenominator : 1)},
                             {Keys::FieldOrder, *order}});
    return true;
}

bool RenderSession::describeAudio(const RenderAudioFormat& audio) {
    const auto layout = sampleLayoutInfo(audio.sampleLayout);
    // writeAudio uses one plane entry per channel for planar sound, so that layout is held to 8
    // channels. Interleaved sound needs a single entry whatever the count.
    if (!layout || audio.sampleRate <= 0 || audio.channels <= 0 || (layout->planar && audio.channels > 8)) {
        fail("Quorvex Pro cannot take the host's audio format (" + std::to_string(audio.sampleRate) +
             " Hz, " + std::to_string(audio.channels) + " channels, sample layout " +
             std::to_string(audio.sampleLayout) + ").");
        return false;
    }
    const auto microseconds = scaled(audio.sampleCount, Microseconds, audio.sampleRate);
    if (!countFits(audio.sampleCount, "samples", microseconds)) {
        return false;
    }
    // The total is that of the longer track: 10 seconds of video beside 12 seconds of audio give
    // 12000000.
    totalMicroseconds = std::max(totalMicroseconds, microseconds);
    audioFormat = audio;
    // Video is described first, so the audio is track 1 beside a picture and track 0 alone.
    audioTrack = int(record.tracks.size());
    record.tracks.push_back({{Keys::Type, std::string(Keys::TypeAudio)},
                             {Keys::SamplingRate, std::int64_t(audio.sampleRate)},
                             {Keys::Format, std::string(layout->format)},
                             {Keys::ChannelLayout, channelLayoutName(audio.channels)},
                             {Keys::ChannelCount, std::int64_t(audio.channels)}});
    return true;
}

bool RenderSession::describe(const RenderVideoFormat* video, const RenderAudioFormat* audio) {
    record.session[Keys::Filename] = path;
    record.session[Keys::Application] = std::string("VEGAS Pro");
    record.session[Keys::ApplicationVersion] = Platform::hostFileVersion();
    // A format of a kind the scene does not write is not looked at.
    if (renderTemplate.video && video && !describeVideo(*video)) {
        return false;
    }
    if (renderTemplate.audio && audio && !describeAudio(*audio)) {
        return false;
    }
    // Reached with no track when the host passed null for each kind that the scene writes; a scene
    // with both kinds can still render with just one of them.
    if (record.tracks.empty()) {
        fail(std::string("The scene \"") + renderTemplate.scene->name + "\" writes " +
             (renderTemplate.video ? "video" : "audio") + ", and the host gives none to render.");
        return false;
    }
    return true;
}

HRESULT RenderSession::run(const std::string& target, const RenderVideoFormat* video,
                           const RenderAudioFormat* audio) {
    path = target;
    if (path.empty()) {
        return fail("The host named no file to render to.");
    }
    // describe has already shown the reason, so no second box follows.
    if (!describe(video, audio)) {
        return E_FAIL;
    }
    client.event("export",
                 {{"dimension1", "VEGAS Pro"}, {"dimension2", "VEGAS Pro " + Platform::hostFileVersion()}});
    // A render of this host that was killed left its partial files; the engine clears them the same way.
    OutputFiles::clearSceneLeftovers(*renderTemplate.scene, pathFromText(path));
    client.setScene(renderTemplate.scene);
    const int opened = client.open(record);
    if (opened < 0) {
        // The guard that closes the session is created only after a successful open, so a failed
        // one is closed by hand.
        client.close(false);
        return failInCore("Quorvex Pro could not start to render \"" + path + "\" with the scene \"" +
                              renderTemplate.scene->name + "\"",
                          opened);
    }
    // From here on, each return before finish, whether from a failure or a cancel, closes the
    // session with false through the destructor.
    OpenSession session(client);
    // Without video the count is 0, the frame loop is skipped and the loop below it writes all the
    // audio.
    const std::int64_t frames = videoFormat ? videoFormat->frameCount : 0;
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        if (const HRESULT result = writeFrame(frame); result != S_OK) {
            return result;
        }
        // The end is computed from the start of the timeline each time, so rounding does not add
        // up. At 48000 Hz and 30000/1001 frames per second it is 1601 after the first frame and
        // 3203 after the second, which makes blocks of 1601 and 1602 samples. Audio shorter than
        // the video stops at its own count, after which writeAudio has nothing to do.
        if (audioFormat) {
            // The audio that plays during this frame, so that both tracks advance together.
            const std::int64_t end =
                scaled(frame + 1, std::int64_t(audioFormat->sampleRate) * videoFormat->rateDenominator,
                       videoFormat->rateNumerator);
            if (const HRESULT result = writeAudio(std::min(end, audioFormat->sampleCount)); result != S_OK) {
                return result;
            }
        }
        if (const HRESULT result = progress(frame + 1); result != S_OK) {
            return result;
        }
    }
    // Takes the audio left after the last frame, or all of it when there is no video. Each step is
    // one block, so the user can cancel between blocks.
    while (audioFormat && samplesWritten < audioFormat->sampleCount) {
        if (HRESULT result =
                writeAudio(std::min(samplesWritten + AudioBlockSamples, audioFormat->sampleCount));
            result != S_OK) {
            return result;
        }
        // The frame count no longer changes here; the reported time moves on through
        // samplesWritten.
        if (const HRESULT result = progress(frames); result != S_OK) {
            return result;
        }
    }
    // Only a render that got through both loops is closed with true; the core can still fail at
    // this point, so the result is checked.
    if (const int closed = session.finish(); closed < 0) {
        return failInCore("Quorvex Pro could not finish \"" + path + "\"", closed);
    }
    return S_OK;
}

HRESULT RenderSession::writeFrame(std::int64_t index) {
    const BYTE* pixels = nullptr;
    LONG stride = 0;
    // The optional holds a value because describeVideo refused unknown layouts.
    const auto layout = *pixelLayoutInfo(videoFormat->pixelLayout);
    const std::int64_t rowBytes = std::int64_t(videoFormat->width) * layout.bytesPerPixel;
    // Anything but S_OK counts as no picture, even another success code. The stride may exceed the
    // row, as with padding, but a shorter or negative one is refused: 1920 pixels of bgr24 need at
    // least 5760 bytes.
    if (host.GetVideoFrame(index, &pixels, &stride) != S_OK || !pixels || stride < rowBytes) {
        return fail("The host gave no picture for frame " + std::to_string(index) + " of \"" + path +
                    "\"; the render was stopped.");
    }
    QuorvexPro::Planes planes{};
    QuorvexPro::LineSizes lineSizes{};
    // With 1080 rows and a stride of 7680, a bottom-up picture starts at byte 1079 * 7680 =
    // 8286720 and its line size is -7680. The offset is computed as ptrdiff_t so that a large
    // picture does not overflow a LONG.
    if (layout.bottomUp) {
        // The last stored row is the top of the picture: start there and step backwards, so the core sees it
        // upright.
        planes[0] = pixels + std::ptrdiff_t(videoFormat->height - 1) * stride;
        lineSizes[0] = -stride;
    } else {
        planes[0] = pixels;
        lineSizes[0] = stride;
    }
    const int written = client.writeVideo(videoTrack, index, planes, lineSizes);
    if (written < 0) {
        return failInCore(
            "Quorvex Pro could not encode frame " + std::to_string(index) + " of \"" + path + "\"", written);
    }
    return S_OK;
}

HRESULT RenderSession::writeAudio(std::int64_t end) {
    const auto layout = *sampleLayoutInfo(audioFormat->sampleLayout);
    // A long stretch is split into blocks, which bounds the buffer: 48000 samples, one frame at 1
    // frame per second, take eleven blocks of 4096 and one of 2944. If end is already reached, the
    // host is not asked at all.
    while (samplesWritten < end) {
        const std::int64_t count = std::min<std::int64_t>(end - samplesWritten, AudioBlockSamples);
        const std::size_t bytes =
            std::size_t(count) * std::size_t(audioFormat->channels) * std::size_t(layout.bytesPerSample);
        // The buffer is kept between calls, so it allocates again only when a block is larger than
        // those before.
        audioBuffer.resize(bytes);
        if (host.GetAudio(samplesWritten, LONG(count), audioBuffer.data(), LONG(bytes)) != S_OK) {
            return fail("The host gave no audio at sample " + std::to_string(samplesWritten) + " of \"" +
                        path + "\"; the render was stopped.");
        }
        QuorvexPro::Planes planes{};
        // For interleaved sound the one plane is the whole block, 4096 * 2 * 4 = 32768 bytes for
        // stereo floats. Planar sound counts one channel only, here 16384, so the second channel
        // starts at that byte.
        std::size_t bytesPerPlane = bytes;
        if (layout.planar) {
            bytesPerPlane = std::size_t(count) * std::size_t(layout.bytesPerSample);
            for (LONG channel = 0; channel < audioFormat->channels; ++channel) {
                planes[std::size_t(channel)] = audioBuffer.data() + std::size_t(channel) * bytesPerPlane;
            }
        } else {
            planes[0] = audioBuffer.data();
        }
        const int written = client.writeAudio(audioTrack, planes, bytesPerPlane);
        if (written < 0) {
            return failInCore("Quorvex Pro could not encode the audio at sample " +
                                  std::to_string(samplesWritten) + " of \"" + path + "\"",
                              written);
        }
        // Moves on only after the core took the block, so a failure message names the first sample
        // of the block that failed.
        samplesWritten += count;
    }
    return S_OK;
}

// Takes the number of frames already written, not an index, which is why run passes frame + 1. The
// time reported is that of the track that is further along.
HRESULT RenderSession::progress(std::int64_t frames) {
    std::int64_t done = 0;
    if (videoFormat) {
        done = scaled(frames, Microseconds * videoFormat->rateDenominator, videoFormat->rateNumerator);
    }
    if (audioFormat) {
        done = std::max(done, scaled(samplesWritten, Microseconds, audioFormat->sampleRate));
    }
    // Only S_FALSE stops the render; a failure code from the host's progress call is passed over
    // and the writing goes on.
    return host.Progress(done, totalMicroseconds) == S_FALSE ? E_ABORT : S_OK;
}

} // namespace Vegas
