#include "platform/FileLock.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#endif

namespace Platform {

#ifdef _WIN32
namespace {

// Far beyond any file's end: a lock there never refuses a write or a read of the data.
constexpr DWORD LockedByteHigh = 0x7FFFFFFF;
constexpr DWORD LockedByteLow = 0xFFFFFFFE;

} // namespace

std::error_code lockFile(int descriptor, LockKind kind, bool wait) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    OVERLAPPED at{};
    at.Offset = LockedByteLow;
    at.OffsetHigh = LockedByteHigh;
    const DWORD flags =
        (kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (LockFileEx(handle, flags, 0, 1, 0, &at)) {
        return {};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        return std::make_error_code(std::errc::resource_unavailable_try_again);
    }
    return {int(error), std::system_category()};
}
#else
std::error_code lockFile(int descriptor, LockKind kind, bool wait) {
    const int operation = (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
    while (::flock(descriptor, operation) != 0) {
        if (errno == EINTR) {
            continue;
        }
        return errno == EWOULDBLOCK ? std::make_error_code(std::errc::resource_unavailable_try_again)
                                    : std::error_code(errno, std::generic_category());
    }
    return {};
}
#endif

} // namespace Platform
