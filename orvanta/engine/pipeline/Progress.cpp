/*
 * Turns the frames and samples written so far into media seconds and reports them through the
 * callbacks in the state.
 */
#include "pipeline/Progress.h"

#include <algorithm>

namespace Orvanta {

void reportProgress(int& lastPercent, const TranscodeState& state) {
    const std::int64_t frames = state.video.framesWritten;
    const int sampleRate = state.session.audioFormat.sampleRate;
    const double videoTime =
        state.session.videoTrack >= 0 ? double(frames) / av_q2d(state.timeline.frameRate) : 0.0;
    const double audioTime = state.session.audioTrack >= 0 && sampleRate > 0
                                 ? double(state.audioOutput.samplesWritten) / sampleRate
                                 : 0.0;
    // The track that is further ahead counts: 250 frames at 25 fps (10 s) and 9 s of audio give 10
    // s, or 25 percent of 40 s.
    const double done = std::max(videoTime, audioTime);
    if (state.throughput) {
        state.throughput(frames, done);
    }
    if (state.durationSeconds <= 0) {
        return;
    }
    const int percent = int(std::min(100.0, done / state.durationSeconds * 100.0));
    if (percent != lastPercent) {
        lastPercent = percent;
        if (state.progress) {
            state.progress(percent);
        }
    }
}

} // namespace Orvanta
