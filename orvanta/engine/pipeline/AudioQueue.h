#pragma once

#include "ffmpeg/Handles.h"
#include "pipeline/Status.h"

#include <deque>

namespace Orvanta {

// Decoded audio frames kept back for later, with their duration.
struct AudioQueue {
    std::deque<FFmpeg::Frame> frames;
    std::int64_t duration = 0; // microseconds

    // Appends a new reference of the frame; "Out of memory" when it fails.
    Status push(const AVFrame* frame);
    // Empties the queue and gives what it held, oldest first.
    std::deque<FFmpeg::Frame> take();
    bool empty() const { return frames.empty(); }
};

} // namespace Orvanta
