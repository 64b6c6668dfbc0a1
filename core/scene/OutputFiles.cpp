#include "scene/OutputFiles.h"

#include "platform/FileLock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace OutputFiles {
namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

std::string shortHostName(std::string name) {
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!plain) {
            c = '_';
        }
    }
    return name.empty() ? std::string("localhost") : name;
}

bool allDigits(const std::string& text) {
    return !text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string::npos;
}

#ifdef _WIN32
std::error_code windowsError() {
    return {int(GetLastError()), std::system_category()};
}

std::optional<RegularFile> fileOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        return std::nullopt;
    }
    RegularFile file;
    file.identity = {info.dwVolumeSerialNumber,
                     (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    file.size = (std::uintmax_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // 100 ns units since 1601.
    constexpr std::int64_t From1601To1970 = 116444736000000000LL;
    const auto ticks = std::int64_t((std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                    info.ftLastWriteTime.dwLowDateTime);
    file.modified = (ticks - From1601To1970) * 100;
    return file;
}
#else
std::optional<RegularFile> fileOfStat(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return RegularFile{{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)},
                       std::uintmax_t(status.st_size),
                       std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}
#endif

// 64-bit FNV-1a: short, stable across builds and platforms.
std::string nameHash(const std::filesystem::path::string_type& name) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const auto unit : name) {
        hash = (hash ^ std::uint64_t(unit)) * 1099511628211ULL;
    }
    static const char* const digits = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) {
        text[std::size_t(i)] = digits[hash & 0xF];
    }
    return text;
}

// The first count units of name, not cutting a UTF-8 sequence or a UTF-16 surrogate pair in two.
std::filesystem::path::string_type cutName(const std::filesystem::path::string_type& name,
                                           std::size_t count) {
    count = std::min(count, name.size());
#ifdef _WIN32
    if (count > 0 && count < name.size() && name[count] >= 0xDC00 && name[count] <= 0xDFFF) {
        --count;
    }
#else
    while (count > 0 && count < name.size() && (static_cast<unsigned char>(name[count]) & 0xC0) == 0x80) {
        --count;
    }
#endif
    return name.substr(0, count);
}

// Still under its name: a clearing that took the file away between its create and its lock is seen here.
bool stillNamed(const std::filesystem::path& path, const RegularFile& opened) {
    const auto named = regularFile(path);
    return named && named->identity == opened.identity;
}

} // namespace

Owner currentOwner() {
#ifdef _WIN32
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof(name);
    if (!GetComputerNameA(name, &size)) {
        name[0] = '\0';
    }
    return {std::int64_t(GetCurrentProcessId()), shortHostName(name)};
#else
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) {
        name[0] = '\0';
    }
    return {std::int64_t(getpid()), shortHostName(name)};
#endif
}

std::filesystem::path partialPath(const std::filesystem::path& finalPath, const Owner& owner) {
    std::string suffix(1, '.');
    suffix.append(std::to_string(owner.pid)).append(1, '@').append(owner.host).append(PartialSuffix);
    const std::filesystem::path::string_type finalName = finalPath.filename().native();
    std::filesystem::path name(finalName);
    if (finalName.size() + suffix.size() > NameMax) {
        const std::string mark = "~" + nameHash(finalName);
        name = std::filesystem::path(cutName(finalName, NameMax - suffix.size() - mark.size()));
        name += mark;
    }
    name += suffix;
    return finalPath.parent_path() / name;
}

bool isPartialOf(const std::filesystem::path& partial, const Partial& parsed,
                 const std::filesystem::path& finalName) {
    return partialPath(finalName.filename(), parsed.owner).native() == partial.filename().native();
}

std::optional<Partial> parsePartial(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::string suffix = PartialSuffix;
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    const std::string stem = name.substr(0, name.size() - suffix.size());
    const auto at = stem.rfind('@');
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string host = stem.substr(at + 1);
    const auto dot = stem.rfind('.', at);
    if (dot == std::string::npos || dot == 0 || host.empty() || shortHostName(host) != host) {
        return std::nullopt;
    }
    const std::string pid = stem.substr(dot + 1, at - dot - 1);
    if (!allDigits(pid)) {
        return std::nullopt;
    }
    Partial partial;
    partial.finalPath = path.parent_path() / std::filesystem::path(stem.substr(0, dot));
    partial.owner = {std::stoll(pid), host};
    return partial;
}

