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
    const int share = (std::max(1, cores) + CoresPerItem / 2) / CoresPerItem;
    return std::clamp(share, 1, std::clamp(itemCount, 1, int(Settings::MaxParallelThreadCount)));
}

int ThreadBudget::cores() {
    return std::max(1, QThread::idealThreadCount());
}

} // namespace Orvanta
