/*
 * Checks how a starter loads a core, reports a failure to the user and remembers the outcome. A
 * test points the core home at one of several prepared cores, builds a starter with a capturing
 * presenter and a fake environment, and calls ensureStarted. The messages collected by the
 * presenter and the client held by the starter then show what happened. Further calls, whether in
 * sequence or from several threads at once, must share the first result.
 */
#include "access/VegasCoreStarter.h"

#include "access/CoreMessages.h"
#include "support/CapturingPresenter.h"
#include "support/FakeEnvironmentStore.h"
#include "support/TestCores.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Platform::MessageEncoding;
using Platform::MessageIcon;
namespace Messages = CoreAccess::Messages;

struct FailureCase {
    // Selects the prepared core and also supplies the name of the generated test.
    const char* core;
    const char* title;
    std::string text;
    MessageIcon icon;
    // Part of the expectation because the messages do not all use the same encoding: the rows for
    // a throwing factory and a failed initialization expect eight-bit text, the others wide text.
    MessageEncoding encoding;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.core;
}

class VegasStartFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(VegasStartFailure, ShowsItsMessageAndDropsTheClient) {
    const FailureCase& c = GetParam();
    // Set before the starter exists and, being declared first, undone only after the starter is
    // gone. The presenter outlives the starter in the same way.
    ScopedCoreHome home(testCoreHome(c.core));
    CapturingPresenter presenter;
    CoreAccess::VegasCoreStarter starter(Messages::Vegas22InitTitle, presenter, FakeEnvironmentStore());

    EXPECT_FALSE(starter.ensureStarted());
    // A core can load and still fail later, as with initfails; even then no client may remain
    // available.
    EXPECT_EQ(starter.client(), nullptr);
    // Stops the test on a wrong count, because the lines below index the first message.
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages[0].title, c.title);
    EXPECT_EQ(presenter.messages[0].text, c.text);
    EXPECT_EQ(presenter.messages[0].icon, c.icon);
    EXPECT_EQ(presenter.messages[0].encoding, c.encoding);

    // The result is kept: no second attempt, no second message.
    EXPECT_FALSE(starter.ensureStarted());
    EXPECT_EQ(presenter.messages.size(), 1u);
}

// Shared by the rows for a missing core, one without a factory and a file that is no library,
// which a user sees as the same problem. The download address is a macro joined at compile time,
// so it has to be a string literal.
const std::string missingDependencies =
    "Unable to start Quorvex Pro.\n\nMost likely one (or more) library dependencies are missing. If you "
    "didn't "
    "install FFmpeg yet please follow these steps:\n\n1. Go to " QUORVEXPRO_FFMPEG_DOWNLOAD_URL
    "\n2. Download and install an MSI installer of your choice\n3. Restart this application\n\nThank you.";

