/*
 * Decides which folder the core is loaded from and whether that folder is acceptable.
 * coreHomeDirectory picks the first source that answers, and coreHomeProblem judges the result
 * separately, so a caller must ask it before loading.
 */
#include "access/CoreHome.h"

#include "platform/EnvironmentVariable.h"

#include <filesystem>

#ifdef _WIN32
#include "platform/TextConversion.h"
#endif

#if !defined(QUORVEXPRO_DEFAULT_HOME) || !defined(QUORVEXPRO_HOME_FROM_PROGRAM) ||                           \
    !defined(QUORVEXPRO_INSTALLED_HOME)
#error                                                                                                       \
    "QUORVEXPRO_DEFAULT_HOME, QUORVEXPRO_HOME_FROM_PROGRAM and QUORVEXPRO_INSTALLED_HOME must be defined by the build"
#endif

namespace CoreAccess {

Platform::NativeString defaultCoreHome() {
#ifdef _WIN32
    return L"C:\\Program Files\\QuorvexPro";
#else
    if (const std::string configured = QUORVEXPRO_DEFAULT_HOME; !configured.empty()) {
        return configured;
    }
    // An install keeps the core beside the programs, wherever its prefix is.
    std::error_code error;
    // With the error_code overload a failed read of the link does not throw but falls through to
    // the installed home.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) {
        return QUORVEXPRO_INSTALLED_HOME;
    }
    // With a relative build value of "../lib", a program at /opt/q/bin/tool would give /opt/q/lib.
    return (program.parent_path() / QUORVEXPRO_HOME_FROM_PROGRAM).lexically_normal().string();
#endif
}

Platform::NativeString coreHomeDirectory(const SystemEnvironmentStore& store) {
    // An empty variable counts as unset and moves on to the store, while an empty stored value is
    // returned as it is.
    if (auto fromEnvironment = Platform::environmentVariable(HomeVariable); !fromEnvironment.empty()) {
        return fromEnvironment;
    }
    if (auto stored = store.value(HomeVariable)) {
        return *stored;
    }
    return defaultCoreHome();
}

std::string coreHomeProblem(const Platform::NativeString& home) {
    // The empty home is tested first because an empty path is not absolute and would be reported
    // as relative.
    if (home.empty() || std::filesystem::path(home).is_absolute()) {
        return {};
    }
#ifdef _WIN32
    const std::string text = Platform::wideToUtf8(home);
#else
    const std::string& text = home;
#endif
    return "the core's home \"" + text + "\" (" + HomeVariable +
           ") is a relative path; it must name a folder from its root";
}

} // namespace CoreAccess
