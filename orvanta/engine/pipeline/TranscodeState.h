#pragma once

#include "ffmpeg/Handles.h"
#include "pipeline/AudioQueue.h"
#include "pipeline/CoreSession.h"
#include "pipeline/Status.h"
#include "pipeline/Timeline.h"

#include <functional>
#include <string>

namespace Orvanta {

// Where the video frames went on the constant-rate output.
struct VideoPlacement {
    std::int64_t framesWritten = 0;
    std::int64_t framesRepeated = 0;
    std::int64_t framesDropped = 0;
    FFmpeg::Frame lastWrittenFrame;
    bool lastPlacedLate = false; // the last frame went one slot after the one its timestamp asks for
    FFmpeg::Frame suspectFrame;  // a frame whose step waits for the next frame to confirm it
    StreamShift jumps;           // the video's shift, and its last jump, which the audio may follow
};

// The filter graph that converts to the video track's format.
struct VideoConverter {
    FFmpeg::FilterGraph graph;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    int graphWidth = 0;
    int graphHeight = 0;
    AVPixelFormat graphPixelFormat = AV_PIX_FMT_NONE; // none while no usable graph exists
};

// The resampler that converts to the audio track's format.
struct AudioConverter {
    FFmpeg::Resampler resampler;
    int resamplerInputRate = 0;
    AVSampleFormat resamplerInputFormat = AV_SAMPLE_FMT_NONE;
    FFmpeg::ChannelLayout resamplerInputLayout;
    FFmpeg::Frame conversionFrame;
};

// What reached the audio track, and what the next samples lose: the sample writer's own record.
struct AudioOutput {
    std::int64_t samplesWritten = 0;
    std::int64_t pendingTrim = 0;
};

// Where the audio went on the timeline, what it was corrected by, and what waits.
struct AudioPlacement {
    bool started = false;
    std::int64_t corrections = 0;
    std::int64_t silenceAdded = 0;
    std::int64_t trimmed = 0;
    std::int64_t droppedBeyondSpan = 0; // frames
    AudioQueue held;          // waits for the video's jump, or for the next frame to confirm a suspect
    bool suspect = false;     // the one held frame waits for the next one to confirm its step
    bool suspectJump = false; // and that step is a jump, not a gap or overlap
    StreamShift jumps;        // the audio's shift, and its last jump, which the video may follow
};

// What the driver holds until the session can open: its formats come from the first frames.
struct EarlyFrames {
    // The first video frame, held while the nominal rate is beyond the limit, until the next one shows the
    // rate the timestamps have.
    FFmpeg::Frame rateProbeFrame;
    AVRational measuredRate{0, 1}; // from the first two frames' timestamps, when the nominal rate is refused
    AudioQueue audio;              // audio decoded before the session opens
};

// Everything one item's pipeline shares: the input, the frames held until the session opens, the core
// session, the shared timeline, each stream's converter and placement, and the counters of the summary. Times
// are microseconds; AV_NOPTS_VALUE means no value.
//
// Every field has one unit that writes it; a unit gets what it changes as a non-const reference and reads
// the rest through a const TranscodeState (docs/developing.md, docs/engine.md):
//
//   field                                          written by        read by
//   input, streams, decoders, callbacks,           driver            every unit
//     durationSeconds, decoded, session.client,
//     session.outputPath, timeline.discontinuous
//   undecodable*Packets                            decoding          driver (summary)
//   lastPercent                                    progress          progress
//   early                                          frame entry       session opening
//   session (open, tracks, track formats)          session opening   every unit after it, the guard
//   timeline.origin, timeline.frameRate            frame entry       both timings, progress, repair limits
//                                                  (the session's start, or the first timestamp)
//   video (incl. its jumps)                        video timing      audio timing, progress, limits, summary
//   videoConverter                                 video conversion  -
//   audio (incl. its jumps)                        audio timing      video timing, repair limits, summary
//   audioConverter                                 audio conversion  both timings (its delay counts in the
//                                                                     audio position)
//   audioOutput                                    audio writing     both timings, progress, driver
//
// The timings take the converters and the audio output by reference only to hand them on to the units that
// change them (convertVideo, convertAudio, drainResampler, writeSamples, trimSamples).
struct TranscodeState {
    // Set by the driver.
    AVFormatContext* input = nullptr;
    AVStream* videoStream = nullptr;
    AVCodecContext* videoDecoder = nullptr;
    AVStream* audioStream = nullptr;
    AVCodecContext* audioDecoder = nullptr;
    // The video or audio stream the scene does not encode, not decoded: its start still anchors the timeline.
    AVStream* unusedStream = nullptr;
    std::function<bool()> cancelCheck;
    std::function<void(double)> progress;
    // Called after every decoded frame with the frames written and the media time done, in seconds.
    std::function<void(std::int64_t, double)> throughput;
    double durationSeconds = 0;
    int lastPercent = -1;
    std::int64_t undecodableVideoPackets = 0;
    std::int64_t undecodableAudioPackets = 0;
    FFmpeg::Frame decoded; // reused for every frame the decoders give

    EarlyFrames early;
    CoreSession session;
    Timeline timeline;
    VideoConverter videoConverter;
    VideoPlacement video;
    AudioConverter audioConverter;
    AudioPlacement audio;
    AudioOutput audioOutput;

    bool cancelled() const { return cancelCheck && cancelCheck(); }
};

} // namespace Orvanta
