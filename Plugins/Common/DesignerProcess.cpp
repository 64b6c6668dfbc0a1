/*
 * Finds the Designer in the core's home folder, starts it as a child process and waits for its
 * end, once for Windows and once for POSIX. Both versions of start take a checked path from
 * designerProgram and return nothing, with errorText filled, when a step fails. A Child from start
 * must go to waitForExit exactly once, because that call closes the Windows handle or reaps the
 * POSIX process.
 */
#include "DesignerProcess.h"

#include "access/CoreHome.h"

#ifdef _WIN32
#include "platform/TextConversion.h"
#endif

#include <filesystem>

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace DesignerProcess {
namespace {

#ifdef _WIN32
constexpr const wchar_t* DesignerProgram = L"Designer.exe";
constexpr DWORD DesignerPollMilliseconds = 100;
#else
constexpr const char* DesignerProgram = "Designer";
#endif

// Backslashes count only before a quote: those are doubled, and the quote itself escaped.
std::string quoteArgument(const std::string& argument) {
    // An empty argument must still be quoted, or it would vanish from the command line. Text
    // without blanks or quotes passes unchanged, backslashes included.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 1 * 2 + 1 = 3 backslashes and then the quote;
        // before any other character the count stays as it was.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes are doubled so that the last one does not escape the closing quote
    // added next.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::optional<std::filesystem::path> designerProgram(std::string& errorText) {
    const auto home = CoreAccess::coreHomeDirectory();
    if (home.empty()) {
        errorText =
            "Unable to start the Designer: no home folder of Quorvex Pro is configured (QUORVEXPRO_HOME).";
        return std::nullopt;
    }
    if (const auto problem = CoreAccess::coreHomeProblem(home); !problem.empty()) {
        errorText = "Unable to start the Designer: " + problem + ".";
        return std::nullopt;
    }
    return std::filesystem::path(home) / DesignerProgram;
}

} // namespace

std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    // The program name is quoted without escapes, as the system reads it.
    std::string line(1, '"');
    line += program;
    line += '"';
    for (const auto& argument : arguments) {
        line += ' ';
        line += quoteArgument(argument);
    }
    return line;
}

#ifdef _WIN32
std::optional<Child> start(const std::vector<std::string>& arguments, std::string& errorText) {
    const auto program = designerProgram(errorText);
    if (!program) {
        return std::nullopt;
    }
    // Kept in a local, writable string because CreateProcessW may modify the command line buffer
    // it is given.
    std::wstring line =
        Platform::utf8ToWide(windowsCommandLine(Platform::wideToUtf8(program->wstring()), arguments));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        errorText = "Unable to start the Designer " + Platform::wideToUtf8(program->wstring()) +
                    " (system error " + std::to_string(GetLastError()) + ").";
        return std::nullopt;
    }
    // The thread handle is not needed and is closed at once; the process handle passes to the
    // caller, and waitForExit closes it.
    CloseHandle(process.hThread);
    return process.hProcess;
}

void waitForExit(Child child, bool pumpMessages) {
    if (!pumpMessages) {
        WaitForSingleObject(child, INFINITE);
    }
    // Only the process's end ends the wait; the messages in between keep the caller's windows painting.
    while (pumpMessages && WaitForSingleObject(child, 0) == WAIT_TIMEOUT) {
        // Wakes when the process ends, when a message arrives or after 100 ms at the latest; the
        // loop condition then looks at the process again.
        MsgWaitForMultipleObjects(1, &child, FALSE, DesignerPollMilliseconds, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    CloseHandle(child);
}
#else
std::optional<Child> start(const std::vector<std::string>& arguments, std::string& errorText) {
    const auto program = designerProgram(errorText);
    if (!program) {
        return std::nullopt;
    }
    std::vector<std::string> texts{program->string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // These pointers refer to the strings in texts, so texts must be complete before the loop and
    // stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns the error number itself instead of setting errno.
    if (const int error = posix_spawn(&child, texts.front().c_str(), nullptr, nullptr, argv.data(), environ);
        error != 0) {
        errorText = "Unable to start the Designer " + texts.front() + ": " + std::strerror(error) + ".";
        return std::nullopt;
    }
    return child;
}

void waitForExit(Child child, bool) {
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so only EINTR repeats it; any
    // other error ends the loop.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}
#endif

} // namespace DesignerProcess
