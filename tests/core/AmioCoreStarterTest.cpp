/*
 * Starts test cores through the starter and checks both results of a start: the client returned
 * and the error text filled in. ScopedCoreHome selects the core, and the constants below hold the
 * expected messages for each kind of failure. The tests change environment variables of the whole
 * process, so each has to set what it depends on. Event counts also live as long as the process,
 * which is why the success test compares counts by host.
 */
#include "access/AmioCoreStarter.h"

#include "access/CoreMessages.h"
#include "support/FakeEnvironmentStore.h"
#include "support/TestCores.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

const std::string missingDependencies =
    "Unable to start Quorvex Pro.\n\nMost likely one (or more) library dependencies are missing. If you "
    "didn't "
    "install FFmpeg yet please follow these steps:\n\n1. Go to " QUORVEXPRO_FFMPEG_DOWNLOAD_URL
    "\n2. Download and install an MSI installer of your choice\n3. Restart Adobe Audition\n\nThank you.";
const std::string incompatible =
    "Unable to start Quorvex Pro.\n\nThis plugin is not compatible with the Quorvex "
    "Pro version you have installed. Please reinstall Quorvex Pro.";
const std::string notCreated = "Unable to start Quorvex Pro.\n\nThe Quorvex Pro core could not be created. "
                               "Please reinstall Quorvex Pro.";

// Sets LOCALAPPDATA for one scope. The destructor unsets it whatever it held before, so an outer
// instance would lose its value when an inner one ends.
class ScopedLocalAppData {
public:
    explicit ScopedLocalAppData(const char* value) { setenv("LOCALAPPDATA", value, 1); }
    ~ScopedLocalAppData() { unsetenv("LOCALAPPDATA"); }
};

struct FailureCase {
    const char* core;
    // Compared only up to its own length, so a row may hold a whole message or just its beginning.
    std::string expectedPrefix;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Failure output then shows the core's name.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.core;
}

class AmioStartFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(AmioStartFailure, GivesItsText) {
    ScopedCoreHome home(testCoreHome(GetParam().core));
    // Only the initfails row depends on this value: its expected log folder begins with
    // /tmp/orvanta-local.
    ScopedLocalAppData localData("/tmp/orvanta-local");
    CoreAccess::AmioCoreStarter starter{FakeEnvironmentStore()};
    std::string error;
    EXPECT_EQ(starter.startCoreClient(error), nullptr);
    // substr shortens the length to what is there, so a message that is too short fails the
    // comparison and does not throw.
    EXPECT_EQ(error.substr(0, GetParam().expectedPrefix.size()), GetParam().expectedPrefix);
}

// The lambda turns the core's folder name into the test name, so the names must be unique and
// consist of characters GoogleTest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(
    Table, AmioStartFailure,
    testing::Values(FailureCase{"nullfactory", notCreated}, FailureCase{"throwingfactory", notCreated},
                    FailureCase{"version3", incompatible}, FailureCase{"version5", incompatible},
                    FailureCase{
                        "initfails",
                        "Unable to start Quorvex Pro.\n\nThe Quorvex Pro core could not be initialized. "
                        "The Quorvex Pro log file explains why. Log files are stored in "
                        "/tmp/orvanta-local/QuorvexPro/logs."}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.core); });

// Compares the complete string, so extra text after the message fails here although the prefix
// table would accept it.
TEST(AmioStart, ExactTextsForWholeMessages) {
    for (const char* core : {"nullfactory", "version5"}) {
        ScopedCoreHome home(testCoreHome(core));
        CoreAccess::AmioCoreStarter starter{FakeEnvironmentStore()};
        std::string error;
        starter.startCoreClient(error);
        // The std::string makes this a comparison of characters; two plain char pointers would
        // compare addresses.
        EXPECT_EQ(error, core == std::string("nullfactory") ? notCreated : incompatible);
    }
}

TEST(AmioStart, MissingLibraryAppendsTheLoadError) {
    ScopedCoreHome home(testCoreHome("nofactory"));
    CoreAccess::AmioCoreStarter starter{FakeEnvironmentStore()};
    std::string error;
    EXPECT_EQ(starter.startCoreClient(error), nullptr);
    // Must be fatal: the substr below throws out_of_range if the error is shorter than the
    // expected text.
    ASSERT_EQ(error.substr(0, missingDependencies.size()), missingDependencies);
    const std::string rest = error.substr(missingDependencies.size());
    // The load error follows after a blank line and in parentheses, so the fixed message stays
    // readable by itself.
    EXPECT_EQ(rest.substr(0, 3), "\n\n(");
    EXPECT_NE(rest.find("boost::dll::shared_library::get() failed"), std::string::npos);
    EXPECT_EQ(rest.back(), ')');
}

TEST(AmioStart, LogsFolderIsRelativeWithoutLocalAppData) {
    ScopedCoreHome home(testCoreHome("initfails"));
    unsetenv("LOCALAPPDATA");
    const char* oldHome = std::getenv("HOME");
    // Copied before unsetenv, because the pointer from getenv may no longer be valid once the
    // environment changes.
    const std::string savedHome = oldHome ? oldHome : "";
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    CoreAccess::AmioCoreStarter starter{FakeEnvironmentStore()};
    std::string error;
    starter.startCoreClient(error);
    // HOME goes back before the check, so tests that run later in the process see it again even
    // when this one fails.
    if (oldHome) {
        setenv("HOME", savedHome.c_str(), 1);
    }
    // With no base folder the message ends in the bare word "logs". The leading space proves that;
    // with a base folder the last six characters would be "/logs.".
    EXPECT_EQ(error.substr(error.size() - 6), " logs.");
}

TEST(AmioStart, EverySuccessIsANewClientAndOnlyTheFirstSendsStartup) {
    ScopedCoreHome home(testCoreHome("good"));
    CoreAccess::AmioCoreStarter starter{FakeEnvironmentStore()};
    std::string error;
    auto first = starter.startCoreClient(error);
    auto second = starter.startCoreClient(error);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both clients are still held here, so different addresses mean two separate objects and not
    // one reused address.
    EXPECT_NE(first, second);
    EXPECT_TRUE(error.empty());
    // The counts are per process, and a shuffled run may have started the same core for VEGAS before.
    EXPECT_EQ(eventCount(*second, "startup") -
                  eventCount(*second, "startup|dimension1=VEGAS Pro|dimension2=VEGAS Pro "),
              1);
    // This key includes the host, so starts made for the other host do not count and nothing has
    // to be subtracted.
    EXPECT_EQ(eventCount(*second, "startup|dimension1=Adobe Audition"), 1);
}

TEST(AmioStart, FactoryStaysAfterAFailedStart) {
    ScopedCoreHome home(testCoreHome("initfails"));
    CoreAccess::AmioCoreStarter starter{FakeEnvironmentStore()};
    std::string error;
    EXPECT_EQ(starter.startCoreClient(error), nullptr);
    // The home changes, but the factory that was built is used again.
    ScopedCoreHome other(testCoreHome("good"));
    // Cleared so that the text found below can only come from the second call.
    error.clear();
    // The good core would give a client, so null here shows that the starter still uses the
    // factory from the first home.
    EXPECT_EQ(starter.startCoreClient(error), nullptr);
    EXPECT_NE(error.find("could not be initialized"), std::string::npos);
}

} // namespace
