#pragma once

#include "ffmpeg/Handles.h"

#include <functional>

namespace Orvanta {

// A step in timestamps larger than this is a jump, not a gap or an overlap to repair.
inline constexpr std::int64_t JumpThreshold = 10000000; // 10 s
// Audio that follows the first frame within this of where it should be is no jump.
inline constexpr std::int64_t AudioJumpTolerance = 100000; // 0.1 s

// One stream's place against the timeline: its shift for the jumps absorbed so far, and the last jump it made
// itself, which the other stream may follow. Each stream's timing changes its own record; the other stream's
// timing only reads it. Times are microseconds; AV_NOPTS_VALUE means no value.
struct StreamShift {
    std::int64_t shift = 0;
    std::int64_t lastJumpShift = 0;
    std::int64_t lastJumpPosition = AV_NOPTS_VALUE;
    // Jumps are numbered across both streams (0 before the first), so that the later of the two streams'
    // last jumps is known: only that one may be followed.
    std::int64_t lastJumpOrder = 0;

    // A jump of this stream's own, to newShift at position; numbered after the other stream's last jump.
    void jump(std::int64_t newShift, std::int64_t position, const StreamShift& other);
    // Takes the other stream's last jump.
    void adopt(const StreamShift& other) { shift = other.lastJumpShift; }
    // The other stream jumped by about the same amount a moment ago, after this stream's own last jump: at
    // position, this stream adopts that jump's shift when, under it, its own step is no jump any more
    // (jumpsUnder a shift).
    bool adoptsJumpOf(const StreamShift& other, std::int64_t position,
                      const std::function<bool(std::int64_t shift)>& jumpsUnder) const;
};

// The output timeline both streams are placed on: its origin in input time and the constant frame rate.
// Each stream's shift is its own (StreamShift). Times are microseconds; AV_NOPTS_VALUE means no value.
struct Timeline {
    std::int64_t origin = AV_NOPTS_VALUE;
    AVRational frameRate{25, 1};
    // The demuxer's format allows timestamp discontinuities (transport streams).
    bool discontinuous = false;

    // Frame count to microseconds at the session's frame rate.
    std::int64_t framesToUs(std::int64_t frames) const;
    // The jump test shared by both streams; difference and tolerance in microseconds, lead of the other
    // stream.
    bool isJump(std::int64_t difference, std::int64_t tolerance, bool atStart, std::int64_t otherLead) const;
};

} // namespace Orvanta
