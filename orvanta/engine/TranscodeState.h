#pragma once

#include "QuorvexPro/IClient.h"
#include "engine/Status.h"
#include "ffmpeg/Handles.h"

#include <QString>

#include <deque>
#include <functional>
#include <string>

namespace Orvanta {

// Everything one item's pipeline shares: the core session, the input, the track formats fixed when the
// session opens, the shared timeline, the converters, the audio queues and the counters of the summary.
// Times are microseconds; AV_NOPTS_VALUE means no value.
struct TranscodeState {
    // Set by the driver.
    QuorvexPro::IClient* client = nullptr;
    std::string outputPath; // the session's "filename", UTF-8
    AVFormatContext* input = nullptr;
    AVStream* videoStream = nullptr;
    AVCodecContext* videoDecoder = nullptr;
    AVStream* audioStream = nullptr;
    AVCodecContext* audioDecoder = nullptr;
    std::function<bool()> cancelCheck;
    std::function<void(double)> progress;
    // Called after every decoded frame with the frames written and the media time done, in seconds.
    std::function<void(std::int64_t, double)> throughput;
    double durationSeconds = 0;
    int lastPercent = -1;
    bool sessionOpen = false;
    int videoTrack = -1;
    int audioTrack = -1;
    std::int64_t undecodableVideoPackets = 0;
    std::int64_t undecodableAudioPackets = 0;
    FFmpeg::Frame decoded; // reused for every frame the decoders give

    // Shared timeline.
    std::int64_t origin = AV_NOPTS_VALUE;
    AVRational frameRate{25, 1};
    std::int64_t videoShift = 0;
    std::int64_t audioShift = 0;
    std::int64_t lastJumpShift = 0;
    std::int64_t lastJumpPosition = AV_NOPTS_VALUE;

    // Video conversion.
    int trackWidth = 0;
    int trackHeight = 0;
    int trackPixelFormat = -1;
    std::string rotationFilter;
    FFmpeg::FilterGraph filterGraph;
    AVFilterContext* filterSource = nullptr;
    AVFilterContext* filterSink = nullptr;
    int graphWidth = 0;
    int graphHeight = 0;
    int graphPixelFormat = -1;

    // Video timing.
    std::int64_t framesWritten = 0;
    std::int64_t framesRepeated = 0;
    std::int64_t framesDropped = 0;
    FFmpeg::Frame lastWrittenFrame;
    bool flushAfterVideo = false;
    bool lastPlacedLate = false; // the last frame went one slot after the one its timestamp asks for
    FFmpeg::Frame suspectFrame;  // a frame whose step waits for the next frame to confirm it
    bool jumpConfirmed = false;  // the suspect is placed now, its step confirmed

    // Audio conversion.
    int trackSampleRate = 0;
    int trackSampleFormat = -1;
    FFmpeg::ChannelLayout trackLayout;
    FFmpeg::Resampler resampler;
    int resamplerInputRate = 0;
    int resamplerInputFormat = -1;
    FFmpeg::ChannelLayout resamplerInputLayout;
    FFmpeg::Frame conversionFrame;

    // Audio timing.
    bool audioStarted = false;
    std::int64_t samplesWritten = 0;
    std::int64_t pendingTrim = 0;
    std::int64_t corrections = 0;
    std::int64_t silenceAdded = 0;
    std::int64_t trimmed = 0;
    std::deque<FFmpeg::Frame> holdQueue;
    std::int64_t heldDuration = 0;
    bool flushing = false;
    bool audioSuspect = false;     // the one held frame waits for the next one to confirm its step
    bool audioSuspectJump = false; // and that step is a jump, not a gap or overlap
    bool placeInSequence = false;  // the next frame aligned is a rejected suspect: no correction
    std::deque<FFmpeg::Frame> preOpenQueue;
    std::int64_t preOpenDuration = 0;

    int trackChannels() const { return trackLayout.get()->nb_channels; }
};

// Sends "Orvanta: " + text to the core's log.
void logLine(TranscodeState& state, const QString& text);
void logLine(QuorvexPro::IClient& client, const QString& text);
// FFmpeg's text for an error code.
QString ffmpegError(int code);
// A negative result of the core as it is shown after "error ": the number, followed by its text when it is a
// common system error or one of FFmpeg's own ("-28: No space left on device"). Other numbers are the core's
// own and stay bare: its log says what they mean.
QString coreResultText(int code);

// Appends a new reference of an audio frame to a queue and adds its duration; "Out of memory" when it fails.
Status queueAudioFrame(std::deque<FFmpeg::Frame>& queue, std::int64_t& duration, const AVFrame* frame);

// The audio position in samples: written, less the trim still pending, plus what the resampler holds.
std::int64_t audioPosition(const TranscodeState& state);

// Named constants of the timing rules.
inline constexpr std::int64_t JumpThreshold = 10000000;      // 10 s
inline constexpr std::int64_t HoldLimit = 3000000;           // 3 s of held audio
inline constexpr std::int64_t AudioJumpTolerance = 100000;   // 0.1 s, after the first audio frame
inline constexpr std::int64_t VideoToleranceWindow = 100000; // 0.1 s worth of frames
inline constexpr std::int64_t SmallAudioDeviation = 40000;   // 40 ms
inline constexpr std::int64_t MaxLoggedCorrections = 10;
inline constexpr int SilenceBlockSamples = 4096;
inline constexpr std::int64_t PreOpenAudioLimit = 10000000; // 10 s of audio before a video frame
inline constexpr AVRational FallbackFrameRate{25, 1};

} // namespace Orvanta
