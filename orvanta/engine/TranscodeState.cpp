#include "engine/TranscodeState.h"

namespace Orvanta {

void logLine(TranscodeState& state, const QString& text) {
    if (state.client) {
        state.client->log(QStringLiteral("Orvanta: %1").arg(text).toStdString());
    }
}

int cancelItem(TranscodeState& state) { return failWith(state, QStringLiteral("Cancelled by user"), AVERROR_EXIT); }

int failWith(TranscodeState& state, const QString& text, int code) {
    state.errorText = text;
    return code;
}

QString ffmpegError(int code) {
    char buffer[64] = {};
    av_strerror(code, buffer, sizeof(buffer));
    return QString::fromUtf8(buffer);
}

std::int64_t audioPosition(const TranscodeState& state) {
    std::int64_t position = state.samplesWritten - state.pendingTrim;
    if (state.resampler) {
        position += swr_get_delay(state.resampler.get(), state.trackSampleRate);
    }
    return position;
}

} // namespace Orvanta
