#include "engine/ThreadBudget.h"

#include "engine/Settings.h"

#include <QThread>

#include <algorithm>

namespace Orvanta {

ThreadBudget ThreadBudget::forItemsAtOnce(int itemsAtOnce, int cores) {
    const int items = std::max(1, itemsAtOnce);
    const int all = std::max(1, cores);
    ThreadBudget budget;
    budget.decoderThreads = std::clamp(all / items, 1, MaxDecoderThreads);
    // One item alone keeps the encoders' own choice; items together share the cores, rounding up so that no
    // core idles when they do not divide evenly.
    budget.encoderThreads = items == 1 ? 0 : std::max(1, (all + items - 1) / items);
    return budget;
}

int ThreadBudget::automaticItemsAtOnce(int itemCount, int cores) {
    const int count = std::max(1, itemCount);
    const int most = std::clamp((std::max(1, cores) + CoresPerItem / 2) / CoresPerItem, 1,
                                std::min(count, int(Settings::MaxParallelThreadCount)));
    // Rounds of equal size: a last round of one or two items would leave most cores idle while they finish.
    const int rounds = (count + most - 1) / most;
    return (count + rounds - 1) / rounds;
}

int ThreadBudget::cores() {
    return std::max(1, QThread::idealThreadCount());
}

} // namespace Orvanta
