// The virtual-table positions are the binary contract with the core library.
#include "QuorvexPro/IClient.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

// Itanium C++ ABI: a pointer to a virtual member function stores 1 + the slot's byte offset in the vtable.
template <typename Member> std::ptrdiff_t slotOf(Member member) {
    std::ptrdiff_t raw = 0;
    static_assert(sizeof(member) >= sizeof(raw));
    std::memcpy(&raw, &member, sizeof(raw));
    return (raw - 1) / std::ptrdiff_t(sizeof(void*));
}

TEST(ClientLayout, OperationsSitAtTheirPositions) {
    using QuorvexPro::IClient;
    EXPECT_EQ(slotOf(&IClient::init), 1);
    EXPECT_EQ(slotOf(&IClient::setScene), 2);
    EXPECT_EQ(slotOf(&IClient::open), 4);
    EXPECT_EQ(slotOf(&IClient::close), 5);
    EXPECT_EQ(slotOf(&IClient::writeAudio), 8);
    EXPECT_EQ(slotOf(&IClient::writeVideo), 9);
    EXPECT_EQ(slotOf(&IClient::log), 11);
    EXPECT_EQ(slotOf(&IClient::event), 13);
    EXPECT_EQ(slotOf(&IClient::sceneStore), 14);
    EXPECT_EQ(slotOf(&IClient::logError), 16);
}

TEST(ClientLayout, LoadScenesSitsAtPositionOne) {
    EXPECT_EQ(slotOf(&QuorvexPro::ISceneStore::loadScenes), 1);
}

TEST(ClientLayout, SceneNameIsTheFirstMember) {
    EXPECT_EQ(offsetof(QuorvexPro::SceneInfo, name), 0u);
}

} // namespace
