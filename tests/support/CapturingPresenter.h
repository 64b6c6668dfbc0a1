#pragma once

#include "platform/MessagePresenter.h"

#include <vector>

// Keeps every message instead of showing it.
class CapturingPresenter final : public Platform::MessagePresenter {
public:
    void show(const Platform::Message& message) override { messages.push_back(message); }
    std::vector<Platform::Message> messages;
};
