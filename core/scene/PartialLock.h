#pragma once

#include "scene/OutputFiles.h"

#include <filesystem>
#include <system_error>

namespace OutputFiles {

// A partial file created new and held open with its shared lock, so that no leftover clearing takes it while
// its session may still write it. Closing, or the end of the process, lets it go.
class PartialLock {
public:
    PartialLock() = default;
    PartialLock(const PartialLock&) = delete;
    PartialLock& operator=(const PartialLock&) = delete;
    ~PartialLock();

    // Creates path as a new empty file (never through a link) and holds it.
    std::error_code create(const std::filesystem::path& path, Identity& identity);
    bool held() const { return descriptor >= 0; }

private:
    int descriptor = -1;
};

} // namespace OutputFiles
