#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// How outputs reach their final names, shared by the core and the front-ends so that both read a folder the
// same way. A file is written under a partial name beside its final one, "<final name>.<pid>@<host>.partial",
// and moved to the final name only when it is complete, never over a file. Names are claimed by exclusive
// creates that never follow a link. Whoever writes or holds a partial file keeps a shared advisory lock on it
// (platform/FileLock.h) for as long as it may still write it; a partial whose lock can be taken is a
// leftover (LeftoverClearing.h). The owner in the name is information for people only: pids repeat across
// PID namespaces and machines.
namespace OutputFiles {

inline constexpr const char* PartialSuffix = ".partial";
// The longest file name the file systems we write to accept: bytes on Linux, UTF-16 units on Windows.
inline constexpr std::size_t NameMax = 255;

// The process that writes a partial file.
struct Owner {
    std::int64_t pid = 0;
    std::string host; // the machine's short name, reduced to letters, digits, '-' and '_'

    bool operator==(const Owner&) const = default;
};

Owner currentOwner();

// The partial name of finalPath. When the final name plus the suffix would be longer than NameMax, the final
// name is cut and a hash of all of it is added ("<start>~<16 hex digits>.<pid>@<host>.partial"), so that
// every final name the file system accepts can be written.
std::filesystem::path partialPath(const std::filesystem::path& finalPath,
                                  const Owner& owner = currentOwner());

struct Partial {
    std::filesystem::path finalPath;
    Owner owner;
};
// The final path and the owner of a partial name; nothing for any other name. For a shortened partial name
// the final path read is not the real one: isPartialOf() tells.
std::optional<Partial> parsePartial(const std::filesystem::path& path);
// True when partial is the partial name of finalName for the owner it carries.
bool isPartialOf(const std::filesystem::path& partial, const Partial& parsed,
                 const std::filesystem::path& finalName);

// Device and file number: tells that a name still holds the file that was created under it.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;

    bool operator==(const Identity&) const = default;
};

struct RegularFile {
    Identity identity;
    std::uintmax_t size = 0;
    std::int64_t modified = 0; // nanoseconds since 1970
};
// A regular file under path, not followed through a link; nothing for a link, a folder or no file.
std::optional<RegularFile> regularFile(const std::filesystem::path& path);

// Creates an empty file that did not exist. Fails (std::errc::file_exists) when anything has the name, a
// dangling link included.
std::error_code createNew(const std::filesystem::path& path, Identity* identity = nullptr);

// A file descriptor for writing: a new file, or an existing empty regular file when mayExist is set (never
// through a link). It holds a shared lock on the file, taken before the file is known to be still under
// its name, so that no leftover clearing can take it while it is open. Negative on failure, with error set.
int openForWriting(const std::filesystem::path& path, bool mayExist, Identity& identity,
                   std::error_code& error);
// A descriptor that reads the regular file under path, never through a link; negative when there is none.
int openExisting(const std::filesystem::path& path, RegularFile& file);
// The file an open descriptor reads or writes.
std::optional<RegularFile> fileOf(int descriptor);
bool writeAll(int descriptor, const void* data, std::size_t size);
std::int64_t seek(int descriptor, std::int64_t offset, int whence);
// Puts the written data on the disk, so that a name that says complete never holds less.
std::error_code syncFile(int descriptor);
std::error_code closeFile(int descriptor);

// Gives from the name to when nothing has that name; never replaces anything.
std::error_code moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives from the name to, which holds the empty placeholder with this identity; there is no moment in which
// to is free for another process to take. Fails (std::errc::file_exists) and changes nothing when to holds
// anything else.
std::error_code replacePlaceholder(const std::filesystem::path& from, const std::filesystem::path& to,
                                   const Identity& placeholder);

// Creates the folders of relative below base, one level at a time, each opened relative to the one above and
// never through a link, so that a link planted in a shared folder cannot lead outputs elsewhere. base itself
// is taken as it is. On failure at names the level that failed; a link there gives
// std::errc::too_many_symbolic_link_levels.
std::error_code makeFolders(const std::filesystem::path& base, const std::filesystem::path& relative,
                            std::filesystem::path& at);
// Why folder (and the folders above it) cannot be made: the system's reason, or none when it can be made or
// is there. For messages after another way of making it failed.
std::error_code folderCreationError(const std::filesystem::path& folder);

// Removes path when it still holds the file with this identity (and is empty, when onlyEmpty).
bool removeIfUnchanged(const std::filesystem::path& path, const Identity& identity, bool onlyEmpty);

} // namespace OutputFiles
