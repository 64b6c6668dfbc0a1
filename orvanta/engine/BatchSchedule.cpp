#include "engine/BatchSchedule.h"

#include "engine/NativeFileName.h"
#include "ffmpeg/Handles.h"

#include <algorithm>
#include <numeric>

namespace Orvanta {

namespace {

// The longest duration the header states: the container's own, else its longest stream's.
qint64 statedDuration(const AVFormatContext& input) {
    if (input.duration > 0) {
        return input.duration;
    }
    qint64 longest = 0;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream* stream = input.streams[i];
        if (stream->duration > 0) {
            longest =
                std::max<qint64>(longest, av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q));
        }
    }
    return longest;
}

qint64 headerDuration(const QString& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, nativeFileName(path).constData(), nullptr, nullptr) < 0) {
        return 0;
    }
    const FFmpeg::InputFormat input(raw);
    return statedDuration(*input);
}

// Longer than one slot's even part of the known work: such an item runs to the batch's end however the short
// items fall, and these items end the batch alone.
qint64 slotWork(qint64 knownWork, int itemsAtOnce) {
    return knownWork / std::max(1, itemsAtOnce);
}

// By share of the work, and every core for an item that outlasts the rest: the threads an encoder opens with
// are all it ever gets, and x264's threads wait on each other (seven keep about four cores busy), so such
// items running alone at the batch's end on an even part of the cores left a third of them idle. While the
// short items still run, the system shares the cores between all threads.
int encoderThreads(qint64 duration, qint64 knownWork, int fairShare, int cores, bool outlasts) {
    if (fairShare == 0 || duration <= 0 || knownWork <= 0) {
        return fairShare; // 0: one item alone keeps the encoders' own choice
    }
    const qint64 share = (qint64(cores) * duration + knownWork - 1) / knownWork;
    return int(std::clamp<qint64>(outlasts ? cores : share, fairShare, std::max(fairShare, cores)));
}

} // namespace

BatchSchedule BatchSchedule::make(const QList<qint64>& durations, int itemsAtOnce, int cores) {
    BatchSchedule schedule;
    schedule.order.resize(durations.size());
    std::iota(schedule.order.begin(), schedule.order.end(), qsizetype(0));
    std::stable_sort(schedule.order.begin(), schedule.order.end(), [&durations](qsizetype a, qsizetype b) {
        return std::max<qint64>(durations[a], 0) > std::max<qint64>(durations[b], 0);
    });
    const qint64 knownWork =
        std::accumulate(durations.begin(), durations.end(), qint64(0),
                        [](qint64 sum, qint64 d) { return sum + std::max<qint64>(d, 0); });
    const ThreadBudget fair = ThreadBudget::forItemsAtOnce(itemsAtOnce, cores);
    const qint64 slot = slotWork(knownWork, itemsAtOnce);
    for (const qint64 duration : durations) {
        ThreadBudget budget = fair;
        budget.encoderThreads =
            encoderThreads(duration, knownWork, fair.encoderThreads, std::max(1, cores), duration > slot);
        schedule.budgets.append(budget);
    }
    return schedule;
}

QList<qint64> BatchSchedule::probeDurations(const QList<QueueItem>& items) {
    QList<qint64> durations;
    durations.reserve(items.size());
    for (const QueueItem& item : items) {
        durations.append(headerDuration(item.filePath));
    }
    return durations;
}

} // namespace Orvanta
