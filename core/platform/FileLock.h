#pragma once

#include <system_error>

namespace Platform {

// Advisory locks on an open file, held by the open file itself: closing it or the end of the process, in any
// PID namespace and however it ends, drops the lock. Linux uses flock(2), which NFS turns into a lock on the
// server; Windows locks one byte far beyond any file's end with LockFileEx, so that writes are never
// refused. descriptor is a C runtime descriptor on both.
enum class LockKind { Shared, Exclusive };

// Takes the lock, waiting for it when wait is set. Fails with std::errc::resource_unavailable_try_again when
// another open file holds a lock that conflicts and wait is not set.
std::error_code lockFile(int descriptor, LockKind kind, bool wait);

} // namespace Platform