std::optional<RegularFile> regularFile(const std::filesystem::path& path) {
#ifdef _WIN32
    HANDLE handle = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    auto file = fileOfHandle(handle);
    CloseHandle(handle);
    return file;
#else
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return fileOfStat(status);
#endif
}

namespace {

// Set by openOnce when a clearing took the fresh file between its create and its lock.
const std::error_code takenAway = std::make_error_code(std::errc::resource_unavailable_try_again);

int openOnce(const std::filesystem::path& path, bool mayExist, Identity& identity, std::error_code& error) {
#ifdef _WIN32
    const DWORD disposition = mayExist ? OPEN_ALWAYS : CREATE_NEW;
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = windowsError();
        return -1;
    }
    const auto file = fileOfHandle(handle);
    if (!file || file->size != 0) {
        CloseHandle(handle);
        error = std::make_error_code(std::errc::file_exists);
        return -1;
    }
    const int descriptor = _open_osfhandle(intptr_t(handle), _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        error = lastError();
        return -1;
    }
    if (const auto locked = Platform::lockFile(descriptor, Platform::LockKind::Shared, true); locked) {
        _close(descriptor);
        error = locked;
        return -1;
    }
    if (!stillNamed(path, *file)) {
        _close(descriptor);
        error = takenAway;
        return -1;
    }
    identity = file->identity;
    return descriptor;
#else
    const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (mayExist ? 0 : O_CREAT | O_EXCL);
    const int descriptor = ::open(path.c_str(), flags, 0666);
    if (descriptor < 0) {
        error = errno == ELOOP ? std::make_error_code(std::errc::file_exists) : lastError();
        return -1;
    }
    struct stat status;
    const auto file = ::fstat(descriptor, &status) == 0 ? fileOfStat(status) : std::nullopt;
    if (!file || file->size != 0) {
        ::close(descriptor);
        error = std::make_error_code(std::errc::file_exists);
        return -1;
    }
    if (const auto locked = Platform::lockFile(descriptor, Platform::LockKind::Shared, true); locked) {
        ::close(descriptor);
        error = locked;
        return -1;
    }
    if (!stillNamed(path, *file)) {
        ::close(descriptor);
        error = takenAway;
        return -1;
    }
    identity = file->identity;
    return descriptor;
#endif
}

} // namespace

int openForWriting(const std::filesystem::path& path, bool mayExist, Identity& identity,
                   std::error_code& error) {
    // A clearing in another process may take a new file in the moment before its lock: make it again, as
    // nobody else can have written to it. A file that was there before is another's, and gone is gone.
    constexpr int attempts = 5;
    for (int attempt = 1;; ++attempt) {
        error.clear();
        const int descriptor = openOnce(path, mayExist, identity, error);
        if (descriptor >= 0 || error != takenAway) {
            return descriptor;
        }
        if (mayExist || attempt == attempts) {
            error = std::make_error_code(std::errc::file_exists);
            return -1;
        }
    }
}

int openExisting(const std::filesystem::path& path, RegularFile& file) {
#ifdef _WIN32
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const auto opened = fileOfHandle(handle);
    const int descriptor = opened ? _open_osfhandle(intptr_t(handle), _O_BINARY | _O_RDONLY) : -1;
    if (descriptor < 0) {
        CloseHandle(handle);
        return -1;
    }
#else
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
        return -1;
    }
    const auto opened = fileOf(descriptor);
    if (!opened) {
        ::close(descriptor);
        return -1;
    }
#endif
    file = *opened;
    return descriptor;
}

std::optional<RegularFile> fileOf(int descriptor) {
#ifdef _WIN32
    return fileOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
#else
    struct stat status;
    return ::fstat(descriptor, &status) == 0 ? fileOfStat(status) : std::nullopt;
#endif
}

