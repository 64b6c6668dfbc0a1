#pragma once

#include "ffmpeg/Handles.h"

#include <functional>

namespace Orvanta {

// A step in timestamps larger than this is a jump, not a gap or an overlap to repair.
inline constexpr std::int64_t JumpThreshold = 10000000; // 10 s
// Audio that follows the first frame within this of where it should be is no jump.
inline constexpr std::int64_t AudioJumpTolerance = 100000; // 0.1 s

// The output timeline both streams are placed on: its origin in input time, the constant frame rate, each
// stream's shift for the jumps absorbed so far, and the last jump, which the other stream may follow.
// Times are microseconds; AV_NOPTS_VALUE means no value.
struct Timeline {
    std::int64_t origin = AV_NOPTS_VALUE;
    AVRational frameRate{25, 1};
    std::int64_t videoShift = 0;
    std::int64_t audioShift = 0;
    std::int64_t lastJumpShift = 0;
    std::int64_t lastJumpPosition = AV_NOPTS_VALUE;
    // The demuxer's format allows timestamp discontinuities (transport streams).
    bool discontinuous = false;

    // Frame count to microseconds at the session's frame rate.
    std::int64_t framesToUs(std::int64_t frames) const;
    // The jump test shared by both streams; difference and tolerance in microseconds, lead of the other
    // stream.
    bool isJump(std::int64_t difference, std::int64_t tolerance, bool atStart, std::int64_t otherLead) const;
    // The other stream jumped by about the same amount a moment ago: a stream with ownShift at position
    // adopts that jump's shift when, under it, its own step is no jump any more (jumpsUnder a shift).
    bool adoptsLastJump(std::int64_t ownShift, std::int64_t position,
                        const std::function<bool(std::int64_t shift)>& jumpsUnder) const;
};

} // namespace Orvanta
