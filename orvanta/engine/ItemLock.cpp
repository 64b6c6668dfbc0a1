/*
 * Maps an input and scene to one byte of the folder's lock file and polls for an exclusive lock on
 * it, so that items with different bytes do not wait for each other. The descriptor is kept once
 * the byte is locked, and closing it in the destructor gives the lock up.
 */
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

ItemLock::Result ItemLock::acquire(const QString& folder, const QString& inputPath,
                                   const QuorvexPro::SceneInfo& scene, const std::function<bool()>& stop) {
    const quint64 byte = CompletionRecord::itemByte(inputPath, scene);
    std::error_code error;
    const int opened =
        byte == 0 ? -1 : Platform::openLockFile(nativePath(CompletionRecord::lockFile(folder)), error);
    // Byte 0 belongs to the record's updates, so an input that cannot be read opens no file.
    if (opened < 0) {
        return Result::Unavailable;
    }
    while (true) {
        error = Platform::lockByte(opened, byte, Platform::LockKind::Exclusive, false);
        if (!error) {
            descriptor = opened;
            return Result::Taken;
        }
        // Errors other than "try again" end the wait. stop() is asked after a failed try, so a
        // free lock is taken even when stop() is already true.
        if (error != std::errc::resource_unavailable_try_again || (stop && stop())) {
            Platform::closeLockFile(opened);
            return error == std::errc::resource_unavailable_try_again ? Result::Stopped : Result::Unavailable;
        }
        QThread::msleep(WaitStepMs);
    }
}

} // namespace Orvanta
