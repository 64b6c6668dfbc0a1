#include "DesignerLauncher.h"

#include "access/CoreHome.h"

#include <filesystem>
#include <thread>

#ifdef _WIN32
#include "platform/TextConversion.h"
#include <windows.h>
#else
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace Vegas {
namespace {

#ifdef _WIN32
constexpr const char* DesignerProgram = "Designer.exe";
#else
constexpr const char* DesignerProgram = "Designer";
#endif

class SystemDesignerLauncher final : public DesignerLauncher {
public:
    bool start(const std::vector<std::string>& arguments, std::function<void()> onExit) override {
        const auto program = std::filesystem::path(CoreAccess::coreHomeDirectory()) / DesignerProgram;
#ifdef _WIN32
        std::wstring commandLine =
            Platform::utf8ToWide(quoteArgument(Platform::wideToUtf8(program.wstring())));
        for (const auto& argument : arguments) {
            commandLine += L" " + Platform::utf8ToWide(quoteArgument(argument));
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process)) {
            return false;
        }
        CloseHandle(process.hThread);
        std::thread([handle = process.hProcess, onExit = std::move(onExit)] {
            WaitForSingleObject(handle, INFINITE);
            CloseHandle(handle);
            onExit();
        }).detach();
#else
        std::vector<std::string> texts{program.string()};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& text : texts) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawn(&child, texts.front().c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            return false;
        }
        std::thread([child, onExit = std::move(onExit)] {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            onExit();
        }).detach();
#endif
        return true;
    }
};

} // namespace

DesignerLauncher& systemDesignerLauncher() {
    static SystemDesignerLauncher launcher;
    return launcher;
}

std::string quoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    // Backslashes count only before a quote: double those, and escape the quote itself.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

} // namespace Vegas
