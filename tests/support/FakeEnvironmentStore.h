/*
 * Answers each lookup with the text given at construction, whatever name is asked for, or with
 * nullopt if there was none.
 */
#pragma once

#include "access/SystemEnvironmentStore.h"

#include <optional>
#include <string>

// A system environment store with one value, or none.
class FakeEnvironmentStore final : public CoreAccess::SystemEnvironmentStore {
public:
    explicit FakeEnvironmentStore(std::optional<std::string> stored = std::nullopt)
        : stored(std::move(stored)) {}
    std::optional<Platform::NativeString> value(const std::string&) const override {
        if (!stored) {
            return std::nullopt;
        }
        // Copies character by character, as NativeString may use wider characters.
        return Platform::NativeString(stored->begin(), stored->end());
    }

private:
    std::optional<std::string> stored;
};
