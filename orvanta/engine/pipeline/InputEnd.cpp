#include "pipeline/InputEnd.h"

#include <algorithm>
#include <cstring>

namespace Orvanta {
namespace {

// How much shorter than its index an input may end: last packets without a duration, rounded durations.
constexpr std::int64_t SlackMicroseconds = 1000000;
constexpr double SlackShare = 0.02;

bool hasExactIndex(const AVFormatContext* input) {
    const char* name = input->iformat ? input->iformat->name : "";
    return input->duration_estimation_method == AVFMT_DURATION_FROM_STREAM &&
           (std::strstr(name, "mp4") || std::strstr(name, "mov") || std::strstr(name, "matroska"));
}

// How far the index says the streams that are read reach: the input's duration, or with streams discarded
// (their packets never seen) the longest of the others' own durations; none when one is not known.
std::int64_t expectedEnd(const AVFormatContext* input) {
    std::int64_t longest = 0;
    bool discarded = false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->discard >= AVDISCARD_ALL) {
            discarded = true;
            continue;
        }
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) {
            longest = AV_NOPTS_VALUE;
        } else if (longest != AV_NOPTS_VALUE) {
            longest = std::max(longest, av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q));
        }
    }
    if (!discarded) {
        return input->duration;
    }
    return longest == AV_NOPTS_VALUE ? 0 : longest;
}

} // namespace

void InputEnd::observe(const AVFormatContext* input, const AVPacket* packet) {
    if (packet->stream_index < 0 || unsigned(packet->stream_index) >= input->nb_streams) {
        return;
    }
    const std::int64_t start = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (start == AV_NOPTS_VALUE) {
        return;
    }
    const AVStream* stream = input->streams[packet->stream_index];
    std::int64_t end =
        av_rescale_q(start + std::max<std::int64_t>(packet->duration, 0), stream->time_base, AV_TIME_BASE_Q);
    if (input->start_time != AV_NOPTS_VALUE) {
        end -= input->start_time;
    }
    reached = reached == AV_NOPTS_VALUE ? end : std::max(reached, end);
}

Status InputEnd::check(const AVFormatContext* input) const {
    const std::int64_t expected = hasExactIndex(input) ? expectedEnd(input) : 0;
    if (expected <= 0) {
        return {};
    }
    const std::int64_t slack = std::max(SlackMicroseconds, std::int64_t(double(expected) * SlackShare));
    const std::int64_t ended = reached == AV_NOPTS_VALUE ? 0 : reached;
    if (ended + slack >= expected) {
        return {};
    }
    return Status::failure(AVERROR_INVALIDDATA,
                           QStringLiteral("The input file ends early, at %1 s of the %2 s that its index "
                                          "promises; the file is probably truncated")
                               .arg(double(ended) / AV_TIME_BASE, 0, 'f', 1)
                               .arg(double(expected) / AV_TIME_BASE, 0, 'f', 1));
}

} // namespace Orvanta
