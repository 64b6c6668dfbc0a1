#pragma once

#include "ffmpeg/Handles.h"

#include <mutex>

namespace RefCore {

// The muxer of one output file and the lock that its encoders share. The OutputWriter owns it and hands it to
// its video and its audio encoder, which write packets from their own threads (EncoderWorker) through
// writePacket() only. The lock guards the context for one interleaved write at a time; nothing else is taken
// while it is held. The OutputWriter's own calls (the header, the trailer, the file's I/O) come before the
// encoders start or after both are drained, so they go to the context directly.
class SharedMuxer {
public:
    // Takes the context from avformat_alloc_output_context2.
    explicit SharedMuxer(AVFormatContext* context)
        : context(context) {}

    AVFormatContext* get() const { return context.get(); }
    AVFormatContext* operator->() const { return context.get(); }

    // av_interleaved_write_frame under the lock: FFmpeg's result.
    int writePacket(AVPacket* packet);

private:
    FFmpeg::OutputFormat context;
    std::mutex lock;
};

} // namespace RefCore
