/*
 * Keeps one partial file's descriptor, and with it the shared lock, until destruction or the next
 * successful create().
 */
#include "scene/PartialLock.h"

namespace OutputFiles {

PartialLock::~PartialLock() {
    if (descriptor >= 0) {
        closeFile(descriptor);
    }
}

std::error_code PartialLock::create(const std::filesystem::path& path, Identity& identity) {
    std::error_code error;
    const int opened = openForWriting(path, false, identity, error);
    if (opened < 0) {
        return error;
    }
    // Closed only now, so that a failed create() leaves the earlier file held.
    if (descriptor >= 0) {
        closeFile(descriptor);
    }
    descriptor = opened;
    return {};
}

} // namespace OutputFiles