// The rows follow the start from loading the library through the factory and the version check to
// initialization. The title varies with the stage as well: a throwing factory and a failed
// initialization each have their own. Both version rows expect the same text.
INSTANTIATE_TEST_SUITE_P(
    Table, VegasStartFailure,
    testing::Values(
        FailureCase{"does-not-exist", "Quorvex Pro for VEGAS Pro", missingDependencies, MessageIcon::Warning,
                    MessageEncoding::Wide},
        FailureCase{"nofactory", "Quorvex Pro for VEGAS Pro", missingDependencies, MessageIcon::Warning,
                    MessageEncoding::Wide},
        FailureCase{"notalibrary", "Quorvex Pro for VEGAS Pro", missingDependencies, MessageIcon::Warning,
                    MessageEncoding::Wide},
        FailureCase{
            "nullfactory", "Quorvex Pro for VEGAS Pro",
            "Unable to start Quorvex Pro.\n\nWe were able to load all depending libraries, but not to "
            "create an instance. Calling the factory returned a NULL object",
            MessageIcon::Error, MessageEncoding::Wide},
        FailureCase{"throwingfactory", "Quorvex Pro",
                    "Unable to start Quorvex Pro.\n\nAn exception was raised when executing the factory.\n\n"
                    "Reason: test core refuses to create a client",
                    MessageIcon::Error, MessageEncoding::EightBit},
        FailureCase{
            "version3", "Quorvex Pro for VEGAS Pro",
            "Unable to start Quorvex Pro.\n\nThis plugin is not compatible with the Quorvex Pro version you "
            "have installed.",
            MessageIcon::Error, MessageEncoding::Wide},
        FailureCase{
            "version5", "Quorvex Pro for VEGAS Pro",
            "Unable to start Quorvex Pro.\n\nThis plugin is not compatible with the Quorvex Pro version you "
            "have installed.",
            MessageIcon::Error, MessageEncoding::Wide},
        FailureCase{"initfails", "QuorvexPro", "Quorvex Pro Plugin :: Initialization failed!",
                    MessageIcon::None, MessageEncoding::EightBit}),
    [](const testing::TestParamInfo<FailureCase>& info) {
        // Test names may not contain hyphens, so does-not-exist is renamed. Making one side a
        // std::string compares the characters instead of two pointers.
        return std::string(info.param.core == std::string("does-not-exist") ? "missing" : info.param.core);
    });

// The title for a failed initialization comes from the constructor's argument, so the same core as
// in the table's initfails row gives a different title here.
TEST(VegasStart, Vegas18UsesItsOwnInitFailureTitle) {
    ScopedCoreHome home(testCoreHome("initfails"));
    CapturingPresenter presenter;
    CoreAccess::VegasCoreStarter starter(Messages::Vegas18InitTitle, presenter, FakeEnvironmentStore());
    EXPECT_FALSE(starter.ensureStarted());
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages[0].title, "Quorvex Pro");
}

TEST(VegasStart, SuccessSendsStartupOnceWithTheHostVersion) {
    ScopedCoreHome home(testCoreHome("good"));
    CapturingPresenter presenter;
    CoreAccess::VegasCoreStarter starter(Messages::Vegas22InitTitle, presenter, FakeEnvironmentStore());

    ASSERT_TRUE(starter.ensureStarted());
    // The second call must report success again without sending another startup event; the counts
    // below would show it.
    ASSERT_TRUE(starter.ensureStarted());
    EXPECT_TRUE(presenter.messages.empty());
    auto client = starter.client();
    // Needs ASSERT because the client is dereferenced next.
    ASSERT_NE(client, nullptr);
    // Linux executables carry no version resource, so the version part is empty.
    EXPECT_EQ(eventCount(*client, "startup|dimension1=VEGAS Pro|dimension2=VEGAS Pro "), 1);
    // The counts are per process, and a shuffled run may have started the same core for Audition before.
    EXPECT_EQ(eventCount(*client, "startup") - eventCount(*client, "startup|dimension1=Adobe Audition"), 1);
}

// Uses a failing core on purpose: each extra attempt to start would show up as an extra message,
// so a single message proves that the eight threads shared one attempt.
TEST(VegasStart, ConcurrentFirstCallsShareOneStart) {
    ScopedCoreHome home(testCoreHome("initfails"));
    CapturingPresenter presenter;
    CoreAccess::VegasCoreStarter starter(Messages::Vegas22InitTitle, presenter, FakeEnvironmentStore());
    std::vector<std::thread> threads;
    // Atomic because the threads add to it at the same time.
    std::atomic<int> started{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] { started += starter.ensureStarted() ? 1 : 0; });
    }
    for (auto& t : threads) {
        // Joining comes before the checks, so no thread can still add a message, and before the
        // thread objects are destroyed, as destroying a joinable thread ends the program.
        t.join();
    }
    EXPECT_EQ(started.load(), 0);
    EXPECT_EQ(presenter.messages.size(), 1u);
}

} // namespace
