#include "access/CoreLoader.h"

#include "access/CoreHome.h"
#include "access/LibraryBoundClient.h"

#include <boost/dll/shared_library.hpp>

#include <stdexcept>

namespace CoreAccess {

std::filesystem::path coreLibraryPath(const Platform::NativeString& home) {
    // operator/ inserts a separator unless home already ends with one.
    return std::filesystem::path(home) / "quorvexpro";
}

ClientFactory createCoreFactory(const Platform::NativeString& home) {
    if (const auto problem = coreHomeProblem(home); !problem.empty()) {
        throw std::runtime_error("boost::dll::shared_library::load() failed: " + problem);
    }
    const auto mode =
        boost::dll::load_mode::append_decorations | boost::dll::load_mode::search_system_folders;
    auto library = std::make_shared<boost::dll::shared_library>(coreLibraryPath(home), mode);
    auto* create = &library->get<QuorvexPro::CreateInstanceFunction>("createInstance");
    // The factory holds the library, and so does every client it makes, with the client's stores and scenes.
    return [library = LibraryKeeper(library), create] { return bindToLibrary(create(), library); };
}

} // namespace CoreAccess
