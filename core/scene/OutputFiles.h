#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// How outputs reach their final names, shared by the core and the front-ends so that both read a folder the
// same way. A file is written under a partial name beside its final one, "<final name>.<pid>@<host>.partial",
// and moved to the final name only when it is complete, never over a file. Names are claimed by exclusive
// creates that never follow a link. The owner in a partial name lets a later run tell the leftovers of a
// process that died from everything else.
namespace OutputFiles {

inline constexpr const char* PartialSuffix = ".partial";

// The process that writes a partial file.
struct Owner {
    std::int64_t pid = 0;
    std::string host; // the machine's short name, reduced to letters, digits, '-' and '_'

    bool operator==(const Owner&) const = default;
};

Owner currentOwner();

std::filesystem::path partialPath(const std::filesystem::path& finalPath,
                                  const Owner& owner = currentOwner());

struct Partial {
    std::filesystem::path finalPath;
    Owner owner;
};
// The final path and the owner of a partial name; nothing for any other name.
std::optional<Partial> parsePartial(const std::filesystem::path& path);

// True only for a process of this machine, other than this one, that no longer runs. Processes of other
// machines are never taken for gone: their folder may be shared.
bool isGone(const Owner& owner);

// Device and file number: tells that a name still holds the file that was created under it.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;

    bool operator==(const Identity&) const = default;
};

struct RegularFile {
    Identity identity;
    std::uintmax_t size = 0;
};
// A regular file under path, not followed through a link; nothing for a link, a folder or no file.
std::optional<RegularFile> regularFile(const std::filesystem::path& path);

// Creates an empty file that did not exist. Fails (std::errc::file_exists) when anything has the name, a
// dangling link included.
std::error_code createNew(const std::filesystem::path& path, Identity* identity = nullptr);

// A file descriptor for writing: a new file, or an existing empty regular file when mayExist is set (never
// through a link). Negative on failure, with error set.
int openForWriting(const std::filesystem::path& path, bool mayExist, Identity& identity,
                   std::error_code& error);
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

// Why folder (and the folders above it) cannot be made: the system's reason, or none when it can be made or
// is there. For messages after another way of making it failed.
std::error_code folderCreationError(const std::filesystem::path& folder);

// Removes path when it still holds the file with this identity (and is empty, when onlyEmpty).
bool removeIfUnchanged(const std::filesystem::path& path, const Identity& identity, bool onlyEmpty);

} // namespace OutputFiles
