#include "pipeline/Decoding.h"

#include "pipeline/FrameEntry.h"
#include "pipeline/Progress.h"

namespace Orvanta {
namespace {

// The canonical loop: send the packet, then take frames until the decoder wants more or has ended. Gives
// whether it has ended.
template <typename Accept>
Result<bool> decode(TranscodeState& state, AVCodecContext* decoder, const AVPacket* packet,
                    std::int64_t& undecodable, Accept accept) {
    int result = avcodec_send_packet(decoder, packet);
    if (result < 0 && result != AVERROR_EOF) {
        ++undecodable;
        return false;
    }
    AVFrame* frame = state.decoded.get();
    for (;;) {
        result = avcodec_receive_frame(decoder, frame);
        if (result == AVERROR_EOF) {
            return true;
        }
        if (result == AVERROR(EAGAIN)) {
            return false;
        }
        if (result < 0) {
            ++undecodable;
            return false;
        }
        Status accepted = accept(state, frame);
        av_frame_unref(frame);
        if (!accepted.ok()) {
            return accepted;
        }
        reportProgress(state.lastPercent, state);
    }
}

} // namespace

Status decodeVideoPacket(TranscodeState& state, const AVPacket* packet) {
    const Result<bool> ended =
        decode(state, state.videoDecoder, packet, state.undecodableVideoPackets, enterVideoFrame);
    if (!ended.ok()) {
        return ended.status();
    }
    // Nothing follows the last suspect to judge its step.
    return ended.value() ? endVideo(state) : Status();
}

Status decodeAudioPacket(TranscodeState& state, const AVPacket* packet) {
    return decode(state, state.audioDecoder, packet, state.undecodableAudioPackets, enterAudioFrame).status();
}

} // namespace Orvanta
