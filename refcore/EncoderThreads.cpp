/*
 * Asks for an encoder's threads before it is opened and puts into words what it got afterwards.
 */
#include "EncoderThreads.h"

namespace RefCore::EncoderThreads {

void request(AVCodecContext* encoder, int budget) {
    // Zero leaves the number to FFmpeg, so a negative budget also means the automatic choice.
    encoder->thread_count = budget > 0 ? budget : 0;
    encoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
}

std::string describe(const AVCodecContext* encoder) {
    const bool ownThreads = encoder->codec && (encoder->codec->capabilities & AV_CODEC_CAP_OTHER_THREADS);
    // With no active FFmpeg threading, the count is only what the library was asked for; zero
    // means it chose itself.
    if (ownThreads && encoder->active_thread_type == 0) {
        return encoder->thread_count > 0 ? std::to_string(encoder->thread_count) + " threads of its own"
                                         : "its own threads (automatic)";
    }
    if (encoder->active_thread_type == 0 || encoder->thread_count <= 1) {
        return "1 thread";
    }
    const char* kind = (encoder->active_thread_type & FF_THREAD_FRAME) ? "frame" : "slice";
    return std::to_string(encoder->thread_count) + " " + kind + " threads";
}

} // namespace RefCore::EncoderThreads
