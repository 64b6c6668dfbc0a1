/*
 * Builds the ready-made cancel and out-of-memory results on failure() with FFmpeg error codes, so
 * a cancel differs by code.
 */
#include "engine/Status.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

namespace Orvanta {

Status Status::cancelled() {
    return failure(AVERROR_EXIT, QStringLiteral("Cancelled by user"));
}

Status Status::outOfMemory() {
    return outOfMemory(AVERROR(ENOMEM));
}

Status Status::outOfMemory(int code) {
    return failure(code, QStringLiteral("Out of memory"));
}

} // namespace Orvanta
