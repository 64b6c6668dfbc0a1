#pragma once

#include "QuorvexPro/SceneInfo.h"

#include <QString>

#include <functional>

namespace Orvanta {

// Held while one input runs with one scene into a folder, by every process that may write there, so that a
// list submitted twice at once does not encode an item twice: the second run waits for the first and then
// finds the item in the completion record. The kernel drops it when the process ends, however it ends.
class ItemLock {
public:
    ItemLock() = default;
    ItemLock(const ItemLock&) = delete;
    ItemLock& operator=(const ItemLock&) = delete;
    ~ItemLock();

    enum class Result {
        Taken,
        Stopped,     // another run holds it, and stop() said not to wait any longer
        Unavailable, // the folder or the input gives no lock: the item runs without one
    };
    // Waits until the item's lock is free and takes it, or until stop() is true (a stop() that is always
    // true only tries).
    Result acquire(const QString& folder, const QString& inputPath, const QuorvexPro::SceneInfo& scene,
                   const std::function<bool()>& stop);
    bool held() const { return descriptor >= 0; }

private:
    int descriptor = -1;
};

} // namespace Orvanta
