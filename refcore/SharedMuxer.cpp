/*
 * Serialises packet writes from the encoder threads into one shared muxer.
 */
#include "SharedMuxer.h"

namespace RefCore {

int SharedMuxer::writePacket(AVPacket* packet) {
    const std::lock_guard guard(lock);
    return av_interleaved_write_frame(context.get(), packet);
}

} // namespace RefCore
