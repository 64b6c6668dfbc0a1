/*
 * Ends a process whose batch no longer reacts, after clearing its unfinished output. arm() opens a
 * pipe and starts a detached thread that blocks reading it; forceExit() writes the signal number
 * into the pipe, which is all that the signal handler has to do. The thread then runs
 * removeOwnLeftovers() and leaves with _exit(). The two sides share the pipe and writeEnd, which
 * is -1 until arm() has succeeded.
 */
#include "SignalStop.h"

#include "scene/OutputFiles.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace Orvanta::Cli {

namespace SignalStop {
namespace {

constexpr int ExitSignalBase = 128;
std::atomic<int> writeEnd{-1};

void removeAndExit(int readEnd, const std::filesystem::path& folder) {
    int signal = 0;
    // Blocks for the whole run. A read that fails, for instance because a signal interrupted it,
    // is tried again.
    while (::read(readEnd, &signal, sizeof signal) != ssize_t(sizeof signal)) {
    }
    const auto removed = removeOwnLeftovers(folder);
    std::fprintf(stderr, "Stopped at once by a second signal; removed %zu unfinished file(s) of this run\n",
                 removed.size());
    // _exit() flushes no stdio buffers, so the message has to be out before it.
    std::fflush(stderr);
    // The hung call never returns: nothing may wait for it, neither destructors nor exit handlers.
    ::_exit(ExitSignalBase + signal);
}

} // namespace

std::vector<std::filesystem::path> removeOwnLeftovers(const std::filesystem::path& folder) {
    const auto me = OutputFiles::currentOwner();
    std::vector<OutputFiles::Partial> mine;
    std::vector<std::filesystem::path> partials;
    std::error_code error;
    // Collects first and removes afterwards, so that the walk never runs over a tree that is being
    // changed. An error ends the walk early; what was found until then is still removed.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        // The owner must match this process, so partial files of other runs in the same folder
        // stay.
        if (auto partial = OutputFiles::parsePartial(it->path());
            partial && partial->owner == me && OutputFiles::regularFile(it->path())) {
            mine.push_back(std::move(*partial));
            partials.push_back(it->path());
        }
    }
    std::vector<std::filesystem::path> removed;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        // The placeholder first: a partial file left alone still tells a later run whose the placeholder was.
        if (const auto placeholder = OutputFiles::regularFile(mine[i].finalPath);
            placeholder && OutputFiles::removeIfUnchanged(mine[i].finalPath, placeholder->identity, true)) {
            removed.push_back(mine[i].finalPath);
        }
        // A file that is already gone or cannot be removed is only left out of the result; the
        // loop goes on.
        std::error_code removeError;
        if (std::filesystem::remove(partials[i], removeError)) {
            removed.push_back(partials[i]);
        }
    }
    return removed;
}

void arm(const std::filesystem::path& folder) {
    int ends[2];
    // Once armed, the first test short-circuits and no second pipe is opened. If pipe() fails,
    // writeEnd stays -1 and forceExit() does nothing.
    if (writeEnd.load() >= 0 || ::pipe(ends) != 0) {
        return;
    }
    std::thread(removeAndExit, ends[0], folder).detach();
    // Stored last, so a handler that sees a descriptor here has a complete pipe. Neither end is
    // closed, as the thread may need them until the process ends.
    writeEnd.store(ends[1]);
}

void forceExit(int signal) {
    if (const int end = writeEnd.load(); end >= 0) {
        [[maybe_unused]] const auto written = ::write(end, &signal, sizeof signal);
    }
}

} // namespace SignalStop

} // namespace Orvanta::Cli
