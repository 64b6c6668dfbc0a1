#include "pipeline/Timeline.h"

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

bool Timeline::adoptsLastJump(std::int64_t ownShift, std::int64_t position,
                              const std::function<bool(std::int64_t shift)>& jumpsUnder) const {
    return lastJumpPosition != AV_NOPTS_VALUE && lastJumpShift != ownShift &&
           std::llabs(position - lastJumpPosition) <= JumpThreshold && !jumpsUnder(lastJumpShift);
}

} // namespace Orvanta