std::error_code createNew(const std::filesystem::path& path, Identity* identity) {
    Identity created;
    std::error_code error;
    const int descriptor = openForWriting(path, false, created, error);
    if (descriptor < 0) {
        return error;
    }
    if (identity) {
        *identity = created;
    }
    return closeFile(descriptor);
}

bool writeAll(int descriptor, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
#ifdef _WIN32
        const int written = _write(descriptor, bytes, unsigned(size > (1u << 30) ? (1u << 30) : size));
#else
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
#endif
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

std::int64_t seek(int descriptor, std::int64_t offset, int whence) {
#ifdef _WIN32
    return _lseeki64(descriptor, offset, whence);
#else
    return ::lseek(descriptor, off_t(offset), whence);
#endif
}

std::error_code syncFile(int descriptor) {
#ifdef _WIN32
    return _commit(descriptor) == 0 ? std::error_code() : lastError();
#else
    return ::fsync(descriptor) == 0 || errno == EINVAL || errno == EROFS ? std::error_code() : lastError();
#endif
}

std::error_code closeFile(int descriptor) {
#ifdef _WIN32
    return _close(descriptor) == 0 ? std::error_code() : lastError();
#else
    return ::close(descriptor) == 0 || errno == EINTR ? std::error_code() : lastError();
#endif
}

std::error_code moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? std::error_code() : windowsError();
#else
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return lastError();
    }
    // File systems without a no-replace rename (NFS, some FUSE ones): a hard link fails on a taken name too.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return {};
    }
    if (errno == EEXIST) {
        return lastError();
    }
    struct stat status;
    if (::lstat(to.c_str(), &status) == 0) {
        return std::make_error_code(std::errc::file_exists);
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
#endif
}

std::error_code replacePlaceholder(const std::filesystem::path& from, const std::filesystem::path& to,
                                   const Identity& placeholder) {
    const auto isPlaceholder = [&](const std::filesystem::path& path) {
        const auto file = regularFile(path);
        return file && file->identity == placeholder && file->size == 0;
    };
#ifdef _WIN32
    if (!isPlaceholder(to)) {
        return std::make_error_code(std::errc::file_exists);
    }
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? std::error_code()
               : windowsError();
#else
    // Swapped in one step, then checked: what came out must be the placeholder, else it goes back.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        if (isPlaceholder(from)) {
            ::unlink(from.c_str());
            return {};
        }
        ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
        return std::make_error_code(std::errc::file_exists);
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return lastError();
    }
    // No exchange on this file system: only a process that removes the placeholder itself can come between.
    if (!isPlaceholder(to)) {
        return std::make_error_code(std::errc::file_exists);
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
#endif
}

std::error_code makeFolders(const std::filesystem::path& base, const std::filesystem::path& relative,
                            std::filesystem::path& at) {
    at = base;
#ifdef _WIN32
    for (const auto& part : relative) {
        at /= part;
        if (!CreateDirectoryW(at.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return windowsError();
        }
        const DWORD attributes = GetFileAttributesW(at.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return windowsError();
        }
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        }
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return std::make_error_code(std::errc::not_a_directory);
        }
    }
    return {};
#else
    int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return lastError();
    }
    std::error_code error;
    for (const auto& part : relative) {
        at /= part;
        if (::mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = lastError();
            break;
        }
        const int next = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat status;
        if (next < 0) {
            const bool link = (errno == ELOOP || errno == ENOTDIR) &&
                              ::fstatat(folder, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISLNK(status.st_mode);
            error = link ? std::make_error_code(std::errc::too_many_symbolic_link_levels) : lastError();
            break;
        }
        ::close(folder);
        folder = next;
    }
    ::close(folder);
    return error;
#endif
}

bool removeIfUnchanged(const std::filesystem::path& path, const Identity& identity, bool onlyEmpty) {
    const auto file = regularFile(path);
    if (!file || !(file->identity == identity) || (onlyEmpty && file->size != 0)) {
        return false;
    }
    std::error_code error;
    return std::filesystem::remove(path, error);
}

std::error_code folderCreationError(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error && !std::filesystem::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    return error;
}

} // namespace OutputFiles
