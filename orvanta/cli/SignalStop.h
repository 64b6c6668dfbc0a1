#pragma once

#include <filesystem>
#include <vector>

namespace Orvanta::Cli {

// The second Ctrl+C. The first SIGINT or SIGTERM asks the batch to stop, which waits for the core's call in
// progress; a core that hangs inside a call would never let it end. A second SIGINT or SIGTERM while that
// stop is pending ends the process at once (exit 128 + the signal: 130, 143), after removing what this
// process left in the output folder: its own partial files ("<name>.<pid>@<host>.partial") and the empty
// placeholder under each one's final name. Nothing else is touched.
namespace SignalStop {

// Starts the thread that does the removal, for outputs under folder (walked without following links).
// Call once, before signals are caught.
void arm(const std::filesystem::path& folder);

// From a signal handler (async-signal-safe): hands the signal to that thread, which exits the process.
// Does nothing before arm().
void forceExit(int signal);

// What the removal does, for tests: the removed paths.
std::vector<std::filesystem::path> removeOwnLeftovers(const std::filesystem::path& folder);

} // namespace SignalStop

} // namespace Orvanta::Cli
