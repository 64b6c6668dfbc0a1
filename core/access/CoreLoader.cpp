/*
 * Finds and loads the core library and wraps its createInstance in a factory. The library object
 * is shared by the factory and the clients it makes, so the code behind them stays mapped while
 * one of them lives.
 */
#include "access/CoreLoader.h"

#include "access/CoreHome.h"
#include "access/LibraryBoundClient.h"

#include <boost/dll/shared_library.hpp>

#include <stdexcept>
#include <string_view>

namespace CoreAccess {

std::filesystem::path coreLibraryPath(const Platform::NativeString& home) {
    // operator/ inserts a separator unless home already ends with one.
    return std::filesystem::path(home) / "quorvexpro";
}

std::vector<std::filesystem::path> triedLibraryPaths(const Platform::NativeString& home) {
    const auto path = coreLibraryPath(home);
    const auto suffix = boost::dll::shared_library::suffix().native();
    // Works on a copy of the path and changes its last part only, so the folder stays the same.
    auto named = [&](const std::filesystem::path::string_type& name) {
        return std::filesystem::path(path).replace_filename(name);
    };
#ifdef _WIN32
    return {named(path.filename().native() + suffix), named(L"lib" + path.filename().native() + suffix)};
#else
    return {named("lib" + path.filename().native() + suffix), path};
#endif
}

std::string loaderReason(const std::exception& error) {
    const std::string text = error.what();
    static constexpr std::string_view Opening = "(dlerror system message: ";
    const auto start = text.find(Opening);
    const auto end = text.rfind("):");
    // Opening contains no "):", so an end after start also lies beyond the whole opening, and the
    // length below cannot underflow. For example "x (dlerror system message: a.so: not found): y"
    // gives "a.so: not found".
    if (start == std::string::npos || end == std::string::npos || end < start) {
        return text;
    }
    return text.substr(start + Opening.size(), end - start - Opening.size());
}

ClientFactory createCoreFactory(const Platform::NativeString& home) {
    // Refused before Boost sees the path. This text has no dlerror part, so loaderReason returns
    // it whole.
    if (const auto problem = coreHomeProblem(home); !problem.empty()) {
        throw std::runtime_error("boost::dll::shared_library::load() failed: " + problem);
    }
    const auto mode =
        boost::dll::load_mode::append_decorations | boost::dll::load_mode::search_system_folders;
    auto library = std::make_shared<boost::dll::shared_library>(coreLibraryPath(home), mode);
    // The address points into the loaded library and is valid only while that is loaded, so the
    // lambda captures both together.
    auto* create = &library->get<QuorvexPro::CreateInstanceFunction>("createInstance");
    // The factory holds the library, and so does every client it makes, with the client's stores and scenes.
    return [library = LibraryKeeper(library), create] { return bindToLibrary(create(), library); };
}

} // namespace CoreAccess
