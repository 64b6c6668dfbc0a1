#include "scene/LeftoverClearing.h"

#include "platform/FileLock.h"
#include "scene/OutputFiles.h"

#include <set>

namespace OutputFiles {
namespace {

// A partial whose lock this process holds now, so that no writer can come back to it while it goes.
struct Leftover {
    std::filesystem::path path;
    Partial parsed;
    RegularFile file;
    int descriptor = -1;
};

std::int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool quietLongEnough(const Partial& parsed, const RegularFile& file) {
    if (parsed.owner.host == currentOwner().host) {
        return true;
    }
    return nowNanoseconds() - file.modified >=
           std::chrono::duration_cast<std::chrono::nanoseconds>(OtherHostQuietTime).count();
}

// The entry of the folder that partial was made for. A shortened partial name also reads back as a name of
// its own, so the entries decide.
std::filesystem::path finalNameOf(const Leftover& leftover, const std::vector<std::filesystem::path>& names) {
    for (const auto& name : names) {
        if (isPartialOf(leftover.path, leftover.parsed, name)) {
            return name;
        }
    }
    return {};
}

} // namespace

std::vector<std::filesystem::path> clearLeftovers(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path());
    }
    std::vector<Leftover> leftovers;
    std::vector<std::pair<std::filesystem::path, Partial>> living;
    for (const auto& name : names) {
        auto parsed = parsePartial(name);
        if (!parsed) {
            continue;
        }
        Leftover leftover{name, *parsed, {}, -1};
        leftover.descriptor = openExisting(name, leftover.file);
        // A partial that cannot be opened or locked cannot be shown to be a leftover.
        if (leftover.descriptor < 0 ||
            Platform::lockFile(leftover.descriptor, Platform::LockKind::Exclusive, false) ||
            !quietLongEnough(leftover.parsed, leftover.file)) {
            if (leftover.descriptor >= 0) {
                closeFile(leftover.descriptor);
            }
            living.emplace_back(name, std::move(*parsed));
            continue;
        }
        leftovers.push_back(std::move(leftover));
    }
    std::set<std::filesystem::path> heldByTheLiving; // final names that a living partial vouches for
    for (const auto& [path, parsed] : living) {
        heldByTheLiving.insert(finalNameOf(Leftover{path, parsed, {}, -1}, names));
    }
    std::vector<std::filesystem::path> removed;
    for (const Leftover& leftover : leftovers) {
        const std::filesystem::path finalName = finalNameOf(leftover, names);
#ifdef _WIN32
        // Windows removes an open file only when its last handle closes.
        closeFile(leftover.descriptor);
#endif
        if (removeIfUnchanged(leftover.path, leftover.file.identity, false)) {
            removed.push_back(leftover.path);
            // The dead writer's placeholder: made empty just before its partial and never written.
            if (const auto placeholder = regularFile(finalName);
                !finalName.empty() && !heldByTheLiving.count(finalName) && placeholder &&
                placeholder->size == 0 && removeIfUnchanged(finalName, placeholder->identity, true)) {
                removed.push_back(finalName);
            }
        }
#ifndef _WIN32
        closeFile(leftover.descriptor);
#endif
    }
    return removed;
}

} // namespace OutputFiles
