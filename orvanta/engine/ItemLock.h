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

    // Waits until the item's lock is free and takes it, or until stop() is true. False when stopped, or when
    // the folder or the input gives no lock (the item then runs without one).
    bool acquire(const QString& folder, const QString& inputPath, const QuorvexPro::SceneInfo& scene,
                 const std::function<bool()>& stop);

private:
    int descriptor = -1;
};

} // namespace Orvanta
