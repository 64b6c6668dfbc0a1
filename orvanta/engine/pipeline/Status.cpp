/*
 * Gives cancellation and memory exhaustion their fixed texts, and converts FFmpeg's error text to
 * QString.
 */
#include "pipeline/Status.h"

#include "ffmpeg/Handles.h"

extern "C" {
#include <libavutil/error.h>
}

namespace Orvanta {

Status Status::cancelled() {
    return failure(AVERROR_EXIT, QStringLiteral("Cancelled by user"));
}

Status Status::outOfMemory() {
    return outOfMemory(AVERROR(ENOMEM));
}

// A code of 0 would make ok() report success despite the text.
Status Status::outOfMemory(int code) {
    return failure(code, QStringLiteral("Out of memory"));
}

QString ffmpegError(int code) {
    return QString::fromStdString(FFmpeg::errorText(code));
}

} // namespace Orvanta
