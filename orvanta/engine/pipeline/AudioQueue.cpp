/*
 * Keeps references to audio frames in arrival order, with their total duration, until all are
 * taken at once.
 */
#include "pipeline/AudioQueue.h"

namespace Orvanta {

Status AudioQueue::push(const AVFrame* frame) {
    FFmpeg::Frame copy(av_frame_clone(frame));
    if (!copy) {
        return Status::outOfMemory();
    }
    // 1024 samples at 48000 Hz add 21333 us.
    if (frame->sample_rate > 0) {
        duration += av_rescale(frame->nb_samples, 1000000, frame->sample_rate);
    }
    frames.push_back(std::move(copy));
    return {};
}

std::deque<FFmpeg::Frame> AudioQueue::take() {
    std::deque<FFmpeg::Frame> taken = std::move(frames);
    frames.clear();
    duration = 0;
    return taken;
}

} // namespace Orvanta
