#include "engine/ItemLock.h"

#include "engine/CompletionRecord.h"
#include "engine/NativePath.h"
#include "platform/FileLock.h"

#include <QThread>

namespace Orvanta {
namespace {

// How often a waiting item looks again, and whether it was stopped.
constexpr int WaitStepMs = 200;

} // namespace

ItemLock::~ItemLock() {
    if (descriptor >= 0) {
        Platform::closeLockFile(descriptor);
    }
}

bool ItemLock::acquire(const QString& folder, const QString& inputPath, const QuorvexPro::SceneInfo& scene,
                       const std::function<bool()>& stop) {
    const quint64 byte = CompletionRecord::itemByte(inputPath, scene);
    std::error_code error;
    const int opened =
        byte == 0 ? -1 : Platform::openLockFile(nativePath(CompletionRecord::lockFile(folder)), error);
    if (opened < 0) {
        return false;
    }
    while (true) {
        error = Platform::lockByte(opened, byte, Platform::LockKind::Exclusive, false);
        if (!error) {
            descriptor = opened;
            return true;
        }
        if (error != std::errc::resource_unavailable_try_again || (stop && stop())) {
            Platform::closeLockFile(opened);
            return false;
        }
        QThread::msleep(WaitStepMs);
    }
}

} // namespace Orvanta
