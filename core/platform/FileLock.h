#pragma once

#include <cstdint>
#include <filesystem>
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

// A lock on one byte of a lock file, for many independent locks in one file (Linux: an open file
// description lock, F_OFD_SETLK; Windows: LockFileEx). Do not mix with lockFile() on the same file. Fails as
// lockFile() does.
std::error_code lockByte(int descriptor, std::uint64_t offset, LockKind kind, bool wait);

// Opens path for locking, creating it empty when it is missing, never through a link. Negative on failure.
int openLockFile(const std::filesystem::path& path, std::error_code& error);
void closeLockFile(int descriptor);

} // namespace Platform
