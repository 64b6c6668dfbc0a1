#include "access/CoreLoader.h"

#include <boost/dll/import.hpp>
#include <boost/dll/shared_library.hpp>
#include <boost/version.hpp>

namespace CoreAccess {

std::filesystem::path coreLibraryPath(const Platform::NativeString& home) {
    // operator/ inserts a separator unless home already ends with one.
    return std::filesystem::path(home) / "quorvexpro";
}

ClientFactory createCoreFactory(const Platform::NativeString& home) {
    const auto mode = boost::dll::load_mode::append_decorations | boost::dll::load_mode::search_system_folders;
#if BOOST_VERSION >= 107600
    auto function = boost::dll::import_symbol<QuorvexPro::CreateInstanceFunction>(coreLibraryPath(home),
                                                                                  "createInstance", mode);
#else
    auto function =
        boost::dll::import<QuorvexPro::CreateInstanceFunction>(coreLibraryPath(home), "createInstance", mode);
#endif
    // The imported function object holds the library; copying it into the factory keeps it loaded.
    return ClientFactory(std::move(function));
}

} // namespace CoreAccess
