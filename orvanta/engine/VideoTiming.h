#pragma once

#include "engine/TranscodeState.h"

namespace Orvanta {

// Decodes one packet of the chosen video or audio stream (none to flush) and passes every frame on:
// video to placement (opening the session first), audio to its timing or, before the session, to the
// pre-open queue. Undecodable packets are counted, not fatal.
Status decodePacket(TranscodeState& state, AVCodecContext* decoder, const AVPacket* packet, bool isVideo);
// Places one decoded video frame at its constant-rate index: dropped, written, or written after repeats.
Status placeVideoFrame(TranscodeState& state, const AVFrame* frame);
// The output index a frame's timestamp asks for, with jumps absorbed into the video shift;
// HeldForConfirmation for a step in a format with discontinuities that the next frame must confirm first.
std::int64_t videoTargetIndex(TranscodeState& state, const AVFrame* frame);
inline constexpr std::int64_t HeldForConfirmation = INT64_MIN;
// Writes a frame at an output index: a frame one slot late takes the next one, earlier ones are dropped,
// a gap is filled by repeating the last frame.
Status writeAt(TranscodeState& state, const AVFrame* frame, std::int64_t target);
// The demuxer's formats that allow timestamp discontinuities (transport streams).
bool allowsDiscontinuities(const TranscodeState& state);
// The jump test shared by both streams; difference and tolerance in microseconds, lead of the other stream.
bool isTimestampJump(const TranscodeState& state, std::int64_t difference, std::int64_t tolerance,
                     bool atStart, std::int64_t otherLead);
// Frame count to microseconds at the session's frame rate.
std::int64_t framesToUs(const TranscodeState& state, std::int64_t frames);

} // namespace Orvanta
