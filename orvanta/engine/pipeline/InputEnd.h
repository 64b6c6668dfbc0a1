#pragma once

#include "ffmpeg/Handles.h"
#include "pipeline/Status.h"

namespace Orvanta {

// Tells an input that ended where it should from one that was cut short (a copy that stopped half-way, a
// file truncated while it was read). The demuxer reads a cut MP4 or Matroska file to its end without an
// error, but their indexes state how long the streams are. Durations that are only estimated (from the bit
// rate, or the headers of other formats) are no evidence, so only those two families are judged.
class InputEnd {
public:
    // Notes how far the packet reaches; packets of every stream count.
    void observe(const AVFormatContext* input, const AVPacket* packet);
    // At the end of input: fails when it ended short of where its index says.
    Status check(const AVFormatContext* input) const;

private:
    std::int64_t reached = AV_NOPTS_VALUE; // microseconds from the input's start
};

} // namespace Orvanta
