#include "access/CoreLoader.h"

#include "support/TestCores.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string loadError(const std::string& home) {
    try {
        CoreAccess::createCoreFactory(home);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

TEST(CoreLoader, FactoryCreatesClientsAndKeepsTheLibraryLoaded) {
    auto factory = CoreAccess::createCoreFactory(testCoreHome("good"));
    auto client = factory();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->event("version", {}), 4);
    // A copy of the factory outlives the original and still works.
    auto copy = factory;
    factory = nullptr;
    auto second = copy();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->init({}), 0);
}

TEST(CoreLoader, HomeWithTrailingSeparatorIsJoinedOnce) {
    EXPECT_EQ(CoreAccess::coreLibraryPath("/opt/q/"), std::filesystem::path("/opt/q/quorvexpro"));
    EXPECT_EQ(CoreAccess::coreLibraryPath("/opt/q"), std::filesystem::path("/opt/q/quorvexpro"));
    EXPECT_NE(CoreAccess::createCoreFactory(testCoreHome("good") + "/"), nullptr);
}

TEST(CoreLoader, MissingSymbolRaisesBoostsGetError) {
    EXPECT_NE(loadError(testCoreHome("nofactory")).find("boost::dll::shared_library::get() failed"),
              std::string::npos);
}

TEST(CoreLoader, FileThatIsNoLibraryRaisesBoostsLoadError) {
    EXPECT_NE(loadError(testCoreHome("notalibrary")).find("boost::dll::shared_library::load() failed"),
              std::string::npos);
}

TEST(CoreLoader, MissingLibraryRaises) {
    EXPECT_NE(loadError(testCoreHome("does-not-exist")).find("boost::dll::shared_library::load() failed"),
              std::string::npos);
}

TEST(CoreLoader, FactoryResultsAreWhatTheCoreReturns) {
    EXPECT_EQ(CoreAccess::createCoreFactory(testCoreHome("nullfactory"))(), nullptr);
    auto throwing = CoreAccess::createCoreFactory(testCoreHome("throwingfactory"));
    EXPECT_THROW(throwing(), std::runtime_error);
}

} // namespace
