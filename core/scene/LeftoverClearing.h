#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

// Clears what writers that no longer run (killed, crashed, a node lost) left in an output folder, by the one
// rule that every front-end and plug-in shares: a partial file ("<name>.<pid>@<host>.partial") whose advisory
// lock can be taken has no writer any more, whatever its pid says; a partial whose lock is held is never
// touched. With it goes the empty placeholder under its final name, unless a living partial vouches for that
// name. Everything not named that way is never touched.
namespace OutputFiles {

// A partial of another host must also have been left unchanged this long: on a mount whose locks stay on
// each client (NFS with "nolock" or "local_lock"), a lock that can be taken proves nothing about a writer
// elsewhere, but a writer that writes changes its file.
inline constexpr std::chrono::minutes OtherHostQuietTime{15};

// Removes the leftovers in folder (not its subfolders); returns the removed paths.
std::vector<std::filesystem::path> clearLeftovers(const std::filesystem::path& folder);

} // namespace OutputFiles
