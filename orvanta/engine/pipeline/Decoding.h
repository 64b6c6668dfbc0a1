#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// Decode one packet of the chosen stream (none to flush its decoder) and pass every frame on to the
// driver's frame entry (FrameEntry), reporting progress after each. Undecodable packets are counted, not
// fatal.
Status decodeVideoPacket(TranscodeState& state, const AVPacket* packet);
Status decodeAudioPacket(TranscodeState& state, const AVPacket* packet);

} // namespace Orvanta
