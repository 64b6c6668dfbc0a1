/*
 * Loads test cores through createCoreFactory and checks the factory, the errors and how long the
 * library stays mapped. Failures arrive as exceptions carrying Boost's text, from which
 * loaderReason takes the loader's own words. The factory and the objects obtained through it each
 * keep the library loaded, since their code lives inside it.
 */
#include "access/CoreLoader.h"

#include "support/TestCores.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Returns the exception's text, or an empty string if loading succeeds. The factory is dropped at
// once, so this only probes whether a home loads.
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
    // The joined path ends in the bare name; the platform's prefix and suffix appear only in the
    // names that are tried.
    EXPECT_EQ(CoreAccess::coreLibraryPath("/opt/q/"), std::filesystem::path("/opt/q/quorvexpro"));
    EXPECT_EQ(CoreAccess::coreLibraryPath("/opt/q"), std::filesystem::path("/opt/q/quorvexpro"));
    EXPECT_NE(CoreAccess::createCoreFactory(testCoreHome("good") + "/"), nullptr);
}

// The library itself loads here and only the lookup of its entry point fails, so the error comes
// from get() and not load().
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

struct ReasonCase {
    const char* core;
    // These are the messages of the C library on Linux; another loader may word them differently.
    const char* reason; // the loader's own words, after the file it names
};

class CoreLoaderReason : public testing::TestWithParam<ReasonCase> {};

// What a user is shown: the loader's words without Boost's wrapping, naming the file it tried.
TEST_P(CoreLoaderReason, IsTheLoadersOwnWords) {
    const std::string home = testCoreHome(GetParam().core);
    std::string reason;
    try {
        CoreAccess::createCoreFactory(home);
    } catch (const std::exception& e) {
        // If nothing is thrown, reason stays empty and the two searches for expected text below
        // fail.
        reason = CoreAccess::loaderReason(e);
    }
    EXPECT_EQ(reason.find("boost::dll"), std::string::npos) << reason;
    // The slash after the home requires the name of a file inside it, not just the folder.
    EXPECT_NE(reason.find(home + "/"), std::string::npos) << reason;
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(Table, CoreLoaderReason,
                         testing::Values(ReasonCase{"nofactory", "undefined symbol: createInstance"},
                                         ReasonCase{"notalibrary", "file too short"},
                                         ReasonCase{"does-not-exist", "No such file or directory"}));

// Order counts in this comparison: the decorated name comes first, then the bare one.
TEST(CoreLoader, NamesTheFilesItTries) {
    const auto tried = CoreAccess::triedLibraryPaths("/opt/q");
    EXPECT_EQ(tried, (std::vector<std::filesystem::path>{"/opt/q/libquorvexpro.so", "/opt/q/quorvexpro"}));
}

// The factory passes on a null client or an exception unchanged. The starter is what turns both
// into its "could not be created" message.
TEST(CoreLoader, FactoryResultsAreWhatTheCoreReturns) {
    EXPECT_EQ(CoreAccess::createCoreFactory(testCoreHome("nullfactory"))(), nullptr);
    auto throwing = CoreAccess::createCoreFactory(testCoreHome("throwingfactory"));
    EXPECT_THROW(throwing(), std::runtime_error);
}

// True while the library at path is mapped into the process.
bool isLoaded(const std::string& path) {
    // RTLD_NOLOAD gives a handle only if the library is already mapped and never loads it. A
    // handle obtained this way adds a reference, so it must be closed or the check itself would
    // keep the library loaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}

TEST(CoreLoader, ClientsScenesAndStoresKeepTheLibraryLoadedAfterTheFactoryIsGone) {
    const std::string library = testCoreHome("unloading") + "/libquorvexpro.so";
    // The library must not be mapped yet, or a reference held elsewhere would make the final
    // unload check fail.
    ASSERT_FALSE(isLoaded(library));
    auto factory = CoreAccess::createCoreFactory(testCoreHome("unloading"));
    auto client = factory();
    ASSERT_NE(client, nullptr);
    auto store = client->sceneStore();
    ASSERT_NE(store, nullptr);
    QuorvexPro::SceneList scenes;
    ASSERT_EQ(store->loadScenes(scenes), 0);
    ASSERT_EQ(scenes.size(), 1u);
    factory = nullptr;
    // With the factory already gone, dropping the client and then the store leaves the scene as
    // the only holder.
    client.reset();
    store.reset();
    // The scene was made by the core; destroying it runs the core's code.
    EXPECT_TRUE(isLoaded(library));
    EXPECT_EQ(scenes[0]->name, "Test");
    // Destroys the scene first and then gives up the last reference, so the library is unmapped
    // only after its code has finished running.
    scenes.clear();
    EXPECT_FALSE(isLoaded(library)) << "the test core should unload once nothing of it is left";
}

TEST(CoreLoader, RelativeHomeIsRefusedWithItsName) {
    const std::string error = loadError("tests/testcores/good");
    EXPECT_NE(error.find("boost::dll::shared_library::load() failed"), std::string::npos) << error;
    // The message quotes the home as it was given, so a user can recognise the setting.
    EXPECT_NE(error.find("\"tests/testcores/good\""), std::string::npos) << error;
    EXPECT_NE(error.find("relative"), std::string::npos) << error;
    EXPECT_NE(loadError("."), "");
    // An empty home is looked up on the system search path, as before.
    EXPECT_EQ(loadError("").find("relative"), std::string::npos);
}

} // namespace
