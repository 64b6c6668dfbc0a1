// Host threads racing on one export: two keep writing while a third ends it with End, Abort or Shutdown. No
// call may touch the ended export, and every call after the end is refused as an unknown handle. Run under
// ThreadSanitizer too (scripts/run-tests.sh).
#include "AmioPlugin.h"

#include "support/TestCores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#ifndef RECORDING_CORE_HOME
#error "RECORDING_CORE_HOME must name the recording core's home"
#endif

namespace {

constexpr int Rounds = 30;
constexpr int Writers = 2;
constexpr std::int32_t BlockFrames = 64;
// The writes seen before the end is sent, so that it meets writers in full flow.
constexpr int WritesBeforeTheEnd = 20;

template <typename Block> std::int32_t call(std::int32_t selector, Block& block) {
    block.size = sizeof(Block);
    return AmioPlugin::dispatch(selector, &block);
}

void* begin() {
    const std::string settings = "QuorvexPro;v=1;scene=566f69636520284d344129"; // "Voice (M4A)"
    Amio::ExportBeginBlock block{};
    block.path = "/exports/race.m4a";
    block.settings = settings.data();
    block.settingsLength = std::uint32_t(settings.size());
    block.sampleRate = 48000;
    block.channels = 2;
    block.sampleFormat = Amio::SampleFloat32;
    EXPECT_EQ(call(Amio::SelectorExportBegin, block), Amio::ResultOk) << block.errorText;
    return block.session;
}

std::int32_t write(void* session, std::int64_t position) {
    static const std::vector<float> samples(2 * BlockFrames, 0.5f);
    const void* buffers[] = {samples.data()};
    Amio::ExportWriteBlock block{};
    block.session = session;
    block.position = position;
    block.frames = BlockFrames;
    block.buffers = buffers;
    return call(Amio::SelectorExportWrite, block);
}

std::int32_t end(void* session, std::int32_t selector) {
    if (selector == Amio::SelectorShutdown) {
        Amio::StartupBlock block{};
        return call(selector, block);
    }
    Amio::ExportEndBlock block{};
    block.session = session;
    return call(selector, block);
}

class AuditionSessionRace : public testing::TestWithParam<std::int32_t> {
protected:
    ScopedCoreHome home{RECORDING_CORE_HOME};
};

TEST_P(AuditionSessionRace, WritesRacingTheEndAreRefusedNeverFollowed) {
    for (int round = 0; round < Rounds; ++round) {
        void* session = begin();
        ASSERT_NE(session, nullptr);
        std::barrier gate(Writers + 1);
        std::atomic<int> writes{0};
        std::atomic<int> stopped{0};
        std::vector<std::vector<std::int32_t>> results(Writers);
        std::vector<std::thread> writers;
        for (int w = 0; w < Writers; ++w) {
            writers.emplace_back([&, w] {
                gate.arrive_and_wait();
                // The writers take turns in position, so that their blocks meet, overlap and leave gaps.
                for (std::int64_t i = w;; i += Writers) {
                    const std::int32_t result = write(session, i * BlockFrames);
                    results[std::size_t(w)].push_back(result);
                    if (result != Amio::ResultOk) {
                        ++stopped;
                        return;
                    }
                    ++writes;
                }
            });
        }
        gate.arrive_and_wait();
        while (writes < WritesBeforeTheEnd && stopped == 0) {
            std::this_thread::yield();
        }
        EXPECT_EQ(end(session, GetParam()), Amio::ResultOk) << "round " << round;
        for (auto& writer : writers) {
            writer.join();
        }
        for (const auto& seen : results) {
            // Every write before the end was taken, the first after it refused as an unknown handle; a write
            // that an abort met on its way fails instead.
            ASSERT_FALSE(seen.empty());
            const bool stoppedByAbort =
                GetParam() != Amio::SelectorExportEnd && seen.back() == Amio::ResultFailed;
            EXPECT_TRUE(seen.back() == Amio::ResultBadParameter || stoppedByAbort)
                << "round " << round << ": " << seen.back();
            EXPECT_EQ(std::count(seen.begin(), seen.end(), Amio::ResultOk), std::ptrdiff_t(seen.size() - 1))
                << "round " << round;
        }
        EXPECT_EQ(write(session, 0), Amio::ResultBadParameter);
        EXPECT_EQ(end(session, Amio::SelectorExportEnd), Amio::ResultBadParameter);
    }
}

INSTANTIATE_TEST_SUITE_P(EndAbortShutdown, AuditionSessionRace,
                         testing::Values(Amio::SelectorExportEnd, Amio::SelectorExportAbort,
                                         Amio::SelectorShutdown),
                         [](const auto& info) {
                             return info.param == Amio::SelectorExportEnd     ? std::string("End")
                                    : info.param == Amio::SelectorExportAbort ? std::string("Abort")
                                                                              : std::string("Shutdown");
                         });

} // namespace
