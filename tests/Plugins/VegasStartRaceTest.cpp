// Many host threads ask for the core at once on a fresh load: one start, every caller sees its result.
#include "PluginCore.h"

#include "support/TestCores.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace {

constexpr int Threads = 8;
constexpr int Rounds = 40;

TEST(VegasStartRace, ConcurrentFirstCallsShareOneStart) {
    ScopedCoreHome home(testCoreHome("good"));
    for (int round = 0; round < Rounds; ++round) {
        Vegas::resetCoreState();
        std::barrier gate(Threads);
        std::atomic<int> started{0};
        std::vector<std::shared_ptr<QuorvexPro::IClient>> clients(Threads);
        std::vector<std::thread> threads;
        for (int i = 0; i < Threads; ++i) {
            threads.emplace_back([&, i] {
                gate.arrive_and_wait();
                if (Vegas::ensureCoreStarted()) {
                    ++started;
                }
                clients[std::size_t(i)] = Vegas::sharedClient();
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        ASSERT_EQ(started.load(), Threads) << "round " << round;
        for (const auto& client : clients) {
            ASSERT_NE(client, nullptr);
            EXPECT_EQ(client, clients[0]) << "round " << round;
        }
        // The test core counts events per process: one more "startup" per round means exactly one start.
        EXPECT_EQ(eventCount(*clients[0], "startup"), round + 1) << "round " << round;
    }
    Vegas::resetCoreState();
}

} // namespace
