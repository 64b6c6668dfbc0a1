#include "pipeline/Timeline.h"

#include <algorithm>
#include <cstdlib>

namespace Orvanta {

std::int64_t Timeline::framesToUs(std::int64_t frames) const {
    return av_rescale_q(frames, av_inv_q(frameRate), AV_TIME_BASE_Q);
}

bool Timeline::isJump(std::int64_t difference, std::int64_t tolerance, bool atStart,
                      std::int64_t otherLead) const {
    if (discontinuous) {
        return difference > JumpThreshold || difference < -tolerance;
    }
    if (atStart) {
        return false;
    }
    if (difference > JumpThreshold) {
        // A gap that the other stream already leads by more than half is a real gap, to be filled.
        return otherLead == AV_NOPTS_VALUE || otherLead <= difference / 2;
    }
    return difference < -JumpThreshold;
}

void StreamShift::jump(std::int64_t newShift, std::int64_t position, const StreamShift& other) {
    shift = lastJumpShift = newShift;
    lastJumpPosition = position;
    lastJumpOrder = std::max(lastJumpOrder, other.lastJumpOrder) + 1;
}

bool StreamShift::adoptsJumpOf(const StreamShift& other, std::int64_t position,
                               const std::function<bool(std::int64_t shift)>& jumpsUnder) const {
    // A stream's own last jump is never followed, nor one of the other's that came before it.
    return other.lastJumpOrder > lastJumpOrder && other.lastJumpShift != shift &&
           std::llabs(position - other.lastJumpPosition) <= JumpThreshold && !jumpsUnder(other.lastJumpShift);
}

} // namespace Orvanta
