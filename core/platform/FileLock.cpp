#include "platform/FileLock.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace Platform {

#ifdef _WIN32
namespace {

// Far beyond any file's end: a lock there never refuses a write or a read of the data.
constexpr DWORD LockedByteHigh = 0x7FFFFFFF;
constexpr DWORD LockedByteLow = 0xFFFFFFFE;

} // namespace

std::error_code lockByte(int descriptor, std::uint64_t offset, LockKind kind, bool wait) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    OVERLAPPED at{};
    at.Offset = DWORD(offset & 0xFFFFFFFF);
    at.OffsetHigh = DWORD(offset >> 32);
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

std::error_code lockFile(int descriptor, LockKind kind, bool wait) {
    return lockByte(descriptor, (std::uint64_t(LockedByteHigh) << 32) | LockedByteLow, kind, wait);
}

int openLockFile(const std::filesystem::path& path, std::error_code& error) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = {int(GetLastError()), std::system_category()};
        return -1;
    }
    const int descriptor = _open_osfhandle(intptr_t(handle), 0);
    if (descriptor < 0) {
        CloseHandle(handle);
        error = std::make_error_code(std::errc::too_many_files_open);
    }
    return descriptor;
}

void closeLockFile(int descriptor) {
    _close(descriptor);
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

std::error_code lockByte(int descriptor, std::uint64_t offset, LockKind kind, bool wait) {
    struct flock range {};
    range.l_type = kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = off_t(offset);
    range.l_len = 1;
    while (::fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0) {
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EACCES
                   ? std::make_error_code(std::errc::resource_unavailable_try_again)
                   : std::error_code(errno, std::generic_category());
    }
    return {};
}

int openLockFile(const std::filesystem::path& path, std::error_code& error) {
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        error = {errno, std::generic_category()};
    }
    return descriptor;
}

void closeLockFile(int descriptor) {
    ::close(descriptor);
}
#endif

} // namespace Platform
