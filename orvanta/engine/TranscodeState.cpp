/*
 * Small helpers around the state one item's pipeline shares: log lines, error texts, the audio
 * queue and the audio clock.
 */
#include "engine/TranscodeState.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace Orvanta {

void logLine(TranscodeState& state, const QString& text) {
    if (state.client) {
        logLine(*state.client, text);
    }
}

void logLine(QuorvexPro::IClient& client, const QString& text) {
    client.log(QStringLiteral("Orvanta: %1").arg(text).toStdString());
}

QString ffmpegError(int code) {
    return QString::fromStdString(FFmpeg::errorText(code));
}

QString coreResultText(int code) {
    // System errors a core meets writing files; not EPERM or EINVAL, whose numbers (-1, -22) cores also use
    // for "refused".
    static constexpr int systemErrors[] = {ENOENT, EIO,   ENOMEM, EACCES, EEXIST,       ENOTDIR, EISDIR,
                                           EMFILE, EFBIG, ENOSPC, EROFS,  ENAMETOOLONG, EDQUOT};
    // FFmpeg's own codes are tags far below every system error number.
    constexpr int lowestSystemError = -4096;
    // -28 maps to ENOSPC, which is listed, so its text follows; -22 is EINVAL, which is not, so
    // the bare number is returned.
    const bool known = code < lowestSystemError || std::find(std::begin(systemErrors), std::end(systemErrors),
                                                             AVUNERROR(code)) != std::end(systemErrors);
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    if (code < 0 && known && av_strerror(code, buffer, sizeof buffer) == 0) {
        return QStringLiteral("%1: %2").arg(code).arg(QString::fromLocal8Bit(buffer));
    }
    return QString::number(code);
}

Status queueAudioFrame(std::deque<FFmpeg::Frame>& queue, std::int64_t& duration, const AVFrame* frame) {
    // The clone refers to the same sample buffers, so the caller may reuse its own frame. Cloning
    // first leaves queue and duration untouched when it fails.
    FFmpeg::Frame copy(av_frame_clone(frame));
    if (!copy) {
        return Status::outOfMemory();
    }
    if (frame->sample_rate > 0) {
        // In microseconds: 1024 samples at 48000 Hz add 21333.
        duration += av_rescale(frame->nb_samples, 1000000, frame->sample_rate);
    }
    queue.push_back(std::move(copy));
    return {};
}

std::int64_t audioPosition(const TranscodeState& state) {
    std::int64_t position = state.samplesWritten - state.pendingTrim;
    if (state.resampler) {
        // Asked for in units of the track's rate, so the delay adds up with samples: 48000
        // written, 480 to trim and 32 held give 47552.
        position += swr_get_delay(state.resampler.get(), state.trackSampleRate);
    }
    return position;
}

} // namespace Orvanta
