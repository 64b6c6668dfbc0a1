#include "engine/ItemLog.h"

namespace Orvanta {

ItemLog::ItemLog(std::function<void(const QString&)> target)
    : deliver(std::move(target)) {}

void ItemLog::add(const QString& line) {
    // Each call gets its own number, so a single thread sends the notice.
    const int n = count.fetch_add(1, std::memory_order_relaxed);
    if (n < MaxLines) {
        deliver(line);
    } else if (n == MaxLines) {
        deliver(QStringLiteral("(More lines of this item are in the whole log only.)"));
    }
}

} // namespace Orvanta
