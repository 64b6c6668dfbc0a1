#include "DesignerLauncher.h"

#include "access/CoreHome.h"

#include <filesystem>

#ifdef _WIN32
#include "platform/TextConversion.h"
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace DesignerLauncher {
namespace {

// An empty home would start whatever Designer the current folder holds.
constexpr const char* NoHome = "Unable to start the Designer: no home folder of Quorvex Pro is configured "
                               "(QUORVEXPRO_HOME).";

#ifdef _WIN32
constexpr DWORD DesignerPollMilliseconds = 100;
#endif

} // namespace

Platform::NativeString designerPath(const Platform::NativeString& home) {
#ifdef _WIN32
    return (std::filesystem::path(home) / L"Designer.exe").native();
#else
    return (std::filesystem::path(home) / "Designer").native();
#endif
}

std::wstring windowsCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    // The program name is quoted without escapes, as the system reads it; arguments follow the
    // backslash-and-quote rules of CommandLineToArgvW.
    std::wstring line = L"\"" + program + L"\"";
    for (const auto& argument : arguments) {
        line += L' ';
        if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
            line += argument;
            continue;
        }
        line += L'"';
        std::size_t backslashes = 0;
        for (const wchar_t c : argument) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            if (c == L'"') {
                line.append(backslashes * 2 + 1, L'\\');
            } else {
                line.append(backslashes, L'\\');
            }
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

#ifdef _WIN32
bool run(const std::vector<std::string>& arguments, std::string& errorText) {
    const auto home = CoreAccess::coreHomeDirectory();
    if (home.empty()) {
        errorText = NoHome;
        return false;
    }
    if (const auto problem = CoreAccess::coreHomeProblem(home); !problem.empty()) {
        errorText = "Unable to start the Designer: " + problem + ".";
        return false;
    }
    const std::wstring program = designerPath(home);
    std::vector<std::wstring> wide;
    for (const auto& argument : arguments) {
        wide.push_back(Platform::utf8ToWide(argument));
    }
    std::wstring line = windowsCommandLine(program, wide);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        errorText = "Unable to start the Designer " + Platform::wideToUtf8(program) + " (system error " +
                    std::to_string(GetLastError()) + ").";
        return false;
    }
    CloseHandle(process.hThread);
    // The host's windows keep painting while the Designer runs; only the process's end ends the wait.
    while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, DesignerPollMilliseconds, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    CloseHandle(process.hProcess);
    return true;
}
#else
bool run(const std::vector<std::string>& arguments, std::string& errorText) {
    const auto home = CoreAccess::coreHomeDirectory();
    if (home.empty()) {
        errorText = NoHome;
        return false;
    }
    if (const auto problem = CoreAccess::coreHomeProblem(home); !problem.empty()) {
        errorText = "Unable to start the Designer: " + problem + ".";
        return false;
    }
    const std::string program = designerPath(home);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (const int error = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
        error != 0) {
        errorText = "Unable to start the Designer " + program + ": " + std::strerror(error) + ".";
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}
#endif

} // namespace DesignerLauncher
